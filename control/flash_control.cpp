#include "flash_control.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <optional>

#include "engine/script/scripted_movie.h"
#include "engine/session/movie_session.h"
#include "engine/sound/sound_session.h"
#include "field_keys.h"
#include "flash_dispatch.h"

namespace spoolmar {

const CLSID kShockwaveFlashClsid = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {
constexpr int kMessageLineHeight = 18;
} // namespace

// One load on the worker thread. The control owns it together with the thread.
struct FlashControl::LoadJob {
    std::string path;
    std::atomic<bool> cancel{false};
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    std::unique_ptr<MovieSession> session;
    std::string error;
};

struct FlashControl::Notices {
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> commands; // FSCommands the control takes
};

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The FSCommands the control itself carries out (the rest are said as refused).
bool controlTakes(std::string_view command) {
    return equalsNoCase(command, "fullscreen") || equalsNoCase(command, "allowscale");
}

} // namespace

FlashControl::FlashControl(QWidget* parent) : QWidget(parent) {
    m_traceShown = qEnvironmentVariable("SPOOLMAR_TRACE") == QLatin1String("1");
    // Without a movie it draws nothing of its own: the host's paint shows through.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus); // keys reach the movie's scripts once it was clicked
    m_clock.setAdvance([this](int frames) { onClockAdvance(frames); });
    setAttribute(Qt::WA_InputMethodEnabled);
    m_caretBlink = new QTimer(this);
    m_caretBlink->setInterval(500);
    connect(m_caretBlink, &QTimer::timeout, this, [this] {
        if (!m_session || !m_session->hasFocusedField())
            return m_caretBlink->stop();
        m_caretShown = !m_caretShown;
        if (m_session->blinkCaret(m_caretShown && hasFocus()))
            invalidateFrame();
    });
}

FlashControl::~FlashControl() {
    cancelLoad();
    m_sound = nullptr;
    m_session.reset(); // its sound's device thread stops with it
}

void FlashControl::cancelLoad() {
    if (m_job)
        m_job->cancel = true;
    if (m_loader.joinable())
        m_loader.join();
    m_job.reset();
    m_loading = false;
}

void FlashControl::setMovie(const std::string& path) {
    cancelLoad();
    m_clock.stop();
    m_sound = nullptr;
    m_session.reset(); // closes the audio device with the movie
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    ++m_movieNumber;
    if (m_menu)
        m_menu->close();
    m_pointer = MovieSession::Pointer::Arrow;
    unsetCursor(); // a new movie, or none, shows the pointer again
    m_path = path;
    m_pendingFrame = -1;
    m_message.clear();
    m_messageIsFailure = false;
    m_messageIsNotice = false;
    m_allowScale = true; // a new movie is seen whole again
    m_zoom = 1;
    m_panX = m_panY = 0;
    m_panning = false;
    m_playing = true; // a movie plays from its first frame once set, as a standalone player does
    invalidateFrame();
    if (path.empty()) {
        m_playing = false;
        return;
    }
    startLoad(path);
}

void FlashControl::startLoad(const std::string& path) {
    auto job = std::make_shared<LoadJob>();
    job->path = path;
    m_job = job;
    m_loading = true;
    m_notices = std::make_shared<Notices>();
    m_loader = std::thread([this, job, notices = m_notices, trace = m_traceShown] {
        std::string error;
        MovieSession::Options options;
        options.cancel = &job->cancel;
        options.sound = MovieSession::SoundUse::Device;
        // The scripts say each refused request once; the control shows it too.
        options.scriptOutput = [notices](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::lock_guard<std::mutex> guard(notices->lock);
            if (notices->lines.size() < 100)
                notices->lines.push_back(line);
        };
        options.fsCommand = [notices](std::string_view command, std::string_view args) {
            if (!controlTakes(command))
                return false;
            std::lock_guard<std::mutex> guard(notices->lock);
            if (notices->commands.size() < 100)
                notices->commands.emplace_back(std::string(command), std::string(args));
            return true;
        };
        if (trace)
            options.traceOutput = [](const std::string& line) {
                std::fprintf(stderr, "trace: %s\n", line.c_str());
            };
        else
            options.traceOutput = MovieSession::ScriptOutput(); // dropped
        std::unique_ptr<MovieSession> session = MovieSession::open(job->path, &error, options);
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->session = std::move(session);
            job->error = std::move(error);
            job->done = true;
        }
        job->doneSignal.notify_all();
        if (!job->cancel)
            QMetaObject::invokeMethod(
                this, [this] { finishLoad(); }, Qt::QueuedConnection);
    });
    bool quick = false;
    if (m_syncWaitMs > 0) {
        std::unique_lock<std::mutex> guard(job->lock);
        // A load that finishes within the wait is installed before setMovie returns, so the host sees
        // the frame count at once; a longer one goes on in the background behind a loading line.
        quick = job->doneSignal.wait_for(guard, std::chrono::milliseconds(m_syncWaitMs),
                                         [&] { return job->done; });
    }
    if (quick) {
        finishLoad();
    } else {
        m_message =
            QStringLiteral("Loading %1\u2026").arg(QFileInfo(QString::fromStdString(path)).fileName());
        update();
    }
}

