// One playing movie as the control and spoolmar-render see it: the movie read from a file, its
// player (the current frame and display lists) and the renderer's caches, behind a few calls.
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/graphics_types.h"
#include "engine/render/render_options.h"
#include "engine/script/context_menu.h"
#include "engine/script/field_input.h"

namespace spoolmar {

class Movie;
struct PlayerEvent;
namespace script {
class ScriptedMovie;
} // namespace script
namespace sound {
class SoundSession;
} // namespace sound

// What a movie file says about itself, and how far it could be read.
struct MovieFacts {
    int version = 0;
    std::string compression; // "none", "zlib", "lzma"
    Rect stage;              // twips
    double frameRate = 0;
    int frameCount = 0; // playable frames
    RGBA background{255, 255, 255, 255};
    std::vector<std::pair<std::string, int>> labels; // name, 0-based frame, in file order
    // Non-empty when the file is damaged past some point: what was wrong, and the frames before it play.
    std::string damage;
    int damagedAfterFrame = 0;

    int widthPixels() const { return stage.width() / 20; }
    int heightPixels() const { return stage.height() / 20; }
};

// How the movie's sound goes with it. The session owns the sound it connects, before the first
// frame's scripts run (they may start sounds), and lets it go before anything it reaches.
enum class SessionSound {
    None,   // no sound
    Device, // heard through the audio device: event sounds decoded while the movie loads; kept for
            // a movie with scripts but no sound of its own (the movies it loads may bring some)
    Ticks,  // mixed without a device as ticks pass (passTicks): sounds decoded as they first start;
            // none for a movie without sound
    Export, // mixed by the soundtrack export, which closes each tick itself
};
using SessionScriptOutput = std::function<void(const std::string& line)>;
struct SessionOptions {
    // When given and set, stops the reading early (open then gives null).
    const std::atomic<bool>* cancel = nullptr;
    SessionSound sound = SessionSound::None;
    // Takes each line the movie's scripts write (a trace, a request refused), without its newline;
    // unset, they go to the standard error stream.
    SessionScriptOutput scriptOutput;
    // When set, takes the trace() lines instead (an empty function drops them).
    std::optional<SessionScriptOutput> traceOutput;
    // Takes the movie's FSCommands first; true when done (nothing is said of it then).
    std::function<bool(std::string_view command, std::string_view args)> fsCommand;
};

class MovieSession {
public:
    ~MovieSession();
    MovieSession(const MovieSession&) = delete;
    MovieSession& operator=(const MovieSession&) = delete;

    using SoundUse = SessionSound;
    using ScriptOutput = SessionScriptOutput;
    using Options = SessionOptions;

    // Reads the movie file (never writes it). Null with a reason in *error when nothing in it is
    // playable.
    static std::unique_ptr<MovieSession> open(const std::string& path, std::string* error,
                                              Options options = {});
    static std::unique_ptr<MovieSession> fromBytes(std::vector<uint8_t> bytes, std::string* error,
                                                   Options options = {});

    const MovieFacts& facts() const;
    // Frames a second the movie plays at now: its own, or what its scripts set (stage.frameRate).
    double frameRate() const;

    // The current frame, 0-based; seeking clamps to 0..frameCount-1 and shows the frame exactly as
    // playing from the start does.
    int frame() const;
    void seek(int frame);
    // Plays `frames` frames on, looping at the end.
    void advance(int frames);
    // The main timeline's own play state: false once it stopped (a stop() in its scripts, or its
    // last frame reached without looping); playTimeline() sets it going on from where it stands.
    bool timelinePlaying() const;
    void playTimeline();
    void stopTimeline();

    // How the stage is shown beyond its own Stage.scaleMode and Stage.align: a zoom about the
    // output's centre and a pan (output pixels) on top, and whether it may be scaled at all (when
    // not, it shows at its own size, as noScale). Drawing and the mouse follow it.
    struct View {
        double zoom = 1;
        double panX = 0, panY = 0;
        bool allowScale = true;
    };
    void setView(const View& view);
    const View& view() const;
    // Output pixels a stage pixel takes across, unzoomed, in an output of this size (1 at its own size).
    double unzoomedScale(int outWidth, int outHeight);
    // The output's size in pixels (the control's): a noScale movie's Stage.width and height, and its
    // Stage.onResize when the size changes.
    void setOutputSize(int width, int height);
    // The player's window went full screen or left it (the user's doing or the movie's): an
    // ActionScript 3 movie hears FullScreenEvent.FULL_SCREEN, and is in displayState normal after.
    void setFullScreenShown(bool shown);

    // Draws the current frame fitted into `image` (any size; letterboxed in the background colour).
    // The image must be Format_ARGB32_Premultiplied.
    void render(QImage& image, const RenderOptions& options);
    // Whether render() into an output of this size would draw anything other than the last render()
    // did: the scene (display lists, places, colours, ratios, texts, drawings, button states, video
    // frames), the stage's fit and view, the size or the options changed. Cheap beside drawing.
    bool pictureChanged(int width, int height, const RenderOptions& options);
    // Frames drawn by render() since the session opened.
    long renders() const;
    // Scenes built from the player's state since the session opened. pictureChanged() builds one and
    // keeps it: the render() after it draws that one unless a call that may change the picture came
    // between (playing, seeking, the mouse and keys, text editing, the view, the output size, the
    // play state, anything done through scripts() or sound()), so a changed frame is built once.
    long sceneBuilds() const;
    // Draws the current frame at the stage's own pixel size.
    QImage renderAtStageSize(const RenderOptions& options);

