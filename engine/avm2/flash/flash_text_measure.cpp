// TextField's measures, from the layout its field is drawn with: the text's size, its lines (their
// characters, text and TextLineMetrics), where characters stand and which one a point falls on, its
// paragraphs, and scrolling by lines and across. Points and boxes are pixels in the field's own space,
// where the text is drawn (its gutter and scrolling counted).
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_text.h"
#include "engine/model/text_positions.h"
#include "engine/model/text_scroll.h"

namespace spoolmar::avm2::flash {

namespace {

constexpr double kTwips = 20;

// A field laid out, with where its characters stand and where its text area starts (twips in the
// field's space, scrolled).
struct Measured {
    const script::TextFieldState* state = nullptr;
    std::shared_ptr<const As3TextField::Laid> kept;
    const TextLayout& laid;
    const TextPositions* at;
    const std::u32string& all;
    double left = 0, top = 0;

    Measured(const script::TextFieldState& s, std::shared_ptr<const As3TextField::Laid> k)
        : state(&s), kept(std::move(k)), laid(kept->layout), at(kept->at.get()), all(kept->all) {}

    const TextFieldLook& look() const { return *state->look; }
    size_t lineCount() const { return at->lineStarts().size(); }
    // The characters of `line`, with the paragraph break or the space that ends it.
    size_t lineStart(size_t line) const { return std::min(at->lineStarts()[line], all.size()); }
    size_t lineEnd(size_t line) const {
        return line + 1 < lineCount() ? std::max(lineStart(line), lineStart(line + 1)) : all.size();
    }
    size_t lineOf(size_t index) const {
        const auto& starts = at->lineStarts();
        const size_t after = size_t(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin());
        return after == 0 ? 0 : after - 1;
    }
    // The laid line under a y of the layout's, if any.
    std::optional<size_t> lineAt(double y) const {
        for (size_t k = 0; k < laid.lines.size(); ++k)
            if (y >= laid.lines[k].top && y < laid.lines[k].top + laid.lines[k].height)
                return k;
        return std::nullopt;
    }
};

Measured measure(Machine& m, Value self) {
    As3TextField& f = textFieldOf(m, self);
    const TextFieldLook& look = *f.state.look;
    if (!f.laid || f.laid->version != look.version) {
        auto laid = std::make_shared<As3TextField::Laid>();
        std::unique_ptr<TextMetrics> own;
        TextMetrics& metrics = As3Movie::of(m).textFields().metricsOf(f, own);
        laid->version = look.version;
        laid->layout = f.state.layout(metrics);
        laid->at = std::make_unique<TextPositions>(look.text, laid->layout, metrics);
        laid->all = decodeUtf8(look.text.plain());
        f.laid = std::move(laid);
    }
    Measured out(f.state, f.laid);
    const double scrolled = look.scrollLine < out.laid.lines.size() ? out.laid.lines[look.scrollLine].top : 0;
    out.left = look.box.xmin + kTextGutter - look.scrollX;
    out.top = look.box.ymin + kTextGutter - scrolled;
    return out;
}

int32_t indexArg(Machine& m, std::span<const Value> args) {
    return m.toInt32(arg(args, 0));
}

size_t lineArg(Machine& m, std::span<const Value> args, const Measured& t) {
    const int32_t line = indexArg(m, args);
    if (line < 0 || size_t(line) >= t.lineCount())
        m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
    return size_t(line);
}

// --- The text's size and scrolling ---

// The field scrolled: it hears Event.SCROLL.
void sendScroll(Machine& m, Value self) {
    As3Movie& mv = As3Movie::of(m);
    Value event = m.construct(Value::object(mv.classes().event), std::vector<Value>{m.str("scroll")});
    mv.dispatch(self, event, false);
}

Value getTextWidth(Machine& m, Value self, std::span<const Value>) {
    return Value::number(std::round(measure(m, self).laid.width) / kTwips);
}
Value getTextHeight(Machine& m, Value self, std::span<const Value>) {
    return Value::number(std::round(measure(m, self).laid.height) / kTwips);
}
Value getNumLines(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(std::max<int32_t>(1, int32_t(measure(m, self).laid.lines.size())));
}
Value getScrollV(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(int32_t(textFieldOf(m, self).state.look->scrollLine + 1));
}
Value getMaxScrollV(Machine& m, Value self, std::span<const Value>) {
    const Measured t = measure(m, self);
    return Value::integer(int32_t(maxScrollOf(t.laid, visibleHeightOf(t.look()))));
}
Value getBottomScrollV(Machine& m, Value self, std::span<const Value>) {
    const Measured t = measure(m, self);
    const TextFieldLook& look = t.look();
    return Value::integer(int32_t(bottomScrollOf(t.laid, look.scrollLine + 1, visibleHeightOf(look))));
}
Value setScrollV(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const size_t max = maxScrollOf(t.laid, visibleHeightOf(t.look()));
    const int v = m.toInt32(arg(args, 0));
    TextFieldLook& look = *textFieldOf(m, self).state.look;
    const size_t was = look.scrollLine;
    look.scrollLine = size_t(std::clamp<int64_t>(v, 1, int64_t(max))) - 1;
    textFieldChanged(m, self);
    if (look.scrollLine != was)
        sendScroll(m, self);
    return Value();
}
// Across: whole pixels, from 0 to how far the text is wider than its area.
Value getScrollH(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(int32_t(std::lround(textFieldOf(m, self).state.look->scrollX / kTwips)));
}
Value getMaxScrollH(Machine& m, Value self, std::span<const Value>) {
    const Measured t = measure(m, self);
    return Value::integer(int32_t(std::ceil(maxHScrollOf(t.laid, t.look()) / kTwips)));
}
Value setScrollH(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const double max = std::ceil(maxHScrollOf(t.laid, t.look()) / kTwips);
    const double v = std::clamp(double(m.toInt32(arg(args, 0))), 0.0, max);
    TextFieldLook& look = *textFieldOf(m, self).state.look;
    const double was = look.scrollX;
    look.scrollX = v * kTwips;
    textFieldChanged(m, self);
    if (look.scrollX != was)
        sendScroll(m, self);
    return Value();
}

// --- Lines ---

Value getLineText(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const size_t line = lineArg(m, args, t);
    return m.str(encodeUtf8(t.all.substr(t.lineStart(line), t.lineEnd(line) - t.lineStart(line))));
}
Value getLineOffset(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    return Value::integer(int32_t(t.lineStart(lineArg(m, args, t))));
}
Value getLineLength(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const size_t line = lineArg(m, args, t);
    return Value::integer(int32_t(t.lineEnd(line) - t.lineStart(line)));
}
Value getLineIndexOfChar(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const int32_t index = indexArg(m, args);
    if (index < 0 || size_t(index) >= t.all.size())
        m.throwError(m.builtins().rangeError, "The supplied index is out of bounds.", 2006);
    return Value::integer(int32_t(t.lineOf(size_t(index))));
}
Value getLineIndexAtPoint(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const auto line = t.lineAt(numberArg(m, args, 1) * kTwips - t.top);
    return Value::integer(line ? int32_t(*line) : -1);
}
// x and the width of the line's text, its height with the leading after it, its ascent and descent.
Value getLineMetrics(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const size_t line = lineArg(m, args, t);
    double x = 0, width = 0, ascent = 0, descent = 0, leading = 0;
    if (line < t.laid.lines.size()) {
        const LaidLine& l = t.laid.lines[line];
        x = l.pieces.empty() ? 0 : l.pieces.front().x;
        width = l.width;
        ascent = l.baseline - l.top;
        descent = l.height - ascent;
        const size_t start = t.lineStart(line);
        leading =
            t.look().text.formatOf(start, std::min(start + 1, t.all.size())).leading.value_or(0) * kTwips;
    }
    std::vector<Value> values{Value::number((kTextGutter + x) / kTwips),
                              Value::number(width / kTwips),
                              Value::number((ascent + descent + leading) / kTwips),
                              Value::number(ascent / kTwips),
                              Value::number(descent / kTwips),
                              Value::number(leading / kTwips)};
    return m.construct(Value::object(As3Movie::of(m).classes().textLineMetrics), values);
}

// --- Characters ---

// The box of character `index` where it is drawn: from its place to the next one's, the line's height.
Value getCharBoundaries(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const int32_t index = indexArg(m, args);
    if (index < 0 || size_t(index) >= t.all.size())
        return Value::null();
    const size_t line = t.lineOf(size_t(index));
    const CaretPlace from = t.at->placeOn(line, size_t(index)), to = t.at->placeOn(line, size_t(index) + 1);
    std::vector<Value> values{Value::number((t.left + from.x) / kTwips),
                              Value::number((t.top + from.top) / kTwips),
                              Value::number((to.x - from.x) / kTwips), Value::number(from.height / kTwips)};
    return m.construct(Value::object(As3Movie::of(m).classes().rectangle), values);
}
// The character whose box holds the point; -1 over none.
Value getCharIndexAtPoint(Machine& m, Value self, std::span<const Value> args) {
    const Measured t = measure(m, self);
    const double x = numberArg(m, args, 0) * kTwips - t.left, y = numberArg(m, args, 1) * kTwips - t.top;
    const auto line = t.lineAt(y);
    if (!line || *line >= t.lineCount())
        return Value::integer(-1);
    const size_t start = t.lineStart(*line), end = std::min(t.at->lineEnd(*line), t.all.size());
    for (size_t k = start; k < end; ++k) {
        const double x0 = t.at->placeOn(*line, k).x, x1 = t.at->placeOn(*line, k + 1).x;
        if (x >= x0 && x < x1)
            return Value::integer(int32_t(k));
    }
    return Value::integer(-1);
}

// --- Paragraphs: the characters up to and with the '\r' that ends each ---

Value getFirstCharInParagraph(Machine& m, Value self, std::span<const Value> args) {
    const StyledText& text = textFieldOf(m, self).state.look->text;
    const std::u32string all = decodeUtf8(text.plain());
    const int32_t index = indexArg(m, args);
    if (index < 0 || size_t(index) >= all.size())
        return Value::integer(-1);
    size_t k = size_t(index);
    while (k > 0 && all[k - 1] != U'\r')
        --k;
    return Value::integer(int32_t(k));
}
Value getParagraphLength(Machine& m, Value self, std::span<const Value> args) {
    const std::u32string all = decodeUtf8(textFieldOf(m, self).state.look->text.plain());
    const int32_t index = indexArg(m, args);
    if (index < 0 || size_t(index) >= all.size())
        return Value::integer(-1);
    size_t from = size_t(index), to = size_t(index);
    while (from > 0 && all[from - 1] != U'\r')
        --from;
    while (to < all.size() && all[to] != U'\r')
        ++to;
    return Value::integer(int32_t(std::min(to + 1, all.size()) - from));
}

// --- TextLineMetrics: plain properties ---

Value lineMetricsConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (!self.isObject())
        return self;
    const char16_t* names[] = {u"x", u"width", u"height", u"ascent", u"descent", u"leading"};
    for (size_t k = 0; k < std::size(names); ++k)
        self.o->dyn().set(names[k], Value::number(numberArg(m, args, k)));
    return self;
}

} // namespace

