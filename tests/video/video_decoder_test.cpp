// Video streams decoded into pictures, for the codecs libavcodec can also encode (Sorenson H.263,
// Screen Video 1 and 2): colours at known points, the same picture however a frame is reached,
// damaged and missing frames, and what the decoder costs when playing on.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/io/movie_reader.h"
#include "engine/video/video_codec.h"
#include "engine/video/video_decoder.h"
#include "tests/swfwriter/swf_writer.h"
#include "tests/video/video_encoder.h"

namespace {

using spoolmar::VideoCharacter;
using spoolmar::video::VideoDecoder;
using spoolmar::video::VideoPicture;
using videotest::Bytes;
using videotest::pattern;

constexpr int kWidth = 128, kHeight = 96, kFrames = 24, kKeyEvery = 8;

struct CodecCase {
    const char* name;
    int avCodec;
    uint8_t swfCodec;
    int tolerance; // per channel: H.263 is lossy
};

const CodecCase kCodecs[] = {
    {"Sorenson H.263", AV_CODEC_ID_FLV1, 2, 24},
    {"Screen Video", AV_CODEC_ID_FLASHSV, 3, 0},
    {"Screen Video 2", AV_CODEC_ID_FLASHSV2, 6, 8}, // 15-bit colours
};

// A movie of one video stream (id 1) whose frame n is placed on movie frame n with ratio n, read back.
// `deblocking`: its VideoFlagsDeblocking.
std::shared_ptr<const VideoCharacter> streamOf(uint8_t codec, const std::vector<Bytes>& frames,
                                               int width = kWidth, int height = kHeight,
                                               uint8_t deblocking = 0) {
    swf::MovieWriter w(8, {0, width * 20, 0, height * 20}, 12);
    w.defineVideoStream(1, uint16_t(frames.size()), uint16_t(width), uint16_t(height), codec, false,
                        deblocking);
    for (size_t n = 0; n < frames.size(); ++n) {
        w.videoFrame(1, uint16_t(n), frames[n]);
        swf::Place p{.depth = 1, .ratio = uint16_t(n)};
        if (n == 0)
            p.character = 1;
        else
            p.move = true;
        w.place(p);
        w.showFrame();
    }
    auto movie = spoolmar::LoadMovie(w.bytes());
    EXPECT_TRUE(movie) << movie.error();
    if (!movie)
        return nullptr;
    auto it = movie->characters().find(1);
    return it == movie->characters().end() ? nullptr
                                           : std::static_pointer_cast<const VideoCharacter>(it->second);
}

std::vector<Bytes> dataOf(const std::vector<videotest::EncodedFrame>& frames) {
    std::vector<Bytes> out;
    for (const auto& f : frames)
        out.push_back(f.data);
    return out;
}

void expectColour(const VideoPicture& p, int x, int y, spoolmar::RGBA want, int tolerance) {
    const uint32_t c = p.at(x, y);
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF), a = int(c >> 24);
    EXPECT_NEAR(r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(b, want.b, tolerance) << "at " << x << "," << y;
    EXPECT_EQ(a, 255);
}

class VideoCodecs : public ::testing::TestWithParam<CodecCase> {
protected:
    void SetUp() override {
        encoded_ = videotest::encodeVideo(GetParam().avCodec, kWidth, kHeight, kFrames, kKeyEvery);
        if (encoded_.empty())
            GTEST_SKIP() << "libavcodec has no " << GetParam().name << " encoder";
        stream_ = streamOf(GetParam().swfCodec, dataOf(encoded_));
        ASSERT_NE(stream_, nullptr);
    }
    std::vector<videotest::EncodedFrame> encoded_;
    std::shared_ptr<const VideoCharacter> stream_;
};

TEST_P(VideoCodecs, KeyFramesAsTheEncoderMadeThem) {
    for (size_t n = 0; n < encoded_.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(spoolmar::video::describeFrame(GetParam().swfCodec, encoded_[n].data).key, encoded_[n].key);
    }
    EXPECT_TRUE(encoded_[0].key);
    EXPECT_FALSE(encoded_[1].key) << "the test needs inter frames";
}

TEST_P(VideoCodecs, ColoursAtKnownPoints) {
    VideoDecoder decoder(stream_);
    ASSERT_EQ(decoder.error(), "");
    for (int n : {0, 3, 9, 23}) {
        SCOPED_TRACE(n);
        auto p = decoder.picture(n);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->width, kWidth);
        ASSERT_EQ(p->height, kHeight);
        const int left = videotest::squareLeft(n, 64);
        expectColour(*p, 4, 4, pattern(n, 4, 4), GetParam().tolerance);                 // background
        expectColour(*p, left + 8, 24, pattern(n, left + 8, 24), GetParam().tolerance); // the square
        expectColour(*p, kWidth - 3, kHeight - 3, pattern(n, kWidth - 3, kHeight - 3), GetParam().tolerance);
    }
}

