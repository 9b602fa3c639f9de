// NetConnection and NetStream playing FLV files beside the movie, through the engine's session: the
// onStatus events of a play from its start to its end, onMetaData, the play head in the stream's own
// time (pause, seek), and the files a stream may not reach.
#include "tests/script/assembler.h"

#include "engine/session/movie_session.h"
#include "engine/sound/sound_session.h"
#include "tests/video/flv_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include "tests/swfwriter/swf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using spoolmar::MovieSession;
using spoolmar::script::test::Asm;
using spoolmar::script::test::NullV;
using Op = spoolmar::script::ActionCode;
using flvtest::be;
using flvtest::Bytes;
using flvtest::FlvWriter;
using flvtest::patternFlv;

// Six video tags 100 ms apart (0 .. 500 ms) after the metadata; their pictures are not decoded here.
Bytes sixFrames() {
    FlvWriter w;
    w.metadata({{"duration", 0.6}, {"width", 32}, {"height", 24}, {"framerate", 10}});
    for (uint32_t t = 0; t <= 500; t += 100)
        w.tag(9, t, Bytes{uint8_t(t == 0 ? 0x12 : 0x22), 0, 0, 0});
    return w.bytes;
}

// `count` frames of the pattern as H.264 with two B-frames between the others, at 64 x 48: the
// configuration, then a tag a frame in decoding order, 100 ms apart, each packet's composition time
// saying when it is shown. Empty when the encoder is not there.
Bytes h264Flv(int count) {
    FlvWriter w;
    auto encoded = videotest::encodeH264(64, 48, count, 8, 2, 100);
    for (size_t n = 0; n < encoded.size(); ++n) {
        Bytes body{uint8_t((n == 0 || encoded[n].key ? 0x10 : 0x20) | 7)};
        body.insert(body.end(), encoded[n].data.begin(), encoded[n].data.end());
        w.tag(9, n == 0 ? 0 : uint32_t(n - 1) * 100, body);
    }
    return encoded.empty() ? Bytes() : w.bytes;
}

// a's actions, then b's.
Asm joined(Asm a, const Asm& b) {
    for (uint8_t byte : b.bytes(false))
        a.raw({byte});
    return a;
}

// One second of a steady level as 16-bit mono PCM at 44.1 kHz, in ten tags 100 ms apart.
Bytes toneFlv(int16_t level) {
    FlvWriter w;
    for (uint32_t t = 0; t < 1000; t += 100) {
        Bytes body{0x3E}; // PCM little-endian, 44 kHz, 16-bit, mono
        for (int i = 0; i < 4410; ++i)
            body.insert(body.end(), {uint8_t(level & 0xFF), uint8_t(uint16_t(level) >> 8)});
        w.tag(8, t, body);
    }
    return w.bytes;
}

// ns = new NetStream(nc) after nc.connect(null) (traced), with onStatus tracing "code level" and
// onMetaData "meta duration width height"; then `then` and stop.
// With a video object "v" (a stream of no frames of its own, 128 x 96) at (20, 10) when `withVideo`.
Bytes movie(const Asm& then, double frameRate = 10, bool withVideo = false) {
    Asm status;
    status.get("info").push({"code"}).op(Op::GetMember).push({" "}).op(Op::Add2);
    status.get("info").push({"level"}).op(Op::GetMember).op(Op::Add2).op(Op::Trace);
    Asm meta;
    meta.push({"meta "});
    for (const char* field : {"duration", "width", "height"})
        meta.get("o").push({field}).op(Op::GetMember).op(Op::Add2).push({" "}).op(Op::Add2);
    meta.op(Op::Trace);
    Asm a;
    a.push({"nc", 0.0, "NetConnection"}).op(Op::NewObject).op(Op::SetVariable);
    a.push({NullV{}, 1.0}).get("nc").push({"connect"}).op(Op::CallMethod).op(Op::Trace);
    a.push({"ns"}).get("nc").push({1.0, "NetStream"}).op(Op::NewObject).op(Op::SetVariable);
    a.get("ns").push({"onStatus"}).defineFunction("", {"info"}, status).op(Op::SetMember);
    a.get("ns").push({"onMetaData"}).defineFunction("", {"o"}, meta).op(Op::SetMember);
    Asm all = joined(a, then);
    all.op(Op::Stop);
    swf::MovieWriter w(7, {0, 4000, 0, 3000}, frameRate);
    w.setBackgroundColor({0, 0, 0});
    if (withVideo) {
        w.defineVideoStream(1, 0, 128, 96, 2);
        w.place({.depth = 1,
                 .character = 1,
                 .matrix = spoolmar::Matrix::translate(400, 200),
                 .name = std::string("v")});
    }
    w.doAction(all.bytes()).showFrame();
    return w.bytes();
}