void FlashControl::finishLoad() {
    if (!m_job)
        return; // already installed (a quick load), or cancelled
    {
        std::lock_guard<std::mutex> guard(m_job->lock);
        if (!m_job->done)
            return;
    }
    if (m_loader.joinable())
        m_loader.join();
    std::shared_ptr<LoadJob> job = std::move(m_job);
    m_loading = false;
    m_session = std::move(job->session);
    setAttribute(Qt::WA_OpaquePaintEvent, m_session != nullptr); // a movie covers all of the control
    m_message.clear();
    if (!m_session) {
        m_playing = false;
        m_messageIsFailure = true;
        m_message = QStringLiteral("Cannot play %1: %2")
                        .arg(QString::fromStdString(m_path), QString::fromStdString(job->error));
    } else {
        updateDamageMessage();
        if (m_message.isEmpty() && m_session->needsActionScript3())
            m_message = QStringLiteral("This movie needs ActionScript 3, which this player does not run");
        m_movieFrameRate = m_session->frameRate();
        m_clock.setFrameRate(m_movieFrameRate);
        // Audio opens only for a movie with sound; no device is no error, the movie plays silently.
        m_sound = m_session ? m_session->sound() : nullptr;
        if (m_sound) {
            m_sound->setPlaying(m_playing);
            m_sound->setMuted(m_muted);
            if (!m_sound->openOutput() && m_sound->hasSound()) {
                // No device is no error: the movie plays on silently, and says so once.
                const std::string line = "The movie plays without sound: " + m_sound->outputError();
                std::fprintf(stderr, "%s\n", line.c_str());
                std::lock_guard<std::mutex> guard(m_notices->lock);
                m_notices->lines.push_back(line);
            }
        }
        m_session->setOutputSize(width(), height());
        if (m_watchedWindow != window()) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = window();
            m_watchedWindow->installEventFilter(this);
        }
        if (window()->isFullScreen())
            m_session->setFullScreenShown(true);
        applyStageView();
        for (const std::string& notice : m_session->takeVideoNotices())
            if (m_message.isEmpty())
                m_message = QString::fromStdString(notice);
        if (m_pendingFrame >= 0) { // a FrameNum put while the movie loaded
            const long frame = m_pendingFrame;
            m_pendingFrame = -1;
            setFrameNum(frame);
        }
        if (m_playing)
            m_clock.start();
        takeNotices();
        updatePointer(); // the first frame's scripts may have hidden it
    }
    m_pendingFrame = -1;
    invalidateFrame();
}

bool FlashControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange && m_session) {
        m_session->setFullScreenShown(m_watchedWindow->isFullScreen());
        followScripts();
        invalidateFrame();
    }
    return QWidget::eventFilter(watched, event);
}

void FlashControl::updateDamageMessage() {
    const MovieFacts& facts = m_session->facts();
    if (!facts.damage.empty())
        m_message = QStringLiteral("Movie damaged after frame %1: %2")
                        .arg(facts.damagedAfterFrame)
                        .arg(QString::fromStdString(facts.damage));
}

long FlashControl::frameNum() const {
    if (m_loading && m_pendingFrame >= 0)
        return m_pendingFrame;
    return m_session ? m_session->frame() : 0;
}

long FlashControl::totalFrames() const {
    return m_session ? m_session->facts().frameCount : 0;
}

void FlashControl::setFrameNum(long frame) {
    if (m_loading) {
        m_pendingFrame = std::max(0L, frame);
        return;
    }
    if (!m_session)
        return;
    long total = m_session->facts().frameCount;
    long target = std::clamp<long>(frame, 0, std::max<long>(0, total - 1));
    if (target == m_session->frame())
        return;
    m_session->seek(static_cast<int>(target)); // a playing stream restarts there
    followScripts();                           // the frame's actions ran as a goto runs them
    invalidateFrame();
}

