#include "engine/io/movie_file.h"

#include <algorithm>
#include <cstring>
#include <lzma.h>
#include <zlib.h>

#include "engine/io/bit_reader.h"
#include "engine/io/limits.h"

namespace spoolmar {

namespace {

constexpr size_t kPreludeBytes = 8; // signature, version, declared length
constexpr size_t kLzmaPrelude = 17; // prelude, compressed length, 5 property bytes
// Enough decompressed bytes for the widest frame rectangle (17 bytes), the rate and the count.
constexpr size_t kHeaderBytes = 32;

struct Expanded {
    std::vector<uint8_t> bytes;
    std::string damage;
};

std::string fmtBytes(size_t n) {
    return std::to_string(n) + " bytes";
}

// Inflates `in` into at most `cap` bytes. Grows the output as data arrives, never to `cap` up front.
Expanded inflateAll(std::span<const uint8_t> in, size_t cap) {
    Expanded out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        out.damage = "zlib cannot start";
        return out;
    }
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(std::min<size_t>(in.size(), UINT32_MAX));
    out.bytes.resize(std::min<size_t>(cap, std::max<size_t>(4096, in.size() * 4)));
    size_t produced = 0;
    for (;;) {
        if (produced == out.bytes.size()) {
            if (produced >= cap)
                break;
            out.bytes.resize(std::min(cap, out.bytes.size() * 2));
        }
        z.next_out = out.bytes.data() + produced;
        z.avail_out = uInt(std::min<size_t>(out.bytes.size() - produced, UINT32_MAX));
        uInt before = z.avail_out;
        int rc = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            out.damage = "zlib data ends early";
        } else if (rc == Z_BUF_ERROR) {
            continue; // output full: grown above
        } else {
            out.damage = std::string("zlib data is damaged (") + (z.msg ? z.msg : "error") + ")";
        }
        break;
    }
    inflateEnd(&z);
    out.bytes.resize(produced);
    return out;
}

// Decodes a raw LZMA1 stream (5 property bytes, then the data) into at most `cap` bytes. A stream with
// or without an end marker is accepted; decoding stops when `cap` bytes have come out.
Expanded unlzmaAll(std::span<const uint8_t> props, std::span<const uint8_t> in, size_t cap) {
    Expanded out;
    lzma_options_lzma opt{};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, props.data(), props.size()) != LZMA_OK) {
        out.damage = "LZMA properties are invalid";
        return out;
    }
    // The dictionary never needs to be larger than what will come out: clamp the file's figure, which
    // would otherwise decide an allocation.
    auto* decoded = static_cast<lzma_options_lzma*>(filters[0].options);
    opt = *decoded;
    free(decoded);
    opt.dict_size = uint32_t(
        std::clamp<size_t>(opt.dict_size, LZMA_DICT_SIZE_MIN, std::max<size_t>(cap, LZMA_DICT_SIZE_MIN)));
    filters[0].options = &opt;

    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) {
        out.damage = "LZMA decoder cannot start";
        return out;
    }
    s.next_in = in.data();
    s.avail_in = in.size();
    out.bytes.resize(std::min<size_t>(cap, std::max<size_t>(4096, in.size() * 4)));
    size_t produced = 0;
    for (;;) {
        if (produced == out.bytes.size()) {
            if (produced >= cap)
                break;
            out.bytes.resize(std::min(cap, out.bytes.size() * 2));
        }
        s.next_out = out.bytes.data() + produced;
        s.avail_out = out.bytes.size() - produced;
        size_t before = s.avail_out;
        lzma_ret rc = lzma_code(&s, s.avail_in ? LZMA_RUN : LZMA_FINISH);
        produced += before - s.avail_out;
        if (rc == LZMA_STREAM_END)
            break;
        if (rc == LZMA_OK && before != s.avail_out)
            continue;
        if (rc == LZMA_OK && s.avail_in)
            continue;
        if (produced < cap)
            out.damage =
                (rc == LZMA_OK || rc == LZMA_BUF_ERROR) ? "LZMA data ends early" : "LZMA data is damaged";
        break;
    }
    lzma_end(&s);
    out.bytes.resize(produced);
    return out;
}

struct Prelude {
    Compression compression;
    int version;
    uint32_t declaredLength;
};

