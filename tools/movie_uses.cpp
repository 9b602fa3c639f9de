#include "tools/movie_uses.h"

#include <QString>

#include <map>
#include <span>
#include <sstream>
#include <vector>

#include "engine/io/file_bytes.h"
#include "engine/io/movie_file.h"
#include "engine/io/read_limits.h"
#include "engine/model/character.h"
#include "engine/model/movie.h"
#include "engine/session/movie_session.h"
#include "engine/sound/sound_tags.h"
#include "engine/video/video_decoder.h"
#include "tools/export_progress.h"
#include "tools/script_requests.h"

namespace spoolmar {

namespace {

// Text from the movie as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string jsonText(const std::string& s) {
    return jsonString(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdString());
}

// Tags walked at most, sprites' included: a hostile file may hold millions of empty ones.
constexpr long kMaxTagsWalked = 4'000'000;

struct Kind {
    long count = 0;
    bool drawn = false;
};
using Kinds = std::map<std::string, Kind>;

const char* filterName(uint8_t id) {
    static const char* kNames[] = {"dropShadow",   "blur",        "glow",        "bevel",
                                   "gradientGlow", "convolution", "colorMatrix", "gradientBevel"};
    return id < 8 ? kNames[id] : nullptr;
}

// Counts the filters of one raw FILTERLIST; stops at the first it cannot size.
void countFilters(std::span<const uint8_t> list, Kinds* out) {
    if (list.empty())
        return;
    size_t at = 1;
    for (int i = 0; i < list[0] && at < list.size(); ++i) {
        const uint8_t id = list[at++];
        size_t size = 0;
        switch (id) {
        case 0:
            size = 23;
            break;
        case 1:
            size = 9;
            break;
        case 2:
            size = 15;
            break;
        case 3:
            size = 27;
            break;
        case 4:
        case 7:
            size = at < list.size() ? 1 + 5 * size_t(list[at]) + 19 : 0;
            break;
        case 5:
            size = at + 1 < list.size() ? 2 + 8 + 4 * size_t(list[at]) * list[at + 1] + 5 : 0;
            break;
        case 6:
            size = 80;
            break;
        default:
            return;
        }
        if (size == 0 || at + size > list.size())
            return;
        at += size;
        ++(*out)[filterName(id)].count; // the renderer draws none of them yet
    }
}

const char* blendName(uint8_t mode) {
    static const char* kNames[] = {"normal",  "normal", "layer",      "multiply", "screen",
                                   "lighten", "darken", "difference", "add",      "subtract",
                                   "invert",  "alpha",  "erase",      "overlay",  "hardlight"};
    return mode < 15 ? kNames[mode] : "unknown";
}

void walkTimeline(const Timeline& t, Kinds* filters, Kinds* blends) {
    for (const Frame& f : t.frames)
        for (const DisplayCommand& c : f.commands) {
            if (c.type != DisplayCommand::Type::Place)
                continue;
            countFilters(c.place.filters(), filters);
            if (c.place.blendMode) {
                Kind& k = (*blends)[blendName(*c.place.blendMode)];
                ++k.count;
                k.drawn = *c.place.blendMode <= 1; // only normal is drawn as the movie means it
            }
        }
}

const char* soundName(int codec) {
    switch (codec) {
    case 0:
        return "pcm";
    case 1:
        return "adpcm";
    case 2:
        return "mp3";
    case 3:
        return "pcmLittleEndian";
    case 4:
        return "nellymoser16k";
    case 5:
        return "nellymoser8k";
    case 6:
        return "nellymoser";
    case 11:
        return "speex";
    default:
        return "unknown";
    }
}

const char* videoName(int codec) {
    switch (codec) {
    case 2:
        return "sorensonH263";
    case 3:
        return "screenVideo";
    case 4:
        return "vp6";
    case 5:
        return "vp6Alpha";
    case 6:
        return "screenVideo2";
    case 7:
        return "h264";
    default:
        return "unknown";
    }
}

struct TagFacts {
    Kinds sound, video;
    long font4 = 0;
};

// Walks the tags (and sprites' tags) for what the model does not keep.
void walkTags(std::span<const uint8_t> tags, int depth, long* budget, TagFacts* out) {
    size_t at = 0;
    while (at + 2 <= tags.size() && (*budget)-- > 0) {
        const uint16_t head = uint16_t(tags[at] | tags[at + 1] << 8);
        at += 2;
        const uint16_t code = head >> 6;
        size_t length = head & 0x3f;
        if (length == 0x3f) {
            if (at + 4 > tags.size())
                return;
            length = size_t(tags[at]) | size_t(tags[at + 1]) << 8 | size_t(tags[at + 2]) << 16 |
                     size_t(tags[at + 3]) << 24;
            at += 4;
        }
        if (length > tags.size() - at)
            return;
        std::span<const uint8_t> body = tags.subspan(at, length);
        at += length;
        if (code == 0)
            return;
        if (code == 14 && body.size() >= 3) { // DefineSound: id, then the format
            const int codec = body[2] >> 4;
            Kind& k = out->sound[soundName(codec)];
            ++k.count;
            k.drawn = sound::isDecodable(sound::SoundCodec(codec));
        } else if ((code == 18 || code == 45) && body.size() >= 2) { // SoundStreamHead(2)
            const int codec = body[1] >> 4;
            Kind& k = out->sound[soundName(codec)];
            ++k.count;
            k.drawn = sound::isDecodable(sound::SoundCodec(codec));
        } else if (code == 60 && body.size() >= 10) { // DefineVideoStream
            Kind& k = out->video[videoName(body[9])];
            ++k.count;
            k.drawn = video::canDecode(body[9]);
        } else if (code == 91) {
            ++out->font4;
        } else if (code == 39 && body.size() >= 4 && depth < 2) { // DefineSprite
            walkTags(body.subspan(4), depth + 1, budget, out);
        }
    }
}

void writeKinds(std::ostringstream& o, const char* name, const Kinds& kinds, const char* drawnWord) {
    o << jsonString(name) << ":{";
    bool first = true;
    for (const auto& [kind, k] : kinds) {
        o << (first ? "" : ",") << jsonString(kind) << ":{\"count\":" << k.count << ",\"" << drawnWord
          << "\":" << (k.drawn ? "true" : "false") << "}";
        first = false;
    }
    o << "}";
}

} // namespace

