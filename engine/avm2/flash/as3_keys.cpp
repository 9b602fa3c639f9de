// The keyboard and focus of an ActionScript 3 movie: KEY_DOWN and KEY_UP to stage.focus (or the
// stage), FOCUS_IN and FOCUS_OUT as stage.focus changes; KeyboardEvent, FocusEvent, and the key
// codes flash.ui.Keyboard names.
#include <algorithm>
#include <string>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_text_fields.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

// Key codes of the keys that hold a modifier.
constexpr int kShiftKey = 16, kControlKey = 17, kAltKey = 18;

std::u16string wide(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

template <uint32_t Slot> Value getSlot(Machine&, Value self, std::span<const Value>) {
    return self.isObject() && self.o->slots_.size() > Slot ? self.o->slots_[Slot] : Value();
}

template <uint32_t Slot, bool Boolean> Value setSlot(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject() && self.o->slots_.size() > Slot)
        self.o->slots_[Slot] = Boolean ? Value::boolean(m.toNumber(arg(args, 0)) != 0)
                                       : Value::uinteger(m.toUInt32(arg(args, 0)));
    return Value();
}

bool flag(Machine& m, std::span<const Value> args, size_t i, bool fallback) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) != 0 : fallback;
}
uint32_t count(Machine& m, std::span<const Value> args, size_t i) {
    return i < args.size() && !args[i].isUndefined() ? m.toUInt32(args[i]) : 0;
}

// KeyboardEvent(type, bubbles, cancelable, charCode, keyCode, keyLocation, ctrlKey, altKey, shiftKey)
Value keyboardConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, true);
    if (!self.isObject() || self.o->slots_.size() < kKeySlots)
        return self;
    auto& s = self.o->slots_;
    s[kKeyCharCode] = Value::uinteger(count(m, args, 3));
    s[kKeyCode] = Value::uinteger(count(m, args, 4));
    s[kKeyLocation] = Value::uinteger(count(m, args, 5));
    s[kKeyCtrl] = Value::boolean(flag(m, args, 6, false));
    s[kKeyAlt] = Value::boolean(flag(m, args, 7, false));
    s[kKeyShift] = Value::boolean(flag(m, args, 8, false));
    return self;
}

// FocusEvent(type, bubbles, cancelable, relatedObject, shiftKey, keyCode)
Value focusConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, true);
    if (!self.isObject() || self.o->slots_.size() < kFocusSlots)
        return self;
    auto& s = self.o->slots_;
    s[kFocusRelated] = args.size() > 3 && args[3].isObject() ? args[3] : Value::null();
    s[kFocusShift] = Value::boolean(flag(m, args, 4, false));
    s[kFocusKeyCode] = Value::uinteger(count(m, args, 5));
    return self;
}

Value getFocus(Machine& m, Value, std::span<const Value>) {
    As3Movie& movie = As3Movie::of(m);
    const uint32_t f = movie.input().focus;
    return f ? Value::object(movie.objectOf(movie.recordAt(f - 1))) : Value::null();
}

Value setFocusProperty(Machine& m, Value, std::span<const Value> args) {
    As3Movie& movie = As3Movie::of(m);
    Value v = arg(args, 0);
    HostRecord* r = movie.record(v);
    if (v.isObject() && (!r || !m.isType(v, movie.classes().interactiveObject)))
        m.throwError(m.builtins().typeError, "Type Coercion failed: not an InteractiveObject.", 1034);
    movie.setFocus(r ? uint32_t(r - &movie.recordAt(0)) + 1 : 0);
    return Value();
}

Value isAccessible(Machine&, Value, std::span<const Value>) {
    return Value::boolean(false);
}