void FlashControl::setQuality(long value) {
    Quality q = qualityFromNumber(value);
    if (q != m_options.quality) {
        m_options.quality = q;
        invalidateFrame();
    }
}

bool FlashControl::setQuality2(const std::string& name) {
    Quality q;
    if (!qualityFromName(name, &q))
        return false;
    if (q != m_options.quality) {
        m_options.quality = q;
        invalidateFrame();
    }
    return true;
}

void FlashControl::setWMode(const std::string& mode) {
    m_wmode = mode;
}

bool FlashControl::isPlaying() const {
    if (!m_playing)
        return false;
    if (!m_session)
        return m_loading; // a movie being loaded plays once it is in
    return m_session->timelinePlaying();
}

void FlashControl::play() {
    if (m_session)
        m_session->playTimeline();
    if (m_playing)
        return;
    m_playing = true;
    if (m_sound)
        m_sound->setPlaying(true); // the stream resumes at the current frame
    if (m_session)
        m_clock.start();
}

void FlashControl::stop() {
    m_playing = false;
    m_clock.stop();
    if (m_sound)
        m_sound->setPlaying(false); // every sound stops
}

bool FlashControl::isAudioOpen() const {
    return m_sound && m_sound->outputOpen();
}

void FlashControl::onClockAdvance(int frames) {
    if (!m_session || !m_playing)
        return;
    if (m_session->facts().frameCount <= 1 && !m_session->hasScripts() && !m_session->runsActionScript3())
        return; // a one-frame movie never changes by playing, unless its scripts change it
    // While the main timeline's stream is heard, the movie's clock is the sound: frames are dropped
    // (or waited for) to stay with it, never the sound.
    if (m_sound) {
        if (auto due = m_sound->framesDue(m_session->frame(), m_session->facts().frameCount))
            frames = *due;
    }
    if (frames <= 0)
        return;
    if (!m_loop) {
        // Without looping the main timeline stops on its last frame instead of starting again.
        const int last = m_session->facts().frameCount - 1;
        if (m_session->timelinePlaying() && m_session->frame() + frames > last) {
            frames = std::max(0, last - m_session->frame());
            if (frames == 0) {
                m_session->stopTimeline();
                return;
            }
        }
    }
    if (m_sound)
        m_sound->passTicks(frames); // with no device, the movie's time moves its sounds on
    m_session->advance(frames);
    ++m_tickCount;
    m_framesAdvanced += frames;
    followScripts();
    invalidateIfChanged();
}

void FlashControl::invalidateFrame() {
    m_frameDirty = true;
    update();
}

void FlashControl::invalidateIfChanged() {
    // A still picture, scripts running or not, is neither drawn again nor repainted.
    if (m_frameDirty || !m_session || m_frame.size() != size() ||
        m_session->pictureChanged(m_frame.width(), m_frame.height(), m_options))
        invalidateFrame();
}

void FlashControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_session) {
        m_session->setOutputSize(width(), height()); // a noScale movie hears of it (Stage.onResize)
        followScripts();
    }
    invalidateFrame();
}

namespace {
constexpr double kMinZoom = 1.0 / 8, kMaxZoom = 64;
} // namespace

void FlashControl::applyStageView() {
    if (m_zoom <= 1) // zoomed out, or whole: nothing to pan
        m_panX = m_panY = 0;
    updatePointer();
    if (m_session)
        m_session->setView({m_zoom, m_panX, m_panY, m_allowScale});
    invalidateFrame();
}

void FlashControl::setZoom(double zoom) {
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (m_zoom == 1 || !std::isfinite(m_zoom))
        m_zoom = 1;
    applyStageView();
}

void FlashControl::zoomToActualSize() {
    if (!m_session)
        return;
    // The zoom at which a stage pixel takes one pixel of the control, whatever the scale mode.
    const double fitted = m_session->unzoomedScale(width(), height());
    m_panX = m_panY = 0;
    setZoom(fitted > 0 ? 1 / fitted : 1);
}

void FlashControl::setMuted(bool muted) {
    m_muted = muted;
    if (m_sound)
        m_sound->setMuted(muted);
}

QRect FlashControl::messageRect() const {
    return QRect(0, height() - kMessageLineHeight, width(), kMessageLineHeight);
}

void FlashControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_session) {
        if (m_frameDirty || m_frame.size() != size()) {
            if (m_frame.size() != size())
                m_frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            if (!m_frame.isNull()) {
                m_session->render(m_frame, m_options);
                ++m_renderCount;
            }
            m_frameDirty = false;
        }
        painter.drawImage(0, 0, m_frame);
    }
    if (m_message.isEmpty())
        return;
    if (m_messageIsFailure || m_loading) {
        // Nothing to show but the line: in the middle of the control.
        painter.setPen(QColor(160, 0, 0));
        if (m_loading)
            painter.setPen(QColor(60, 60, 60));
        painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    // The damage line: thin, at the bottom, over the movie.
    QRect line = messageRect();
    painter.fillRect(line, QColor(255, 255, 225));
    painter.setPen(QColor(120, 0, 0));
    painter.drawText(line.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_message);
}

void FlashControl::mouseMoveEvent(QMouseEvent* event) {
    if (m_panning) {
        const QPoint now = event->position().toPoint();
        m_panX += now.x() - m_panFrom.x();
        m_panY += now.y() - m_panFrom.y();
        m_panFrom = now;
        applyStageView();
        return;
    }
    if (!m_session)
        return;
    const bool changed =
        m_session->mouseMove(event->position().x(), event->position().y(), width(), height());
    m_pointer = m_session->pointerAt(event->position().x(), event->position().y(), width(), height());
    updatePointer();
    if (changed) {
        followScripts();
        invalidateFrame();
    }
}

void FlashControl::leaveEvent(QEvent* event) {
    // The movie hears the pointer go (ActionScript 3's MOUSE_LEAVE).
    if (m_session) {
        m_session->mouseLeft();
        followScripts();
        invalidateFrame();
    }
    QWidget::leaveEvent(event);
}

void FlashControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_session && m_zoom > 1) {
        // Zoomed in, the left button drags the picture about.
        m_panning = true;
        m_panFrom = event->position().toPoint();
        updatePointer();
        return;
    }
    if (event->button() == Qt::LeftButton && m_session &&
        m_session->mouseButton(true, event->position().x(), event->position().y(), width(), height())) {
        restartCaretBlink();
        followScripts();
        invalidateFrame();
    }
}

void FlashControl::mouseReleaseEvent(QMouseEvent* event) {
    if (m_panning && event->button() == Qt::LeftButton) {
        m_panning = false;
        updatePointer();
        return;
    }
    if (event->button() == Qt::LeftButton && m_session &&
        m_session->mouseButton(false, event->position().x(), event->position().y(), width(), height())) {
        followScripts();
        invalidateFrame();
    }
}

