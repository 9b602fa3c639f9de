// A text field as scripts see and change it: its looks (shared with the renderer), the format new text
// takes, and what the field keeps without showing (selectable, type, maxChars).
#pragma once

#include "engine/model/character.h"
#include "engine/model/field_defaults.h"
#include "engine/model/style_sheet.h"
#include "engine/model/styled_text.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spoolmar::script {

enum class AutoSize : std::uint8_t { None, Left, Center, Right };

struct TextFieldState {
    std::shared_ptr<TextFieldLook> look = std::make_shared<TextFieldLook>();
    TextFormat newFormat = TextFormat::defaults(); // what text set by `text` or `htmlText` takes
    AutoSize autoSize = AutoSize::None;
    bool html = false, selectable = true, input = false;
    int maxChars = 0; // 0: no limit
    // HTML set on the field has its runs of white space (newlines too) taken as one space.
    bool condenseWhite = false;
    std::optional<std::string> restrict; // the characters an input field takes (text_restrict.h); none: all
    std::string variable;
    std::string source;      // the text as last set (HTML when it was set as HTML)
    std::size_t counted = 0; // what this field's text counts for in the limit on all fields' text
    // The styles its HTML takes (TextField.styleSheet, as it was when set); null: none.
    std::shared_ptr<const StyleSheet> styleSheet;

    // A field of a DefineEditText, as the movie defines it, showing `text` (HTML when the field is).
    static TextFieldState fromCharacter(const EditTextCharacter& edit, const FontCharacter* font,
                                        std::string_view text);
    // The field shows `text`, as HTML when `asHtml`, formatted with newFormat; whether what it shows
    // changed (the same text in the same formats leaves the look as it was).
    bool setText(std::string_view text, bool asHtml);
    // Whether `text` is what the field last took in (as far as the field keeps of its source).
    bool tookIn(std::string_view text) const;
    TextLayout layout(TextMetrics& metrics) const;
    // The box follows the text when autoSize asks it to, anchored as it names.
    void fitBox(TextMetrics& metrics);
};

} // namespace spoolmar::script