void defineKeyboard(Machine& m) {
    ClassObject* k = m.defineClass("flash.ui::Keyboard", m.builtins().object, nullptr, nullptr);
    auto put = [&](std::string_view name, int code) {
        k->dyn().set(wide(name), Value::uinteger(code), false);
    };
    for (char c = 'A'; c <= 'Z'; ++c)
        put(std::string(1, c), c);
    for (int d = 0; d <= 9; ++d) {
        put("NUMBER_" + std::to_string(d), 48 + d);
        put("NUMPAD_" + std::to_string(d), 96 + d);
    }
    for (int f = 1; f <= 15; ++f)
        put("F" + std::to_string(f), 111 + f);
    static const std::pair<const char*, int> kNamed[] = {{"BACKSPACE", 8},
                                                         {"TAB", 9},
                                                         {"ENTER", 13},
                                                         {"COMMAND", 15},
                                                         {"SHIFT", 16},
                                                         {"CONTROL", 17},
                                                         {"ALTERNATE", 18},
                                                         {"CAPS_LOCK", 20},
                                                         {"ESCAPE", 27},
                                                         {"SPACE", 32},
                                                         {"PAGE_UP", 33},
                                                         {"PAGE_DOWN", 34},
                                                         {"END", 35},
                                                         {"HOME", 36},
                                                         {"LEFT", 37},
                                                         {"UP", 38},
                                                         {"RIGHT", 39},
                                                         {"DOWN", 40},
                                                         {"INSERT", 45},
                                                         {"DELETE", 46},
                                                         {"NUMPAD_MULTIPLY", 106},
                                                         {"NUMPAD_ADD", 107},
                                                         {"NUMPAD_ENTER", 108},
                                                         {"NUMPAD_SUBTRACT", 109},
                                                         {"NUMPAD_DECIMAL", 110},
                                                         {"NUMPAD_DIVIDE", 111},
                                                         {"SEMICOLON", 186},
                                                         {"EQUAL", 187},
                                                         {"COMMA", 188},
                                                         {"MINUS", 189},
                                                         {"PERIOD", 190},
                                                         {"SLASH", 191},
                                                         {"BACKQUOTE", 192},
                                                         {"LEFTBRACKET", 219},
                                                         {"BACKSLASH", 220},
                                                         {"RIGHTBRACKET", 221},
                                                         {"QUOTE", 222}};
    for (const auto& [name, code] : kNamed)
        put(name, code);
    k->dyn().set(u"capsLock", Value::boolean(false), false);
    k->dyn().set(u"numLock", Value::boolean(false), false);
    m.defineMethod(k, "isAccessible", isAccessible, 0);

    ClassObject* loc = m.defineClass("flash.ui::KeyLocation", m.builtins().object, nullptr, nullptr);
    static const std::pair<const char16_t*, int> kLocations[] = {
        {u"STANDARD", 0}, {u"LEFT", 1}, {u"RIGHT", 2}, {u"NUM_PAD", 3}};
    for (const auto& [name, v] : kLocations)
        loc->dyn().set(name, Value::uinteger(v), false);
}

} // namespace

void As3Movie::key(bool down, int keyCode, int charCode) {
    RunningMovie r(this);
    machine_->beginTick();
    if (keyCode == kShiftKey)
        input_.shift = down;
    else if (keyCode == kControlKey)
        input_.ctrl = down;
    else if (keyCode == kAltKey)
        input_.alt = down;
    runOutcome(inEntry([&] {
                   // The focused object while it is on the stage; the stage otherwise.
                   Value target = stageObject();
                   if (input_.focus) {
                       HostRecord& f = records_[input_.focus - 1];
                       if (f.isStage || instanceOf(f))
                           target = Value::object(objectOf(f));
                   }
                   if (target.isNullish())
                       return;
                   const std::vector<Value> args{machine_->str(down ? "keyDown" : "keyUp"),
                                                 Value::boolean(true),
                                                 Value::boolean(false),
                                                 Value::uinteger(uint32_t(std::max(0, charCode))),
                                                 Value::uinteger(uint32_t(std::max(0, keyCode))),
                                                 Value::uinteger(0),
                                                 Value::boolean(input_.ctrl),
                                                 Value::boolean(input_.alt),
                                                 Value::boolean(input_.shift)};
                   Value event = machine_->construct(Value::object(classes_.keyboardEvent), args);
                   dispatch(target, event);
               }),
               "A key event");
}