namespace {

// The virtual key code a movie's scripts see (Key.getCode) for a Qt key; 0 when it has none.
int scriptKeyCode(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // the same numbers
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

} // namespace

void FlashControl::keyPressEvent(QKeyEvent* event) {
    if (m_session && (m_session->hasScripts() || m_session->runsActionScript3())) {
        // A focused field takes the text first; the Key listeners hear the key after it.
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        const bool took = tab ? m_session->tabFocus(event->key() == Qt::Key_Backtab ||
                                                    (event->modifiers() & Qt::ShiftModifier))
                              : sendKeyToField(*m_session, *event);
        if (took)
            restartCaretBlink();
        if (!event->isAutoRepeat()) {
            QString text = event->text();
            int ascii = text.size() == 1 && text[0].unicode() < 128 ? text[0].unicode() : 0;
            m_session->key(true, scriptKeyCode(event->key()), ascii);
        }
        if (took || !event->isAutoRepeat()) {
            followScripts();
            invalidateFrame();
        }
        if (took)
            return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void FlashControl::restartCaretBlink() {
    if (!m_session || !m_session->hasFocusedField())
        return;
    m_caretShown = true;
    m_session->blinkCaret(true);
    m_caretBlink->start();
}

void FlashControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_session &&
        m_session->doubleClick(event->position().x(), event->position().y(), width(), height())) {
        restartCaretBlink();
        invalidateFrame();
        return;
    }
    mousePressEvent(event);
}

void FlashControl::wheelEvent(QWheelEvent* event) {
    // A notch (120 eighths of a degree) is three lines, as movies expect of the wheel.
    const int lines = event->angleDelta().y() / 40;
    if (m_session && lines != 0 &&
        m_session->mouseWheel(lines, event->position().x(), event->position().y(), width(), height())) {
        followScripts();
        invalidateFrame();
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void FlashControl::inputMethodEvent(QInputMethodEvent* event) {
    if (m_session && !event->commitString().isEmpty()) {
        QList<uint> codes = event->commitString().toUcs4();
        if (m_session->typeText(std::u32string(codes.begin(), codes.end()))) {
            restartCaretBlink();
            followScripts();
            invalidateFrame();
        }
    }
    event->accept();
}

QVariant FlashControl::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled)
        return m_session && m_session->hasFocusedField();
    return QWidget::inputMethodQuery(query);
}

bool FlashControl::focusNextPrevChild(bool next) {
    if (m_session && (m_session->hasScripts() || m_session->runsActionScript3()))
        return false; // Tab reaches the movie
    return QWidget::focusNextPrevChild(next);
}

void FlashControl::keyReleaseEvent(QKeyEvent* event) {
    if (m_session && (m_session->hasScripts() || m_session->runsActionScript3()) && !event->isAutoRepeat()) {
        m_session->key(false, scriptKeyCode(event->key()), 0);
        followScripts();
        invalidateFrame();
    }
    QWidget::keyReleaseEvent(event);
}

void FlashControl::noteScriptStopped() {
    if (m_session && m_session->takeScriptStopped()) {
        m_message = QString::fromStdString(m_session->scriptStoppedMessage());
        m_messageIsNotice = false;
    }
}

void FlashControl::takeNotices() {
    if (!m_notices)
        return;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> commands;
    {
        std::lock_guard<std::mutex> guard(m_notices->lock);
        lines.swap(m_notices->lines);
        commands.swap(m_notices->commands);
    }
    for (const auto& [command, args] : commands)
        fsCommand(command, args);
    if (m_sound)
        for (std::string& notice : m_sound->takeNotices())
            lines.push_back(std::move(notice));
    // The newest one shows, unless the line says something weightier (damage, a failure).
    if (!lines.empty() && (m_message.isEmpty() || m_messageIsNotice)) {
        m_message = QString::fromStdString(lines.back());
        m_messageIsNotice = true;
        update();
    }
}

void FlashControl::fsCommand(const std::string& command, const std::string& args) {
    const bool on = equalsNoCase(args, "true") || args == "1";
    if (equalsNoCase(command, "allowscale")) {
        if (m_allowScale != on) {
            m_allowScale = on;
            applyStageView();
        }
    } else if (m_eventSink) {
        m_eventSink(kEventFSCommand, {VARIANT::Bstr("fullscreen"), VARIANT::Bstr(on ? "true" : "false")});
    }
}

void FlashControl::followScripts() {
    // A script may set the frame rate (stage.frameRate): the clock follows.
    if (m_session && m_session->frameRate() != m_movieFrameRate) {
        m_movieFrameRate = m_session->frameRate();
        m_clock.setFrameRate(m_movieFrameRate);
    }
    takeNotices();
    if (auto text = m_session ? m_session->takeClipboardText() : std::nullopt)
        QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    noteScriptStopped();
    updatePointer();
}

void FlashControl::updatePointer() {
    const bool hidden = m_session && m_session->pointerHidden();
    std::optional<Qt::CursorShape> shape;
    if (hidden)
        shape = Qt::BlankCursor;
    else if (m_panning)
        shape = Qt::ClosedHandCursor;
    else if (m_session && m_pointer == MovieSession::Pointer::Hand)
        shape = Qt::PointingHandCursor;
    else if (m_session && m_pointer == MovieSession::Pointer::IBeam)
        shape = Qt::IBeamCursor;
    else if (m_session && m_zoom > 1)
        shape = Qt::OpenHandCursor; // a drag pans
    if (shape && (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != *shape))
        setCursor(*shape);
    else if (!shape && testAttribute(Qt::WA_SetCursor))
        unsetCursor();
}

void FlashControl::contextMenuEvent(QContextMenuEvent* event) {
    if (m_menu)
        m_menu->close();
    QMenu* menu = makeContextMenu(event->pos());
    if (!menu)
        return;
    m_menu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

QMenu* FlashControl::makeContextMenu(QPoint at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("movieContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    script::BuiltInItemsShown shown;
    if (m_session && (m_session->hasScripts() || m_session->runsActionScript3())) {
        const std::vector<script::ContextMenuEntry> entries =
            m_session->contextMenuAt(at.x(), at.y(), width(), height(), &shown);
        followScripts();
        invalidateFrame(); // the menu's onSelect may have changed the picture
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].separatorBefore && i > 0)
                menu->addSeparator();
            QAction* action = menu->addAction(QString::fromStdString(entries[i].caption));
            action->setEnabled(entries[i].enabled);
            connect(action, &QAction::triggered, this, [this, i, movie = m_movieNumber] {
                // The movie's side runs the item's callback (ActionScript 1/2 at its next tick).
                if (movie == m_movieNumber && m_session) {
                    m_session->chooseContextMenuItem(i);
                    followScripts();
                    invalidateFrame();
                }
            });
        }
        if (!entries.empty())
            menu->addSeparator();
    }
    addBuiltInItems(menu, shown);
    while (!menu->actions().isEmpty() && menu->actions().back()->isSeparator())
        menu->removeAction(menu->actions().back());
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void FlashControl::addBuiltInItems(QMenu* menu, const script::BuiltInItemsShown& shown) {
    const bool movie = m_session != nullptr;
    auto add = [&](const QString& text, auto slot, bool enabled = true) {
        QAction* a = menu->addAction(text);
        a->setEnabled(movie && enabled);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    if (shown.zoom) {
        add(
            QStringLiteral("Zoom In"), [this] { setZoom(m_zoom * 2); }, m_zoom < kMaxZoom);
        add(
            QStringLiteral("Zoom Out"), [this] { setZoom(m_zoom / 2); }, m_zoom > kMinZoom);
        QAction* all = add(QStringLiteral("Show All"), [this] {
            m_panX = m_panY = 0;
            setZoom(1);
        });
        all->setCheckable(true);
        all->setChecked(m_zoom == 1);
        add(QStringLiteral("100%"), [this] { zoomToActualSize(); });
        menu->addSeparator();
    }
    if (shown.quality) {
        QMenu* quality = menu->addMenu(QStringLiteral("Quality"));
        quality->setEnabled(movie);
        const std::pair<const char*, Quality> levels[] = {
            {"Low", Quality::Low}, {"Medium", Quality::Medium}, {"High", Quality::High}};
        for (const auto& [name, level] : levels) {
            QAction* a = quality->addAction(QString::fromLatin1(name));
            a->setCheckable(true);
            a->setChecked(m_options.quality == level ||
                          (level == Quality::High && m_options.quality == Quality::Best));
            connect(a, &QAction::triggered, this, [this, level = level] {
                if (m_options.quality != level) {
                    m_options.quality = level;
                    invalidateFrame();
                }
            });
        }
        menu->addSeparator();
    }
    if (shown.play) {
        QAction* a = add(QStringLiteral("Play"), [this] {
            if (isPlaying())
                stop();
            else
                play();
        });
        a->setCheckable(true);
        a->setChecked(isPlaying());
    }
    if (shown.loop) {
        QAction* a = add(QStringLiteral("Loop"), [this] { m_loop = !m_loop; });
        a->setCheckable(true);
        a->setChecked(m_loop);
    }
    if (shown.play || shown.loop)
        menu->addSeparator();
    if (shown.rewind)
        add(QStringLiteral("Rewind"), [this] {
            stop();
            setFrameNum(0);
        });
    if (shown.forwardBack) {
        add(QStringLiteral("Forward"), [this] {
            stop();
            setFrameNum(frameNum() + 1);
        });
        add(QStringLiteral("Back"), [this] {
            stop();
            setFrameNum(frameNum() - 1);
        });
    }
    if (shown.rewind || shown.forwardBack)
        menu->addSeparator();
    QAction* mute = add(QStringLiteral("Mute"), [this] { setMuted(!m_muted); });
    mute->setCheckable(true);
    mute->setChecked(m_muted);
    if (shown.print) {
        menu->addSeparator();
        add(QStringLiteral("Print\u2026"), [this] { printFrame(); });
    }
}

void FlashControl::printFrame() {
    if (!m_session)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QImage frame = m_session->renderAtStageSize(m_options);
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    const QSize size = frame.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(page.topLeft(), size), frame);
}

} // namespace spoolmar

void RegisterShockwaveFlashControl() {
    AfxRegisterControl(spoolmar::kShockwaveFlashClsid,
                       [](QWidget* parent) -> std::unique_ptr<IHostedControl> {
                           auto* control = new spoolmar::FlashControl(parent);
                           return std::make_unique<spoolmar::FlashControlHandle>(control);
                       });
}
