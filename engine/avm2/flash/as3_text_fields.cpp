#include "as3_text_fields.h"

#include <algorithm>

#include "engine/model/text_scroll.h"

namespace spoolmar::avm2::flash {

TextMetrics& As3TextFields::metrics() {
    static ApproximateMetrics approximate;
    return metrics_ ? *metrics_ : approximate;
}

TextMetrics& As3TextFields::metricsOf(const As3TextField& f, std::unique_ptr<TextMetrics>& own) {
    if (f.state.look->embedFonts && fontMeasures_ && f.movie)
        if ((own = fontMeasures_(*f.movie, *f.state.look)))
            return *own;
    return metrics();
}

As3TextField* As3TextFields::make(uint32_t record, const EditTextCharacter* edit, const FontCharacter* font,
                                  const Movie* movie) {
    if (As3TextField* f = field(record))
        return f;
    As3TextField f;
    if (!edit) {
        if (madeCount_ >= kMaxMadeFields)
            return nullptr;
        ++madeCount_;
        // A new field: 100 x 100 pixels of 12-point black device text, dynamic and selectable.
        f.made = std::make_unique<EditTextCharacter>();
        f.made->bounds = {0, 2000, 0, 2000};
        f.made->hasText = true;
        f.made->hasTextColor = true;
        f.made->fontHeight = 240;
        f.made->readOnly = true;
        edit = f.made.get();
    }
    f.state = script::TextFieldState::fromCharacter(*edit, font, edit->hasText ? edit->initialText : "");
    // With embedFonts, text in a font the movie does not embed shows nothing.
    f.state.look->embeddedOnly = true;
    f.movie = movie;
    if (f.state.look->advancedAntiAlias)
        f.gridFitType = f.state.look->gridFit;
    f.state.look->version = ++version_;
    return &fields_.emplace(record, std::move(f)).first->second;
}

void As3TextFields::changed(As3TextField& f) {
    std::unique_ptr<TextMetrics> own;
    f.state.fitBox(metricsOf(f, own));
    if (f.made)
        f.made->bounds = f.state.look->box; // the pointer finds the field by its box
    f.state.look->version = ++version_;
}

TextLayout As3TextFields::layout(const As3TextField& f) {
    std::unique_ptr<TextMetrics> own;
    return f.state.layout(metricsOf(f, own));
}

void As3TextFields::forget(uint32_t record) {
    if (record == focus_)
        focus_ = kNone;
    fields_.erase(record);
}

As3TextField* As3TextFields::focusedField() {
    As3TextField* f = focus_ == kNone ? nullptr : field(focus_);
    if (!f)
        focus_ = kNone;
    return f;
}

void As3TextFields::takeText(As3TextField& f) {
    editing_.setText(decodeUtf8(f.state.look->text.plain()));
}

void As3TextFields::focus(uint32_t record) {
    if (record == focus_)
        return;
    if (As3TextField* old = focusedField()) {
        old->anchor = editing_.anchor();
        old->caret = editing_.caret();
        TextFieldLook& look = *old->state.look;
        look.caret = -1;
        look.caretShown = false;
        look.selectionBegin = look.selectionEnd = 0;
        look.version = ++version_;
    }
    focus_ = record;
    if (As3TextField* f = focusedField()) {
        takeText(*f);
        editing_.moveTo(editing_.text().size(), false);
        caretShown_ = true;
        show(*f);
    }
}

bool As3TextFields::press(uint32_t record, Point local) {
    As3TextField* f = record == kNone ? nullptr : field(record);
    const uint32_t was = focus_;
    if (!f || (!f->state.input && !f->state.selectable)) {
        focus(kNone);
        return was != kNone;
    }
    focus(record);
    const StyledText& text = f->state.look->text;
    std::unique_ptr<TextMetrics> own;
    TextMetrics& metrics = metricsOf(*f, own);
    TextPositions at(text, f->state.layout(metrics), metrics);
    const Rect& b = f->state.look->box;
    editing_.moveTo(at.indexAt(local.x - b.xmin - kTextGutter, local.y - b.ymin - kTextGutter), false);
    caretShown_ = true;
    show(*f);
    return true;
}

std::pair<size_t, size_t> As3TextFields::selection(uint32_t record) {
    const As3TextField* f = field(record);
    if (!f)
        return {0, 0};
    if (record == focus_)
        return {editing_.anchor(), editing_.caret()};
    const size_t length = f->state.look->text.length();
    return {std::min(f->anchor, length), std::min(f->caret, length)};
}

void As3TextFields::select(uint32_t record, size_t anchor, size_t caret) {
    As3TextField* f = field(record);
    if (!f)
        return;
    const size_t length = f->state.look->text.length();
    anchor = std::min(anchor, length);
    caret = std::min(caret, length);
    if (record != focus_) {
        f->anchor = anchor;
        f->caret = caret;
        return;
    }
    takeText(*f);
    editing_.select(anchor, caret);
    show(*f);
}

void As3TextFields::textSet(uint32_t record) {
    if (record != focus_)
        return;
    if (As3TextField* f = focusedField()) {
        takeText(*f); // the selection held within the new text
        show(*f);
    }
}

bool As3TextFields::scrollBy(uint32_t record, int lines) {
    As3TextField* f = field(record);
    if (!f || !f->mouseWheelEnabled || lines == 0)
        return false;
    TextFieldLook& look = *f->state.look;
    const size_t max = maxScrollOf(layout(*f), visibleHeightOf(look));
    const size_t to = size_t(std::clamp<int64_t>(int64_t(look.scrollLine) + lines, 0, int64_t(max) - 1));
    if (to == look.scrollLine)
        return false;
    look.scrollLine = to;
    look.version = ++version_;
    return true;
}

bool As3TextFields::typable() {
    As3TextField* f = focusedField();
    return f && f->state.input && !f->state.styleSheet;
}

std::optional<TextFormat> As3TextFields::linkAt(uint32_t record, Point local) {
    As3TextField* f = field(record);
    if (!f)
        return std::nullopt;
    const TextFieldLook& look = *f->state.look;
    std::unique_ptr<TextMetrics> own;
    TextMetrics& metrics = metricsOf(*f, own);
    const TextLayout laid = f->state.layout(metrics);
    TextPositions at(look.text, laid, metrics);
    const double scrolled = look.scrollLine < laid.lines.size() ? laid.lines[look.scrollLine].top : 0;
    const double x = local.x - look.box.xmin - kTextGutter + look.scrollX;
    const double y = local.y - look.box.ymin - kTextGutter + scrolled;
    const auto& starts = at.lineStarts();
    for (size_t line = 0; line < starts.size(); ++line) {
        const CaretPlace first = at.placeOn(line, starts[line]);
        if (y < first.top || y >= first.top + first.height)
            continue;
        for (size_t i = starts[line]; i < at.lineEnd(line); ++i)
            if (x >= at.placeOn(line, i).x && x < at.placeOn(line, i + 1).x) {
                TextFormat format = look.text.formatOf(i, i + 1);
                if (format.url.value_or("").empty())
                    return std::nullopt;
                return format;
            }
    }
    return std::nullopt;
}

bool As3TextFields::type(std::u32string_view text, bool* changedText) {
    *changedText = false;
    As3TextField* f = focusedField();
    if (!f || !f->state.input || f->state.styleSheet)
        return false;
    EditRules rules;
    rules.maxChars = f->state.maxChars > 0 ? size_t(f->state.maxChars) : 0;
    if (f->state.restrict)
        rules.restrict = TextRestrict::parse(decodeUtf8(*f->state.restrict));
    rules.multiline = f->state.look->multiline;
    takeText(*f);
    if (editing_.insert(text, rules)) {
        commit(*f);
        *changedText = true;
    }
    return true;
}

bool As3TextFields::key(script::EditKey key, bool shift, bool byWord, bool* changedText) {
    *changedText = false;
    As3TextField* f = focusedField();
    if (!f)
        return false;
    takeText(*f);
    if (key == script::EditKey::Enter) {
        if (!f->state.input || !f->state.look->multiline || f->state.styleSheet)
            return false;
        return type(U"\r", changedText);
    }
    const bool changed =
        script::applyEditKey(editing_, key, shift, byWord, f->state.input && !f->state.styleSheet,
                             [&](size_t caret, int lines) -> std::optional<size_t> {
                                 std::unique_ptr<TextMetrics> own;
                                 TextMetrics& metrics = metricsOf(*f, own);
                                 TextPositions at(f->state.look->text, f->state.layout(metrics), metrics);
                                 return at.lineMove(caret, lines);
                             });
    caretShown_ = true;
    if (changed) {
        commit(*f);
        *changedText = true;
    } else {
        show(*f);
    }
    return true;
}

bool As3TextFields::blink(bool shown) {
    As3TextField* f = focusedField();
    if (!f || shown == caretShown_)
        return false;
    caretShown_ = shown;
    show(*f);
    return true;
}

std::u32string As3TextFields::selectedText() {
    As3TextField* f = focusedField();
    if (!f || f->state.look->password)
        return {};
    std::u32string out = editing_.selected();
    std::replace(out.begin(), out.end(), U'\r', U'\n');
    return out;
}

bool As3TextFields::cut() {
    As3TextField* f = focusedField();
    if (!f || !f->state.input || f->state.look->password || !editing_.hasSelection())
        return false;
    takeText(*f);
    editing_.cut();
    commit(*f);
    return true;
}

void As3TextFields::splice(script::TextFieldState& s, size_t begin, size_t end,
                           const std::u32string& inserted) {
    StyledText& text = s.look->text;
    const std::vector<TextRun> runs = text.runs();
    std::u32string all = decodeUtf8(text.plain());
    begin = std::min(begin, all.size());
    end = std::clamp(end, begin, all.size());
    all.replace(begin, end - begin, inserted);
    all.resize(std::min(all.size(), StyledText::kMaxChars));
    text.setPlain(encodeUtf8(all), s.newFormat);
    // The characters before keep their places, those after move by what the insert added.
    const long shift = long(inserted.size()) - long(end - begin);
    size_t at = 0;
    for (const TextRun& r : runs) {
        const size_t from = at, to = at + r.text.size();
        at = to;
        if (from < begin)
            text.setFormat(from, std::min(to, begin), r.format);
        if (to > end)
            text.setFormat(size_t(long(std::max(from, end)) + shift), size_t(long(to) + shift), r.format);
    }
    s.source = text.plain();
}

// The edited text goes back on the field: what changed between the same start and end takes the
// field's defaultTextFormat, the rest keeps its formats.
void As3TextFields::commit(As3TextField& f) {
    const std::u32string before = decodeUtf8(f.state.look->text.plain());
    const std::u32string& after = editing_.text();
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    splice(f.state, head, before.size() - tail, after.substr(head, after.size() - tail - head));
    changed(f);
    show(f);
}

// The caret and selection go on the looks, the lines scrolled to keep the caret in view.
void As3TextFields::show(As3TextField& f) {
    TextFieldLook& look = *f.state.look;
    std::unique_ptr<TextMetrics> own;
    TextMetrics& metrics = metricsOf(f, own);
    TextLayout laid = f.state.layout(metrics);
    TextPositions at(look.text, laid, metrics);
    CaretPlace c = at.caretAt(std::min(editing_.caret(), at.length()));
    const double height = visibleHeightOf(look);
    size_t scroll = std::min(look.scrollLine + 1, maxScrollOf(laid, height));
    if (c.line + 1 < scroll)
        scroll = c.line + 1;
    while (scroll < c.line + 1 && bottomScrollOf(laid, scroll, height) < c.line + 1)
        ++scroll;
    look.scrollLine = scroll - 1;
    look.caret = long(editing_.caret());
    look.caretShown = caretShown_ && f.state.input;
    look.selectionBegin = editing_.selectionBegin();
    look.selectionEnd = editing_.selectionEnd();
    look.version = ++version_;
}

} // namespace spoolmar::avm2::flash
