#include "field_defaults.h"

#include <algorithm>

namespace spoolmar {

FieldDefaults fieldDefaultsOf(const EditTextCharacter& edit, const FontCharacter* font) {
    FieldDefaults d;
    TextFieldLook& look = d.look;
    look.box = edit.bounds;
    // A bordered field of the file has a black border around a white box.
    look.border = look.background = edit.border;
    look.wordWrap = edit.wordWrap;
    look.multiline = edit.multiline;
    look.password = edit.password;
    look.embedFonts = edit.useOutlines;
    look.fontId = edit.hasFont ? edit.fontId : 0;
    if (const auto& settings = edit.renderSettings) {
        look.gridFit = settings->gridFit;
        look.advancedAntiAlias = settings->advanced;
        look.thickness = settings->thickness;
        look.sharpness = settings->sharpness;
    }
    TextFormat& f = d.format;
    if (font && !font->name.empty())
        f.font = font->name;
    if (font) {
        f.bold = font->bold;
        f.italic = font->italic;
    }
    if (edit.fontHeight)
        f.size = std::clamp(edit.fontHeight / 20.0, kMinFontSize, kMaxFontSize);
    if (edit.hasTextColor)
        f.color = static_cast<uint32_t>(edit.textColor.r) << 16 | edit.textColor.g << 8 | edit.textColor.b;
    if (edit.hasLayout) {
        f.align = static_cast<TextAlign>(std::min<uint8_t>(edit.align, 3));
        f.leftMargin = edit.leftMargin / 20.0;
        f.rightMargin = edit.rightMargin / 20.0;
        f.indent = edit.indent / 20.0;
        f.leading = edit.leading / 20.0;
    }
    return d;
}

TextFieldLook fieldLookOf(const EditTextCharacter& edit, const FontCharacter* font, std::string_view text) {
    FieldDefaults d = fieldDefaultsOf(edit, font);
    if (edit.html)
        d.look.text.setHtml(text, d.format);
    else
        d.look.text.setPlain(text, d.format);
    return std::move(d.look);
}

} // namespace spoolmar
