/*
 * Builds sound tag bodies, makes the samples that go into them and measures what a decoder gives
 * back. Sample data starts in `tone` and passes through `pcm16`, `pcm8`, `encodeAdpcm` or
 * `lameEncode` to become tag data, which the tag functions wrap in a header. `writeSoundInfo` is
 * the shared tail of the start-sound bodies and of the button's sounds. Samples are interleaved,
 * so the measuring functions take a channel count and a channel number and work in frames. No
 * state is kept between calls.
 */
#include "tests/sound/sound_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "engine/sound/adpcm_decoder.h"

namespace soundtest {

// Fields must fit their bits: a `rateCode` above 3 would spill into the codec. Codec 3, rate code
// 1, 16-bit mono gives 48 + 4 + 2 = 0x36.
uint8_t formatByte(int codec, int rateCode, bool sixteenBit, bool stereo) {
    return uint8_t(codec << 4 | rateCode << 2 | (sixteenBit ? 2 : 0) | (stereo ? 1 : 0));
}

// `rateCode` indexes the table unchecked, so it must be 0 to 3.
int rateOfCode(int rateCode) {
    static const int rates[] = {5512, 11025, 22050, 44100};
    return rates[rateCode];
}

// The flags fill exactly one byte, so the fields after it start on a byte boundary. Each optional
// field is written under the same condition as its flag; if the two differed, a reader would take
// later bytes for the wrong field. The out point's flag comes first, but the in point's value
// does.
void writeSoundInfo(swf::TagBuffer& out, const SoundInfo& info) {
    const bool loops = info.loopCount != 1;
    out.ub(0, 2).ub(info.syncStop, 1).ub(info.noMultiple, 1).ub(!info.envelope.empty(), 1).ub(loops, 1);
    out.ub(info.hasOutPoint, 1).ub(info.hasInPoint, 1);
    if (info.hasInPoint)
        out.u32(info.inPoint);
    if (info.hasOutPoint)
        out.u32(info.outPoint);
    if (loops)
        out.u16(info.loopCount);
    if (!info.envelope.empty()) {
        // The count is a single byte, so an envelope can have at most 255 points.
        out.u8(uint32_t(info.envelope.size()));
        for (const auto& p : info.envelope)
            out.u32(p.pos44).u16(p.leftLevel).u16(p.rightLevel);
    }
}

// `mp3` decides only whether the seek field precedes the data; it is not derived from `format`, so
// the caller must keep the two in agreement.
Bytes defineSound(uint16_t id, uint8_t format, uint32_t sampleCount, std::span<const uint8_t> data,
                  int16_t mp3Seek, bool mp3) {
    swf::TagBuffer out;
    out.u16(id).u8(format).u32(sampleCount);
    if (mp3)
        out.s16(mp3Seek);
    out.bytes(data);
    return out.data();
}

Bytes startSound(uint16_t id, const SoundInfo& info) {
    swf::TagBuffer out;
    out.u16(id);
    writeSoundInfo(out, info);
    return out.data();
}

Bytes startSound2(const std::string& className, const SoundInfo& info) {
    swf::TagBuffer out;
    out.string(className);
    writeSoundInfo(out, info);
    return out.data();
}

// The first byte repeats the rate, size and channel bits with the codec bits cleared, the second
// is the whole format byte: 0x36 gives 0x06, 0x36.
Bytes streamHead(uint8_t format, uint16_t samplesPerBlock, int16_t latencySeek, bool mp3, bool) {
    swf::TagBuffer out;
    out.u8(format & 0x0F).u8(format).u16(samplesPerBlock);
    if (mp3)
        out.s16(latencySeek);
    return out.data();
}

Bytes mp3StreamBlock(uint16_t sampleCount, int16_t seek, std::span<const uint8_t> frames) {
    swf::TagBuffer out;
    out.u16(sampleCount).s16(seek).bytes(frames);
    return out.data();
}

// Each sample is computed from its index, so no phase error builds up over long tones. `amplitude`
// must stay within 32767 to fit a sample.
std::vector<int16_t> tone(double hz, int rate, size_t frames, int amplitude, int channels) {
    std::vector<int16_t> s;
    s.reserve(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * hz * double(i) / rate);
        s.push_back(int16_t(std::lround(amplitude * v)));
        if (channels == 2)
            s.push_back(int16_t(std::lround(amplitude / 2 * v)));
    }
    return s;
}