void defineTextMeasures(Machine& m, FlashClasses& c) {
    c.textLineMetrics =
        m.defineClass("flash.text::TextLineMetrics", m.builtins().object, lineMetricsConstruct, nullptr);
    Traits* t = c.textField->instanceTraits_;
    accessorOf(m, t, "textWidth", getTextWidth, nullptr);
    accessorOf(m, t, "textHeight", getTextHeight, nullptr);
    accessorOf(m, t, "numLines", getNumLines, nullptr);
    accessorOf(m, t, "scrollV", getScrollV, setScrollV);
    accessorOf(m, t, "maxScrollV", getMaxScrollV, nullptr);
    accessorOf(m, t, "bottomScrollV", getBottomScrollV, nullptr);
    accessorOf(m, t, "scrollH", getScrollH, setScrollH);
    accessorOf(m, t, "maxScrollH", getMaxScrollH, nullptr);
    traitMethod(m, t, "getLineText", getLineText, 1);
    traitMethod(m, t, "getLineOffset", getLineOffset, 1);
    traitMethod(m, t, "getLineLength", getLineLength, 1);
    traitMethod(m, t, "getLineIndexOfChar", getLineIndexOfChar, 1);
    traitMethod(m, t, "getLineIndexAtPoint", getLineIndexAtPoint, 2);
    traitMethod(m, t, "getLineMetrics", getLineMetrics, 1);
    traitMethod(m, t, "getCharBoundaries", getCharBoundaries, 1);
    traitMethod(m, t, "getCharIndexAtPoint", getCharIndexAtPoint, 2);
    traitMethod(m, t, "getFirstCharInParagraph", getFirstCharInParagraph, 1);
    traitMethod(m, t, "getParagraphLength", getParagraphLength, 1);
}

} // namespace spoolmar::avm2::flash