Asm play(const std::string& url) {
    Asm a;
    a.push({url, 1.0}).get("ns").push({"play"}).op(Op::CallMethod).op(Op::Pop);
    return a;
}

class NetStreamPlay : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("spoolmar-netstream-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write("clip.flv", sixFrames());
        write("../x.flv", sixFrames());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        fs::remove(dir_.parent_path() / "x.flv");
    }
    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // What the movie printed in `ticks` ticks, line by line; the session stays in session_.
    // With `traces`, the trace() lines go there and only the player's own lines are returned.
    std::vector<std::string> run(const Bytes& host, int ticks, bool withSound = false,
                                 std::vector<std::string>* traces = nullptr) {
        write("host.swf", host);
        std::string error;
        testing::internal::CaptureStderr();
        MovieSession::Options options;
        if (withSound)
            options.sound = MovieSession::SoundUse::Device;
        if (traces)
            options.traceOutput = [traces](const std::string& line) { traces->push_back(line); };
        session_ = MovieSession::open((dir_ / "host.swf").string(), &error, options);
        EXPECT_TRUE(session_) << error;
        if (session_)
            session_->advance(ticks);
        std::vector<std::string> out;
        std::istringstream in(testing::internal::GetCapturedStderr());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    QImage draw() {
        spoolmar::RenderOptions options;
        options.threads = 1;
        return session_->renderAtStageSize(options);
    }
    fs::path dir_;
    std::unique_ptr<MovieSession> session_;
};

TEST_F(NetStreamPlay, PlaysFromStartToStopWithItsMetadata) {
    // 10 ticks a second: the tick after play() starts at 0 ms, the sixth after it reaches 500 ms.
    EXPECT_EQ(run(movie(play("clip.flv")), 12),
              (std::vector<std::string>{"true", "NetStream.Play.Start status", "meta 0.6 32 24 ",
                                        "NetStream.Buffer.Full status", "NetStream.Play.Stop status",
                                        "NetStream.Buffer.Empty status"}));
}