TEST_P(VideoCodecs, JumpingShowsWhatPlayingShows) {
    std::vector<std::shared_ptr<const VideoPicture>> played;
    {
        VideoDecoder decoder(stream_);
        for (int n = 0; n < kFrames; ++n)
            played.push_back(decoder.picture(n));
    }
    std::vector<int> order(kFrames);
    for (int n = 0; n < kFrames; ++n)
        order[size_t(n)] = n;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    VideoDecoder decoder(stream_);
    for (int n : order) {
        SCOPED_TRACE(n);
        auto p = decoder.picture(n);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(played[size_t(n)], nullptr);
        EXPECT_TRUE(p->pixels == played[size_t(n)]->pixels);
    }
    // A fresh decoder straight to the last frame, and back one step.
    VideoDecoder straight(stream_);
    EXPECT_TRUE(straight.picture(kFrames - 1)->pixels == played.back()->pixels);
    EXPECT_TRUE(straight.picture(kFrames - 2)->pixels == played[kFrames - 2]->pixels);
}

TEST_P(VideoCodecs, DamagedFrameKeepsThePictureBefore) {
    auto frames = dataOf(encoded_);
    const int damaged = 11; // an inter frame
    ASSERT_FALSE(encoded_[damaged].key);
    VideoDecoder whole(stream_);
    auto before = whole.picture(damaged - 1);
    ASSERT_NE(before, nullptr);
    for (Bytes bad :
         {Bytes{}, Bytes(frames[damaged].begin(), frames[damaged].begin() + 3), Bytes(40, 0xFF)}) {
        frames[damaged] = bad;
        auto stream = streamOf(GetParam().swfCodec, frames);
        for (bool jump : {false, true}) {
            SCOPED_TRACE(jump ? "jumping" : "playing");
            VideoDecoder decoder(stream);
            if (!jump)
                for (int n = 0; n < damaged; ++n)
                    decoder.picture(n);
            auto p = decoder.picture(damaged);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->pixels == before->pixels);
            EXPECT_NE(decoder.picture(damaged + 1), nullptr);
            // The next key frame shows itself again.
            auto key = decoder.picture(16);
            ASSERT_NE(key, nullptr);
            EXPECT_TRUE(key->pixels == whole.picture(16)->pixels);
        }
    }
}

TEST_P(VideoCodecs, PlayingOnDecodesOneFrameAFrame) {
    VideoDecoder decoder(stream_);
    decoder.picture(0);
    EXPECT_EQ(decoder.framesDecoded(), 1u);
    for (int n = 1; n < kFrames; ++n)
        decoder.picture(n);
    EXPECT_EQ(decoder.framesDecoded(), uint64_t(kFrames));
    decoder.picture(kFrames - 3); // a step back is kept
    EXPECT_EQ(decoder.framesDecoded(), uint64_t(kFrames));
    // A jump decodes from the key frame before it: frame 13 from 8.
    VideoDecoder jumping(stream_);
    jumping.picture(13);
    EXPECT_EQ(jumping.framesDecoded(), 6u);
}

TEST_P(VideoCodecs, PastItsBudgetTheDecoderShowsThePictureBefore) {
    VideoDecoder decoder(stream_);
    const uint64_t frame = uint64_t(kWidth) * kHeight;
    uint64_t budget = 3 * frame;
    auto first = decoder.picture(2, &budget); // frames 0, 1 and 2
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(decoder.picture(5, &budget), first) << "nothing left to decode frames 3 to 5 with";
    EXPECT_EQ(decoder.framesDecoded(), 3u);
    budget = 3 * frame;
    auto fifth = decoder.picture(5, &budget);
    EXPECT_TRUE(fifth->pixels == VideoDecoder(stream_).picture(5)->pixels);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecs, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::to_string(info.param.swfCodec); });

