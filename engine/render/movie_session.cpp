#include "movie_session.h"

#include <QPainter>

#include <cstdio>
#include <fstream>

#include "engine/io/bit_reader.h"
#include "engine/io/limits.h"
#include "engine/io/movie_file.h"
#include "engine/io/tag_codes.h"
#include "engine/render/stage_fit.h"

namespace spoolmar {

struct MovieSession::Impl {
    std::vector<uint8_t> file;
    MovieFacts facts;
    int frame = 0;
};

namespace {

// Reads a whole file, refusing one larger than a movie can be.
bool readFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "the file cannot be opened";
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) {
        *error = "the file cannot be read";
        return false;
    }
    if (static_cast<uint64_t>(size) > limits::kMaxMovieBytes) {
        *error = "the file is larger than " + std::to_string(limits::kMaxMovieBytes >> 20) + " MB";
        return false;
    }
    in.seekg(0, std::ios::beg);
    out->resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
        *error = "the file cannot be read";
        return false;
    }
    return true;
}

} // namespace

MovieSession::MovieSession(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
MovieSession::~MovieSession() = default;

std::unique_ptr<MovieSession> MovieSession::open(const std::string& path, std::string* error,
                                                 const std::atomic<bool>* cancel) {
    std::string localError;
    std::string& err = error ? *error : localError;
    std::vector<uint8_t> bytes;
    if (!readFile(path, &bytes, &err))
        return nullptr;
    return fromBytes(std::move(bytes), &err, cancel);
}

std::unique_ptr<MovieSession> MovieSession::fromBytes(std::vector<uint8_t> bytes, std::string* error,
                                                      const std::atomic<bool>* cancel) {
    std::string localError;
    std::string& err = error ? *error : localError;
    auto impl = std::make_unique<Impl>();
    impl->file = std::move(bytes);
    ReadResult<MovieBody> body = ReadBody(impl->file);
    if (!body) {
        err = body.error();
        return nullptr;
    }
    if (cancel && *cancel) {
        err = "cancelled";
        return nullptr;
    }
    MovieFacts& f = impl->facts;
    const MovieHeader& h = body->header;
    f.version = h.version;
    f.compression = std::string(compressionName(h.compression));
    f.stage = h.frameSize;
    f.frameRate = h.frameRate;
    f.frameCount = h.frameCount;
    f.damage = body->damage;
    // Until the movie model is read: the first background colour.
    BitReader r(body->tags);
    while (!r.atEnd() && !r.failed()) {
        uint16_t codeAndLength = r.u16();
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F)
            length = r.u32();
        if (r.failed() || length > r.remaining())
            break;
        uint16_t code = codeAndLength >> 6;
        if (code == static_cast<uint16_t>(TagCode::SetBackgroundColor) && length >= 3) {
            std::span<const uint8_t> b = r.bytes().subspan(r.position(), 3);
            f.background = {b[0], b[1], b[2], 255};
            break;
        }
        if (code == 0)
            break;
        r.skip(length);
    }
    return std::unique_ptr<MovieSession>(new MovieSession(std::move(impl)));
}

const MovieFacts& MovieSession::facts() const {
    return m_impl->facts;
}

int MovieSession::frame() const {
    return m_impl->frame;
}

void MovieSession::seek(int frame) {
    m_impl->frame = std::clamp(frame, 0, std::max(0, m_impl->facts.frameCount - 1));
}

void MovieSession::advance(int frames) {
    int total = m_impl->facts.frameCount;
    if (total <= 0 || frames <= 0)
        return;
    m_impl->frame = static_cast<int>((static_cast<long long>(m_impl->frame) + frames) % total);
}

void MovieSession::render(QImage& image, const RenderOptions&) {
    const MovieFacts& f = m_impl->facts;
    QColor bg(f.background.r, f.background.g, f.background.b);
    image.fill(bg);
}

QImage MovieSession::renderAtStageSize(const RenderOptions& options) {
    const MovieFacts& f = m_impl->facts;
    QImage image(std::max(1, f.widthPixels()), std::max(1, f.heightPixels()),
                 QImage::Format_ARGB32_Premultiplied);
    render(image, options);
    return image;
}

bool MovieSession::mouseMove(double, double, int, int) {
    return false;
}
bool MovieSession::mouseButton(bool, double, double, int, int) {
    return false;
}

} // namespace spoolmar
