// libFuzzer target: a movie read from the input and its whole model walked, every byte the model
// holds touched (so AddressSanitizer sees any that is not the model's own), and the limits and the
// model's promises checked: a broken one stops the run like a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/io/movie_file.h"
#include "engine/io/movie_reader.h"
#include "engine/io/read_limits.h"

using namespace spoolmar;

namespace {

// A broken promise: printed, then abort(), which libFuzzer reports as a crash with the input saved.
#define EXPECT_MODEL(condition)                                                                              \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz_load: the model breaks a promise: %s (line %d)\n", #condition,        \
                         __LINE__);                                                                          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

volatile uint32_t g_sink;

void touch(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    g_sink = g_sink + sum;
}
void touch(const std::string& s) {
    EXPECT_MODEL(s.size() <= limits::kMaxStringBytes);
    touch(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

void walkShape(const ShapeData& shape) {
    EXPECT_MODEL(shape.fills.size() <= limits::kMaxStylesPerShape);
    EXPECT_MODEL(shape.lines.size() <= limits::kMaxStylesPerShape);
    size_t edges = 0;
    for (const FillStyle& f : shape.fills)
        EXPECT_MODEL(f.gradient.records.size() <= limits::kMaxGradientRecords);
    for (const Path& p : shape.paths) {
        edges += p.edges.size();
        for (const Edge& e : p.edges)
            g_sink = g_sink + uint32_t(e.curve());
    }
    EXPECT_MODEL(edges <= limits::kMaxEdgesPerShape);
}

void walkTimeline(const Timeline& timeline) {
    EXPECT_MODEL(timeline.frames.size() <= limits::kMaxFrames);
    for (const Frame& frame : timeline.frames) {
        for (const DisplayCommand& c : frame.commands) {
            if (c.type == DisplayCommand::Type::Place) {
                touch(c.place.filters());
                touch(c.place.clipActions());
                if (c.place.name())
                    touch(*c.place.name());
                if (c.place.className())
                    touch(*c.place.className());
            }
        }
        for (const auto& block : frame.actions)
            touch(block);
        for (const InitAction& init : frame.initActions)
            touch(init.actions);
        for (const RawTag& sound : frame.sounds)
            touch(sound.body);
        for (const std::string& label : frame.labels)
            touch(label);
    }
    for (const auto& [name, frame] : timeline.labels) {
        touch(name);
        EXPECT_MODEL(frame >= 0 && frame < timeline.frameCount());
    }
}

void walkCharacter(const Movie& movie, const Character& c) {
    EXPECT_MODEL(movie.character(c.id) == &c);
    if (auto* shape = as<ShapeCharacter>(&c)) {
        walkShape(shape->shape);
    } else if (auto* morph = as<MorphCharacter>(&c)) {
        const MorphShapeData& m = morph->morph;
        walkShape(m.start);
        walkShape(m.end);
        // The renderer interpolates the two sides edge for edge.
        EXPECT_MODEL(m.start.paths.size() == m.end.paths.size());
        for (size_t i = 0; i < m.start.paths.size(); ++i)
            EXPECT_MODEL(m.start.paths[i].edges.size() == m.end.paths[i].edges.size());
        EXPECT_MODEL(m.start.fills.size() == m.end.fills.size());
        EXPECT_MODEL(m.start.lines.size() == m.end.lines.size());
    } else if (auto* bitmap = as<BitmapCharacter>(&c)) {
        touch(bitmap->data);
        touch(bitmap->alphaData);
        EXPECT_MODEL(bitmap->width <= limits::kMaxBitmapSide && bitmap->height <= limits::kMaxBitmapSide);
        EXPECT_MODEL(uint64_t(bitmap->width) * bitmap->height <= limits::kMaxBitmapPixels);
    } else if (auto* font = as<FontCharacter>(&c)) {
        EXPECT_MODEL(font->glyphs.size() <= limits::kMaxGlyphsPerFont);
        for (const ShapeData& glyph : font->glyphs)
            walkShape(glyph);
        touch(font->name);
    } else if (auto* text = as<TextCharacter>(&c)) {
        size_t glyphs = 0;
        for (const TextRecord& r : text->records)
            glyphs += r.glyphs.size();
        EXPECT_MODEL(glyphs <= limits::kMaxGlyphsPerText);
    } else if (auto* edit = as<EditTextCharacter>(&c)) {
        touch(edit->variableName);
        touch(edit->initialText);
        touch(edit->fontClass);
    } else if (auto* sprite = as<SpriteCharacter>(&c)) {
        walkTimeline(sprite->timeline);
    } else if (auto* button = as<ButtonCharacter>(&c)) {
        for (const ButtonRecord& r : button->records)
            touch(r.filters);
        for (const ButtonAction& a : button->actions)
            touch(a.actions);
        if (button->sounds)
            touch(button->sounds->body);
    } else if (auto* sound = as<SoundCharacter>(&c)) {
        touch(sound->tag.body);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    auto header = ReadHeader(file);
    for (bool strict : {false, true}) {
        auto movie = LoadMovie(file, LoadOptions{.strict = strict});
        if (!movie) {
            EXPECT_MODEL(!movie.error().empty());
            continue;
        }
        // Whatever loads has a header the cheap read also sees; a damaged movie loads only when a frame
        // was complete before the fault.
        EXPECT_MODEL(header.ok());
        EXPECT_MODEL(!movie->isDamaged() || movie->playableFrames() >= 1);
        EXPECT_MODEL(movie->characters().size() <= limits::kMaxCharacters);
        touch(movie->jpegTables);
        touch(movie->metadata);
        touch(movie->damage);
        for (const std::string& w : movie->warnings)
            touch(w);
        walkTimeline(movie->root);
        for (const auto& [id, character] : movie->characters()) {
            EXPECT_MODEL(character && character->id == id);
            walkCharacter(*movie, *character);
        }
    }
    return 0;
}