TEST(VideoDecoder, H264FromItsConfigurationPacket) {
    auto encoded = videotest::encodeH264(kWidth, kHeight, kFrames, kKeyEvery);
    if (encoded.empty())
        GTEST_SKIP() << "libavcodec has no H.264 encoder";
    ASSERT_EQ(encoded.size(), size_t(kFrames + 1));
    // Frame 0 is the configuration, frames 1.. the pictures of the pattern's frames 0..
    auto stream = streamOf(7, dataOf(encoded));
    ASSERT_NE(stream, nullptr);
    for (size_t n = 0; n < encoded.size(); ++n)
        EXPECT_EQ(spoolmar::video::describeFrame(7, encoded[n].data).key, n > 0 && encoded[n].key) << n;
    EXPECT_TRUE(spoolmar::video::describeFrame(7, encoded[0].data).config);
    std::vector<std::shared_ptr<const VideoPicture>> played;
    VideoDecoder decoder(stream);
    ASSERT_EQ(decoder.error(), "");
    EXPECT_EQ(decoder.picture(0), nullptr) << "the configuration shows nothing";
    for (int n = 1; n <= kFrames; ++n) {
        auto p = decoder.picture(n);
        ASSERT_NE(p, nullptr) << n;
        const int left = videotest::squareLeft(n - 1, 64);
        expectColour(*p, 4, 4, pattern(n - 1, 4, 4), 24);
        expectColour(*p, left + 8, 24, {255, 255, 255, 255}, 24);
        played.push_back(p);
    }
    VideoDecoder jumping(stream);
    for (int n : {20, 3, 17, 9, 24, 1}) {
        auto p = jumping.picture(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(p->pixels == played[size_t(n - 1)]->pixels) << n;
    }
}

TEST(VideoDecoder, H264BFramesAreShownInTheirOrder) {
    // Two B-frames between the others: packets come in decoding order (I0 P3 B2 b1 ...); each run
    // from a key frame shows its pictures in the order of their showing times, so movie frame n + 1
    // (frame 0 is the configuration) shows the pattern's frame n whichever way it is reached.
    const double frameMs = 1000.0 / 12; // the movie's rate
    auto encoded = videotest::encodeH264(kWidth, kHeight, kFrames, kKeyEvery, 2, frameMs);
    if (encoded.empty())
        GTEST_SKIP() << "libavcodec has no H.264 encoder";
    ASSERT_EQ(encoded.size(), size_t(kFrames + 1));
    int reordered = 0, droppable = 0;
    for (const auto& f : encoded) {
        const auto facts = spoolmar::video::describeFrame(7, f.data);
        reordered += facts.compositionMs > 0;
        droppable += facts.droppable;
    }
    EXPECT_GT(reordered, kFrames / 2);
    EXPECT_GT(droppable, 0) << "the B-frame that is no reference";
    auto stream = streamOf(7, dataOf(encoded));
    ASSERT_NE(stream, nullptr);
    spoolmar::video::VideoSource source;
    source.frameMs = frameMs;
    VideoDecoder decoder(stream, source);
    ASSERT_EQ(decoder.error(), "");
    std::vector<std::shared_ptr<const VideoPicture>> played;
    for (int n = 1; n <= kFrames; ++n) {
        auto p = decoder.picture(n);
        ASSERT_NE(p, nullptr) << n;
        expectColour(*p, 4, 4, pattern(n - 1, 4, 4), 24);
        expectColour(*p, videotest::squareLeft(n - 1, 64) + 8, 24, {255, 255, 255, 255}, 24);
        played.push_back(p);
    }
    std::mt19937 rng(11);
    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), rng);
    VideoDecoder jumping(stream, source);
    for (int n : order) {
        auto p = jumping.picture(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(p->pixels == played[size_t(n - 1)]->pixels) << n;
    }
    // Played backwards: each picture from its key frame again, or from decoders parked every three
    // frames along each run (reordered pictures still to come out when they were parked).
    for (uint64_t between : {uint64_t(0), uint64_t(3) * kWidth * kHeight}) {
        SCOPED_TRACE(between);
        spoolmar::video::VideoSource parked = source;
        parked.checkpointPixels = between;
        VideoDecoder backwards(stream, parked);
        EXPECT_TRUE(backwards.waitForCheckpoints(10'000));
        for (int n = kFrames; n >= 1; --n)
            EXPECT_TRUE(backwards.picture(n)->pixels == played[size_t(n - 1)]->pixels) << n;
    }
}

TEST(VideoDecoder, SeeksStartFromTheCheckpointBefore) {
    // One key frame in 24; decoders parked before frames 8 and 16 (three pieces of eight frames).
    auto encoded = dataOf(videotest::encodeVideo(AV_CODEC_ID_FLV1, kWidth, kHeight, kFrames, kFrames));
    auto stream = streamOf(2, encoded);
    ASSERT_NE(stream, nullptr);
    VideoDecoder played(stream);
    std::vector<std::vector<uint32_t>> pictures;
    for (int n = 0; n < kFrames; ++n)
        pictures.push_back(played.picture(n)->pixels);
    spoolmar::video::VideoSource source;
    source.checkpointPixels = 8 * kWidth * kHeight;
    VideoDecoder jumping(stream, source);
    ASSERT_TRUE(jumping.waitForCheckpoints(10'000));
    struct Step {
        int frame;
        uint64_t decoded; // in all, after it
    } steps[] = {
        {21, 6},  // from 16
        {10, 9},  // from 8: the decoder at 22 is past it
        {5, 15},  // from the key frame
        {20, 20}, // from 16 again (made again once taken), not on from 5
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        if (s.frame == 20) {
            ASSERT_TRUE(jumping.waitForCheckpoints(10'000)) << "the one taken made again";
        }
        EXPECT_TRUE(jumping.picture(s.frame)->pixels == pictures[size_t(s.frame)]);
        EXPECT_EQ(jumping.framesDecoded(), s.decoded);
    }
}

// How far apart the green values of neighbouring pixels are across the 8-pixel block edges, against
// inside the blocks (the columns 3 and 4 of each), over the whole picture.
double blockEdges(const VideoPicture& p) {
    double across = 0, inside = 0;
    auto green = [&](int x, int y) { return int(p.at(x, y) >> 8 & 0xFF); };
    for (int y = 0; y < p.height; ++y)
        for (int x = 8; x + 4 < p.width; x += 8) {
            across += std::abs(green(x, y) - green(x - 1, y));
            inside += std::abs(green(x + 4, y) - green(x + 3, y));
        }
    return across / std::max(inside, 1.0);
}

TEST(VideoDecoder, DeblockingFiltersOnlyThePicturesShown) {
    // Smooth gradients at H.263's coarsest quantizer: the 8 x 8 blocks show, flat inside. Off (1)
    // leaves them; as the packets say (0: libavcodec's encoder asks in every picture header) and the
    // filters (2 .. 5, one filter for Sorenson H.263) smooth their edges, on the pictures shown
    // only, so a filtered stream shows the same pictures however a frame is reached.
    auto encoded = dataOf(videotest::encodeVideo(AV_CODEC_ID_FLV1, kWidth, kHeight, 12, 12, true, 31));
    ASSERT_EQ(encoded.size(), 12u);
    for (const Bytes& frame : encoded) {
        EXPECT_TRUE(spoolmar::video::describeFrame(2, frame).asksDeblocking);
        EXPECT_EQ(spoolmar::video::describeFrame(2, frame).quantizer, 31);
    }
    std::vector<std::vector<uint32_t>> shown;
    for (uint8_t deblocking : {0, 1, 2, 5}) {
        SCOPED_TRACE(int(deblocking));
        auto stream = streamOf(2, encoded, kWidth, kHeight, deblocking);
        ASSERT_NE(stream, nullptr);
        VideoDecoder played(stream);
        for (int n = 0; n < 11; ++n)
            played.picture(n);
        auto last = played.picture(11);
        ASSERT_NE(last, nullptr);
        VideoDecoder jumping(stream);
        EXPECT_TRUE(jumping.picture(11)->pixels == last->pixels);
        shown.push_back(last->pixels);
        if (deblocking == 1)
            EXPECT_GT(blockEdges(*last), 100);
        else
            EXPECT_LT(blockEdges(*last), 3);
    }
    EXPECT_TRUE(shown[0] == shown[2]);
    EXPECT_FALSE(shown[1] == shown[2]);
    EXPECT_TRUE(shown[2] == shown[3]) << "Sorenson H.263 has the one filter";
}

TEST(VideoDecoder, DisposableFramesAreNotDecodedWhenNotShown) {
    // Sorenson H.263 at 128 x 96 (size code 4, no custom size): the picture type is bits 33 and 34.
    // Every odd frame made disposable (type 2): no frame refers to it, so a jump to frame 21 decodes
    // the key frame and the frames between but the disposable ones behind the few kept near it.
    auto encoded = dataOf(videotest::encodeVideo(AV_CODEC_ID_FLV1, kWidth, kHeight, kFrames, kFrames));
    ASSERT_EQ(encoded.size(), size_t(kFrames));
    for (size_t n = 1; n < encoded.size(); n += 2) {
        ASSERT_EQ(encoded[n][4] & 0x60, 0x20) << "an inter frame";
        encoded[n][4] = uint8_t((encoded[n][4] & ~0x60) | 0x40);
        ASSERT_TRUE(spoolmar::video::describeFrame(2, encoded[n]).droppable);
    }
    auto stream = streamOf(2, encoded);
    ASSERT_NE(stream, nullptr);
    VideoDecoder played(stream);
    std::vector<std::shared_ptr<const VideoPicture>> pictures;
    for (int n = 0; n < kFrames; ++n) {
        pictures.push_back(played.picture(n));
        ASSERT_NE(pictures.back(), nullptr) << n;
    }
    EXPECT_EQ(played.framesDecoded(), uint64_t(kFrames));
    VideoDecoder jumping(stream);
    EXPECT_TRUE(jumping.picture(21)->pixels == pictures[21]->pixels);
    EXPECT_EQ(jumping.framesDecoded(), 14u) << "frames 0 to 21 but the disposable 1, 3, .. 15";
    for (int n : {15, 20, 16, 3, 23})
        EXPECT_TRUE(jumping.picture(n)->pixels == pictures[size_t(n)]->pixels) << n;
}

TEST(VideoDecoder, MissingNumbersShowTheFrameBefore) {
    auto encoded = videotest::encodeVideo(AV_CODEC_ID_FLASHSV, kWidth, kHeight, 4, 1);
    ASSERT_EQ(encoded.size(), 4u);
    // Frames numbered 2, 3, 6, 7: nothing before 2, frame 5 shows frame 3.
    swf::MovieWriter w(8, {0, 2000, 0, 2000}, 12);
    w.defineVideoStream(1, 8, kWidth, kHeight, 3);
    const int numbers[] = {2, 3, 6, 7};
    for (int i = 0; i < 4; ++i)
        w.videoFrame(1, uint16_t(numbers[i]), encoded[size_t(i)].data);
    w.showFrame();
    auto movie = spoolmar::LoadMovie(w.bytes());
    ASSERT_TRUE(movie);
    auto stream = std::static_pointer_cast<const VideoCharacter>(movie->characters().at(1));
    VideoDecoder decoder(stream);
    EXPECT_EQ(decoder.picture(0), nullptr);
    EXPECT_EQ(decoder.picture(1), nullptr);
    auto three = decoder.picture(3);
    ASSERT_NE(three, nullptr);
    expectColour(*three, 4, 4, pattern(1, 4, 4), 0);
    auto five = decoder.picture(5);
    ASSERT_NE(five, nullptr);
    EXPECT_TRUE(five->pixels == three->pixels);
    expectColour(*decoder.picture(100), 4, 4, pattern(3, 4, 4), 0);
}

TEST(VideoDecoder, CodecsItCannotOpenSaySo) {
    for (uint8_t codec : {0, 1, 8, 255}) {
        auto stream = streamOf(codec, {Bytes{1, 2, 3}});
        ASSERT_NE(stream, nullptr);
        VideoDecoder decoder(stream);
        EXPECT_EQ(decoder.error(), "This movie's video uses video codec " + std::to_string(codec) +
                                       ", which this player cannot decode");
        EXPECT_EQ(decoder.picture(0), nullptr);
    }
    EXPECT_EQ(spoolmar::video::codecName(4), "On2 VP6");
}

TEST(VideoDecoder, GarbageNeitherCrashesNorHangs) {
    std::mt19937 rng(3);
    for (uint8_t codec = 2; codec <= 7; ++codec) {
        SCOPED_TRACE(int(codec));
        std::vector<Bytes> frames(40);
        for (auto& f : frames) {
            f.resize(rng() % 300);
            for (auto& b : f)
                b = uint8_t(rng());
        }
        // Some frames start like real ones, so the decoders get past their first checks.
        for (size_t i = 0; i < frames.size(); i += 3)
            if (frames[i].size() > 8) {
                frames[i][0] = codec == 2 ? 0 : codec == 7 ? 1 : frames[i][0] & 0x7F;
                frames[i][1] = codec == 2 ? 0 : frames[i][1];
                frames[i][2] = codec == 2 ? 0x84 : frames[i][2];
            }
        auto stream = streamOf(codec, frames, 64, 48);
        ASSERT_NE(stream, nullptr);
        VideoDecoder decoder(stream);
        EXPECT_EQ(decoder.error(), "") << "every codec of the format opens";
        for (int i = 0; i < 80; ++i) {
            auto p = decoder.picture(int(rng() % 45));
            if (p) {
                EXPECT_EQ(p->width, 64);
                EXPECT_EQ(p->height, 48);
            }
        }
    }
}

} // namespace
