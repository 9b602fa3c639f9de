// Readers of single tags into the model, one family a source file. Each reads only its tag's bytes:
// a reader that would run past them returns an error naming the tag instead.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/io/bit_reader.h"
#include "engine/io/read_result.h"
#include "engine/io/tag_codes.h"
#include "engine/model/character.h"
#include "engine/model/timeline.h"

namespace spoolmar::tags {

using Body = std::span<const uint8_t>;

// shape_reader.cpp
ReadResult<std::shared_ptr<ShapeCharacter>> readShape(Body body, TagCode code);
ReadResult<std::shared_ptr<MorphCharacter>> readMorphShape(Body body, TagCode code);
// A SHAPE without style arrays (glyphs): one fill, index 1.
bool readGlyphShape(BitReader& r, ShapeData& out, std::string& error);

// bitmap_reader.cpp
ReadResult<std::shared_ptr<BitmapCharacter>> readBitmap(Body body, TagCode code);

// font_reader.cpp
ReadResult<std::shared_ptr<FontCharacter>> readFont(Body body, TagCode code);
// DefineFontInfo 1/2 into an existing font; the font id is the tag's first field.
bool readFontInfo(Body body, TagCode code, FontCharacter& font, std::string& error);
ReadResult<std::shared_ptr<FontCharacter>> readFont4(Body body);
// DefineFontAlignZones: a zone for each of the font's glyphs.
bool readFontAlignZones(Body body, FontCharacter& font, std::string& error);

// text_reader.cpp
ReadResult<std::shared_ptr<TextCharacter>> readText(Body body, TagCode code);
ReadResult<std::shared_ptr<EditTextCharacter>> readEditText(Body body);
// CSMTextSettings: how the text the tag names is anti-aliased; false when the tag is short.
bool readTextSettings(Body body, TextRenderSettings& out);

// button_reader.cpp
ReadResult<std::shared_ptr<ButtonCharacter>> readButton(Body body, TagCode code);
bool readButtonCxform(Body body, ButtonCharacter& button, std::string& error);
// The bytes of a FILTERLIST at the reader's position (count byte first), consumed; fails on a bad list.
std::span<const uint8_t> readFilterList(BitReader& r);

// video_reader.cpp
ReadResult<std::shared_ptr<VideoCharacter>> readVideoStream(Body body);
// A VideoFrame into its stream (the stream id is the tag's first field); false with `error` when
// the frame is damaged, true (with a warning in `error` when not empty) otherwise.
bool readVideoFrame(Body body, VideoCharacter& video, std::string& error);

// place_reader.cpp
ReadResult<PlaceCommand> readPlace(Body body, TagCode code);
ReadResult<RemoveCommand> readRemove(Body body, TagCode code);

// The first 16-bit field of a tag (the character id of definitions), or nothing.
inline std::optional<uint16_t> leadingId(Body body) {
    if (body.size() < 2)
        return {};
    return uint16_t(body[0] | body[1] << 8);
}

} // namespace spoolmar::tags
