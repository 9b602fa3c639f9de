// A playing movie with its scripts: the action machine wired to the Player through the collaborators
// that play its roles (frame loop, pointer and keys, text fields, clip tree, instances, drawing,
// loading, the world outside), in the frame order of the reference player, with the mouse and keys
// driving buttons and clip events.
//
//   ScriptedMovie s(player, path);  // player shows frame 0
//   s.start();                      // frame 0's scripts
//   s.tick();                       // each movie frame: step the player, then run what it entered:
//                                   // init actions, frame actions (tree order), then clip events
//   s.pointerPressed(x, y, buttonUnderMouse) ... from the control, with the renderer's hit-test
//
// ActionScript 3 movies are not run (runsScripts() is false; kActionScript3Message says why).
#pragma once

#include "engine/script/clip_tree.h"
#include "engine/script/drawing_api.h"
#include "engine/script/field_input.h"
#include "engine/script/frame_loop.h"
#include "engine/script/machine.h"
#include "engine/script/movie_loading.h"
#include "engine/script/pointer_input.h"
#include "engine/script/script_instances.h"
#include "engine/script/script_text_fields.h"
#include "engine/script/script_world.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spoolmar::script {

inline constexpr const char* kActionScript3Message =
    "This movie needs ActionScript 3, which this player does not run";
inline constexpr const char* kScriptStoppedMessage = "A script in this movie was stopped: it ran too long";

class ScriptedMovie {
public:
    static constexpr std::size_t kMaxBlocksPerTick = FrameLoop::kMaxBlocksPerTick;

    ScriptedMovie(Player& player, std::string moviePath, ScriptOutput output = {});
    ~ScriptedMovie();
    ScriptedMovie(const ScriptedMovie&) = delete;
    ScriptedMovie& operator=(const ScriptedMovie&) = delete;

    bool runsScripts() const { return parts_.runs(); }
    // How hitTest(x, y, true) learns whether a clip's shapes cover a stage point (twips); the renderer
    // knows shapes. Without it the bounds answer.
    void setShapeHitTest(std::function<bool(const Instance&, Point)> test) {
        tree_.setShapeHitTest(std::move(test));
    }
    // The movie's file, beside which loadMovie may find others (decided by url_policy.h).
    void setMoviePath(std::string path) { parts_.moviePath = std::move(path); }
    // Sees each batch of the player's events before the scripts act on them (the movie's sound follows
    // the frames entered and the button changes through it).
    using EventObserver = FrameLoop::EventObserver;
    void setEventObserver(EventObserver observer) { frames_.setEventObserver(std::move(observer)); }
    // Runs the scripts of the frame the player shows now (after construction or a seek).
    void start() { frames_.start(); }
    // One movie frame with scripts.
    void tick() { frames_.tick(); }
    // After Player::seek: the target frame's actions run as a goto runs them.
    void seeked() { frames_.seeked(); }
    int ticks() const { return frames_.ticks(); }

    // The mouse, in stage twips, with the button instance under it (0 when none) as the renderer's
    // hit-test finds it.
    void pointerMoved(Point stage, InstanceId buttonUnder) { input_.pointerMoved(stage, buttonUnder); }
    void pointerPressed(Point stage, InstanceId buttonUnder) { input_.pointerPressed(stage, buttonUnder); }
    void pointerReleased(Point stage, InstanceId buttonUnder) { input_.pointerReleased(stage, buttonUnder); }
    // True when a clip (not a button) takes the mouse like a button: it has onPress, onRelease,
    // onRollOver... handlers. The control hit-tests such clips too.
    bool handlesMouse(InstanceId clip) { return input_.handlesMouse(clip); }
    // Keys: the virtual key code scripts see in Key.getCode() (Windows numbering: A = 65, Left = 37...)
    // and the character typed (0 when none).
    void keyPressed(int keyCode, int ascii) { input_.keyPressed(keyCode, ascii); }
    void keyReleased(int keyCode) { input_.keyReleased(keyCode); }
    // The text field that has the keyboard, its caret and selection.
    FieldInput& fieldInput() { return fieldInput_; }

