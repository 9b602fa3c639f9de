// spoolmar-render on damaged and hostile files: one line on stderr and exit status 2 when nothing is
// playable, the damage in --info's facts otherwise, and every frame written without falling over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "hostile_movies.h"
#include "movie_bytes.h"

namespace spoolmar::hostile {
namespace {

using swf::Bytes;

struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    std::string out, err;
};

ToolRun RenderTool(const QStringList& args) {
    QProcess tool;
    tool.start(SPOOLMAR_RENDER, args);
    ToolRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        run.err = "did not finish within two minutes";
        return run;
    }
    run.crashed = tool.exitStatus() == QProcess::CrashExit;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput().toStdString();
    run.err = tool.readAllStandardError().toStdString();
    return run;
}

class RenderToolTest : public testing::Test {
protected:
    QString Write(const QString& name, const Bytes& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(RenderToolTest, UnplayableFilesExitTwoWithTheirReason) {
    const Bytes fws = SmallMovie().bytes(Compression::None);
    const std::vector<std::pair<QString, Bytes>> files = {
        {"empty.swf", {}},
        {"page.swf", Bytes{'<', 'h', 't', 'm', 'l', '>'}},
        {"header-only.swf", Bytes(fws.begin(), fws.begin() + 12)},
        {"first-frame-cut.swf", Bytes(fws.begin(), fws.begin() + std::ptrdiff_t(ShowFrameEnds(fws)[0] - 1))},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = Write(name, bytes);
        for (const QStringList& args :
             {QStringList{path, "--info"},
              QStringList{path, "--frame", "0", "--out", m_dir.filePath("f.png")}}) {
            const ToolRun run = RenderTool(args);
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.err.rfind("spoolmar-render: cannot play " + path.toStdString() + ": ", 0), 0u)
                << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

TEST_F(RenderToolTest, DamagedMovieReportsItsDamageAndRendersItsFrames) {
    const Bytes fws = SmallMovie().bytes(Compression::None);
    const QString path =
        Write("cut.swf", Bytes(fws.begin(), fws.begin() + std::ptrdiff_t(ShowFrameEnds(fws)[1] + 3)));
    const ToolRun info = RenderTool({path, "--info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\"frameCount\":2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"damage\":"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"damagedAfterFrame\":1"), std::string::npos) << info.out;
    const ToolRun all =
        RenderTool({path, "--all", "--size", "40x30", "--out", m_dir.filePath("frames") + "/"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(QDir(m_dir.filePath("frames")).entryList(QDir::Files).size(), 2);
}

TEST_F(RenderToolTest, HostileMoviesRenderEveryFrame) {
    for (const NamedMovie& movie : HostileMovies()) {
        SCOPED_TRACE(movie.name);
        const QString name = QString::fromStdString(movie.name);
        const QString path = Write(name + ".swf", movie.bytes);
        const ToolRun info = RenderTool({path, "--info"});
        EXPECT_FALSE(info.crashed);
        EXPECT_EQ(info.exitCode, 0) << info.err;
        const ToolRun all = RenderTool(
            {path, "--all", "--size", "40x30", "--threads", "2", "--out", m_dir.filePath(name) + "/"});
        EXPECT_FALSE(all.crashed);
        EXPECT_EQ(all.exitCode, 0) << all.err;
    }
}

} // namespace
} // namespace spoolmar::hostile