void As3Movie::setFocus(uint32_t record) {
    const uint32_t old = input_.focus;
    if (old == record)
        return;
    input_.focus = record;
    keyboardToFocus();
    auto send = [&](uint32_t to, const char* type, uint32_t related) {
        if (!to)
            return;
        Value relatedObject = related ? Value::object(objectOf(records_[related - 1])) : Value::null();
        Value event = machine_->construct(Value::object(classes_.focusEvent),
                                          std::vector<Value>{machine_->str(type), Value::boolean(true),
                                                             Value::boolean(false), relatedObject});
        dispatch(Value::object(objectOf(records_[to - 1])), event);
    };
    send(old, "focusOut", record);
    send(record, "focusIn", old);
}

// A text field that takes text has the keyboard while it has the focus; anything else takes it away.
void As3Movie::keyboardToFocus() {
    const As3TextField* field = input_.focus ? text_->field(input_.focus - 1) : nullptr;
    text_->focus(field && (field->state.input || field->state.selectable) ? input_.focus - 1
                                                                          : As3TextFields::kNone);
}

bool As3Movie::tabEnabled(const HostRecord& r) {
    if (r.interactive.tabEnabled >= 0)
        return r.interactive.tabEnabled != 0;
    if (r.interactive.buttonMode || machine_->isType(Value::object(objectOf(r)), classes_.simpleButton))
        return true;
    // Input text fields take the focus by Tab unless told not to.
    const As3TextField* field = text_->field(uint32_t(&r - records_.data()));
    return field && field->state.input;
}

// The objects on the stage that take the focus by Tab, in display list order.
void As3Movie::tabOrder(Instance& owner, std::vector<uint32_t>& out, int nesting) {
    if (!owner.timeline || nesting > 64 || !owner.visible)
        return;
    for (const auto& child : owner.timeline->displayList) {
        Instance& i = *child;
        if (!i.visible)
            continue;
        // Placed buttons and input fields take the focus before a script asked for their objects.
        if (i.isButton())
            objectFor(i);
        else if (const auto* edit = as<EditTextCharacter>(i.character); edit && !edit->readOnly)
            objectFor(i);
        if (auto it = byInstance_.find(i.id); it != byInstance_.end() && tabEnabled(records_[it->second]))
            out.push_back(it->second);
        if (!i.isButton())
            tabOrder(i, out, nesting + 1);
    }
}

bool As3Movie::tab(bool backwards) {
    RunningMovie r(this);
    machine_->beginTick();
    bool moved = false;
    runOutcome(inEntry([&] {
                   std::vector<uint32_t> order;
                   tabOrder(player_.root(), order, 0);
                   const bool indexed = std::any_of(order.begin(), order.end(), [&](uint32_t k) {
                       return records_[k].interactive.tabIndex >= 0;
                   });
                   if (indexed) {
                       std::erase_if(order, [&](uint32_t k) { return records_[k].interactive.tabIndex < 0; });
                       std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                           return records_[a].interactive.tabIndex < records_[b].interactive.tabIndex;
                       });
                   } else {
                       // Top to bottom, then left to right, by where each one's box starts on the stage.
                       std::vector<std::pair<Point, uint32_t>> placed;
                       for (uint32_t k : order) {
                           Instance* i = instanceOf(records_[k]);
                           if (!i)
                               continue; // its listeners took it off meanwhile
                           const Rect b = localBounds(*i);
                           placed.push_back({stageMatrixOf(*i).apply({double(b.xmin), double(b.ymin)}), k});
                       }
                       std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
                           return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
                       });
                       order.clear();
                       for (const auto& p : placed)
                           order.push_back(p.second);
                   }
                   if (order.empty())
                       return;
                   const auto at = std::find(order.begin(), order.end(), input_.focus - 1);
                   size_t next = 0;
                   if (at == order.end() || input_.focus == 0)
                       next = backwards ? order.size() - 1 : 0;
                   else
                       next =
                           (size_t(at - order.begin()) + (backwards ? order.size() - 1 : 1)) % order.size();
                   const uint32_t to = order[next];
                   Value from =
                       input_.focus ? Value::object(objectOf(records_[input_.focus - 1])) : stageObject();
                   if (from.isObject()) {
                       Value event = machine_->construct(
                           Value::object(classes_.focusEvent),
                           std::vector<Value>{machine_->str("keyFocusChange"), Value::boolean(true),
                                              Value::boolean(true), Value::object(objectOf(records_[to])),
                                              Value::boolean(backwards), Value::uinteger(9)});
                       if (!dispatch(from, event))
                           return;
                   }
                   setFocus(to + 1);
                   // A text field Tab reaches has its whole text selected.
                   if (const As3TextField* field = text_->field(to); field && text_->focused() == to)
                       text_->select(to, 0, field->state.look->text.length());
                   moved = true;
               }),
               "Tab");
    return moved;
}

