// flash.display.Stage's settings: scaleMode and align (the player's fit of the stage follows them),
// stageWidth/stageHeight (the control's size under noScale, RESIZE when it changes), quality,
// displayState (full screen asked of the player the way fscommand("fullscreen") asks it) and
// frameRate (the movie's clock follows it); FullScreenEvent.FULL_SCREEN when the player's full
// screen comes or goes (the user leaving it puts displayState back to normal); and the StageAlign,
// StageScaleMode, StageQuality and StageDisplayState names.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/avm2/builtins.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

// The frame rates stage.frameRate takes; others are brought into this range.
constexpr double kMinFrameRate = 0.01, kMaxFrameRate = 1000;
// Beyond this a setting is none of the names.
constexpr size_t kMaxSettingLength = 16;

bool sameNoCase(const std::string& a, const char* b) {
    const std::string bs(b);
    return a.size() == bs.size() && std::equal(a.begin(), a.end(), bs.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string settingArg(Machine& m, std::span<const Value> args) {
    std::string s = m.toUtf8(arg(args, 0));
    return s.size() > kMaxSettingLength ? std::string() : s;
}

StageSettings& settings(Machine& m) {
    return As3Movie::of(m).stageSettings();
}

constexpr const char* kScaleModes[] = {"exactFit", "noBorder", "noScale", "showAll"};
constexpr const char* kQualities[] = {"LOW", "MEDIUM",    "HIGH",  "BEST",
                                      "8X8", "8X8LINEAR", "16X16", "16X16LINEAR"};
constexpr const char* kDisplayStates[] = {"normal", "fullScreen", "fullScreenInteractive"};

// The accepted name `s` stands for (any case), or null.
template <size_t N> const char* accepted(const std::string& s, const char* const (&names)[N]) {
    for (const char* n : names)
        if (sameNoCase(s, n))
            return n;
    return nullptr;
}

[[noreturn]] void notAccepted(Machine& m, const char* what) {
    m.throwError(m.builtins().argumentError,
                 std::string("Parameter ") + what + " must be one of the accepted values.", 2008);
}

Value getScaleMode(Machine& m, Value, std::span<const Value>) {
    return m.str(settings(m).scaleMode);
}
Value setScaleMode(Machine& m, Value, std::span<const Value> args) {
    const char* name = accepted(settingArg(m, args), kScaleModes);
    if (!name)
        notAccepted(m, "scaleMode");
    settings(m).scaleMode = name;
    return Value();
}

// The letters of an alignment in the order the player writes them (T or B first, then L or R);
// anything else is centred.
Value getAlign(Machine& m, Value, std::span<const Value>) {
    return m.str(settings(m).align);
}
Value setAlign(Machine& m, Value, std::span<const Value> args) {
    std::string s = settingArg(m, args), out;
    auto has = [&](char c) {
        return s.find(c) != std::string::npos || s.find(char(c + 32)) != std::string::npos;
    };
    if (has('T'))
        out += 'T';
    else if (has('B'))
        out += 'B';
    if (has('L'))
        out += 'L';
    else if (has('R'))
        out += 'R';
    settings(m).align = out;
    return Value();
}

Value getQuality(Machine& m, Value, std::span<const Value>) {
    return m.str(settings(m).quality);
}
Value setQuality(Machine& m, Value, std::span<const Value> args) {
    if (const char* name = accepted(settingArg(m, args), kQualities))
        settings(m).quality = name;
    return Value();
}

Value getDisplayState(Machine& m, Value, std::span<const Value>) {
    return m.str(settings(m).displayState);
}
Value setDisplayState(Machine& m, Value, std::span<const Value> args) {
    const char* name = accepted(settingArg(m, args), kDisplayStates);
    if (!name)
        notAccepted(m, "displayState");
    As3Movie::of(m).requestDisplayState(name);
    return Value();
}

Value getStageWidth(Machine& m, Value, std::span<const Value>) {
    return Value::integer(As3Movie::of(m).stageSize(true));
}
Value getStageHeight(Machine& m, Value, std::span<const Value>) {
    return Value::integer(As3Movie::of(m).stageSize(false));
}
Value ignore(Machine&, Value, std::span<const Value>) {
    return Value();
}

Value getFrameRate(Machine& m, Value, std::span<const Value>) {
    return Value::number(As3Movie::of(m).frameRate());
}
Value setFrameRate(Machine& m, Value, std::span<const Value> args) {
    const double v = m.toNumber(arg(args, 0));
    if (std::isfinite(v))
        settings(m).frameRate = std::clamp(v, kMinFrameRate, kMaxFrameRate);
    return Value();
}

// A FullScreenEvent's slots, after the Event's.
enum FullScreenSlot : uint32_t { kFsFullScreen = kEvSlots, kFsInteractive, kFsSlots };

// FullScreenEvent(type, bubbles = false, cancelable = false, fullScreen = false, interactive = false)
Value fullScreenConstruct(Machine& m, Value self, std::span<const Value> args) {
    initEvent(m, self, args, false);
    if (!self.isObject() || self.o->slots_.size() < kFsSlots)
        return self;
    auto flag = [&](size_t k) { return Value::boolean(k < args.size() && m.toNumber(args[k]) != 0); };
    self.o->slots_[kFsFullScreen] = flag(3);
    self.o->slots_[kFsInteractive] = flag(4);
    return self;
}
template <uint32_t Slot> Value fullScreenSlot(Machine&, Value self, std::span<const Value>) {
    return self.isObject() && self.o->slots_.size() > Slot ? self.o->slots_[Slot] : Value::boolean(false);
}

void names(Machine& m, const char* cls, std::initializer_list<std::pair<const char*, const char*>> values) {
    ClassObject* k = m.defineClass(cls, m.builtins().object, nullptr, nullptr);
    for (const auto& [name, value] : values) {
        std::u16string key(name, name + std::char_traits<char>::length(name));
        k->dyn().set(key, m.str(value), false);
    }
}

} // namespace

void As3Movie::requestDisplayState(const std::string& state) {
    const bool full = state != "normal";
    if (stageSettings_.displayState == state)
        return;
    // A seek's replay finds the player in the state the movie left it in: nothing is asked again.
    if (replaying_)
        return;
    if (fsCommand_ && fsCommand_("fullscreen", full ? "true" : "false"))
        stageSettings_.displayState = state;
}

void As3Movie::fullScreenShown(bool shown) {
    // A movie started again (a seek) keeps the display state without having seen it come.
    if (shown == fullScreenShown_ && (shown || stageSettings_.displayState == "normal"))
        return;
    fullScreenShown_ = shown;
    std::string& state = stageSettings_.displayState;
    if (!shown)
        state = "normal";
    else if (state == "normal")
        state = "fullScreen";
    if (!stage_ || !fullScreenEvent_)
        return;
    RunningMovie r(this);
    const bool interactive = state == "fullScreenInteractive";
    runOutcome(inEntry([&] {
                   Value event = machine_->construct(
                       Value::object(fullScreenEvent_),
                       std::vector<Value>{machine_->str("fullScreen"), Value::boolean(false),
                                          Value::boolean(false), Value::boolean(shown),
                                          Value::boolean(interactive)});
                   Machine::TempRoot keep(*machine_, event);
                   dispatch(Value::object(stage_), event, false);
               }),
               "FULL_SCREEN");
}

int As3Movie::stageSize(bool across) const {
    const int output = across ? stageSettings_.outputWidth : stageSettings_.outputHeight;
    if (output > 0 && stageSettings_.scaleMode == "noScale")
        return output;
    const Rect& frame = player_.movie().header.frameSize;
    return (across ? frame.width() : frame.height()) / 20;
}

double As3Movie::frameRate() const {
    if (stageSettings_.frameRate > 0)
        return stageSettings_.frameRate;
    const double rate = player_.movie().header.frameRate;
    return rate > 0 ? rate : 12;
}

void As3Movie::setOutputSize(int width, int height) {
    StageSettings& s = stageSettings_;
    if (width == s.outputWidth && height == s.outputHeight)
        return;
    const bool first = s.outputWidth == 0 && s.outputHeight == 0;
    s.outputWidth = width;
    s.outputHeight = height;
    if (first || s.scaleMode != "noScale" || !stage_)
        return;
    RunningMovie r(this);
    runOutcome(inEntry([this] {
                   Value event = machine_->construct(Value::object(classes_.event),
                                                     std::vector<Value>{machine_->str("resize")});
                   Machine::TempRoot keep(*machine_, event);
                   dispatch(Value::object(stage_), event, false);
               }),
               "RESIZE");
}

void defineStageProperties(Machine& m, FlashClasses& c) {
    Traits* t = c.stage->instanceTraits_;
    auto accessor = [&](const char* name, NativeFn get, NativeFn set) {
        m.defineGetter(t, name, get);
        m.defineSetter(t, name, set);
    };
    accessor("scaleMode", getScaleMode, setScaleMode);
    accessor("align", getAlign, setAlign);
    accessor("quality", getQuality, setQuality);
    accessor("displayState", getDisplayState, setDisplayState);
    accessor("stageWidth", getStageWidth, ignore);
    accessor("stageHeight", getStageHeight, ignore);
    accessor("frameRate", getFrameRate, setFrameRate);

    names(m, "flash.display::StageAlign",
          {{"TOP", "T"},
           {"BOTTOM", "B"},
           {"LEFT", "L"},
           {"RIGHT", "R"},
           {"TOP_LEFT", "TL"},
           {"TOP_RIGHT", "TR"},
           {"BOTTOM_LEFT", "BL"},
           {"BOTTOM_RIGHT", "BR"}});
    names(m, "flash.display::StageScaleMode",
          {{"EXACT_FIT", "exactFit"},
           {"NO_BORDER", "noBorder"},
           {"NO_SCALE", "noScale"},
           {"SHOW_ALL", "showAll"}});
    names(m, "flash.display::StageQuality",
          {{"LOW", "low"},
           {"MEDIUM", "medium"},
           {"HIGH", "high"},
           {"BEST", "best"},
           {"HIGH_8X8", "8x8"},
           {"HIGH_8X8_LINEAR", "8x8linear"},
           {"HIGH_16X16", "16x16"},
           {"HIGH_16X16_LINEAR", "16x16linear"}});
    ClassObject* fullScreen =
        m.defineClass("flash.events::FullScreenEvent", c.event, fullScreenConstruct, nullptr);
    addSlotsOf(m, fullScreen->instanceTraits_, {"$fullScreen", "$interactive"});
    m.defineGetter(fullScreen->instanceTraits_, "fullScreen", fullScreenSlot<kFsFullScreen>);
    m.defineGetter(fullScreen->instanceTraits_, "interactive", fullScreenSlot<kFsInteractive>);
    fullScreen->dyn().set(u"FULL_SCREEN", m.str("fullScreen"), false);
    fullScreen->dyn().set(u"FULL_SCREEN_INTERACTIVE_ACCEPTED", m.str("fullScreenInteractiveAccepted"), false);
    As3Movie::of(m).setFullScreenEventClass(fullScreen);

    names(m, "flash.display::StageDisplayState",
          {{"NORMAL", "normal"},
           {"FULL_SCREEN", "fullScreen"},
           {"FULL_SCREEN_INTERACTIVE", "fullScreenInteractive"}});
}

} // namespace spoolmar::avm2::flash
