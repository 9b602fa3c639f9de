// A text field's style sheet: CSS styles by name ("p", ".note", "a:link"), each a set of properties
// named as scripts name them (fontSize for font-size), and the text format and display each gives.
//
//   StyleSheet sheet;
//   sheet.parseCss(".note { color: #FF0000; font-size: 10px }");
//   text.setHtml("<span class='note'>hi</span>", base, &sheet);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/styled_text.h"

namespace spoolmar {

class StyleSheet {
public:
    // A sheet's styles, a style's properties and the CSS text read at once, at most.
    static constexpr size_t kMaxStyles = 1024, kMaxProperties = 64, kMaxCssBytes = 1 << 20;
    using Style = std::map<std::string, std::string>; // property (fontSize) -> value ("12px")
    enum class Display : uint8_t { Inline, Block, None };

    // Adds (or replaces) the styles the CSS text defines; false, with nothing added, when it does not
    // parse (a selector without its block, a block not closed).
    bool parseCss(std::string_view css);
    // Names are compared without case.
    void setStyle(std::string_view name, Style style);
    void removeStyle(std::string_view name);
    const Style* style(std::string_view name) const;
    std::vector<std::string> names() const; // lower case, in order
    void clear() { styles_.clear(); }
    bool empty() const { return styles_.empty(); }
    bool operator==(const StyleSheet&) const = default;

    // The text format the properties give (those the sheet's subset knows: color, fontFamily,
    // fontSize, fontStyle, fontWeight, kerning, leading, letterSpacing, marginLeft, marginRight,
    // textAlign, textDecoration, textIndent).
    static TextFormat formatOf(const Style& style);
    // The display the style gives, else `blockTag` (a paragraph's own) or inline.
    static Display displayOf(const Style& style, bool blockTag);

private:
    std::map<std::string, Style> styles_;
};

// "#RRGGBB" (or without '#') as 0xRRGGBB.
std::optional<uint32_t> parseColorValue(std::string_view v);
// A CSS property's name as scripts see it: "font-size" -> "fontSize".
std::string scriptPropertyName(std::string_view cssName);

} // namespace spoolmar
