// As3Movie: an ActionScript 3 movie played through the machine. It loads and verifies the movie's
// DoABC blocks, constructs the document class with the main timeline as `this`, and each tick sends
// ENTER_FRAME, steps the Player and runs the frame scripts; display objects the scripts make and move
// are the Player's instances, and what they draw with Graphics is kept here for the scene.
//
//   As3Movie as3(player, traceLine, noticeLine);
//   as3.setShapeHitTest(...);
//   as3.start();            // once, after the Player shows frame 0
//   as3.tick();             // each frame
//   as3.pointerButton(true, stagePoint);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/avm2/flash/as3_input.h"
#include "engine/avm2/flash/graphics_drawing.h"
#include "engine/avm2/flash/timer_schedule.h"
#include "engine/avm2/machine.h"
#include "engine/model/styled_text.h"
#include "engine/player/instance_geometry.h"
#include "engine/player/player.h"
#include "engine/script/field_input.h"
#include "engine/script/script_sound.h"

namespace spoolmar::avm2::flash {

class As3Services;
class As3TextFields;

// The native classes of the flash packages, as As3Movie defines them.
struct FlashClasses {
    ClassObject* eventDispatcher = nullptr;
    ClassObject* event = nullptr;
    ClassObject* mouseEvent = nullptr;
    ClassObject* displayObject = nullptr;
    ClassObject* interactiveObject = nullptr;
    ClassObject* container = nullptr;
    ClassObject* sprite = nullptr;
    ClassObject* movieClip = nullptr;
    ClassObject* shape = nullptr;
    ClassObject* stage = nullptr;
    ClassObject* simpleButton = nullptr; // placed buttons (their properties as DisplayObject's)
    ClassObject* textField = nullptr;    // placed edit texts (their properties as DisplayObject's)
    ClassObject* graphics = nullptr;
    ClassObject* textFormat = nullptr;
    ClassObject *sound = nullptr, *soundChannel = nullptr, *soundTransform = nullptr;
    ClassObject *ioErrorEvent = nullptr, *loaderInfo = nullptr, *bitmap = nullptr;
    ClassObject* keyboardEvent = nullptr;
    ClassObject* focusEvent = nullptr;
    ClassObject* timerEvent = nullptr;
    ClassObject* timer = nullptr;
    ClassObject* point = nullptr;
    ClassObject* rectangle = nullptr;
    ClassObject* contextMenu = nullptr;
    ClassObject* contextMenuItem = nullptr;
    ClassObject* contextMenuEvent = nullptr;
    ClassObject* netConnection = nullptr;
    ClassObject* netStatusEvent = nullptr;
};

// The slots an Event keeps (after its traits' first slots).
enum EventSlot : uint32_t {
    kEvType,
    kEvBubbles,
    kEvCancelable,
    kEvTarget,
    kEvCurrentTarget,
    kEvPhase,
    kEvStopped,   // 0 flows on, 1 stopPropagation, 2 stopImmediatePropagation
    kEvPrevented, // preventDefault on a cancelable event
    kEvSlots
};
// A MouseEvent's, after the Event's.
enum MouseSlot : uint32_t {
    kMouseLocalX = kEvSlots,
    kMouseLocalY,
    kMouseStageX,
    kMouseStageY,
    kMouseRelated,
    kMouseCtrl,
    kMouseAlt,
    kMouseShift,
    kMouseButtonDown,
    kMouseDelta,
    kMouseSlots
};
// A KeyboardEvent's, after the Event's.
enum KeySlot : uint32_t {
    kKeyCharCode = kEvSlots,
    kKeyCode,
    kKeyLocation,
    kKeyCtrl,
    kKeyAlt,
    kKeyShift,
    kKeySlots
};
// A FocusEvent's, after the Event's.
enum FocusSlot : uint32_t { kFocusRelated = kEvSlots, kFocusShift, kFocusKeyCode, kFocusSlots };

struct Listener {
    uint32_t kept = 0; // the function, kept by the machine
    int priority = 0;
    bool capture = false;
};

// What the player keeps of one object of a native flash class (Object::host_ is its number + 1).
struct HostRecord {
    uint32_t kept = 0;       // the object itself
    InstanceId instance = 0; // display objects on the display list; 0 off it
    bool isMovieClip = false, isStage = false, isGraphics = false;
    uint32_t drawingOf = 0;            // a Graphics object: the record it draws into (number + 1)
    uint32_t graphicsObject = 0;       // a display object's Graphics (record number + 1), made on first use
    PlacedProperties offStage;         // the properties of a display object off the display list
    std::vector<uint32_t> offChildren; // children added while it is off the list (record numbers)
    uint32_t offParent = 0;            // the record holding it while both are off the list (number + 1)
    GraphicsDrawing drawing;
    const Character* shows = nullptr;   // what a script-made display object shows (a TextField's edit text)
    std::shared_ptr<const Movie> loads; // a Loader's content: the movie its clip shows
    std::map<std::u16string, std::vector<Listener>> listeners;
    std::map<int, uint32_t> frameScripts; // 0-based frame -> kept function
    int lastScriptFrame = -1;
    InteractiveFlags interactive;
    // A SimpleButton a script made: its state objects (record numbers + 1, by kButtonStateUp..Hit)
    // and the state it shows (its one child).
    bool scriptButton = false;
    uint32_t buttonStates[4] = {};
    int shownState = 0;
    uint32_t contextMenu = 0; // InteractiveObject.contextMenu, kept by the machine (its id + 1)
};
enum ButtonStateIndex : int { kButtonStateUp, kButtonStateOver, kButtonStateDown, kButtonStateHit };

// The stage's settings as the movie's scripts left them, and the output's size (flash_stage.cpp).
struct StageSettings {
    std::string scaleMode = "showAll";
    std::string align; // "", or T/B then L/R
    std::string quality = "HIGH";
    std::string displayState = "normal";
    double frameRate = 0;                  // 0: the movie's own
    int outputWidth = 0, outputHeight = 0; // the control's, 0 until told
};

// One custom item of a context menu as the player shows it.
struct As3MenuEntry {
    std::string caption;
    bool enabled = true;
    bool separatorBefore = false;
};
// Custom items one menu shows at most.
inline constexpr size_t kMaxContextMenuItems = 15;

class As3Movie;

// While one lives, the natives reach this movie through As3Movie::of.
class RunningMovie {
public:
    explicit RunningMovie(As3Movie* m);
    ~RunningMovie();
    RunningMovie(const RunningMovie&) = delete;
    RunningMovie& operator=(const RunningMovie&) = delete;

private:
    As3Movie* saved_;
};

class As3Movie {
public:
    using Output = std::function<void(const std::string& line)>;
    // Display objects and events a movie may keep at once.
    static constexpr size_t kMaxRecords = 200000;

