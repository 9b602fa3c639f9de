#include "engine/avm2/byte_compress.h"

#include <lzma.h>
#include <zlib.h>

namespace spoolmar::avm2 {
namespace {

// Runs a zlib stream over `in` in chunks until it ends; nullopt on an error or past `cap`.
template <class Step>
std::optional<std::vector<uint8_t>> pump(z_stream& z, const std::vector<uint8_t>& in, size_t cap, Step step) {
    std::vector<uint8_t> out;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    uint8_t chunk[16384];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int r = step();
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (out.size() > cap)
            return std::nullopt;
        if (r == Z_STREAM_END)
            return out;
        if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_out == 0))
            return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> zlibCompress(const std::vector<uint8_t>& in, bool raw, size_t cap) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    auto out = pump(z, in, cap, [&] { return deflate(&z, Z_FINISH); });
    deflateEnd(&z);
    return out;
}

std::optional<std::vector<uint8_t>> zlibUncompress(const std::vector<uint8_t>& in, bool raw, size_t cap) {
    z_stream z{};
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK)
        return std::nullopt;
    auto out = pump(z, in, cap, [&] {
        int r = inflate(&z, Z_NO_FLUSH);
        // Input used up without the stream's end: the data was cut short.
        if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            return Z_DATA_ERROR;
        return r;
    });
    inflateEnd(&z);
    return out;
}

std::optional<std::vector<uint8_t>> lzmaRun(lzma_stream& s, const std::vector<uint8_t>& in, size_t cap,
                                            lzma_action action) {
    std::vector<uint8_t> out;
    s.next_in = in.data();
    s.avail_in = in.size();
    uint8_t chunk[16384];
    for (;;) {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        lzma_ret r = lzma_code(&s, action);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
        if (out.size() > cap)
            return std::nullopt;
        if (r == LZMA_STREAM_END)
            return out;
        if (r != LZMA_OK)
            return std::nullopt;
        if (action == LZMA_RUN && s.avail_in == 0 && s.avail_out != 0)
            return out; // a stream without an end marker ends with its input
    }
}

} // namespace

std::optional<std::vector<uint8_t>> compressBytes(const std::vector<uint8_t>& in, Compression how,
                                                  size_t cap) {
    if (how != Compression::Lzma)
        return zlibCompress(in, how == Compression::Deflate, cap);
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT))
        return std::nullopt;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK)
        return std::nullopt;
    auto out = lzmaRun(s, in, cap, LZMA_FINISH);
    lzma_end(&s);
    // The header's size field says "unknown" from a streaming encoder; the player writes the size.
    if (out && out->size() >= 13) {
        uint64_t n = in.size();
        for (int i = 0; i < 8; ++i)
            (*out)[size_t(5 + i)] = uint8_t(n >> (8 * i));
    }
    return out;
}

std::optional<std::vector<uint8_t>> uncompressBytes(const std::vector<uint8_t>& in, Compression how,
                                                    size_t cap) {
    if (how != Compression::Lzma)
        return zlibUncompress(in, how == Compression::Deflate, cap);
    lzma_stream s = LZMA_STREAM_INIT;
    // The decoder's own memory (its dictionary, which the data's header names) is bounded apart from
    // the output: 64 MB holds the dictionaries LZMA's presets use.
    if (lzma_alone_decoder(&s, uint64_t(64) << 20) != LZMA_OK)
        return std::nullopt;
    auto out = lzmaRun(s, in, cap, LZMA_RUN);
    lzma_end(&s);
    return out;
}

} // namespace spoolmar::avm2
