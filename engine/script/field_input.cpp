#include "field_input.h"

#include "engine/model/text_scroll.h"
#include "engine/script/field_links.h"
#include "engine/script/machine.h"
#include "engine/script/script_text_fields.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace spoolmar::script {

TextFieldState* FieldInput::focusedState() {
    if (!focus_ || !parts_.text)
        return nullptr;
    Instance* i = parts_.find(focus_);
    TextFieldState* s = i ? parts_.text->fieldState(*i, true) : nullptr;
    if (!s)
        focus_ = 0;
    return s;
}

void FieldInput::takeText(TextFieldState& s) {
    editing_.setText(decodeUtf8(s.look->text.plain()));
}

size_t FieldInput::indexAt(Point local) {
    TextFieldState* s = focusedState();
    std::unique_ptr<TextPositions> at = s ? parts_.text->positionsOf(focus_) : nullptr;
    if (!at)
        return editing_.text().size();
    const Rect& b = s->look->box;
    return at->indexAt(local.x - b.xmin - kTextGutter, local.y - b.ymin - kTextGutter);
}

bool FieldInput::press(const Instance* field, Point local, bool extend) {
    InstanceId was = focus_;
    if (field && !extend && followFieldLink(parts_, *field, local))
        return false;
    TextFieldState* s = field && parts_.text ? parts_.text->fieldState(*field, true) : nullptr;
    if (!s || (!s->input && !s->selectable)) {
        focus(0);
        return was != 0;
    }
    if (field->id != focus_) {
        focus(field->id);
        extend = false;
    }
    if (!focusedState())
        return was != focus_;
    editing_.moveTo(indexAt(local), extend);
    caretShown_ = true;
    show();
    return true;
}

bool FieldInput::drag(Point local) {
    if (!focusedState())
        return false;
    size_t at = indexAt(local);
    if (at == editing_.caret())
        return false;
    editing_.moveTo(at, true);
    show();
    return true;
}

bool FieldInput::selectWord(Point local) {
    if (!focusedState())
        return false;
    editing_.selectWord(indexAt(local));
    show();
    return true;
}

bool FieldInput::type(std::u32string_view text) {
    TextFieldState* s = focusedState();
    if (!s || !s->input)
        return false;
    EditRules rules;
    rules.maxChars = s->maxChars > 0 ? static_cast<size_t>(s->maxChars) : 0;
    if (s->restrict)
        rules.restrict = TextRestrict::parse(decodeUtf8(*s->restrict));
    rules.multiline = s->look->multiline;
    takeText(*s);
    if (!editing_.insert(text, rules))
        return true; // taken, though the field's rules left it out
    commit();
    return true;
}

bool applyEditKey(TextEditing& editing, EditKey key, bool shift, bool byWord, bool input,
                  const std::function<std::optional<size_t>(size_t caret, int lines)>& lineMove) {
    switch (key) {
    case EditKey::Left:
        editing.left(shift, byWord);
        break;
    case EditKey::Right:
        editing.right(shift, byWord);
        break;
    case EditKey::Up:
    case EditKey::Down:
        if (auto to = lineMove(editing.caret(), key == EditKey::Up ? -1 : 1))
            editing.moveTo(*to, shift);
        break;
    case EditKey::Home:
        editing.lineStart(shift);
        break;
    case EditKey::End:
        editing.lineEnd(shift);
        break;
    case EditKey::SelectAll:
        editing.selectAll();
        break;
    case EditKey::Backspace:
        return input && editing.backspace(byWord);
    case EditKey::Delete:
        return input && editing.deleteForward(byWord);
    case EditKey::Enter:
        break;
    }
    return false;
}

bool FieldInput::key(EditKey key, bool shift, bool byWord) {
    TextFieldState* s = focusedState();
    if (!s)
        return false;
    takeText(*s);
    if (key == EditKey::Enter) {
        if (!s->input || !s->look->multiline)
            return false;
        return type(U"\r");
    }
    const bool changed = applyEditKey(editing_, key, shift, byWord, s->input,
                                      [&](size_t caret, int lines) -> std::optional<size_t> {
                                          if (auto at = parts_.text->positionsOf(focus_))
                                              return at->lineMove(caret, lines);
                                          return std::nullopt;
                                      });
    caretShown_ = true;
    if (changed)
        commit();
    else
        show();
    return true;
}