TEST_F(NetStreamPlay, TheHeadFollowsTheStreamsTime) {
    // onEnterFrame traces the head in milliseconds; a pause holds it, a seek moves it. At 20 ticks a
    // second (the first frame's script ran as the movie opened): 0 on the tick that starts it, then
    // 50 ms a tick, up to the last tag's 500 ms.
    Asm frame;
    frame.push({"t "}).get("ns").push({"time"}).op(Op::GetMember).push({1000.0}).op(Op::Multiply);
    frame.push({1.0, "Math"})
        .op(Op::GetVariable)
        .push({"round"})
        .op(Op::CallMethod)
        .op(Op::Add2)
        .op(Op::Trace);
    auto call = [](const char* method, std::optional<spoolmar::script::test::PushItem> value) {
        Asm a;
        if (value)
            a.push({*value, 1.0});
        else
            a.push({0.0});
        a.get("ns").push({method}).op(Op::CallMethod).op(Op::Pop);
        return a;
    };
    struct Case {
        const char* name;
        Asm after; // after play()
        int ticks;
        std::vector<std::string> times;
    } cases[] = {
        {"played", Asm(), 5, {"t 0", "t 50", "t 100", "t 150", "t 200"}},
        {"sought", call("seek", 0.3), 4, {"t 300", "t 350", "t 400", "t 450"}},
        {"sought past the end", call("seek", 9.0), 2, {"t 500", "t 500"}},
        {"paused", call("pause", true), 3, {"t 0", "t 0", "t 0"}},
        {"paused and resumed",
         joined(call("pause", std::nullopt), call("pause", std::nullopt)),
         2,
         {"t 0", "t 50"}},
        {"closed", call("close", std::nullopt), 2, {"t 0", "t 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a = joined(play("clip.flv"), c.after);
        a.push({"onEnterFrame"}).defineFunction("", {}, frame).op(Op::SetVariable);
        std::vector<std::string> printed = run(movie(a, 20), c.ticks);
        std::erase_if(printed, [](const std::string& l) { return !l.starts_with("t "); });
        EXPECT_EQ(printed, c.times);
    }
}

TEST_F(NetStreamPlay, AnAttachedVideoShowsThePictureAtTheHead) {
    for (bool bFrames : {false, true}) {
        SCOPED_TRACE(bFrames ? "H.264 with B-frames" : "Sorenson H.263");
        write("pattern.flv", bFrames ? h264Flv(24) : patternFlv(24));
        Asm a;
        a.get("ns").push({1.0}).get("v").push({"attachVideo"}).op(Op::CallMethod).op(Op::Pop);
        a.push({"pattern.flv", 1.0}).get("ns").push({"play"}).op(Op::CallMethod).op(Op::Pop);
        // 20 ticks a second: the tick that starts the stream shows its frame 0, each tick after it 50 ms
        // on; the 64 x 48 pictures are drawn at the video object's 128 x 96.
        struct Case {
            int ticks;
            int frame;
        } cases[] = {{1, 0}, {19, 9}, {40, 19}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.ticks);
            run(movie(a, 20, true), c.ticks);
            ASSERT_TRUE(session_);
            const QImage image = draw();
            for (auto [x, y] : {std::pair{4, 40}, std::pair{60, 4}}) {
                const spoolmar::RGBA want = videotest::pattern(c.frame, x, y);
                const QRgb p = image.pixel(20 + 2 * x + 1, 10 + 2 * y + 1);
                EXPECT_NEAR(qRed(p), want.r, 12) << x << "," << y;
                EXPECT_NEAR(qGreen(p), want.g, 12) << x << "," << y;
                EXPECT_NEAR(qBlue(p), want.b, 12) << x << "," << y;
            }
            // The square 4 pixels a frame on: white 2 pixels inside either edge (green is 96 around
            // it), so the frame one before or after would not do.
            const int left = videotest::squareLeft(c.frame, 64);
            for (int x : {left + 2, left + 13})
                EXPECT_GT(qGreen(image.pixel(20 + 2 * x + 1, 10 + 2 * 24 + 1)), 200) << x;
        }
    }
}

TEST_F(NetStreamPlay, TheVideoTellsThePictureSizeAndClears) {
    write("pattern.flv", patternFlv(8));
    Asm a;
    a.get("ns").push({1.0}).get("v").push({"attachVideo"}).op(Op::CallMethod).op(Op::Pop);
    a.push({"pattern.flv", 1.0}).get("ns").push({"play"}).op(Op::CallMethod).op(Op::Pop);
    Asm size;
    size.push({"size "}).get("v").push({"width"}).op(Op::GetMember).op(Op::Add2).push({" "}).op(Op::Add2);
    size.get("v").push({"height"}).op(Op::GetMember).op(Op::Add2).op(Op::Trace);
    Asm sized = a;
    sized.push({"onEnterFrame"}).defineFunction("", {}, size).op(Op::SetVariable);
    run(movie(sized, 20, true), 2);
    ASSERT_TRUE(session_);
    draw();
    testing::internal::CaptureStderr();
    session_->advance(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "size 64 48\n");

    // Cleared on every tick: the object shows nothing (the black stage).
    Asm clear;
    clear.push({0.0}).get("v").push({"clear"}).op(Op::CallMethod).op(Op::Pop);
    Asm cleared = a;
    cleared.push({"onEnterFrame"}).defineFunction("", {}, clear).op(Op::SetVariable);
    run(movie(cleared, 20, true), 3);
    ASSERT_TRUE(session_);
    EXPECT_EQ(draw().pixel(20 + 9, 10 + 81), qRgb(0, 0, 0));
}

TEST_F(NetStreamPlay, ItsAudioIsHeardWhileItPlays) {
    write("tone.flv", toneFlv(8000));
    // The loudest sample of a tenth of a second of the mix after `ticks` ticks of `a`.
    auto loudest = [this](const Asm& a, int ticks) {
        run(movie(a), ticks, true);
        if (!session_ || !session_->sound())
            return -1;
        std::vector<int16_t> out(2 * 4410);
        session_->sound()->movieSound().mix(out.data(), 4410);
        int most = 0;
        for (int16_t v : out)
            most = std::max(most, std::abs(int(v)));
        return most;
    };
    const Asm playing = play("tone.flv");
    EXPECT_GT(loudest(playing, 2), 4000);
    // Paused, or closed, it is silent.
    for (const char* method : {"pause", "close"}) {
        SCOPED_TRACE(method);
        Asm then;
        then.push({0.0}).get("ns").push({method}).op(Op::CallMethod).op(Op::Pop);
        Asm a = playing;
        a.push({"onEnterFrame"}).defineFunction("", {}, then).op(Op::SetVariable);
        EXPECT_EQ(loudest(a, 3), 0);
    }
}

// A second of a 441 Hz tone at 44.1 kHz (a period of 100 samples), half loud.
std::vector<float> tone() {
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * double(i) / 100));
    return samples;
}

