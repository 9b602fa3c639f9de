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
#include <utility>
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
class As3Streams;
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
    ClassObject* textLineMetrics = nullptr;
    ClassObject* styleSheet = nullptr;
    ClassObject* font = nullptr;
    ClassObject* textEvent = nullptr;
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
    ClassObject *netStream = nullptr, *video = nullptr;
    ClassObject* avm1Movie = nullptr;
    ClassObject* bitmapData = nullptr;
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
    uint32_t kept = 0; // the function, kept by the machine (a strong listener)
    int priority = 0;
    bool capture = false;
    Object* weak = nullptr; // a weak listener's function: dropped when nothing else keeps it
    Value function(const Machine& m) const { return weak ? Value::object(weak) : m.kept(kept); }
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
    const Character* shows = nullptr; // what a script-made display object shows (a TextField's edit text)
    uint16_t symbol = 0; // a script-made object of a class linked to a sprite: the sprite it shows
    std::shared_ptr<const Movie> loads; // a Loader's content: the movie its clip shows
    uint32_t contentInfo = 0;           // a Loader's content: its LoaderInfo (kept id + 1)
    std::map<std::u16string, std::vector<Listener>> listeners;
    std::map<int, uint32_t> frameScripts; // 0-based frame -> kept function
    int lastScriptFrame = -1;
    InteractiveFlags interactive;
    // A SimpleButton a script made: its state objects (record numbers + 1, by kButtonStateUp..Hit)
    // and the state it shows (its one child).
    bool scriptButton = false;
    // A timeline button: the states a script set instead of its records' (0: its own), and the one
    // shown over its hidden records now.
    uint32_t buttonStates[4] = {};
    int shownState = 0;
    uint32_t shownOverride = 0;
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
    // Timeline buttons a script gave state objects: each shows the one for the state the mouse put
    // it in instead of its records (after every change of their states).
    void followTimelineButtons();
    void showTimelineButtonStates(); // inside an entry
    void addTimelineButton(uint32_t record);
    bool hasHitState(const Instance& button) const;
    // The timeline button whose state the mouse sets, given the one whose own hit area is under it:
    // a button a script gave a hitTestState follows that instead.
    InstanceId buttonUnderMouse(InstanceId byOwnHitArea);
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
    // The player's full screen came (true) or went: FullScreenEvent.FULL_SCREEN to the stage, and a
    // movie left full screen is in displayState normal again.
    void fullScreenShown(bool shown);
    void setFullScreenEventClass(ClassObject* cls) { fullScreenEvent_ = cls; }
    // stageWidth (across) or stageHeight in pixels.
    int stageSize(bool across) const;

    // What scripts drew into an instance with Graphics, and its version; null when nothing.
    std::shared_ptr<const ShapeData> drawingOf(InstanceId instance, uint32_t* version) const;
    // The bitmaps that drawing's bitmap fills show, by their bitmap ids; empty when none.
    std::vector<std::shared_ptr<const PixelBitmap>> drawingBitmapsOf(InstanceId instance) const;
    Machine& machine() { return *machine_; }

    // Text fields (as3_movie_text.cpp): their looks for the scene, the metrics they are laid out with,
    // and the keyboard's field: a press on a field (null: elsewhere; `local` its own twips) focuses
    // it, typing and the editing keys change it (Event.CHANGE when its text changed).
    As3TextFields& textFields() { return *text_; }
    void setTextMetrics(std::shared_ptr<TextMetrics> metrics);
    // The renderer's measures of the embedded fonts a field draws with (embedFonts); null for none.
    void
    setFontMeasures(std::function<std::unique_ptr<TextMetrics>(const Movie&, const TextFieldLook&)> measures);
    std::shared_ptr<const TextFieldLook> textFieldLook(const Instance& editText) const;
    bool pressField(const Instance* field, Point local);
    // Whether the pointer over the field shows the I-beam: it is selectable or takes typing.
    bool fieldTakesText(const Instance& field) const;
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
    // The FLV streams its NetStream objects play and the videos showing them (as3_streams.h).
    As3Streams& streams() { return *streams_; }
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
    // SharedObjects the movie got (flash_shared_object.cpp); those whose data changed since they were
    // read or flushed are written when the movie closes.
    void keepSharedObject(Value so) {
        if (sharedObjects_.size() < kMaxClosingSharedObjects)
            sharedObjects_.push_back(machine_->keep(so));
    }
    // Shared objects written at close at most: closing stays quick whatever a movie asked for.
    static constexpr size_t kMaxClosingSharedObjects = 1000;
    void flushSharedObjects();
    // A listener was added weakly: collections look for those to drop from now on.
    void noteWeakListener() { weakListeners_.any_ = true; }
    // System.gc(): a collection once the running scripts are done.
    void askCollect() { collectAsked_ = true; }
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
    // The sprite a class (or the nearest of its bases) is linked to by SymbolClass, 0 when none.
    uint16_t linkedSprite(const ClassObject* cls) const;
    // Ties a record to the instance it stands for.
    void bind(uint32_t index, InstanceId instance);
    // A class by its dotted name ("a.b.C"); ReferenceError when none (inside an entry).
    Value findClass(const std::string& dotted);
    // Runs native code as one entry of the machine: what it throws or a limit ends it with.
    Outcome inEntry(const std::function<void()>& body);
    Value runBody();
    // Loaded movies (as3_loaded.cpp). A Loader (its record) shows a movie: on the next tick an
    // ActionScript 3 movie's blocks join the machine's definitions, its document class (or a
    // MovieClip; an AVM1Movie for an older movie) is made as the content, its first frame's scripts
    // run, then INIT and COMPLETE go to `info`. False, with why, past the limits below.
    // The same bytes loaded again are the movie read the first time (its code is the machine's
    // already) and count once toward kMaxLoadedBytes.
    bool loadContent(uint32_t loader, std::shared_ptr<const Movie> movie, Value info,
                     std::span<const uint8_t> bytes, std::string* why);
    // A load not yet made into content is let go (unload, or another load).
    void cancelContent(uint32_t loader);
    // Loaders within loaded movies within loaded movies: deeper loads are refused.
    static constexpr int kMaxLoadNesting = 8;
    // Bytes of loaded movies kept at once (their code stays in the machine): more are refused.
    static constexpr size_t kMaxLoadedBytes = 128u << 20;
    // The LoaderInfo of the loaded movie an instance (or a display object) belongs to; null for the
    // movie's own. Its root: the loaded movie's content clip.
    Value contentInfoOf(Instance& i);
    Value contentInfoOf(const HostRecord& r);
    Instance* contentRootOf(Instance& i);
    // unloadAndStop: the content's frame and timer listeners and frame scripts are dropped, its
    // timers stopped and its sounds silenced.
    void stopContent(uint32_t content);
    // The movies loaded whose code runs, and a clip showing one of them now (0: none).
    const std::vector<std::shared_ptr<const Movie>>& loadedMovies() const { return loadedMovies_; }
    InstanceId clipShowing(const Movie* movie);
    // A sound the code of block `from` started (its mixer voice), for stopContent; the latest
    // kMaxNotedVoices are kept.
    void noteVoice(uint64_t voice, const LoadedAbc* from);
    static constexpr size_t kMaxNotedVoices = 256;
    // The instance for `self`, once, when it is an object of the class constructBound is making (a
    // display object that class's constructor makes before its super() call binds to nothing).
    InstanceId takeBinding(Value self) {
        if (!binding_ || !self.isObject() || self.o->class_ != bindingClass_)
            return 0;
        return std::exchange(binding_, 0);
    }