    As3Movie(Player& player, Output trace, Output notice);
    ~As3Movie();
    As3Movie(const As3Movie&) = delete;
    As3Movie& operator=(const As3Movie&) = delete;

    // hitTest for timeline shapes: does what the instance shows cover the stage point (twips)?
    void setShapeHitTest(std::function<bool(const Instance&, Point)> hit) { shapeHit_ = std::move(hit); }

    void start();
    void tick();
    // Instead of start(), for a seek: starts the movie and plays on to the main timeline's `frame` as
    // playing would, its scripts running (their traces unsaid), for at most `frame` ticks
    // (kMaxReplayTicks) and one tick's work; a movie that does not get there so (it stopped, or went
    // elsewhere) is sent there as gotoAndStop would.
    void startAt(int frame);
    // Ticks a seek replays at most: beyond, a seek far into a long movie jumps rather than hold the
    // caller for minutes.
    static constexpr int kMaxReplayTicks = 4096;
    // The mouse button went down or up at a stage point (twips): MOUSE_DOWN, MOUSE_UP and CLICK
    // (an up over the object the down was on) to the topmost interactive object there.
    void pointerButton(bool down, Point stage);
    // The mouse moved to a stage point: MOUSE_OUT/ROLL_OUT and ROLL_OVER/MOUSE_OVER when the object
    // under it changed, then MOUSE_MOVE.
    void pointerMoved(Point stage);
    // The wheel turned `delta` lines (positive away from the user) over a stage point: MOUSE_WHEEL.
    void pointerWheel(int delta, Point stage);
    // The next press is the second of a double click: its release sends DOUBLE_CLICK to an object
    // whose doubleClickEnabled is set (CLICK otherwise).
    void doubleClickNext() { input_.doubleClickNext = true; }
    // A key went down or up (key codes as flash.ui.Keyboard names them): KEY_DOWN/KEY_UP to
    // stage.focus, or the stage, bubbling.
    void key(bool down, int keyCode, int charCode);
    // Tab (backwards with Shift): the focus moves to the next object in tab order (by tabIndex where
    // any has one, else top to bottom, left to right) after KEY_FOCUS_CHANGE, unless a listener
    // prevented it. False when nothing takes the focus so.
    bool tab(bool backwards);
    // InteractiveObject.tabEnabled: as set, else true for buttons and buttonMode sprites.
    bool tabEnabled(const HostRecord& r);
    // Whether the pointer shows a hand over the stage point: a buttonMode sprite or a button there
    // whose useHandCursor is set.
    bool handAt(Point stage);
    // The pointer left the output: MOUSE_LEAVE to the stage, and the object under it is left.
    void pointerLeft();
    // A right-click at a stage point: MENU_SELECT to the ContextMenu of the object there (or its
    // nearest parent with one), then its visible custom items; *builtInsHidden when the menu hid the
    // player's own items. Empty when no menu is there.
    std::vector<As3MenuEntry> contextMenuAt(Point stage, bool* builtInsHidden);
    // The user chose entry `index` of the last contextMenuAt: MENU_ITEM_SELECT to that item.
    void chooseContextMenuItem(size_t index);
    // Script-made SimpleButtons (flash_button.cpp): each shows the state the pointer puts it in; one
    // takes the mouse where its hitTestState covers the point.
    void addScriptButton(uint32_t record) { scriptButtons_.push_back(record); }
    void followScriptButtons();
    void showButtonState(uint32_t record, int state);
    bool isScriptButton(const Instance& i) const;
    bool scriptButtonHit(Instance& button, Point stage);
    // Whether a timeline button's state follows the mouse (its SimpleButton's enabled).
    bool buttonFollowsMouse(InstanceId button);
    // Draws hit-testing for what scripts drew with Graphics: does the shape, so placed, cover the point?
    void setDrawingHitTest(std::function<bool(const ShapeData&, const Matrix&, Point)> hit) {
        drawingHit_ = std::move(hit);
    }

