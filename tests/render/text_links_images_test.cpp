// Text fields' links and pictures as the pointer and the files beside the movie make them: a link
// takes its style sheet's a:hover style while the pointer is over it (the pointer a hand there), and
// the HTML fields of a movie without scripts show the image files their <img> tags name, and images
// aligned to a margin stand there with the text beside them. Movies of a 100 x 100 white stage.
#include "render_helpers.h"
#include "tests/script/assembler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace rendertest {
namespace {

using spoolmar::script::test::Asm;
using spoolmar::script::test::Op;
using spoolmar::script::test::PushItem;

Asm& set(Asm& a, const char* object, const char* name, PushItem value) {
    a.get(object).push({name});
    return a.push({value}).op(Op::SetMember);
}

int countPixels(const QImage& image, const std::function<bool(QColor)>& is, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += is(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}
bool reddish(QColor c) {
    return c.red() > 160 && c.green() < 120 && c.blue() < 120;
}
bool darkish(QColor c) {
    return c.red() < 120 && c.green() < 120 && c.blue() < 120;
}

// "WWWW" is a link, then " plain" is not; the sheet makes a hovered link red. Over the link the text
// turns red and the pointer is a hand; over the plain text, and away from the field, the link is
// black again.
TEST(FieldLinks, HoveredLinksTakeTheirHoverStyle) {
    Asm a;
    a.push({40.0, 100.0, 0.0, 0.0, 1.0, "f", 6.0, "_root"}).op(Op::GetVariable);
    a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
    set(a, "f", "html", true);
    a.push({"ss", 0.0}).get("TextField").push({"StyleSheet"}).op(Op::NewMethod).op(Op::SetVariable);
    a.push({"a:hover { color: #FF0000; }", 1.0, "ss"}).op(Op::GetVariable);
    a.push({"parseCSS"}).op(Op::CallMethod).op(Op::Pop);
    a.get("f").push({"styleSheet"}).get("ss").op(Op::SetMember);
    set(a, "f", "htmlText", "<a href='http://x'>WWWW</a> plain");
    a.op(Op::Stop);
    swf::MovieWriter w = squareMovie(7);
    w.doAction(a.bytes()).showFrame();
    auto session = load(w.bytes());
    ASSERT_TRUE(session);
    RenderOptions options;
    options.threads = 2;
    const QRect link(0, 0, 100, 20);
    auto red = [&] { return countPixels(session->renderAtStageSize(options), reddish, link); };
    auto black = [&] { return countPixels(session->renderAtStageSize(options), darkish, link); };
    ASSERT_GT(black(), 20) << "the text is drawn";
    EXPECT_EQ(red(), 0);
    struct Step {
        int x, y;
        bool redLink;
        MovieSession::Pointer pointer;
    } steps[] = {
        {8, 10, true, MovieSession::Pointer::Hand},    {12, 11, true, MovieSession::Pointer::Hand},
        {80, 10, false, MovieSession::Pointer::IBeam}, {8, 10, true, MovieSession::Pointer::Hand},
        {50, 80, false, MovieSession::Pointer::Arrow},
    };
    for (const Step& s : steps) {
        session->mouseMove(s.x, s.y, 100, 100);
        if (s.redLink)
            EXPECT_GT(red(), 20) << s.x << "," << s.y;
        else
            EXPECT_EQ(red(), 0) << s.x << "," << s.y;
        EXPECT_EQ(session->pointerAt(s.x, s.y, 100, 100), s.pointer) << s.x << "," << s.y;
    }
}

// Exported 10-pixel red squares asked 20 pixels a side with no space around them: one aligned right
// stands at the right margin of a 100-pixel field (its text area 96 pixels from x 2: the square from
// 78 to 98) with "I" at the left; one aligned left stands at the left margin, and the "I" before it
// moves right of it, from column 22.
TEST(FieldImages, AlignedImagesStandAtTheirMargins) {
    struct Case {
        const char* html;
        int left;     // the square's first column
        int textFrom; // the column the "I" stands from
    } cases[] = {
        {"<img src='sq' width='20' height='20' hspace='0' vspace='0' align='right'>I", 78, 2},
        {"I<img src='sq' width='20' height='20' hspace='0' vspace='0' align='left'>", 2, 22},
    };
    for (const Case& c : cases) {
        Asm a;
        a.push({60.0, 100.0, 0.0, 0.0, 1.0, "f", 6.0, "_root"}).op(Op::GetVariable);
        a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
        set(a, "f", "html", true);
        set(a, "f", "htmlText", c.html);
        a.op(Op::Stop);
        swf::MovieWriter w = squareMovie(7);
        w.defineShape(3, rect(0, 0, 200, 200, swf::solid(kRed)));
        w.exportAssets({{3, "sq"}});
        w.doAction(a.bytes()).showFrame();
        QImage image = render(w);
        ASSERT_FALSE(image.isNull());
        expectProbes(
            image,
            {{c.left, 3, kRed}, {c.left + 19, 21, kRed}, {c.left - 1, 12, kWhite}, {c.left + 10, 23, kWhite}},
            c.html);
        EXPECT_EQ(countPixels(image, darkish, {0, 0, c.textFrom, 20}), 0) << c.html;
        EXPECT_GT(countPixels(image, darkish, {c.textFrom, 0, 10, 20}), 0) << c.html;
    }
}

// A movie without scripts whose HTML field names dot.png beside it: a 12-pixel picture, its left half
// blue and its right half green, drawn in the 10-pixel box the tag asks for. A second field names it
// through "../" (it is there, above the movie's folder): nothing is drawn, and that is said once.
TEST(FieldImages, AMovieWithoutScriptsShowsImageFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("movie"));
    QImage dot(12, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            dot.setPixelColor(x, y, x < 6 ? QColor(0, 0, 255) : QColor(0, 255, 0));
    ASSERT_TRUE(dot.save(dir.filePath("movie/dot.png"), "PNG"));
    ASSERT_TRUE(dot.save(dir.filePath("dot.png"), "PNG"));

    swf::MovieWriter w = squareMovie(7);
    auto field = [&](uint16_t id, const char* src) {
        EditTextCharacter e;
        e.bounds = {0, 800, 0, 600};
        e.fontHeight = 240;
        e.html = true;
        e.readOnly = true;
        e.hasText = true;
        e.initialText = std::string("<img src='") + src + "' width='10' height='10' hspace='0' vspace='0'>";
        w.defineEditText(id, e);
    };
    field(1, "dot.png");
    field(2, "../dot.png");
    w.place({.depth = 1, .character = 1, .matrix = Matrix::translate(0, 0)});
    w.place({.depth = 2, .character = 2, .matrix = Matrix::translate(0, 1000)});
    w.showFrame();
    const std::string path = dir.filePath("movie/m.swf").toStdString();
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        swf::Bytes bytes = w.bytes();
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    std::vector<std::string> lines;
    MovieSession::Options options;
    options.scriptOutput = [&](const std::string& line) { lines.push_back(line); };
    std::string error;
    auto session = MovieSession::open(path, &error, options);
    ASSERT_TRUE(session) << error;
    ASSERT_FALSE(session->hasScripts());
    RenderOptions render;
    render.threads = 2;
    QImage image;
    for (int k = 0; k < 2; ++k)
        image = session->renderAtStageSize(render);
    expectProbes(
        image,
        {{3, 3, kBlue}, {4, 10, kBlue}, {10, 4, kGreen}, {11, 11, kGreen}, {13, 6, kWhite}, {6, 13, kWhite}},
        "the picture in its 10-pixel box");
    EXPECT_EQ(countPixels(image, [](QColor c) { return c != QColor(255, 255, 255); }, {0, 50, 40, 30}), 0)
        << "a picture named above the movie's folder is drawn";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("../dot.png") != std::string::npos; }),
              1);
}

} // namespace
} // namespace rendertest