    // Mouse on the stage fitted into an output of outSize (the control's size), in output pixels.
    // True when the picture changed (a button changed state).
    bool mouseMove(double x, double y, int outWidth, int outHeight);
    bool mouseButton(bool down, double x, double y, int outWidth, int outHeight);
    // The wheel turned `delta` lines (positive away from the user) over an output point; true when
    // the movie's scripts heard it (ActionScript 3's MOUSE_WHEEL).
    bool mouseWheel(int delta, double x, double y, int outWidth, int outHeight);

    // The pointer left the output: ActionScript 3's MOUSE_LEAVE, and what was under it is left.
    void mouseLeft();
    // A right-click at an output point: the custom items of the movie's own menu there (a script's
    // ContextMenu, after its select callback ran), *shown learning which of the player's items it
    // leaves; then chooseContextMenuItem runs the chosen item's callback (ActionScript 1/2 at the
    // next tick, ActionScript 3 at once).
    std::vector<script::ContextMenuEntry> contextMenuAt(double x, double y, int outWidth, int outHeight,
                                                        script::BuiltInItemsShown* shown);
    void chooseContextMenuItem(std::size_t index);

    // What the pointer shows over an output point: a hand over a button or a clip that takes the
    // mouse (unless its useHandCursor is false), an I-beam over a selectable or input text field.
    enum class Pointer { Arrow, Hand, IBeam };
    Pointer pointerAt(double x, double y, int outWidth, int outHeight);

    // Scripts (ActionScript 1 and 2): a movie that has any plays through the script machine, so
    // advance() runs its frame scripts and clip events, the mouse drives its buttons' actions, and
    // seek() runs the target frame's actions as a goto does. ActionScript 3 movies run through their
    // own machine (engine/avm2/flash): their document class, frame scripts, events and drawings.
    bool hasScripts() const;
    // True for an ActionScript 3 movie no machine runs.
    bool needsActionScript3() const;
    bool runsActionScript3() const;
    // A key went down or up: the virtual key code scripts see (Key.getCode) and the character typed.
    void key(bool down, int keyCode, int ascii);
    // The text field that has the keyboard (see field_input.h): a double click on it selects a word;
    // text typed or composed goes into it, the editing keys move its caret and change its text; each
    // true when the field took it (a focused field takes text before the Key listeners hear it).
    bool doubleClick(double x, double y, int outWidth, int outHeight);
    bool typeText(std::u32string_view text);
    bool editKey(script::EditKey key, bool shift, bool byWord);
    bool hasFocusedField() const;
    // Tab (Shift+Tab backwards): the focus moves to the next input field in tab order.
    bool tabFocus(bool backwards);
    std::u32string selectedText() const; // for the clipboard
    bool cutSelection();
    // The caret's blink; true when the picture changed.
    bool blinkCaret(bool shown);
    // True once after a script was stopped for running too long.
    bool takeScriptStopped();
    // Why the script takeScriptStopped() told of was stopped ("A script in this movie was stopped: ...").
    std::string scriptStoppedMessage() const;
    // Whether the movie's scripts hid the pointer over the stage (Mouse.hide).
    bool pointerHidden() const;
    // The text an ActionScript 3 movie put on the clipboard (System.setClipboard) since the last call.
    std::optional<std::string> takeClipboardText();
    // The movie's scripts, for what the control shows of them (the pointer hidden, the context menu);
    // null without scripts. Points reach them in stage twips.
    script::ScriptedMovie* scripts();
    Point stagePoint(double x, double y, int outWidth, int outHeight) const;

    // The movie as read.
    std::shared_ptr<const Movie> movie() const;
    // What of the movie's video cannot be shown ("This movie's video uses On2 VP6, which this player
    // cannot decode"), each reason once, since the last call; known once the movie is open.
    std::vector<std::string> takeVideoNotices();
    // Sees every batch of the player's events as they happen: frames entered by playing, seeking and
    // scripts, and button changes under the mouse; `tickEnds` is true at the end of each played frame
    // and each seek. Set, it is first given what opening the movie did. An empty function stops it.
    using PlayerEventObserver = std::function<void(const std::vector<PlayerEvent>& events, bool tickEnds)>;
    void setPlayerEventObserver(PlayerEventObserver observer);
    // The movie's sound as Options::sound asked for it; null when none (SoundUse::None, or a movie
    // without sound where that use keeps none). The control tells it the play state and opens its output.
    sound::SoundSession* sound();

    struct Impl;

private:
    explicit MovieSession(std::unique_ptr<Impl> impl);
    // `path` is the movie's file (empty for bytes from elsewhere): its scripts know it from their first
    // frame on (loadMovie and loadVariables look beside it).
    static std::unique_ptr<MovieSession> make(std::vector<uint8_t> bytes, const std::string& path,
                                              std::string* error, Options options);
    void connectSound(SoundUse use);
    std::unique_ptr<Impl> impl_;
};

} // namespace spoolmar