    // stage.scaleMode, align and the rest, for the player's fit of the stage.
    const StageSettings& stageSettings() const { return stageSettings_; }
    StageSettings& stageSettings() { return stageSettings_; }
    // The output's size in pixels (the control's): a noScale movie's stageWidth and stageHeight, and
    // Event.RESIZE on the stage when it changes.
    void setOutputSize(int width, int height);
    // Frames a second the movie plays at now: stage.frameRate as set, else the movie's own.
    double frameRate() const;
    // Takes the movie's requests of the player (fscommand's command and argument): true when done.
    using FsCommand = std::function<bool(std::string_view command, std::string_view args)>;
    void setFsCommand(FsCommand handler) { fsCommand_ = std::move(handler); }
    // stage.displayState set: full screen asked of the player as fscommand("fullscreen") asks it;
    // the state changes when the player took it.
    void requestDisplayState(const std::string& state);
    // stageWidth (across) or stageHeight in pixels.
    int stageSize(bool across) const;

    // What scripts drew into an instance with Graphics, and its version; null when nothing.
    std::shared_ptr<const ShapeData> drawingOf(InstanceId instance, uint32_t* version) const;
    Machine& machine() { return *machine_; }

    // Text fields (as3_movie_text.cpp): their looks for the scene, the metrics they are laid out with,
    // and the keyboard's field: a press on a field (null: elsewhere; `local` its own twips) focuses
    // it, typing and the editing keys change it (Event.CHANGE when its text changed).
    As3TextFields& textFields() { return *text_; }
    void setTextMetrics(std::shared_ptr<TextMetrics> metrics);
    std::shared_ptr<const TextFieldLook> textFieldLook(const Instance& editText) const;
    bool pressField(const Instance* field, Point local);
    bool typeText(std::u32string_view text);
    bool editKey(script::EditKey key, bool shift, bool byWord);
    bool hasFocusedField() const;
    bool blinkCaret(bool shown);
    std::u32string selectedText() const;
    bool cutSelection();

    // The movie's file, its sound and the loads its scripts wait for (as3_services.h).
    As3Services& services() { return *services_; }
    void setMoviePath(const std::string& path);
    void setSound(script::ScriptSound* sound);
    // A line for the message line (a refused request).
    void notice(const std::string& line) {
        if (notice_)
            notice_(line);
    }

    // True once after a script was stopped; the reason in stoppedMessage().
    bool takeStopped();
    const std::string& stoppedMessage() const { return stoppedMessage_; }