// Going through `uint16_t` gives the same byte order on any host: -2 is 0xFFFE and becomes FE, FF.
Bytes pcm16(std::span<const int16_t> samples) {
    Bytes b;
    for (int16_t v : samples) {
        b.push_back(uint8_t(uint16_t(v)));
        b.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return b;
}

// Keeps the high byte and moves silence to 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes
// 255.
Bytes pcm8(std::span<const int16_t> samples) {
    Bytes b;
    for (int16_t v : samples)
        b.push_back(uint8_t((v >> 8) + 128));
    return b;
}

namespace {

// The index movement of the format's ADPCM, by code size and magnitude (as the format documents it).
int indexMove(int bits, int magnitude) {
    // A table has one entry for each magnitude, without the sign bit. Small magnitudes lower the
    // index and so the step; large ones raise it.
    static const int t2[] = {-1, 2};
    static const int t3[] = {-1, -1, 2, 4};
    static const int t4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
    static const int t5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
    const int* t[] = {t2, t3, t4, t5};
    // `bits` must be 2 to 5, matching the four tables.
    return t[bits - 2][magnitude];
}

// The sample a code makes from the previous one: step/2^(bits-1), plus step, step/2, step/4 ... for the
// magnitude's bits from the highest, subtracted when the sign bit is set.
int reconstruct(int previous, int step, int code, int bits) {
    // This term is added even for magnitude 0. With 4 bits, step 16 and code 5 (binary 0101) the
    // difference is 2 + 16 + 4 = 22; code 13 has the sign bit as well and gives -22.
    int diff = step >> (bits - 1);
    for (int b = bits - 2, s = step; b >= 0; --b, s >>= 1)
        if (code & (1 << b))
            diff += s;
    return std::clamp(previous + ((code >> (bits - 1)) ? -diff : diff), -32768, 32767);
}

} // namespace

// Encodes by running the decoder's arithmetic alongside: `predicted` and `index` hold, per
// channel, what a decoder would have at that point. Every 4096 frames a new packet restarts each
// channel from a raw sample. Samples that do not fill a last whole frame are dropped.
Bytes encodeAdpcm(std::span<const int16_t> samples, int channels, int bits) {
    swf::TagBuffer out;
    out.ub(uint32_t(bits - 2), 2);
    const size_t frames = samples.size() / size_t(channels);
    int predicted[2] = {0, 0};
    int index[2] = {0, 0};
    const int magnitudes = 1 << (bits - 1);
    for (size_t f = 0; f < frames; ++f) {
        const bool packetStart = f % 4096 == 0;
        for (int c = 0; c < channels; ++c) {
            const int x = samples[f * size_t(channels) + size_t(c)];
            if (packetStart) {
                predicted[c] = x;
                // The header field has 6 bits but the index can reach 88. The encoder's own index
                // is capped too, or its steps would differ from the decoder's for the rest of the
                // packet.
                index[c] = std::min(index[c], 63);
                out.sb(x, 16).ub(uint32_t(index[c]), 6);
                continue;
            }
            // Try every code and keep the one whose reconstruction comes nearest.
            const int step = spoolmar::sound::kAdpcmSteps[index[c]];
            int bestCode = 0, bestError = INT32_MAX;
            // Covers both signs: 4 bits have 8 magnitudes, so codes 0 to 15. On a tie the lowest
            // code stays.
            for (int code = 0; code < 2 * magnitudes; ++code) {
                const int error = std::abs(reconstruct(predicted[c], step, code, bits) - x);
                if (error < bestError) {
                    bestError = error;
                    bestCode = code;
                }
            }
            out.ub(uint32_t(bestCode), bits);
            // Carries on from the reconstructed sample, not from `x`, so that later codes correct
            // the rounding error instead of letting it accumulate.
            predicted[c] = reconstruct(predicted[c], step, bestCode, bits);
            // The mask removes the sign: 4-bit code 13 has magnitude 5 and raises the index by 4.
            index[c] = std::clamp(index[c] + indexMove(bits, bestCode & (magnitudes - 1)), 0, 88);
        }
    }
    return out.data();
}

// Counts rising zero crossings and divides the whole periods between the first and last by their
// time. Eleven crossings from frame 25 to 275 at 11025 Hz are 10 periods in 250 frames, 441 Hz.
// With fewer than two crossings, as in silence, the result is 0.
double frequency(std::span<const int16_t> samples, int channels, int channel, int rate) {
    const size_t frames = samples.size() / size_t(channels);
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < frames; ++i) {
        const int a = samples[(i - 1) * size_t(channels) + size_t(channel)];
        const int b = samples[i * size_t(channels) + size_t(channel)];
        if (a < 0 && b >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * double(rate) / double(last - first);
}

double rms(std::span<const int16_t> samples, int channels, int channel, size_t from, size_t count) {
    const size_t frames = samples.size() / size_t(channels);
    // `SIZE_MAX` means up to the end and is tested first, because adding a nonzero `from` to it
    // would wrap round to a small number.
    const size_t end = count == SIZE_MAX ? frames : std::min(frames, from + count);
    double sum = 0;
    for (size_t i = from; i < end; ++i) {
        const double v = samples[i * size_t(channels) + size_t(channel)];
        sum += v * v;
    }
    return end > from ? std::sqrt(sum / double(end - from)) : 0;
}

// The range works as in `rms`. A sample of -32768 gives 32768, which an `int16_t` could not hold.
int peak(std::span<const int16_t> samples, int channels, int channel, size_t from, size_t count) {
    const size_t frames = samples.size() / size_t(channels);
    const size_t end = count == SIZE_MAX ? frames : std::min(frames, from + count);
    int p = 0;
    for (size_t i = from; i < end; ++i)
        p = std::max(p, std::abs(int(samples[i * size_t(channels) + size_t(channel)])));
    return p;
}

std::string lamePath() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/lame";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Leaves `tone.raw` and `tone.mp3` in `workDir`, which must exist; removing them is up to the
// caller.
Bytes lameEncode(std::span<const int16_t> samples, int rate, const std::string& workDir) {
    const std::string lame = lamePath();
    if (lame.empty())
        return {};
    const std::string raw = workDir + "/tone.raw", mp3 = workDir + "/tone.mp3";
    {
        // The inner scope closes the file, so all samples are flushed before lame reads it.
        std::ofstream f(raw, std::ios::binary);
        Bytes b = pcm16(samples);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    char khz[32];
    std::snprintf(khz, sizeof khz, "%.3f", rate / 1000.0);
    // -t: no Xing/Info frame, so every frame holds samples; constant bit rate.
    const std::string cmd = lame + " --quiet -r -s " + khz +
                            " --bitwidth 16 --signed --little-endian -m m -t -b 32 " + raw + " " + mp3 +
                            " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream f(mp3, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The spans point into `data`, which must outlive them.
std::vector<std::span<const uint8_t>> mp3Frames(std::span<const uint8_t> data) {
    // MPEG audio layer III frame lengths: 144 (MPEG 1) or 72 (MPEG 2 and 2.5) × bit rate / sample rate.
    static const int rates1[] = {44100, 48000, 32000}, rates2[] = {22050, 24000, 16000},
                     rates25[] = {11025, 12000, 8000};
    static const int kbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    std::vector<std::span<const uint8_t>> frames;
    size_t p = 0;
    while (p + 4 <= data.size()) {
        // A header starts with eleven set bits; anything else is skipped a byte at a time until
        // one is found.
        if (data[p] != 0xFF || (data[p + 1] & 0xE0) != 0xE0) {
            ++p;
            continue;
        }
        const int version = (data[p + 1] >> 3) & 3; // 0 = 2.5, 2 = 2, 3 = 1
        const int bitrateIndex = data[p + 2] >> 4, rateIndex = (data[p + 2] >> 2) & 3,
                  pad = (data[p + 2] >> 1) & 1;
        // These values are reserved or give no bit rate, and bit rate index 15 would also read
        // past the tables.
        if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            ++p;
            continue;
        }
        const int rate = version == 3   ? rates1[rateIndex]
                         : version == 2 ? rates2[rateIndex]
                                        : rates25[rateIndex];
        const int kbps = version == 3 ? kbps1[bitrateIndex] : kbps2[bitrateIndex];
        // At 11025 Hz and 32 kbit/s this is 72 * 32000 / 11025, cut to 208 bytes, or 209 with
        // padding.
        const size_t length = size_t((version == 3 ? 144 : 72) * kbps * 1000 / rate + pad);
        if (p + length > data.size())
            break;
        frames.push_back(data.subspan(p, length));
        // Jumping over the whole frame keeps audio bytes that resemble a header from being taken
        // for one.
        p += length;
    }
    return frames;
}

swf::MovieWriter buttonWithSounds(int16_t overLevel, int16_t downLevel) {
    swf::MovieWriter movie(6, {0, 2000, 0, 2000}, 25.0);
    swf::ShapeBuilder square;
    square.rectangle(0, 0, 1000, 1000, square.addFill(swf::solid({0, 0, 255, 255})));
    movie.defineShape(1, square);
    // Used for both the header's count and the data's length, which must agree.
    const uint32_t samples = 1103;
    for (auto [id, level] : {std::pair{uint16_t(10), overLevel}, std::pair{uint16_t(11), downLevel}})
        movie.tag(uint16_t(spoolmar::TagCode::DefineSound),
                  defineSound(id, formatByte(3, 1, true, false), samples,
                              pcm16(std::vector<int16_t>(samples, level))));
    // Both records use the same square: one is drawn in the up, over and down states, the other
    // only marks the area that reacts to the mouse.
    spoolmar::ButtonRecord shown, hit;
    shown.states = spoolmar::kButtonUp | spoolmar::kButtonOver | spoolmar::kButtonDown;
    shown.characterId = hit.characterId = 1;
    shown.depth = hit.depth = 1;
    hit.states = spoolmar::kButtonHitTest;
    movie.defineButton(3, {shown, hit}, {});
    swf::TagBuffer sounds; // slots: over-up to idle, idle to over-up, over-up to over-down, back
    // Button 3, then the four slots. A slot with sound id 0 is silent and has no sound info after
    // it, so only ids 10 and 11 are followed by one.
    sounds.u16(3).u16(0).u16(10);
    writeSoundInfo(sounds, {});
    sounds.u16(11);
    writeSoundInfo(sounds, {});
    sounds.u16(0);
    movie.tag(uint16_t(spoolmar::TagCode::DefineButtonSound), sounds.data());
    movie.place({.depth = 1, .character = 3});
    movie.showFrame();
    return movie;
}

} // namespace soundtest
