// The hosted player control: a widget that loads a movie, plays it at its own frame rate and draws
// its frames, driven through the dispatch ids of the Shockwave Flash control
// (CLSID {D27CDB6E-AE6D-11CF-96B8-444553540000}).
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dispatch.h"
#include "engine/render/render_options.h"
#include "engine/session/movie_session.h"
#include "playback_clock.h"

namespace spoolmar {

namespace sound {
class SoundSession;
}
namespace script {
struct BuiltInItemsShown;
}

// The control's CLSID.
extern const CLSID kShockwaveFlashClsid;

class FlashControl : public QWidget {
    Q_OBJECT
public:
    explicit FlashControl(QWidget* parent = nullptr);
    ~FlashControl() override;

    // Movie (0x66): the path last given, "" before any. Setting it reads and loads the file (on a
    // worker thread; a quick load is finished before this returns) and plays from frame 0.
    std::string movie() const { return m_path; }
    void setMovie(const std::string& path);

    // FrameNum (0x6B), 0-based; a put outside 0..total-1 is clamped. TotalFrames (0x7C).
    long frameNum() const;
    void setFrameNum(long frame);
    long totalFrames() const;

    void setQuality(long value);               // Quality (0x69)
    bool setQuality2(const std::string& name); // Quality2 (0x8D); false for an unknown name
    void
    setWMode(const std::string& mode); // WMode (0x85): kept; a movie is drawn opaquely, no movie not at all
    Quality quality() const { return m_options.quality; }
    std::string wmode() const { return m_wmode; }

    // Play (0x70): the main timeline plays on from where it stands, the clock running.
    void play();
    void stop(); // Stop (0x71), StopPlay (0x7E): the clock stands, and with it the whole movie
    // IsPlaying (0x81): the main timeline's own play state while the clock runs, so a movie that
    // stopped itself reads as stopped.
    bool isPlaying() const;

    // What the control shows besides the movie: "Cannot play <file>: <reason>", the damage line
    // "Movie damaged after frame N: <reason>", the loading line, or the latest thing the movie asked
    // for and did not get (each said once, also on the standard error stream); "" when none.
    QString message() const { return m_message; }
    bool isLoading() const { return m_loading; }
    // Whether the movie's sound plays through an audio device now (opened only for a movie with sound).
    bool isAudioOpen() const;
    // Frames rendered since the control was made (a stopped movie renders none).
    long renderCount() const { return m_renderCount; }
    // Ticks of the clock that played the movie on (a still picture is drawn on none of them).
    long tickCount() const { return m_tickCount; }
    // Movie frames the ticks advanced; more than tickCount() when late ticks skipped frames.
    long long framesAdvanced() const { return m_framesAdvanced; }
    // Renders threads for the frames (0: all cores).
    void setRenderThreads(int threads) { m_options.threads = threads; }
    // How long setMovie waits for a load before it goes on in the background behind a loading line
    // (500 ms unless set; 0 never waits). A FrameNum put while the movie loads is kept and applied
    // (clamped) once it has loaded.
    void setSynchronousLoadWait(int milliseconds) { m_syncWaitMs = std::max(0, milliseconds); }
    // The movies' trace() lines go to the standard error stream ("trace: ...") only when shown; by
    // default when the environment has SPOOLMAR_TRACE=1. Takes effect with the next movie.
    void setTraceShown(bool shown) { m_traceShown = shown; }
    // The movie playing; null without one.
    MovieSession* session() { return m_session.get(); }
    // The host's sink for the control's events: fscommand("fullscreen", ...) reaches it as
    // FSCommand (0x96) with the command and its argument.
    void setEventSink(IHostedControl::EventSink sink) { m_eventSink = std::move(sink); }
    // fscommand("allowscale", "false") keeps the movie at its own size; "true" fits it again.
    bool allowsScale() const { return m_allowScale; }

    // The control's own menu (a right-click) and its state: the zoom (1 shows the whole stage; in
    // steps of 2, between 1/8 and 64) and, while zoomed in, the pan a drag with the left button makes;
    // whether the movie starts again after its last frame; whether its sound is heard.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomToActualSize(); // 100%: the stage at its own pixel size
    bool loops() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    // The menu a right-click at `at` shows: the movie's own items first, then the built-in ones it
    // leaves shown. The caller owns it (it is made hidden, parented to the control).
    QMenu* makeContextMenu(QPoint at);
    // Prints the movie's current frame, fitted to the page, after the print dialog.
    void printFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window the control is in going full screen or leaving it is told to the movie.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Text composed through the input method (dead keys, compose) goes into the focused field.
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Tab goes to the movie, not to the next widget.
    bool focusNextPrevChild(bool next) override;
    // A right-click shows the movie's own context menu (its scripts' custom items), when it has one.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct LoadJob;
    struct Notices; // the movie's lines about what it did not get, from any thread
    void takeNotices();
    void fsCommand(const std::string& command, const std::string& args);
    void applyStageView();
    void addBuiltInItems(QMenu* menu, const script::BuiltInItemsShown& shown);
    void startLoad(const std::string& path);
    void finishLoad();
    void cancelLoad();
    void onClockAdvance(int frames);
    void invalidateFrame();
    void invalidateIfChanged();
    void updateDamageMessage();
    void noteScriptStopped(); // shows the line about a stopped script once it happens
    // After the movie's scripts ran: the message line, and the pointer hidden while they say so.
    void followScripts();
    void updatePointer();
    // The caret shows at once after a click or a key, then blinks.
    void restartCaretBlink();
    QRect messageRect() const;

    std::string m_path;
    std::string m_wmode = "Window";
    RenderOptions m_options;
    std::unique_ptr<MovieSession> m_session;
    sound::SoundSession* m_sound = nullptr; // the session's; null when the movie has no sound
    PlaybackClock m_clock;
    double m_movieFrameRate = 0; // the rate the clock was last given
    bool m_playing = false;
    bool m_loading = false;
    bool m_frameDirty = true;
    long m_renderCount = 0;
    long m_tickCount = 0;
    long long m_framesAdvanced = 0;
    QImage m_frame;
    QString m_message;
    bool m_messageIsFailure = false;
    int m_syncWaitMs = 500;
    long m_pendingFrame = -1; // FrameNum put while loading; -1 none
    long m_movieNumber = 0;   // counts the movies set, so a menu chosen late reaches only its own
    QPointer<QMenu> m_menu;   // the movie's context menu while it shows

    bool m_traceShown = false;
    bool m_allowScale = true;
    double m_zoom = 1;
    double m_panX = 0, m_panY = 0;
    bool m_loop = true;
    bool m_muted = false;
    QPointer<QWidget> m_watchedWindow; // whose full screen the movie hears of
    bool m_panning = false;
    MovieSession::Pointer m_pointer{}; // what the movie shows under the mouse
    QPoint m_panFrom;
    QTimer* m_caretBlink = nullptr; // the focused field's caret blinks while the control has focus
    bool m_caretShown = true;
    IHostedControl::EventSink m_eventSink;
    bool m_messageIsNotice = false;
    std::shared_ptr<Notices> m_notices;

    std::shared_ptr<LoadJob> m_job;
    std::thread m_loader;
};

} // namespace spoolmar

// Registers the control's factory for its CLSID with the control registry. The program's main calls
// it once before any control is created.
void RegisterShockwaveFlashControl();