std::u32string FieldInput::selectedText() const {
    if (!focus_ || !parts_.text)
        return {};
    Instance* i = parts_.find(focus_);
    TextFieldState* s = i ? parts_.text->fieldState(*i, false) : nullptr;
    if (!s || s->look->password)
        return {};
    std::u32string out = editing_.selected();
    std::replace(out.begin(), out.end(), U'\r', U'\n');
    return out;
}

bool FieldInput::cutSelection() {
    TextFieldState* s = focusedState();
    if (!s || !s->input || s->look->password || !editing_.hasSelection())
        return false;
    takeText(*s);
    editing_.cut();
    commit();
    return true;
}

void FieldInput::focus(InstanceId field, bool fromScript) {
    if (field == focus_)
        return;
    InstanceId was = focus_;
    if (TextFieldState* old = focusedState()) {
        old->look->caret = -1;
        old->look->caretShown = false;
        old->look->selectionBegin = old->look->selectionEnd = 0;
        parts_.text->looksChanged(was);
    }
    focus_ = field;
    if (TextFieldState* s = focusedState()) {
        takeText(*s);
        editing_.moveTo(editing_.text().size(), false);
        caretShown_ = true;
        show();
    }
    if (!parts_.machine)
        return;
    // onKillFocus(newFocus) on the old field, onSetFocus(oldFocus) on the new one, then the
    // Selection listeners' onSetFocus(oldFocus, newFocus).
    ScriptMachine& m = *parts_.machine;
    Object* oldObject = was && parts_.find(was) ? m.clipObject(was) : nullptr;
    Object* newObject = focus_ ? m.clipObject(focus_) : nullptr;
    auto notify = [&](const Value& target, const char* name, std::span<const Value> args) {
        Value fn = m.getMember(target, name);
        if (!fn.isObject())
            return;
        if (fromScript)
            m.call(fn, target, args); // within the script that moved the focus
        else
            m.callFunction(fn, target, args);
    };
    if (oldObject) {
        Value args[1] = {Value(newObject)};
        notify(Value(oldObject), "onKillFocus", args);
    }
    if (newObject && parts_.find(field)) {
        Value args[1] = {Value(oldObject)};
        notify(Value(newObject), "onSetFocus", args);
    }
    Value selection = m.getMember(Value(m.global()), "Selection");
    if (selection.isObject()) {
        Value args[3] = {Value("onSetFocus"), Value(oldObject), Value(newObject)};
        notify(selection, "broadcastMessage", args);
    }
}

bool FieldInput::tab(bool backwards) {
    struct Stop {
        InstanceId id;
        double index;
    };
    std::vector<Stop> stops;
    bool anyIndex = false;
    constexpr size_t kMaxStops = 4096, kMaxVisited = 100000;
    size_t visited = 0;
    std::function<void(const Instance&, int)> walk = [&](const Instance& i, int nesting) {
        if (++visited > kMaxVisited || stops.size() >= kMaxStops || nesting > 64 || !i.visible)
            return;
        if (const auto* edit = as<EditTextCharacter>(i.character)) {
            TextFieldState* s = parts_.text ? parts_.text->fieldState(i, false) : nullptr;
            if (!(s ? s->input : !edit->readOnly))
                return;
            double index = -1;
            if (parts_.machine) {
                Value self(parts_.machine->clipObject(i.id));
                Value enabled = parts_.machine->getMember(self, "tabEnabled");
                if (!enabled.isUndefined() && !parts_.machine->toBoolean(enabled))
                    return;
                Value v = parts_.machine->getMember(self, "tabIndex");
                if (v.isNumber() && std::isfinite(v.asNumber()) && v.asNumber() >= 0) {
                    index = v.asNumber();
                    anyIndex = true;
                }
            }
            stops.push_back({i.id, index});
            return;
        }
        if (i.timeline)
            for (const auto& child : i.timeline->displayList)
                walk(*child, nesting + 1);
    };
    for (Instance* level : parts_.player.levelRoots())
        walk(*level, 0);
    if (anyIndex) {
        std::erase_if(stops, [](const Stop& s) { return s.index < 0; });
        std::stable_sort(stops.begin(), stops.end(),
                         [](const Stop& a, const Stop& b) { return a.index < b.index; });
    }
    if (stops.empty())
        return false;
    auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.id == focus_; });
    size_t next;
    if (at == stops.end())
        next = backwards ? stops.size() - 1 : 0;
    else {
        size_t here = static_cast<size_t>(at - stops.begin());
        next = backwards ? (here + stops.size() - 1) % stops.size() : (here + 1) % stops.size();
    }
    focus(stops[next].id);
    // Tab selects the whole text of the field it reaches.
    if (focusedState()) {
        editing_.selectAll();
        show();
    }
    return true;
}