    // The text an edit text instance shows: its variable's value as the scripts last left it, or what
    // a script set; empty when the field keeps its own text. Runs no script (the scene is built with
    // it): bound fields are brought up to date after each tick's scripts.
    std::optional<std::string> shownText(const Instance& editText) const { return text_.shownText(editText); }
    // The looks of a text field whose looks a script read or changed (background, border, formats,
    // autoSize...); null while the field is as its character defines it. Runs no script.
    std::shared_ptr<const TextFieldLook> textFieldLook(const Instance& editText) const {
        return text_.textFieldLook(editText);
    }
    // The renderer's measures of device text, for textWidth and autoSize (else fixed fractions).
    void setTextMetrics(std::shared_ptr<TextMetrics> metrics) { text_.setTextMetrics(std::move(metrics)); }
    // The measures of the embedded fonts a field draws with (embedFonts), from the renderer; null
    // when it draws with none.
    using FontMeasures = ScriptTextFields::FontMeasures;
    void setEmbeddedMetrics(FontMeasures metrics) { text_.setEmbeddedMetrics(std::move(metrics)); }
    // How the pictures of image files that <img> tags name are decoded (none are shown without it).
    void setImageDecoder(ScriptTextFields::ImageDecoder decoder) {
        text_.setImageDecoder(std::move(decoder));
    }
    // The device fonts' families, for TextField.getFontList.
    void setFontNames(std::function<std::vector<std::string>()> names) {
        text_.setFontNames(std::move(names));
    }
    // What scripts drew into a clip with the drawing methods, and its version (changes with each
    // change); null when nothing.
    std::shared_ptr<const ShapeData> drawingOf(InstanceId clip, std::uint32_t* version) const {
        return drawing_.drawingOf(clip, version);
    }
    // The BitmapData a clip's drawing fills with (beginBitmapFill), by the fills' bitmap ids.
    std::vector<std::shared_ptr<const PixelBitmap>> drawingBitmapsOf(InstanceId clip) const {
        return drawing_.fillBitmapsOf(clip);
    }
    // True once after a script was stopped for running too long.
    bool takeStopped() { return machine_ && machine_->takeStopped(); }
    ScriptMachine* machine() { return machine_.get(); }
    // The streams NetStream objects play, for the videos showing them; null without scripts.
    NetStreams* netStreams() const;
    // False after the movie's Mouse.hide() (until Mouse.show()); the control may hide its pointer.
    bool mouseShown() const { return input_.mouseShown(); }
    // The context menu of a right-click at `stage` (twips): the `menu` of the innermost clip, button or
    // text field under it, or of the nearest clip around that one with a menu, else _root's. That
    // menu's onSelect runs now. Empty: no menu to show (none, or no visible custom items).
    std::vector<ContextMenuEntry> contextMenuAt(Point stage, BuiltInItemsShown* builtIns = nullptr) {
        return input_.contextMenuAt(stage, builtIns);
    }
    // Whether the pointer shows a hand over this button or clip: its useHandCursor, true unless set false.
    bool usesHandCursor(InstanceId clip) { return input_.usesHandCursor(clip); }
    // Whether a text field takes the pointer as text: selectable or input, as its scripts left it.
    bool fieldTakesText(const Instance& field) { return text_.fieldTakesText(field); }
    // Stage.scaleMode or Stage.align as the movie's scripts left them ("" when they do not run).
    std::string stageSetting(std::string_view name) { return world_.stageSetting(name); }
    // The size in pixels of the output the movie is shown in: under noScale, Stage.width and
    // Stage.height are this size, and a change of it calls the Stage's listeners' onResize.
    void setOutputSize(int width, int height) { world_.setOutputSize(width, height); }
    // Where trace() lines go instead of the output (an empty function drops them).
    void setTraceOutput(ScriptOutput output) { world_.setTraceOutput(std::move(output)); }
    // Takes the movie's FSCommands first; true means the host did what was asked, and nothing is said.
    using FsCommandHandler = ScriptWorld::FsCommandHandler;
    void setFsCommandHandler(FsCommandHandler handler) { world_.setFsCommandHandler(std::move(handler)); }
    // The user chose entry `index` of the menu contextMenuAt gave last: the item's callback runs at
    // the start of the next tick.
    void chooseContextMenuItem(std::size_t index) { input_.chooseContextMenuItem(index); }

private:
    ScriptParts parts_;
    ScriptWorld world_;
    FrameLoop frames_;
    PlayerClipTree tree_;
    ScriptInstances instances_;
    DrawingApi drawing_;
    ScriptTextFields text_;
    PointerInput input_;
    FieldInput fieldInput_;
    MovieLoading loading_;
    std::unique_ptr<ScriptMachine> machine_; // goes first: it holds the roles
};

} // namespace spoolmar::script