    // --- For the natives (flash_display.cpp, flash_events.cpp) ---
    static As3Movie& of(Machine& m); // the movie whose machine is running
    Player& player() { return player_; }
    const FlashClasses& classes() const { return classes_; }
    HostRecord* record(Value v);
    HostRecord& recordAt(uint32_t index) { return records_[index]; }
    uint32_t newRecord(Object* o); // ties a new record to the object; its number
    Object* objectOf(const HostRecord& r) { return machine_->kept(r.kept).o; }
    // The instance a display object stands for (null off the list, or removed by the timeline).
    Instance* instanceOf(HostRecord& r);
    // The object standing for an instance, made (a MovieClip, Sprite or Shape) on first need.
    Value objectFor(Instance& i);
    // Puts a display object into a container's list at an index (-1: on top).
    void attach(HostRecord& parent, uint32_t child, int index);
    void detach(uint32_t child);
    // The display object a container's parent is, null for the root and off the list.
    Value parentOf(HostRecord& r);
    Value stageObject() { return stage_ ? Value::object(stage_) : Value::null(); }
    // Sends an event: the capture phase down from the stage, the target phase, then up through the
    // parents when it bubbles; `flow` false sends it to the target alone (ENTER_FRAME and the
    // like). False when a listener prevented its default.
    bool dispatch(Value target, Value event, bool flow = true);
    InputState& input() { return input_; }
    // stage.focus: FOCUS_OUT to the one that had it, FOCUS_IN to the new one (record number + 1, or 0).
    void setFocus(uint32_t record);
    // The movie's time in milliseconds: ticks played at its frame rate.
    double clock() const;
    TimerSchedule& timers() { return timers_; }
    // Does what the instance itself shows (its shape, a button's hit area, its drawing; not its
    // children) cover the stage point?
    bool showsAt(Instance& i, Point stage);
    // Does anything the instance or its children show cover the stage point (within its scroll window,
    // its children's masks heeded)?
    bool coversAt(Instance& i, Point stage, int nesting = 0);
    // Whether the masks over an instance (a clip-depth mask below it, a script mask) cover the point.
    bool passesMasks(const Instance& i, Point stage, int nesting = 0);
    // Whether the pointer reaches an instance at the point past its parents' scroll windows and the
    // masks over it and over them.
    bool reachableAt(const Instance& i, Point stage);
    // The box of what an instance shows, in its own twips (xmin > xmax when nothing).
    Rect localBounds(Instance& i, int nesting = 0);
    // A flash name the movie reached that is not here: said once.
    void lacks(const std::string& what);
    // A line of the player's (a request it refused), said once.
    void sayOnce(const std::string& line);
    // The lines said so far, and lines a movie started again takes as said already.
    const std::set<std::string>& saidLines() const { return said_; }
    void keepSaidLines(std::set<std::string> said) { said_.merge(said); }
    // The instance a constructor in progress binds to (the root, or a placed linked sprite).
    // Constructs a class whose display object stands for the instance (inside an entry).
    Value constructBound(Value cls, Instance& i);
    // Ties a record to the instance it stands for.
    void bind(uint32_t index, InstanceId instance);
    // A class by its dotted name ("a.b.C"); ReferenceError when none (inside an entry).
    Value findClass(const std::string& dotted);
    // Runs native code as one entry of the machine: what it throws or a limit ends it with.
    Outcome inEntry(const std::function<void()>& body);
    Value runBody();
    InstanceId takeBinding() {
        InstanceId b = binding_;
        binding_ = 0;
        return b;
    }

private:
    void defineClasses();
    void textChanged(uint32_t record);
    void runOutcome(const Outcome& o, const char* where);
    void runFrameScripts();
    void runTimeouts();
    void constructLinked(Instance& owner, int nesting);
    void broadcast(const std::u16string& type);
    void collectTargets(Instance& owner, std::vector<uint32_t>& out, int nesting);
    Instance* targetAt(Point stage);
    Instance* resolveTarget(Instance& owner, Point stage, int nesting);
    // Masks the pointer's question looks at, and inside how many the walk is (see passesMasks).
    int maskTests_ = 0;
    int insideMask_ = 0;
    InteractiveFlags flagsOf(const Instance& i) const;
    // Sends a MouseEvent to an instance's object (0: the stage); related is relatedObject.
    void sendMouse(const char* type, InstanceId target, Point stage, bool bubbles, InstanceId related,
                   int delta = 0);
    void overChanged(InstanceId now, Point stage);
    void runTimers();
    void tabOrder(Instance& owner, std::vector<uint32_t>& out, int nesting);
    void forgetOffer();
    void focusByMouse(InstanceId pressed);