ReadResult<Prelude> readPrelude(std::span<const uint8_t> file) {
    if (file.empty())
        return ReadError{"the file is empty"};
    if (file.size() < 3 || file[1] != 'W' || file[2] != 'S' ||
        (file[0] != 'F' && file[0] != 'C' && file[0] != 'Z'))
        return ReadError{"not a Flash movie (no FWS, CWS or ZWS signature)"};
    if (file.size() < kPreludeBytes)
        return ReadError{"the file ends inside its header (" + fmtBytes(file.size()) + ")"};
    Prelude p;
    p.compression = file[0] == 'F'   ? Compression::None
                    : file[0] == 'C' ? Compression::Zlib
                                     : Compression::Lzma;
    p.version = file[3];
    p.declaredLength =
        uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
    if (p.declaredLength < kPreludeBytes + 1)
        return ReadError{"the header declares a length of " + fmtBytes(p.declaredLength) +
                         ", too small for a movie"};
    if (p.compression == Compression::Lzma && file.size() < kLzmaPrelude)
        return ReadError{"the file ends inside its LZMA header (" + fmtBytes(file.size()) + ")"};
    return p;
}

// Decompressed bytes after the 8-byte prelude, at most `cap` of them.
Expanded expand(const Prelude& p, std::span<const uint8_t> file, size_t cap) {
    switch (p.compression) {
    case Compression::None:
        return {};
    case Compression::Zlib:
        return inflateAll(file.subspan(kPreludeBytes), cap);
    case Compression::Lzma:
        // The stated compressed length (bytes 8..11) is not trusted: the stream is read up to the
        // declared length or the file's end, whichever comes first.
        return unlzmaAll(file.subspan(12, 5), file.subspan(kLzmaPrelude), cap);
    }
    return {};
}

// Reads the frame rectangle, rate and count from the start of the decompressed bytes.
ReadResult<MovieHeader> parseHeader(const Prelude& p, std::span<const uint8_t> afterPrelude,
                                    size_t* headerEnd, const std::string& damage) {
    BitReader r(afterPrelude);
    MovieHeader h;
    h.version = p.version;
    h.compression = p.compression;
    h.declaredLength = p.declaredLength;
    h.frameSize = r.rect();
    h.frameRate = r.u16() / 256.0;
    h.frameCount = r.u16();
    if (r.failed())
        return ReadError{damage.empty() ? "the file ends inside its header"
                                        : damage + " (inside the header)"};
    if (headerEnd)
        *headerEnd = r.position();
    return h;
}

size_t bodyCap(const Prelude& p) {
    return std::min<size_t>(size_t(p.declaredLength) - kPreludeBytes, limits::kMaxMovieBytes);
}

} // namespace

ReadResult<MovieHeader> ReadHeader(std::span<const uint8_t> file) {
    auto prelude = readPrelude(file);
    if (!prelude)
        return ReadError{prelude.error()};
    if (prelude->compression == Compression::None)
        return parseHeader(*prelude, file.subspan(kPreludeBytes), nullptr, {});
    Expanded e = expand(*prelude, file, std::min(kHeaderBytes, bodyCap(*prelude)));
    return parseHeader(*prelude, e.bytes, nullptr, e.damage);
}

ReadResult<MovieBody> ReadBody(std::span<const uint8_t> file) {
    auto prelude = readPrelude(file);
    if (!prelude)
        return ReadError{prelude.error()};
    MovieBody body;
    std::span<const uint8_t> afterPrelude;
    if (prelude->compression == Compression::None) {
        // Plain files are read up to their end: the End tag, not the declared length, closes a movie.
        afterPrelude =
            file.subspan(kPreludeBytes, std::min(file.size() - kPreludeBytes, limits::kMaxMovieBytes));
        if (file.size() - kPreludeBytes > limits::kMaxMovieBytes)
            body.damage = "the movie is larger than " + fmtBytes(limits::kMaxMovieBytes);
    } else {
        size_t cap = bodyCap(*prelude);
        Expanded e = expand(*prelude, file, cap);
        body.storage = std::move(e.bytes);
        body.damage = std::move(e.damage);
        if (body.damage.empty() && body.storage.size() == cap && cap == limits::kMaxMovieBytes &&
            prelude->declaredLength - kPreludeBytes > cap)
            body.damage = "the movie is larger than " + fmtBytes(limits::kMaxMovieBytes);
        afterPrelude = body.storage;
    }
    size_t headerEnd = 0;
    auto header = parseHeader(*prelude, afterPrelude, &headerEnd, body.damage);
    if (!header)
        return ReadError{header.error()};
    body.header = *header;
    body.tags = afterPrelude.subspan(headerEnd);
    return body;
}

} // namespace spoolmar
