#include "engine/sound/mp3_decoder.h"

#include <mpg123.h>

#include <mutex>

namespace spoolmar::sound {

namespace {

bool libraryReady() {
    // mpg123_init is a no-op on current versions but required by old ones; once per process.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

} // namespace

Mp3Decoder::Mp3Decoder() {
    if (!libraryReady())
        return;
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h)
        return;
    // The movie says itself which samples to skip (seek samples, latency): no gapless trimming, no
    // resampling, no messages on stderr.
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(h);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return;
    }
    handle_ = h;
}

Mp3Decoder::~Mp3Decoder() {
    if (handle_)
        mpg123_delete(handle_);
}

void Mp3Decoder::decode(std::span<const uint8_t> bytes, PcmBuffer& out, size_t maxFrames) {
    if (!handle_)
        return;
    int16_t buffer[4608];
    const unsigned char* in = bytes.data();
    size_t inSize = bytes.size();
    // Each round either consumes input or produces output; a bound on the rounds guards against a
    // decoder that does neither.
    for (int round = 0; round < 1'000'000 && out.frames() < maxFrames; ++round) {
        size_t done = 0;
        int rc = mpg123_decode(handle_, in, inSize, reinterpret_cast<unsigned char*>(buffer), sizeof buffer,
                               &done);
        in = nullptr;
        inSize = 0;
        if (rc == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(handle_, &rate_, &channels_, &encoding);
            if (out.rate == 0)
                out.rate = int(rate_);
        }
        if (done > 0 && channels_ > 0)
            out.append(std::span<const int16_t>(buffer, done / sizeof(int16_t)), channels_, maxFrames);
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE)
            break;
        if (rc == MPG123_ERR && done == 0)
            break;
    }
}

} // namespace spoolmar::sound
