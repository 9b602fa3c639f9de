// The player control playing a movie in real time, as the player does, and how many of the movie's
// frames it kept: the control is shown (offscreen unless a display is given) at the size asked,
// plays for the time asked, and one JSON line tells the frames the clock advanced, the ticks that
// advanced them (a late tick advances several frames at once: all but one of them are never shown),
// the frames so skipped, the pictures rendered (a still picture is not rendered again) and the
// share of frames that got their own tick.
//
//     playback_bench MOVIE [--size WxH] [--seconds S] [--threads N]
//
// Pin it to the cores to measure with taskset: `taskset -c 0,1 build/bench/playback_bench M`.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/flash_control.h"
#include "engine/session/movie_session.h"

using namespace spoolmar;

namespace {

struct Arguments {
    std::string movie;
    int width = 1920, height = 1080;
    double seconds = 10;
    int threads = 0; // 0: the renderer's own choice
};

bool parse(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && more) {
            if (std::sscanf(argv[++i], "%dx%d", &args.width, &args.height) != 2 || args.width <= 0 ||
                args.height <= 0 || args.width > 8192 || args.height > 8192)
                return false;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && more) {
            args.seconds = std::atof(argv[++i]);
            if (!(args.seconds > 0 && args.seconds <= 3600))
                return false;
        } else if (std::strcmp(argv[i], "--threads") == 0 && more) {
            args.threads = std::atoi(argv[++i]);
            if (args.threads < 0 || args.threads > 64)
                return false;
        } else if (argv[i][0] != '-' && args.movie.empty()) {
            args.movie = argv[i];
        } else {
            return false;
        }
    }
    return !args.movie.empty();
}

std::string jsonText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: %s MOVIE [--size WxH] [--seconds S] [--threads N]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FlashControl control;
    control.resize(args.width, args.height);
    if (args.threads > 0)
        control.setRenderThreads(args.threads);
    control.setSynchronousLoadWait(60000);
    control.show();
    control.setMovie(args.movie);
    if (!QTest::qWaitFor([&] { return !control.isLoading(); }, 120000) || !control.session()) {
        std::fprintf(stderr, "%s: %s\n", args.movie.c_str(), control.message().toStdString().c_str());
        return 1;
    }
    const double fps = control.session()->frameRate();
    const long ticksBefore = control.tickCount(), rendersBefore = control.renderCount();
    const long long advancedBefore = control.framesAdvanced();
    QElapsedTimer elapsed;
    elapsed.start();
    control.play();
    while (elapsed.elapsed() < static_cast<qint64>(args.seconds * 1000))
        QTest::qWait(5);
    const qint64 ms = elapsed.elapsed();
    control.stop();
    const long long advanced = control.framesAdvanced() - advancedBefore;
    const long ticks = control.tickCount() - ticksBefore;
    const long renders = control.renderCount() - rendersBefore;
    std::printf("{\"movie\":\"%s\",\"size\":\"%dx%d\",\"fps\":%.3f,\"seconds\":%.2f,\"frames\":%lld,"
                "\"ticks\":%ld,\"skipped\":%lld,\"renders\":%ld,\"kept\":%.3f}\n",
                jsonText(args.movie).c_str(), args.width, args.height, fps, static_cast<double>(ms) / 1000,
                advanced, ticks, advanced - ticks, renders,
                advanced > 0 ? static_cast<double>(ticks) / static_cast<double>(advanced) : 1.0);
    return 0;
}