private:
    void defineClasses();
    void textChanged(uint32_t record);
    void keyboardToFocus();
    void fieldScrolled(uint32_t record);
    bool sendTextEvent(uint32_t record, const char* type, bool cancelable, const std::string& text);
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
    void loadBlocks(const Movie& movie);
    void collectIfAsked();
    void startContents();
    int loadNesting(const HostRecord& loader);
    bool getStageOf(const Instance& i) const;
    void focusByMouse(InstanceId pressed);

    Player& player_;
    Output trace_, notice_;
    std::unique_ptr<Machine> machine_;
    FlashClasses classes_;
    std::vector<HostRecord> records_;
    std::unique_ptr<As3TextFields> text_;
    std::unique_ptr<As3Services> services_;
    std::unique_ptr<As3Streams> streams_;
    std::unordered_map<InstanceId, uint32_t> byInstance_;
    // (movie, character id) -> class name (SymbolClass), for the movie and the movies it loaded
    std::map<std::pair<const Movie*, uint16_t>, std::string> linked_;
    struct PendingContent {
        uint32_t loader = 0, info = 0; // the Loader's record, the LoaderInfo (kept)
        std::shared_ptr<const Movie> movie;
    };
    std::vector<PendingContent> pendingContents_;
    std::vector<std::shared_ptr<const Movie>> loadedMovies_; // whose code the machine holds
    size_t loadedBytes_ = 0;
    std::map<std::pair<size_t, size_t>, std::shared_ptr<const Movie>> moviesByBytes_; // (hash, size)
    std::unordered_map<InstanceId, uint32_t> contentInfos_;    // content clip -> its LoaderInfo (kept)
    std::map<const Movie*, std::vector<LoadedAbc*>> blocksOf_; // a loaded movie's blocks
    std::vector<std::pair<uint64_t, const LoadedAbc*>> notedVoices_;
    std::set<std::string> said_;
    std::set<InstanceId> named_; // named timeline instances already given to their container's variable
    std::function<bool(const Instance&, Point)> shapeHit_;
    Object* stage_ = nullptr;
    InstanceId binding_ = 0;
    const Object* bindingClass_ = nullptr;
    std::function<bool(const ShapeData&, const Matrix&, Point)> drawingHit_;
    bool replaying_ = false, replayEnded_ = false;
    InputState input_;
    TimerSchedule timers_;
    uint64_t ticks_ = 0;
    double clockMs_ = 0; // the movie's time: each tick adds a frame at the rate then
    StageSettings stageSettings_;
    FsCommand fsCommand_;
    std::vector<uint32_t> scriptButtons_;
    std::vector<uint32_t> timelineButtons_;
    std::vector<uint32_t> offered_;                 // the items the last context menu showed, kept
    uint32_t offeredOwner_ = 0, offeredTarget_ = 0; // its owner and the object clicked (kept ids + 1)
    uint32_t hostFunction_ = 0;
    bool hasHostFunction_ = false;
    const std::function<void()>* body_ = nullptr;
    bool stopped_ = false;
    std::string stoppedMessage_;
    // Weak listeners whose function nothing else keeps go at each collection.
    struct WeakListeners final : WeakHolder {
        explicit WeakListeners(std::vector<HostRecord>& records) : records_(records) {}
        void dropUnmarked() override;
        std::vector<HostRecord>& records_;
        bool any_ = false; // a weak listener was ever added: the records are looked through
    };
    WeakListeners weakListeners_{records_};
    bool collectAsked_ = false;
    std::vector<uint32_t> sharedObjects_; // kept
    bool fullScreenShown_ = false;
    ClassObject* fullScreenEvent_ = nullptr;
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