    Player& player_;
    Output trace_, notice_;
    std::unique_ptr<Machine> machine_;
    FlashClasses classes_;
    std::vector<HostRecord> records_;
    std::unique_ptr<As3TextFields> text_;
    std::unique_ptr<As3Services> services_;
    std::unordered_map<InstanceId, uint32_t> byInstance_;
    std::unordered_map<uint16_t, std::string> linked_; // character id -> class name (SymbolClass)
    std::set<std::string> said_;
    std::set<InstanceId> named_; // named timeline instances already given to their container's variable
    std::function<bool(const Instance&, Point)> shapeHit_;
    Object* stage_ = nullptr;
    InstanceId binding_ = 0;
    std::function<bool(const ShapeData&, const Matrix&, Point)> drawingHit_;
    bool replaying_ = false, replayEnded_ = false;
    InputState input_;
    TimerSchedule timers_;
    uint64_t ticks_ = 0;
    double clockMs_ = 0; // the movie's time: each tick adds a frame at the rate then
    StageSettings stageSettings_;
    FsCommand fsCommand_;
    std::vector<uint32_t> scriptButtons_;
    std::vector<uint32_t> offered_;                 // the items the last context menu showed, kept
    uint32_t offeredOwner_ = 0, offeredTarget_ = 0; // its owner and the object clicked (kept ids + 1)
    uint32_t hostFunction_ = 0;
    bool hasHostFunction_ = false;
    const std::function<void()>* body_ = nullptr;
    bool stopped_ = false;
    std::string stoppedMessage_;
};

// Where an instance's own twips land on the stage (its parents' scroll windows moving it).
inline Matrix stageMatrixOf(const Instance& i) {
    return instanceToStage(i);
}

// A method of a native class's instances, as a trait: found on `this` by scope lookups too.
inline void traitMethod(Machine& m, Traits* t, const char* name, NativeFn fn, int arity) {
    Binding& b = t->bindings_[NameKey{m.publicNs(), m.intern(name)}];
    b.kind_ = BindingKind::Method;
    b.index_ = uint32_t(t->vtable_.size());
    t->vtable_.push_back(m.newNativeMethod(name, fn, arity));
}

// An Event's own fields from its constructor's (type, bubbles, cancelable).
void initEvent(Machine& m, Value self, std::span<const Value> args, bool bubblesByDefault);

// The instance traits of the display classes that are `base` or derive from it: a member added to a
// base after its subclasses were made goes on each (traits are copied when a class is made).
std::vector<Traits*> displayTraitsFrom(const FlashClasses& c, ClassObject* base);
void defineAccessor(Machine& m, const std::vector<Traits*>& on, const char* name, NativeFn get, NativeFn set);
void defineTraitMethod(Machine& m, const std::vector<Traits*>& on, const char* name, NativeFn fn, int arity);

void defineEventClasses(Machine& m, FlashClasses& c);
void defineDisplayClasses(Machine& m, FlashClasses& c);
void defineTextClasses(Machine& m, FlashClasses& c);
void defineMediaClasses(Machine& m, FlashClasses& c);
void defineNetClasses(Machine& m, FlashClasses& c);
void defineSystemClasses(Machine& m, FlashClasses& c);
void defineInputEventClasses(Machine& m, FlashClasses& c); // KeyboardEvent, FocusEvent, Keyboard
void defineInteractiveProperties(Machine& m, FlashClasses& c);
void defineGeometry(Machine& m, FlashClasses& c); // Point, Rectangle, bounds and hit tests
void defineTimerClasses(Machine& m, FlashClasses& c);
void defineButtonProperties(Machine& m, FlashClasses& c);
// Stage's settings, and StageAlign and the like.
void defineStageProperties(Machine& m, FlashClasses& c);
// SimpleButton's constructor and state objects.
void defineButtonStates(Machine& m, FlashClasses& c);
// ContextMenu, ContextMenuItem, ContextMenuEvent.
void defineContextMenus(Machine& m, FlashClasses& c);
// NetConnection, NetStatusEvent.
void defineNetConnection(Machine& m, FlashClasses& c);

} // namespace spoolmar::avm2::flash