void defineInputEventClasses(Machine& m, FlashClasses& c) {
    c.keyboardEvent = m.defineClass("flash.events::KeyboardEvent", c.event, keyboardConstruct, nullptr);
    Traits* t = c.keyboardEvent->instanceTraits_;
    addSlotsOf(m, t, {"$charCode", "$keyCode", "$keyLocation", "$ctrl", "$alt", "$shift"});
    m.defineGetter(t, "charCode", getSlot<kKeyCharCode>);
    m.defineSetter(t, "charCode", setSlot<kKeyCharCode, false>);
    m.defineGetter(t, "keyCode", getSlot<kKeyCode>);
    m.defineSetter(t, "keyCode", setSlot<kKeyCode, false>);
    m.defineGetter(t, "keyLocation", getSlot<kKeyLocation>);
    m.defineSetter(t, "keyLocation", setSlot<kKeyLocation, false>);
    m.defineGetter(t, "ctrlKey", getSlot<kKeyCtrl>);
    m.defineSetter(t, "ctrlKey", setSlot<kKeyCtrl, true>);
    m.defineGetter(t, "altKey", getSlot<kKeyAlt>);
    m.defineSetter(t, "altKey", setSlot<kKeyAlt, true>);
    m.defineGetter(t, "shiftKey", getSlot<kKeyShift>);
    m.defineSetter(t, "shiftKey", setSlot<kKeyShift, true>);
    c.keyboardEvent->dyn().set(u"KEY_DOWN", m.str("keyDown"), false);
    c.keyboardEvent->dyn().set(u"KEY_UP", m.str("keyUp"), false);

    c.focusEvent = m.defineClass("flash.events::FocusEvent", c.event, focusConstruct, nullptr);
    t = c.focusEvent->instanceTraits_;
    addSlotsOf(m, t, {"$related", "$shift", "$keyCode"});
    m.defineGetter(t, "relatedObject", getSlot<kFocusRelated>);
    m.defineGetter(t, "shiftKey", getSlot<kFocusShift>);
    m.defineGetter(t, "keyCode", getSlot<kFocusKeyCode>);
    static const std::pair<const char16_t*, const char*> kFocus[] = {
        {u"FOCUS_IN", "focusIn"},
        {u"FOCUS_OUT", "focusOut"},
        {u"KEY_FOCUS_CHANGE", "keyFocusChange"},
        {u"MOUSE_FOCUS_CHANGE", "mouseFocusChange"}};
    for (const auto& [name, value] : kFocus)
        c.focusEvent->dyn().set(name, m.str(value), false);

    m.defineGetter(c.stage->instanceTraits_, "focus", getFocus);
    m.defineSetter(c.stage->instanceTraits_, "focus", setFocusProperty);
    defineKeyboard(m);
}

} // namespace spoolmar::avm2::flash
