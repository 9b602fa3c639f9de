// DefineFont4's OpenType (CFF or TrueType) fonts as the glyph outlines every embedded font has: read
// once through FreeType into a FontCharacter of quadratic glyphs with its em square, advances, ascent
// and descent, which the field painter then draws and measures as it does DefineFont3's.
#pragma once

#include <memory>

#include "engine/model/character.h"

namespace spoolmar {

// The outlines of a DefineFont4 (kept while any holds them, and for later asks of the same font);
// a font of no glyphs when FreeType cannot read its data.
std::shared_ptr<const FontCharacter> outlinesOf(const FontCharacter& font4);

} // namespace spoolmar
