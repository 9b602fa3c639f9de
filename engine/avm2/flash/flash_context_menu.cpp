// flash.ui.ContextMenu and ContextMenuItem, InteractiveObject.contextMenu and ContextMenuEvent: a
// right-click offers the menu of the object under the pointer (or the nearest parent with one) after
// MENU_SELECT, its visible custom items shown in the player's own menu; choosing one sends that item
// MENU_ITEM_SELECT.
#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

enum MenuSlot : uint32_t { kMenuItems, kMenuHidden, kMenuSlots };
enum ItemSlot : uint32_t { kItemCaption, kItemSeparator, kItemEnabled, kItemVisible, kItemSlots };
// ContextMenuEvent's, after the Event's.
enum MenuEventSlot : uint32_t { kMenuTarget = kEvSlots, kMenuOwner, kMenuEventSlots };

// Characters of a caption kept (a longer one is cut there).
constexpr size_t kMaxCaption = 100;

bool isSet(Value v) {
    return v.tag == Tag::Boolean && v.b;
}

Object* withSlots(Machine& m, Value self, size_t slots) {
    if (!self.isObject() || self.o->slots_.size() < slots)
        m.throwError(m.builtins().typeError, "Not a context menu object.", 1034);
    return self.o;
}

bool flag(Machine& m, std::span<const Value> args, size_t i, bool fallback) {
    return i < args.size() && !args[i].isUndefined() ? m.toNumber(args[i]) != 0 || args[i].isObject()
                                                     : fallback;
}

Value menuConstruct(Machine& m, Value self, std::span<const Value>) {
    Object* o = withSlots(m, self, kMenuSlots);
    o->slots_[kMenuItems] = Value::object(m.newArray());
    o->slots_[kMenuHidden] = Value::boolean(false);
    return self;
}
Value hideBuiltInItems(Machine& m, Value self, std::span<const Value>) {
    withSlots(m, self, kMenuSlots)->slots_[kMenuHidden] = Value::boolean(true);
    return Value();
}
Value getItems(Machine& m, Value self, std::span<const Value>) {
    return withSlots(m, self, kMenuSlots)->slots_[kMenuItems];
}
Value setItems(Machine& m, Value self, std::span<const Value> args) {
    Value v = arg(args, 0);
    withSlots(m, self, kMenuSlots)->slots_[kMenuItems] =
        v.isObject() && v.o->kind() == ObjectKind::Array ? v : Value::object(m.newArray());
    return Value();
}

// ContextMenuItem(caption, separatorBefore = false, enabled = true, visible = true)
Value itemConstruct(Machine& m, Value self, std::span<const Value> args) {
    Object* o = withSlots(m, self, kItemSlots);
    o->slots_[kItemCaption] = Value::string(m.toString(arg(args, 0)));
    o->slots_[kItemSeparator] = Value::boolean(flag(m, args, 1, false));
    o->slots_[kItemEnabled] = Value::boolean(flag(m, args, 2, true));
    o->slots_[kItemVisible] = Value::boolean(flag(m, args, 3, true));
    return self;
}
template <uint32_t Slot> Value getItem(Machine& m, Value self, std::span<const Value>) {
    return withSlots(m, self, kItemSlots)->slots_[Slot];
}
template <uint32_t Slot> Value setItem(Machine& m, Value self, std::span<const Value> args) {
    Object* o = withSlots(m, self, kItemSlots);
    o->slots_[Slot] = Slot == kItemCaption ? Value::string(m.toString(arg(args, 0)))
                                           : Value::boolean(flag(m, args, 0, false));
    return Value();
}

Value menuEventConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    if (self.isObject() && self.o->slots_.size() >= kMenuEventSlots) {
        self.o->slots_[kMenuTarget] = args.size() > 3 ? args[3] : Value::null();
        self.o->slots_[kMenuOwner] = args.size() > 4 ? args[4] : Value::null();
    }
    return self;
}
template <uint32_t Slot> Value getEventSlot(Machine& m, Value self, std::span<const Value>) {
    return withSlots(m, self, kMenuEventSlots)->slots_[Slot];
}

Value getContextMenu(Machine& m, Value self, std::span<const Value>) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    return r && r->contextMenu ? m.kept(r->contextMenu - 1) : Value::null();
}
Value setContextMenu(Machine& m, Value self, std::span<const Value> args) {
    As3Movie& mv = As3Movie::of(m);
    HostRecord* r = mv.record(self);
    if (!r)
        m.throwError(m.builtins().typeError, "Not a display object.", 1034);
    Value v = arg(args, 0);
    if (!v.isNullish() && !m.isType(v, mv.classes().contextMenu))
        m.throwError(m.builtins().typeError, "Type Coercion failed: contextMenu must be a ContextMenu.",
                     1034);
    if (r->contextMenu)
        m.release(r->contextMenu - 1);
    r->contextMenu = v.isNullish() ? 0 : m.keep(v) + 1;
    return Value();
}

} // namespace

