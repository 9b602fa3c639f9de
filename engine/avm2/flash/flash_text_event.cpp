// flash.events.TextEvent: TEXT_INPUT before typing changes a field (cancelable), LINK for a click on
// an "event:" link of a field's HTML.
#include "engine/avm2/flash/flash_args.h"
#include "engine/avm2/flash/flash_text.h"

namespace spoolmar::avm2::flash {

namespace {

enum TextEventSlot : uint32_t { kTextEvText = kEvSlots, kTextEvSlots };

// TextEvent(type, bubbles, cancelable, text)
Value textEventConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    if (hasSlots(self, kTextEvSlots))
        self.o->slots_[kTextEvText] =
            args.size() > 3 && !args[3].isUndefined() ? m.str(m.toUtf8(args[3])) : m.str("");
    return self;
}

Value getText(Machine&, Value self, std::span<const Value>) {
    return hasSlots(self, kTextEvSlots) ? self.o->slots_[kTextEvText] : Value::null();
}
Value setText(Machine& m, Value self, std::span<const Value> args) {
    if (hasSlots(self, kTextEvSlots))
        self.o->slots_[kTextEvText] = m.str(textArg(m, args, 0));
    return Value();
}

} // namespace

void defineTextEventClass(Machine& m, FlashClasses& c) {
    c.textEvent = m.defineClass("flash.events::TextEvent", c.event, textEventConstruct, nullptr);
    Traits* t = c.textEvent->instanceTraits_;
    addSlotsOf(m, t, {"$text"});
    accessorOf(m, t, "text", getText, setText);
    constantsOf(m, c.textEvent, {{u"TEXT_INPUT", "textInput"}, {u"LINK", "link"}});
}

} // namespace spoolmar::avm2::flash