// The tone as AAC (its configuration first, then a raw frame a tag) or MP3 (a frame a tag), each tag
// at the time of its first sample; empty when the encoder is not there.
Bytes compressedToneFlv(bool aac) {
    const auto samples = tone();
    FlvWriter w;
    const uint8_t format = aac ? 0xAE : 0x2E; // AAC or MP3, 44 kHz, 16-bit, mono
    std::vector<Bytes> packets;
    size_t perPacket = 1152;
    if (aac) {
        auto encoded = videotest::encodeAac(samples, 44100);
        if (encoded.packets.empty() || encoded.config.empty())
            return {};
        Bytes config{format, 0};
        config.insert(config.end(), encoded.config.begin(), encoded.config.end());
        w.tag(8, 0, config);
        packets = std::move(encoded.packets);
        perPacket = 1024;
    } else {
        packets = videotest::encodeMp3(samples, 44100);
    }
    if (packets.empty())
        return {};
    for (size_t i = 0; i < packets.size(); ++i) {
        Bytes body{format};
        if (aac)
            body.push_back(1);
        body.insert(body.end(), packets[i].begin(), packets[i].end());
        w.tag(8, uint32_t(i * perPacket * 1000 / 44100), body);
    }
    return w.bytes;
}

TEST_F(NetStreamPlay, ItsCompressedAudioIsHeard) {
    for (bool aac : {true, false}) {
        SCOPED_TRACE(aac ? "AAC" : "MP3");
        const Bytes flv = compressedToneFlv(aac);
        if (flv.empty()) {
            ADD_FAILURE() << "no encoder";
            continue;
        }
        write("tone.flv", flv);
        run(movie(play("tone.flv")), 3, true);
        ASSERT_TRUE(session_ && session_->sound());
        // The second tenth of a second of the mix (the first holds the codecs' priming samples): the
        // tone's level, and 44 of its periods (88 sign changes).
        std::vector<int16_t> out(2 * 8820);
        session_->sound()->movieSound().mix(out.data(), 8820);
        int most = 0, changes = 0;
        for (size_t i = 4410; i < 8820; ++i) {
            most = std::max(most, std::abs(int(out[2 * i])));
            if (i > 4410 && (out[2 * i] >= 0) != (out[2 * (i - 1)] >= 0))
                ++changes;
        }
        EXPECT_GT(most, 10000);
        EXPECT_LT(most, 20000);
        EXPECT_NEAR(changes, 88, 3);
    }
}

TEST_F(NetStreamPlay, FilesItMayNotReachAreNotFound) {
    struct Case {
        const char* url;
        const char* line; // the line before StreamNotFound
    } cases[] = {
        {"../x.flv", "The movie asked NetStream.play(\"../x.flv\"); this player reads files only from the "
                     "movie's own folder and the folders below it"},
        {"none.flv", "The movie asked NetStream.play(\"none.flv\"); the file could not be read"},
        {"host.swf", "The movie asked NetStream.play(\"host.swf\"); the file is not an FLV file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(run(movie(play(c.url)), 3),
                  (std::vector<std::string>{"true", c.line, "NetStream.Play.StreamNotFound error"}));
    }
}

TEST_F(NetStreamPlay, OnlyTheLocalConnectionIsMade) {
    // Asked twice, refused twice, said once as the player's own line (not as the movie's trace).
    Asm a;
    for (int i = 0; i < 2; ++i)
        a.push({"rtmp://example.com/app", 1.0}).get("nc").push({"connect"}).op(Op::CallMethod).op(Op::Trace);
    std::vector<std::string> traces;
    EXPECT_EQ(run(movie(a), 1, false, &traces),
              (std::vector<std::string>{"The movie asked NetConnection.connect(\"rtmp://example.com/app\"); "
                                        "this player makes no network connections, nothing was done"}));
    EXPECT_EQ(traces, (std::vector<std::string>{"true", "false", "false"}));
}

} // namespace