std::string movieUsesJson(const MovieSession& session, const std::string& path) {
    std::shared_ptr<const Movie> movie = session.movie();
    std::ostringstream o;
    o << "{\"script\":{";
    if (session.movie()->usesActionScript3())
        o << "\"version\":\"AS3\",\"runs\":" << (session.runsActionScript3() ? "true" : "false") << "}";
    else if (session.hasScripts())
        o << "\"version\":\"AS1/2\",\"runs\":true}";
    else
        o << "\"version\":\"none\",\"runs\":true}";

    Kinds filters, blends;
    walkTimeline(movie->root, &filters, &blends);
    struct Font {
        std::string name;
        bool embedded = false;
    };
    std::map<uint16_t, Font> fonts;
    bool deviceText = false;
    for (const auto& [id, c] : movie->characters()) {
        if (const auto* s = as<SpriteCharacter>(c.get()))
            walkTimeline(s->timeline, &filters, &blends);
        else if (const auto* f = as<FontCharacter>(c.get()))
            fonts[id] = {f->name, !f->glyphs.empty()};
        else if (const auto* e = as<EditTextCharacter>(c.get()))
            deviceText = deviceText || (e->hasFont && !e->useOutlines) || e->hasFontClass;
    }
    o << ",";
    writeKinds(o, "filters", filters, "drawn");
    o << ",";
    writeKinds(o, "blendModes", blends, "drawn");

    TagFacts tags;
    if (auto bytes = readRegularFile(path, limits::kMaxMovieBytes)) {
        if (auto body = ReadBody(*bytes)) {
            long budget = kMaxTagsWalked;
            walkTags(body->tags, 0, &budget, &tags);
        }
    }
    o << ",";
    writeKinds(o, "video", tags.video, "drawn");
    o << ",";
    writeKinds(o, "sound", tags.sound, "played");
    // Fonts: embedded glyphs are drawn as shapes; device fonts (a font without glyphs, or a text field
    // set to the system's fonts) through the system's font files. DefineFont4 (CFF) is not drawn.
    o << ",\"fonts\":[";
    bool first = true;
    for (const auto& [id, f] : fonts) {
        o << (first ? "" : ",") << "{\"id\":" << id << ",\"name\":" << jsonText(f.name)
          << ",\"embedded\":" << (f.embedded ? "true" : "false") << ",\"drawn\":true}";
        first = false;
    }
    if (tags.font4 > 0)
        o << (first ? "" : ",")
          << "{\"name\":\"\",\"embedded\":true,\"format\":\"DefineFont4\",\"count\":" << tags.font4
          << ",\"drawn\":false}";
    o << "],\"deviceFonts\":" << (deviceText ? "true" : "false");
    o << ",\"requests\":[";
    first = true;
    for (const auto& [url, target] : scriptRequests(*movie)) {
        o << (first ? "" : ",") << "{\"url\":" << jsonText(url) << ",\"target\":" << jsonText(target) << "}";
        first = false;
    }
    o << "]}";
    return o.str();
}

} // namespace spoolmar
