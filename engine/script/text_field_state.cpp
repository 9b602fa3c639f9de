#include "text_field_state.h"

#include <algorithm>
#include <cmath>

namespace spoolmar::script {

TextFieldState TextFieldState::fromCharacter(const EditTextCharacter& edit, const FontCharacter* font,
                                             std::string_view text) {
    TextFieldState s;
    FieldDefaults defaults = fieldDefaultsOf(edit, font);
    *s.look = std::move(defaults.look);
    s.newFormat = std::move(defaults.format);
    s.html = edit.html;
    s.selectable = !edit.noSelect;
    s.input = !edit.readOnly;
    s.maxChars = edit.hasMaxLength ? edit.maxLength : 0;
    s.variable = edit.variableName;
    s.autoSize = edit.autoSize ? AutoSize::Left : AutoSize::None;
    s.setText(text, edit.html);
    return s;
}

namespace {

// What of a text its field keeps as its source.
std::string_view keptOf(std::string_view text) {
    return text.substr(0, StyledText::kMaxChars * 4);
}

} // namespace

// `html` with each run of white space as one space.
std::string condensed(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool white = false;
    for (char c : html) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!white)
                out.push_back(' ');
            white = true;
            continue;
        }
        white = false;
        out.push_back(c);
    }
    return out;
}

bool TextFieldState::setText(std::string_view text, bool asHtml) {
    source = std::string(keptOf(text));
    StyledText next;
    if (asHtml && condenseWhite)
        next.setHtml(condensed(text), newFormat, styleSheet.get());
    else if (asHtml)
        next.setHtml(text, newFormat, styleSheet.get());
    else
        next.setPlain(text, newFormat);
    if (next == look->text)
        return false;
    look->text = std::move(next);
    return true;
}

bool TextFieldState::tookIn(std::string_view text) const {
    return keptOf(text) == source;
}

TextLayout TextFieldState::layout(TextMetrics& metrics) const {
    return layoutText(look->text, layoutBoxOf(*look), metrics);
}

void TextFieldState::fitBox(TextMetrics& metrics) {
    if (autoSize == AutoSize::None)
        return;
    TextLayout laid = layout(metrics);
    Rect& b = look->box;
    // Whole pixels, so the border's lines fall on pixels.
    auto twips = [](double t) { return static_cast<int32_t>(std::clamp(std::ceil(t / 20), 0.0, 1e6)) * 20; };
    if (!look->wordWrap) {
        int32_t width = twips(laid.width + 2 * kTextGutter);
        if (autoSize == AutoSize::Right)
            b.xmin = b.xmax - width;
        else if (autoSize == AutoSize::Center)
            b.xmin += static_cast<int32_t>(std::lround((b.width() - width) / 40.0)) * 20;
        b.xmax = b.xmin + width;
    }
    b.ymax = b.ymin + twips(laid.height + 2 * kTextGutter);
}

} // namespace spoolmar::script