void FieldInput::setSelection(size_t begin, size_t end) {
    if (TextFieldState* s = focusedState()) {
        takeText(*s);
        editing_.select(begin, end);
        show();
    }
}

void FieldInput::replaceSelection(std::u32string_view text) {
    TextFieldState* s = focusedState();
    if (!s)
        return;
    takeText(*s);
    std::u32string kept;
    for (char32_t c : text)
        kept.push_back(c == U'\n' ? U'\r' : c);
    editing_.replaceSelection(kept);
    InstanceId id = focus_;
    std::string utf8 = encodeUtf8(editing_.text());
    TextEditing now = editing_;
    parts_.text->setText(id, utf8);
    editing_ = now;
    show();
}

bool FieldInput::blink(bool shown) {
    if (!focus_ || shown == caretShown_)
        return false;
    caretShown_ = shown;
    show();
    return true;
}

void FieldInput::forget(InstanceId id) {
    if (id == focus_)
        focus_ = 0;
    hover_.forget(id);
}

void FieldInput::commit() {
    InstanceId id = focus_;
    std::string text = encodeUtf8(editing_.text());
    TextEditing kept = editing_;
    parts_.text->setText(id, text); // the variable follows; a watcher may run
    editing_ = kept;
    if (!parts_.find(id))
        return forget(id);
    show();
    if (parts_.machine) {
        Value args[1] = {Value(parts_.machine->clipObject(id))};
        parts_.machine->callHandler(id, "onChanged", args);
    }
}

void FieldInput::followCaret(TextFieldState& s) {
    std::unique_ptr<TextPositions> at = parts_.text->positionsOf(focus_);
    if (!at)
        return;
    TextLayout laid = parts_.text->layoutField(focus_);
    TextFieldLook& look = *s.look;
    const double height = visibleHeightOf(look), width = std::max(0.0, look.box.width() - 2 * kTextGutter);
    CaretPlace c = at->caretAt(editing_.caret());
    size_t scroll = std::min(look.scrollLine + 1, maxScrollOf(laid, height));
    if (c.line + 1 < scroll)
        scroll = c.line + 1;
    while (scroll < c.line + 1 && bottomScrollOf(laid, scroll, height) < c.line + 1)
        ++scroll;
    double x = look.scrollX;
    if (c.x < x)
        x = std::max(0.0, c.x - width / 3);
    else if (c.x > x + width - 20)
        x = std::min(maxHScrollOf(laid, look) + 20, c.x - width + 20 + width / 3);
    x = std::max(0.0, x);
    const bool scrolled = scroll - 1 != look.scrollLine;
    look.scrollLine = scroll - 1;
    look.scrollX = x;
    if (scrolled && parts_.machine) {
        Value args[1] = {Value(parts_.machine->clipObject(focus_))};
        parts_.machine->callHandler(focus_, "onScroller", args);
    }
}

void FieldInput::show() {
    TextFieldState* s = focusedState();
    if (!s)
        return;
    followCaret(*s);
    if (!(s = focusedState()))
        return;
    s->look->caret = static_cast<long>(editing_.caret());
    s->look->caretShown = caretShown_ && s->input;
    s->look->selectionBegin = editing_.selectionBegin();
    s->look->selectionEnd = editing_.selectionEnd();
    parts_.text->looksChanged(focus_);
}

} // namespace spoolmar::script