std::vector<As3MenuEntry> As3Movie::contextMenuAt(Point at, bool* builtInsHidden) {
    std::vector<As3MenuEntry> entries;
    if (builtInsHidden)
        *builtInsHidden = false;
    forgetOffer();
    RunningMovie r(this);
    machine_->beginTick();
    runOutcome(inEntry([&] {
                   Instance* hit = targetAt(at);
                   Value target = hit ? objectFor(*hit) : stageObject();
                   // The menu of the object or its nearest parent with one; the document's for the stage.
                   Value owner, menu;
                   for (Instance* i = hit ? hit : &player_.root(); i && menu.isUndefined(); i = i->parent) {
                       Value o = objectFor(*i);
                       HostRecord* rec = record(o);
                       if (rec && rec->contextMenu) {
                           owner = o;
                           menu = machine_->kept(rec->contextMenu - 1);
                       }
                   }
                   if (!menu.isObject() || menu.o->slots_.size() < kMenuSlots)
                       return;
                   Machine::TempRoot keepMenu(*machine_, menu);
                   Value event = machine_->construct(
                       Value::object(classes_.contextMenuEvent),
                       std::vector<Value>{machine_->str("menuSelect"), Value::boolean(false),
                                          Value::boolean(false), target, owner});
                   dispatch(menu, event, false);
                   if (builtInsHidden)
                       *builtInsHidden = isSet(menu.o->slots_[kMenuHidden]);
                   Value items = menu.o->slots_[kMenuItems];
                   if (!items.isObject() || items.o->kind() != ObjectKind::Array)
                       return;
                   const auto list = static_cast<ArrayObject*>(items.o)->elements_;
                   for (const Value& item : list) {
                       if (entries.size() >= kMaxContextMenuItems)
                           break;
                       if (!machine_->isType(item, classes_.contextMenuItem) ||
                           item.o->slots_.size() < kItemSlots || !isSet(item.o->slots_[kItemVisible]))
                           continue;
                       As3MenuEntry e;
                       e.caption = machine_->toUtf8(item.o->slots_[kItemCaption]).substr(0, kMaxCaption);
                       e.separatorBefore = isSet(item.o->slots_[kItemSeparator]);
                       e.enabled = isSet(item.o->slots_[kItemEnabled]);
                       entries.push_back(std::move(e));
                       offered_.push_back(machine_->keep(item));
                   }
                   offeredOwner_ = machine_->keep(owner) + 1;
                   offeredTarget_ = machine_->keep(target) + 1;
               }),
               "A context menu");
    if (entries.empty())
        forgetOffer();
    return entries;
}

void As3Movie::forgetOffer() {
    for (uint32_t k : offered_)
        machine_->release(k);
    offered_.clear();
    for (uint32_t* k : {&offeredOwner_, &offeredTarget_})
        if (*k) {
            machine_->release(*k - 1);
            *k = 0;
        }
}

void As3Movie::chooseContextMenuItem(size_t index) {
    if (index >= offered_.size())
        return;
    RunningMovie r(this);
    machine_->beginTick();
    const Value item = machine_->kept(offered_[index]);
    const Value target = machine_->kept(offeredTarget_ - 1), owner = machine_->kept(offeredOwner_ - 1);
    runOutcome(inEntry([&] {
                   Value event = machine_->construct(
                       Value::object(classes_.contextMenuEvent),
                       std::vector<Value>{machine_->str("menuItemSelect"), Value::boolean(false),
                                          Value::boolean(false), target, owner});
                   dispatch(item, event, false);
               }),
               "A context menu item");
}

void defineContextMenus(Machine& m, FlashClasses& c) {
    c.contextMenu = m.defineClass("flash.ui::ContextMenu", c.eventDispatcher, menuConstruct, nullptr);
    Traits* t = c.contextMenu->instanceTraits_;
    addSlotsOf(m, t, {"$customItems", "$hidden"});
    m.defineGetter(t, "customItems", getItems);
    m.defineSetter(t, "customItems", setItems);
    traitMethod(m, t, "hideBuiltInItems", hideBuiltInItems, 0);

    c.contextMenuItem = m.defineClass("flash.ui::ContextMenuItem", c.eventDispatcher, itemConstruct, nullptr);
    t = c.contextMenuItem->instanceTraits_;
    addSlotsOf(m, t, {"$caption", "$separatorBefore", "$enabled", "$visible"});
    m.defineGetter(t, "caption", getItem<kItemCaption>);
    m.defineSetter(t, "caption", setItem<kItemCaption>);
    m.defineGetter(t, "separatorBefore", getItem<kItemSeparator>);
    m.defineSetter(t, "separatorBefore", setItem<kItemSeparator>);
    m.defineGetter(t, "enabled", getItem<kItemEnabled>);
    m.defineSetter(t, "enabled", setItem<kItemEnabled>);
    m.defineGetter(t, "visible", getItem<kItemVisible>);
    m.defineSetter(t, "visible", setItem<kItemVisible>);

    c.contextMenuEvent =
        m.defineClass("flash.events::ContextMenuEvent", c.event, menuEventConstruct, nullptr);
    t = c.contextMenuEvent->instanceTraits_;
    addSlotsOf(m, t, {"$mouseTarget", "$contextMenuOwner"});
    m.defineGetter(t, "mouseTarget", getEventSlot<kMenuTarget>);
    m.defineGetter(t, "contextMenuOwner", getEventSlot<kMenuOwner>);
    c.contextMenuEvent->dyn().set(u"MENU_SELECT", m.str("menuSelect"), false);
    c.contextMenuEvent->dyn().set(u"MENU_ITEM_SELECT", m.str("menuItemSelect"), false);

    defineAccessor(m, displayTraitsFrom(c, c.interactiveObject), "contextMenu", getContextMenu,
                   setContextMenu);
}

} // namespace spoolmar::avm2::flash
