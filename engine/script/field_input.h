// The text field that has the keyboard: a click gives an input (or selectable) field focus with the
// caret where it fell, typing and the editing keys change its text within its rules, its bound
// variable follows at once and its onChanged runs. Selectable dynamic fields select and copy only.
// The caret and selection are left on the field's looks for the painter.
#pragma once

#include "engine/model/graphics_types.h"
#include "engine/model/text_editing.h"
#include "engine/script/field_links.h"
#include "engine/script/script_parts.h"

#include <functional>
#include <optional>
#include <string>

namespace spoolmar::script {

enum class EditKey { Left, Right, Up, Down, Home, End, Backspace, Delete, Enter, SelectAll };

// What an editing key other than Enter does to `editing`: the moves and selections, and in an
// `input` field the deletions; whether the text changed. `lineMove` gives where the caret goes a line
// up (-1) or down (1), or nothing when the field has no layout to tell.
bool applyEditKey(TextEditing& editing, EditKey key, bool shift, bool byWord, bool input,
                  const std::function<std::optional<size_t>(size_t caret, int lines)>& lineMove);

class FieldInput {
public:
    explicit FieldInput(ScriptParts& parts) : parts_(parts) {}

    // The button went down on `field` (null: elsewhere) at `local` (its own twips); with `extend` the
    // selection grows to there. Whether the focus or the caret changed.
    bool press(const Instance* field, Point local, bool extend);
    // The pointer moved with the button down to `local` (the focused field's twips).
    bool drag(Point local);
    // A double click at `local` on the focused field selects the word there.
    bool selectWord(Point local);
    // Text typed (or composed): the focused input field takes it; whether it did.
    bool type(std::u32string_view text);
    bool key(EditKey key, bool shift, bool byWord);
    // The focused field's selection (empty for a password field, as nothing is copied from one).
    std::u32string selectedText() const;
    bool cutSelection();
    // Gives `field` the focus (0: none), caret at the text's end; what Selection.setFocus does
    // (`fromScript`: the handlers run within the calling script).
    void focus(InstanceId field, bool fromScript = false);
    InstanceId focused() const { return focus_; }
    // Tab: the focus goes to the next input field (the previous with `backwards`) in tab order: by
    // tabIndex when any field has one (only those), else in the order of the display lists; fields
    // whose tabEnabled is false are passed over. Whether a field took it.
    bool tab(bool backwards);
    // Selection.setSelection: [begin, end) of the focused field.
    void setSelection(size_t begin, size_t end);
    // TextField.replaceSel on the focused field: no rules but the newlines'.
    void replaceSelection(std::u32string_view text);
    const TextEditing& editing() const { return editing_; }
    // The caret's blink: shown or not; whether the picture changed.
    bool blink(bool shown);
    // The focused field went: the focus goes with it.
    void forget(InstanceId id);
    // The pointer is at `local` on `field` (null: on none), its button down or not: the link under it
    // takes its hover (or active) style. Whether a field's looks changed.
    bool hover(const Instance* field, Point local, bool down) {
        return hover_.update(parts_, field, local, down);
    }
    // Whether a link of `field` is under `local` (the pointer shows a hand there).
    bool overLink(const Instance& field, Point local) {
        return fieldLinkAt(parts_, field, local).has_value();
    }

private:
    TextFieldState* focusedState();
    void takeText(TextFieldState& s);
    // The edited text goes into the field and its variable; onChanged runs.
    void commit();
    // The caret and selection go on the field's looks, scrolled to keep the caret in view
    // (onScroller runs when the lines scrolled).
    void show();
    void followCaret(TextFieldState& s);
    size_t indexAt(Point local);

    ScriptParts& parts_;
    InstanceId focus_ = 0;
    TextEditing editing_;
    bool caretShown_ = true;
    LinkHover hover_;
};

} // namespace spoolmar::script