// LoaderInfo.content (flash_loader.cpp).
void setLoaderContent(Machine& m, Value info, Value content);

void defineEventClasses(Machine& m, FlashClasses& c);
void defineDisplayClasses(Machine& m, FlashClasses& c);
void defineTextClasses(Machine& m, FlashClasses& c);
void defineMediaClasses(Machine& m, FlashClasses& c);
void defineNetClasses(Machine& m, FlashClasses& c);
void defineSystemClasses(Machine& m, FlashClasses& c);
void defineInputEventClasses(Machine& m, FlashClasses& c); // KeyboardEvent, FocusEvent, Keyboard
void defineInteractiveProperties(Machine& m, FlashClasses& c);
void defineGeometry(Machine& m, FlashClasses& c);       // Point, Rectangle, bounds and hit tests
void defineColorTransform(Machine& m, FlashClasses& c); // ColorTransform, Transform.colorTransform
// The properties of the display object a Transform is of; null for the stage or a non-Transform.
PlacedProperties* transformTargetOf(Machine& m, Value transform, bool changing);
void defineMatrix(Machine& m, FlashClasses& c); // Matrix, Transform.matrix (after defineColorTransform)
void defineGraphicsStyles(Machine& m, FlashClasses& c); // Graphics' styles and paths, their constants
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
// NetStream and Video (flash_net_stream.cpp); Camera and Microphone (flash_devices.cpp); URLStream,
// Socket and XMLSocket (flash_url_stream.cpp).
void defineStreamClasses(Machine& m, FlashClasses& c);
void defineDeviceClasses(Machine& m, FlashClasses& c);
void defineUrlStreamClasses(Machine& m, FlashClasses& c);

} // namespace spoolmar::avm2::flash
