// TextField's selection and the changes scripts make within its text: caretIndex, the selection's
// ends, setSelection, replaceText and replaceSelectedText (the new text in the field's
// defaultTextFormat, the rest keeping its formats).
#include <algorithm>

#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_text.h"

namespace spoolmar::avm2::flash {

namespace {

uint32_t recordOf(Machine& m, Value self) {
    textFieldOf(m, self); // a TypeError for another object
    As3Movie& mv = As3Movie::of(m);
    return uint32_t(mv.record(self) - &mv.recordAt(0));
}

std::pair<size_t, size_t> selectionOf(Machine& m, Value self) {
    return As3Movie::of(m).textFields().selection(recordOf(m, self));
}

Value getCaretIndex(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(int32_t(selectionOf(m, self).second));
}
Value getSelectionBegin(Machine& m, Value self, std::span<const Value>) {
    const auto [anchor, caret] = selectionOf(m, self);
    return Value::integer(int32_t(std::min(anchor, caret)));
}
Value getSelectionEnd(Machine& m, Value self, std::span<const Value>) {
    const auto [anchor, caret] = selectionOf(m, self);
    return Value::integer(int32_t(std::max(anchor, caret)));
}

// A script's index held to the text (negative ones to 0).
size_t heldIndex(Machine& m, std::span<const Value> args, size_t i, size_t length) {
    return size_t(std::clamp<int64_t>(m.toInt32(arg(args, i)), 0, int64_t(length)));
}

Value setSelection(Machine& m, Value self, std::span<const Value> args) {
    const size_t length = textFieldOf(m, self).state.look->text.length();
    As3Movie::of(m).textFields().select(recordOf(m, self), heldIndex(m, args, 0, length),
                                        heldIndex(m, args, 1, length));
    return Value();
}

Value replaceText(Machine& m, Value self, std::span<const Value> args) {
    As3TextField& f = textFieldOf(m, self);
    if (f.state.styleSheet)
        m.throwError(m.builtins().error, "This method cannot be used on a text field with a style sheet.",
                     2009);
    const size_t length = f.state.look->text.length();
    const size_t begin = heldIndex(m, args, 0, length), end = std::max(begin, heldIndex(m, args, 1, length));
    As3TextFields::splice(f.state, begin, end, decodeUtf8(textArg(m, args, 2)));
    textFieldChanged(m, self);
    As3Movie::of(m).textFields().textSet(recordOf(m, self));
    return Value();
}

// The selection gives way to the text; the caret after it.
Value replaceSelectedText(Machine& m, Value self, std::span<const Value> args) {
    As3TextField& f = textFieldOf(m, self);
    if (f.state.styleSheet)
        m.throwError(m.builtins().error, "This method cannot be used on a text field with a style sheet.",
                     2009);
    const auto [anchor, caret] = selectionOf(m, self);
    const size_t begin = std::min(anchor, caret), end = std::max(anchor, caret);
    const std::u32string inserted = decodeUtf8(textArg(m, args, 0));
    As3TextFields::splice(f.state, begin, end, inserted);
    textFieldChanged(m, self);
    As3TextFields& fields = As3Movie::of(m).textFields();
    const uint32_t record = recordOf(m, self);
    fields.textSet(record);
    const size_t after = begin + inserted.size();
    fields.select(record, after, after);
    return Value();
}

} // namespace

void defineTextEditing(Machine& m, FlashClasses& c) {
    Traits* t = c.textField->instanceTraits_;
    accessorOf(m, t, "caretIndex", getCaretIndex, nullptr);
    accessorOf(m, t, "selectionBeginIndex", getSelectionBegin, nullptr);
    accessorOf(m, t, "selectionEndIndex", getSelectionEnd, nullptr);
    traitMethod(m, t, "setSelection", setSelection, 2);
    traitMethod(m, t, "replaceText", replaceText, 3);
    traitMethod(m, t, "replaceSelectedText", replaceSelectedText, 1);
}

} // namespace spoolmar::avm2::flash
