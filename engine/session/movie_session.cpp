#include "movie_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/avm2/flash/as3_streams.h"
#include "engine/io/file_bytes.h"
#include "engine/io/movie_reader.h"
#include "engine/io/read_limits.h"
#include "engine/model/script_presence.h"
#include "engine/player/player.h"
#include "engine/render/bitmap_decoder.h"
#include "engine/render/bitmap_filter.h"
#include "engine/render/device_fonts.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/hit_test.h"
#include "engine/render/scene_painter.h"
#include "engine/render/stage_fit.h"
#include "engine/script/scripted_movie.h"
#include "engine/script/url_policy.h"
#include "engine/session/field_image_files.h"
#include "engine/session/instance_pixels.h"
#include "engine/session/scene_builder.h"
#include "engine/session/scene_stamp.h"
#include "engine/session/script_bitmaps.h"
#include "engine/session/stage_hit_test.h"
#include "engine/session/video_frames.h"
#include "engine/sound/sound_session.h"

namespace spoolmar {

namespace {

// A PNG, GIF or JPEG file as premultiplied pixels, under the bitmaps' limits (for Loader.load).
std::shared_ptr<const PixelBitmap> decodeImageFile(std::span<const uint8_t> file) {
    BitmapCharacter asTag;
    asTag.data.assign(file.begin(), file.end());
    QImage image = decodeBitmap(asTag, {});
    if (image.isNull())
        return nullptr;
    auto out = std::make_shared<PixelBitmap>(image.width(), image.height(), image.hasAlphaChannel(), 0u);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(&out->at(0, y), image.constScanLine(y), size_t(image.width()) * 4);
    return out;
}

// The scene node of a display object off the display list, its children within it.
SceneNode offListNode(const avm2::flash::OffListPicture& p, int nesting = 0) {
    SceneNode node;
    node.matrix = p.matrix;
    node.colorTransform = p.colorTransform;
    node.visible = p.visible;
    node.drawing = p.drawing;
    node.drawingBitmaps = p.drawingBitmaps;
    node.bitmap = p.bitmap;
    if (nesting < 64) // as deep as display lists nest
        for (const auto& c : p.children)
            node.children.push_back(offListNode(c, nesting + 1));
    return node;
}

} // namespace

struct MovieSession::Impl {
    // First, so it goes last: the destructor lets it go before the rest, but nothing may outlive it.
    std::unique_ptr<sound::SoundSession> sound;
    std::shared_ptr<const Movie> movie;
    MovieFacts facts;
    // The engine's Player keeps the display lists; with scripts it plays through the script machine.
    std::unique_ptr<Player> player;
    std::shared_ptr<BitmapCache> bitmaps;
    // Movies loaded into clips and levels: their bitmaps, and which movie's nodes are being drawn.
    std::map<const Movie*, std::shared_ptr<BitmapCache>> loadedBitmaps;
    const Movie* drawing = nullptr;
    uint64_t releasedSeen = 0;
    std::unique_ptr<FrameRenderer> renderer;
    std::unique_ptr<ScenePainter> painter;
    std::unique_ptr<VideoFrames> videos; // decoders of the movie's video streams
    int rendererThreads = -1;
    std::unique_ptr<ScriptBitmaps> scriptBitmaps;   // what BitmapData asks of the session
    std::unique_ptr<script::ScriptedMovie> scripts; // null for movies without scripts
    std::unique_ptr<FieldImageFiles> fieldImages;   // what HTML fields of a movie without scripts show
    std::unique_ptr<InstancePixels> as3Pixels;      // what ActionScript 3's BitmapData asks
    std::unique_ptr<avm2::flash::As3Movie> as3;     // ActionScript 3 movies' scripts
    std::function<std::unique_ptr<avm2::flash::As3Movie>()> makeAs3; // a new one on the player
    std::vector<SceneNode> scene;
    bool mouseDown = false;
    bool selecting = false; // the button went down on the focused field: dragging selects
    MovieSession::PlayerEventObserver observer;
    // What opening the movie did, kept for an observer set before the player's next call.
    std::vector<PlayerEvent> openingEvents;
    bool opening = true;
    MovieSession::View view;
    int outputWidth = 0, outputHeight = 0; // the control's, as last told

    StageFit fit(int outWidth, int outHeight) {
        StageLayout layout;
        if (scripts) {
            layout.scale = stageScaleNamed(scripts->stageSetting("scaleMode"));
            layout.align = stageAlignNamed(scripts->stageSetting("align"));
        } else if (as3) {
            layout.scale = stageScaleNamed(as3->stageSettings().scaleMode);
            layout.align = stageAlignNamed(as3->stageSettings().align);
        }
        if (!view.allowScale)
            layout.scale = StageScale::NoScale;
        layout.zoom = view.zoom;
        layout.panX = view.panX;
        layout.panY = view.panY;
        return fitStage(facts.stage, outWidth, outHeight, layout);
    }
    Point toStage(double x, double y, int w, int h) {
        return fit(w, h).stageToPixels.inverted().apply({x, y});
    }

    InstanceId buttonUnder(Point p) {
        if (!scripts)
            return buttonOnStage(*player, *movie, p);
        return buttonOnStage(*player, *movie, p,
                             [this](InstanceId clip) { return scripts->handlesMouse(clip); });
    }

    void observe(const std::vector<PlayerEvent>& events, bool tickEnds) {
        if (observer)
            observer(events, tickEnds);
    }
    // Before each call that changes the player: the opening's events are stale after it.
    void beginCall() {
        opening = false;
        openingEvents.clear();
        changed();
    }
    // Anything that may change what the scene shows: the scene built before it is stale.
    void changed() { ++epoch; }

    FrameRenderer& rendererFor(int threads) {
        if (!renderer || rendererThreads != threads) {
            renderer = std::make_unique<FrameRenderer>(threads);
            renderer->setBitmapLookup([this](uint16_t id) -> std::shared_ptr<const QImage> {
                BitmapCache* c = bitmapsOf(drawing);
                return c ? c->get(id) : nullptr;
            });
            rendererThreads = threads;
        }
        return *renderer;
    }

    BitmapCache* bitmapsOf(const Movie* m) {
        if (!m || m == movie.get())
            return bitmaps.get();
        if (auto it = loadedBitmaps.find(m); it != loadedBitmaps.end())
            return it->second.get();
        for (const auto& held : player->loadedMovies())
            if (held.get() == m)
                return loadedBitmaps.emplace(m, std::make_shared<BitmapCache>(held)).first->second.get();
        return nullptr;
    }

    // A loaded movie was let go: what is kept by its characters' addresses goes, as a new movie may
    // come to the same addresses.
    void forgetReleasedMovies() {
        if (player->releasedMovies() == releasedSeen)
            return;
        releasedSeen = player->releasedMovies();
        std::erase_if(loadedBitmaps, [&](const auto& entry) {
            for (const auto& held : player->loadedMovies())
                if (held.get() == entry.first)
                    return false;
            return true;
        });
        if (renderer)
            renderer->dropCachedMeshes();
        painter->forgetTexts();
        drawnStamp.clear(); // the characters' addresses may be taken again
    }

    // What the output was last drawn from, beside the scene's stamp.
    struct DrawnKey {
        int width = 0, height = 0;
        Matrix stageToPixels;
        PixelRect clip;
        Quality quality = Quality::High;
        RGBA background;
        bool transparent = false;
        bool operator==(const DrawnKey& o) const {
            return width == o.width && height == o.height && stageToPixels == o.stageToPixels &&
                   clip.left == o.clip.left && clip.top == o.clip.top && clip.right == o.clip.right &&
                   clip.bottom == o.clip.bottom && quality == o.quality && background == o.background &&
                   transparent == o.transparent;
        }
    };
    DrawnKey keyFor(int width, int height, const StageFit& fit, const RenderOptions& options) const {
        PixelRect clip{static_cast<int>(std::floor(fit.left)), static_cast<int>(std::floor(fit.top)),
                       static_cast<int>(std::ceil(fit.left + fit.width)),
                       static_cast<int>(std::ceil(fit.top + fit.height))};
        // A zoomed or bordered stage reaches past the image: only the image is drawn.
        clip.left = std::clamp(clip.left, 0, width);
        clip.top = std::clamp(clip.top, 0, height);
        clip.right = std::clamp(clip.right, clip.left, width);
        clip.bottom = std::clamp(clip.bottom, clip.top, height);
        return {width,
                height,
                fit.stageToPixels,
                clip,
                options.quality,
                options.background.value_or(facts.background),
                options.transparent};
    }
    // Each level is a list of its own, moved, coloured and shown as scripts set its root (_root._x,
    // _level1._alpha...); its masks end with it. Levels above 0 are drawn over it.
    void buildScene() {
        ++sceneBuilds;
        sceneEpoch = epoch;
        videos->startFrame();
        scene.clear();
        std::vector<Instance*> levels = player->levelRoots();
        for (size_t i = 0; i < levels.size(); ++i) {
            SceneNode level;
            level.depth = i == 0 ? 0 : 65535;
            level.matrix = levels[i]->matrix;
            level.colorTransform = levels[i]->colorTransform;
            level.visible = levels[i]->visible;
            if (as3) {
                ScriptedLooks looks;
                avm2::flash::As3Movie* movie3 = as3.get();
                looks.drawingOf = [movie3](InstanceId clip, std::uint32_t* version) {
                    return movie3->drawingOf(clip, version);
                };
                looks.drawingBitmaps = [movie3](InstanceId clip) { return movie3->drawingBitmapsOf(clip); };
                looks.textFieldLook = [movie3](const Instance& i) { return movie3->textFieldLook(i); };
                VideoFrames* frames = videos.get();
                looks.streamPicture = [movie3, frames](const Instance& i,
                                                       std::shared_ptr<const video::VideoPicture>* p) {
                    std::uint64_t number = 0;
                    bool attached = false;
                    NetStreamState* s = movie3->streams().shownBy(i, &number, &attached);
                    *p = s && frames ? frames->streamPicture(number, *s) : nullptr;
                    return attached;
                };
                buildPlayerScene(*levels[i], level.children, &looks, videos.get());
            } else if (fieldImages) {
                ScriptedLooks looks;
                looks.textFieldLook = [images = fieldImages.get()](const Instance& i) {
                    return images->lookOf(i);
                };
                buildPlayerScene(*levels[i], level.children, &looks, videos.get());
            } else {
                buildPlayerScene(*levels[i], level.children, scripts.get(), videos.get());
            }
            scene.push_back(std::move(level));
        }
    }
    // The scene as the player stands unless a call changed it since (pictureChanged builds it, and
    // the render that follows draws the same one).
    void ensureScene() {
        if (!sceneEpoch || *sceneEpoch != epoch)
            buildScene();
    }
    SceneStamp drawnStamp;
    std::optional<DrawnKey> drawnKey;
    long renders = 0;
    long sceneBuilds = 0;
    // Bumped by every call that may change the picture; `scene` was built at sceneEpoch.
    std::uint64_t epoch = 0;
    std::optional<std::uint64_t> sceneEpoch;
};

MovieSession::MovieSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MovieSession::~MovieSession() {
    // Shared objects whose data changed are kept, as when a player closes the movie.
    if (impl_->as3)
        impl_->as3->flushSharedObjects();
    // The sound first (its device thread stops), once nothing the session runs reaches it.
    impl_->observer = {};
    if (impl_->scripts && impl_->scripts->machine())
        impl_->scripts->machine()->setSound(nullptr);
    if (impl_->as3)
        impl_->as3->setSound(nullptr);
    impl_->sound.reset();
}

std::unique_ptr<MovieSession> MovieSession::open(const std::string& path, std::string* error,
                                                 Options options) {
    std::string localError;
    std::string& err = error ? *error : localError;
    ReadResult<std::vector<uint8_t>> bytes = readRegularFile(path, limits::kMaxMovieBytes);
    if (!bytes) {
        err = bytes.error();
        return nullptr;
    }
    return make(std::move(bytes.value()), path, &err, std::move(options));
}

std::unique_ptr<MovieSession> MovieSession::fromBytes(std::vector<uint8_t> bytes, std::string* error,
                                                      Options options) {
    return make(std::move(bytes), std::string(), error, std::move(options));
}

std::unique_ptr<MovieSession> MovieSession::make(std::vector<uint8_t> bytes, const std::string& path,
                                                 std::string* error, Options options) {
    std::string localError;
    std::string& err = error ? *error : localError;
    ReadResult<Movie> loaded = LoadMovie(bytes);
    bytes = {};
    if (!loaded) {
        err = loaded.error();
        return nullptr;
    }
    const std::atomic<bool>* cancel = options.cancel;
    if (cancel && *cancel) {
        err = "cancelled";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->movie = std::make_shared<const Movie>(std::move(loaded.value()));
    const Movie& movie = *impl->movie;
    MovieFacts& f = impl->facts;
    f.version = movie.header.version;
    f.compression = std::string(compressionName(movie.header.compression));
    f.stage = movie.header.frameSize;
    f.frameRate = movie.header.frameRate;
    f.frameCount = movie.playableFrames();
    f.background = movie.background;
    for (const auto& [name, frame] : movie.labels())
        f.labels.emplace_back(name, frame);
    std::sort(f.labels.begin(), f.labels.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    f.damage = movie.damage;
    f.damagedAfterFrame = movie.lastPlayableFrame();
    impl->bitmaps = std::make_shared<BitmapCache>(impl->movie);
    impl->bitmaps->decodeAllAhead(); // on a worker, so the first frames that draw them do not wait
    impl->player = std::make_unique<Player>(impl->movie);
    Impl* raw = impl.get();
    if (!movie.usesActionScript3() && movieHasScripts(movie)) {
        impl->scripts =
            std::make_unique<script::ScriptedMovie>(*impl->player, path, std::move(options.scriptOutput));
        if (options.traceOutput)
            impl->scripts->setTraceOutput(std::move(*options.traceOutput));
        if (options.fsCommand)
            impl->scripts->setFsCommandHandler(std::move(options.fsCommand));
        // hitTest(x, y, true) asks the shapes, not the bounds.
        impl->scripts->setShapeHitTest([raw](const Instance& i, Point stage) {
            return clipCoversStagePoint(*raw->player, *raw->movie, i, stage);
        });
        // Fields that size themselves to their text measure it as the painter draws it.
        impl->scripts->setTextMetrics(std::make_shared<DeviceTextMetrics>());
        impl->scripts->setEmbeddedMetrics(embeddedFieldMetrics);
        impl->scripts->setImageDecoder(decodeImageFile);
        impl->scriptBitmaps = std::make_unique<ScriptBitmaps>(*impl->player, *impl->scripts, impl->movie,
                                                              [raw](const Movie* m, uint16_t id) {
                                                                  BitmapCache* c = raw->bitmapsOf(m);
                                                                  return c ? c->get(id) : nullptr;
                                                              });
        if (script::ScriptMachine* machine = impl->scripts->machine())
            machine->setBitmapServices(impl->scriptBitmaps.get());
        impl->scripts->setFontNames(deviceFontNames);
        impl->scripts->setEventObserver([raw](const std::vector<PlayerEvent>& events) {
            if (raw->observer)
                raw->observe(events, false);
            else if (raw->opening)
                raw->openingEvents.insert(raw->openingEvents.end(), events.begin(), events.end());
        });
    } else if (movie.usesActionScript3()) {
        impl->openingEvents = impl->player->events();
        SessionScriptOutput notice = options.scriptOutput;
        if (!notice)
            notice = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        SessionScriptOutput trace = options.traceOutput ? *options.traceOutput : notice;
        // stage.displayState asks the player's full screen as fscommand("fullscreen") does.
        auto fsCommand = [taker = options.fsCommand, notice](std::string_view command,
                                                             std::string_view args) {
            if (taker && taker(command, args))
                return true;
            notice(script::fsCommandMessage(command, args));
            return false;
        };
        impl->as3Pixels = std::make_unique<InstancePixels>(impl->movie, [raw](const Movie* m, uint16_t id) {
            BitmapCache* c = raw->bitmapsOf(m);
            return c ? c->get(id) : nullptr;
        });
        impl->makeAs3 = [raw, trace = std::move(trace), notice = std::move(notice), fsCommand, path] {
            auto made = std::make_unique<avm2::flash::As3Movie>(*raw->player, trace, notice);
            made->setFsCommand(fsCommand);
            made->setOutputSize(raw->outputWidth, raw->outputHeight);
            made->setShapeHitTest([movie = raw->movie.get()](const Instance& i, Point stage) {
                return instanceShowsStagePoint(*movie, i, stage);
            });
            made->setDrawingHitTest(hitTestShape);
            made->setTextMetrics(std::make_shared<DeviceTextMetrics>());
            made->setFontMeasures(embeddedFieldMetrics);
            made->setMoviePath(path);
            made->services().setImageDecoder(decodeImageFile);
            made->services().setFontNames(deviceFontNames);
            InstancePixels* pixels = raw->as3Pixels.get();
            made->services().setCharacterPixels(
                [pixels](const Movie& m, uint16_t id) { return pixels->character(m, id); });
            avm2::flash::As3Movie* movie3 = made.get();
            made->services().setInstanceDrawer([pixels, movie3](const Instance& i, const Matrix& m,
                                                                const ColorTransform& cx, PixelBitmap& to) {
                ScriptedLooks looks;
                looks.drawingOf = [movie3](InstanceId clip, std::uint32_t* version) {
                    return movie3->drawingOf(clip, version);
                };
                looks.drawingBitmaps = [movie3](InstanceId clip) { return movie3->drawingBitmapsOf(clip); };
                looks.textFieldLook = [movie3](const Instance& field) {
                    return movie3->textFieldLook(field);
                };
                return pixels->draw(i, &looks, m, cx, to);
            });
            made->services().setOffListDrawer(
                [pixels](const avm2::flash::OffListPicture& picture, const Matrix& m,
                         const ColorTransform& cx,
                         PixelBitmap& to) { return pixels->draw(offListNode(picture), m, cx, to); });
            made->services().setBitmapFilterer(applyFilterToBitmap);
            return made;
        };
        impl->as3 = impl->makeAs3();
    } else {
        impl->openingEvents = impl->player->events();
        SessionScriptOutput notice = std::move(options.scriptOutput);
        if (!notice)
            notice = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        if (!path.empty())
            impl->fieldImages = std::make_unique<FieldImageFiles>(path, decodeImageFile, std::move(notice));
    }
    impl->painter = std::make_unique<ScenePainter>(movie);
    impl->videos = std::make_unique<VideoFrames>(impl->movie);
    impl->drawing = impl->movie.get();
    impl->painter->setMovieObserver([raw](const Movie& m) { raw->drawing = &m; });
    auto session = std::unique_ptr<MovieSession>(new MovieSession(std::move(impl)));
    session->connectSound(options.sound);
    if (session->impl_->scripts) {
        session->impl_->scripts->start();
        session->impl_->observe({}, true);
    }
    if (session->impl_->as3)
        session->impl_->as3->start();
    return session;
}

const MovieFacts& MovieSession::facts() const {
    return impl_->facts;
}

double MovieSession::frameRate() const {
    return impl_->as3 ? impl_->as3->frameRate() : impl_->facts.frameRate;
}

int MovieSession::frame() const {
    return impl_->player->currentFrame();
}

std::shared_ptr<const Movie> MovieSession::movie() const {
    return impl_->movie;
}

std::vector<std::string> MovieSession::takeVideoNotices() {
    return impl_->videos ? impl_->videos->takeNotices() : std::vector<std::string>{};
}

void MovieSession::setPlayerEventObserver(PlayerEventObserver observer) {
    impl_->changed(); // the observer may act on what it is told
    impl_->observer = std::move(observer);
    if (impl_->observer && !impl_->openingEvents.empty())
        impl_->observe(impl_->openingEvents, true);
    impl_->openingEvents.clear();
}

void MovieSession::connectSound(SoundUse use) {
    std::unique_ptr<sound::SoundSession>& heard = impl_->sound;
    switch (use) {
    case SoundUse::None:
        return;
    case SoundUse::Device:
        heard = sound::SoundSession::forMovie(impl_->movie); // one parse for both
        break;
    case SoundUse::Ticks:
        // Sounds are decoded as they first start: a few ticks need not decode them all.
        heard = std::make_unique<sound::SoundSession>(impl_->movie);
        if (!heard->hasSound())
            heard.reset();
        break;
    case SoundUse::Export:
        heard = std::make_unique<sound::SoundSession>(impl_->movie);
        break;
    }
    if (!heard)
        return;
    // The sound follows the session's own player (its frames, seeks, scripts and buttons) and is what
    // its scripts reach. The export closes each tick itself.
    sound::SoundSession* s = heard.get();
    if (use == SoundUse::Export)
        setPlayerEventObserver(
            [s](const std::vector<PlayerEvent>& events, bool) { s->playerEvents(events, false); });
    else
        setPlayerEventObserver([s](const std::vector<PlayerEvent>& events, bool tickEnds) {
            s->playerEvents(events, tickEnds);
        });
    s->followPlayer(impl_->player.get()); // the movies its scripts load are heard too
    if (impl_->scripts && impl_->scripts->machine())
        impl_->scripts->machine()->setSound(s);
    if (impl_->as3)
        impl_->as3->setSound(s);
}

sound::SoundSession* MovieSession::sound() {
    impl_->changed();
    return impl_->sound.get();
}

void MovieSession::seek(int frame) {
    impl_->beginCall();
    if (impl_->as3) {
        // The movie starts again and plays to the frame, its scripts running as playing runs them.
        frame = std::clamp(frame, 0, std::max(0, impl_->facts.frameCount - 1));
        // The player stays in the display state the movie put it in.
        const std::string displayState = impl_->as3->stageSettings().displayState;
        // What the player said about the movie is not said again for the replay.
        std::set<std::string> said = impl_->as3->saidLines();
        impl_->as3.reset();
        impl_->player->seek(0);
        impl_->as3 = impl_->makeAs3();
        impl_->as3->stageSettings().displayState = displayState;
        impl_->as3->keepSaidLines(std::move(said));
        impl_->as3->setSound(impl_->sound.get());
        impl_->as3->startAt(frame);
        impl_->observe(impl_->player->events(), false);
        impl_->observe({}, true);
        return;
    }
    impl_->player->seek(frame);
    if (impl_->scripts)
        impl_->scripts->seeked();
    else
        impl_->observe(impl_->player->events(), false);
    impl_->observe({}, true);
}

bool MovieSession::timelinePlaying() const {
    return impl_->player->isPlaying();
}

void MovieSession::playTimeline() {
    impl_->changed();
    impl_->player->play();
}

void MovieSession::stopTimeline() {
    impl_->changed();
    impl_->player->stop();
}

namespace {
// Frames played one by one when the clock is late; a longer gap is crossed by seeking.
constexpr int kMaxStepsPerAdvance = 1000;
} // namespace

void MovieSession::advance(int frames) {
    if (frames <= 0)
        return;
    impl_->beginCall();
    if (impl_->scripts) {
        // A late clock is caught up only while the scripts' work stays within one tick's budget: a
        // movie whose scripts use it all plays slower instead of holding the caller for many ticks.
        std::uint64_t work = 0;
        for (int i = 0; i < std::min(frames, kMaxStepsPerAdvance) && work < script::kActionBudgetPerTick;
             ++i) {
            impl_->scripts->tick();
            impl_->observe({}, true);
            if (script::ScriptMachine* m = impl_->scripts->machine())
                work += std::max<std::uint64_t>(m->tickWork(), 1);
        }
        return;
    }
    Player& p = *impl_->player;
    if (impl_->as3) {
        for (int i = 0; i < std::min(frames, kMaxStepsPerAdvance); ++i) {
            impl_->as3->tick();
            impl_->observe(p.events(), true);
        }
        return;
    }
    const int total = p.totalFrames();
    if (total <= 0)
        return;
    if (frames > kMaxStepsPerAdvance) {
        p.seek(static_cast<int>((static_cast<long long>(p.currentFrame()) + frames) % total));
        impl_->observe(p.events(), true);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        p.step();
        impl_->observe(p.events(), true);
    }
}

void MovieSession::setView(const View& view) {
    impl_->changed();
    impl_->view = view;
}

const MovieSession::View& MovieSession::view() const {
    return impl_->view;
}

double MovieSession::unzoomedScale(int outWidth, int outHeight) {
    const View kept = impl_->view;
    impl_->view.zoom = 1;
    impl_->view.panX = impl_->view.panY = 0;
    const double scale = impl_->fit(outWidth, outHeight).stageToPixels.a * 20;
    impl_->view = kept;
    return scale;
}

void MovieSession::setOutputSize(int width, int height) {
    impl_->changed();
    impl_->outputWidth = width;
    impl_->outputHeight = height;
    if (impl_->scripts)
        impl_->scripts->setOutputSize(width, height);
    if (impl_->as3)
        impl_->as3->setOutputSize(width, height);
}

void MovieSession::setFullScreenShown(bool shown) {
    if (impl_->as3) {
        impl_->beginCall();
        impl_->as3->fullScreenShown(shown);
    }
}

void MovieSession::render(QImage& image, const RenderOptions& options) {
    const MovieFacts& f = impl_->facts;
    StageFit fit = impl_->fit(image.width(), image.height());
    FrameRenderer& r = impl_->rendererFor(options.threads);
    const Impl::DrawnKey key = impl_->keyFor(image.width(), image.height(), fit, options);
    impl_->forgetReleasedMovies();
    r.begin(image.width(), image.height(), options.background.value_or(f.background), fit.stageToPixels,
            key.clip, options);
    impl_->ensureScene();
    impl_->drawnStamp.update(impl_->scene);
    impl_->drawnKey = key;
    impl_->painter->paint(r, impl_->scene);
    r.finish(image);
    ++impl_->renders;
}

bool MovieSession::pictureChanged(int width, int height, const RenderOptions& options) {
    const Impl::DrawnKey key = impl_->keyFor(width, height, impl_->fit(width, height), options);
    if (!impl_->drawnKey || !(*impl_->drawnKey == key) ||
        impl_->player->releasedMovies() != impl_->releasedSeen)
        return true;
    impl_->buildScene();
    SceneStamp probe = impl_->drawnStamp;
    return probe.update(impl_->scene);
}

long MovieSession::renders() const {
    return impl_->renders;
}

long MovieSession::sceneBuilds() const {
    return impl_->sceneBuilds;
}

QImage MovieSession::renderAtStageSize(const RenderOptions& options) {
    const MovieFacts& f = impl_->facts;
    QImage image(std::max(1, f.widthPixels()), std::max(1, f.heightPixels()),
                 QImage::Format_ARGB32_Premultiplied);
    render(image, options);
    return image;
}

namespace {

// Without scripts: the button under the mouse is over (down while pressed), every other one up.
bool setButtonStates(Player& player, Instance& owner, InstanceId hit, bool down, int nesting) {
    if (!owner.timeline || nesting > limits::kMaxSpriteNesting)
        return false;
    bool changed = false;
    for (const std::unique_ptr<Instance>& child : owner.timeline->displayList) {
        Instance& i = *child;
        if (i.isButton()) {
            ButtonState want = i.id != hit ? ButtonState::Up : down ? ButtonState::Down : ButtonState::Over;
            if (i.buttonState != want) {
                player.setButtonState(i, want);
                changed = true;
            }
        } else {
            changed = setButtonStates(player, i, hit, down, nesting + 1) || changed;
        }
    }
    return changed;
}

// Without scripts: the buttons change state, and the observer sees it (button sounds).
bool changeButtonStates(MovieSession::Impl& impl, InstanceId under, bool down) {
    impl.player->clearEvents();
    const bool changed = setButtonStates(*impl.player, impl.player->root(), under, down, 0);
    impl.observe(impl.player->events(), false);
    return changed;
}

// The link under the pointer (on a field, with no button over it) takes its hover style.
void hoverLinks(MovieSession::Impl& impl, Point p, InstanceId buttonUnder) {
    const Instance* field = buttonUnder ? nullptr : textFieldOnStage(*impl.player, p);
    impl.scripts->fieldInput().hover(field, field ? stageMatrix(*field).inverted().apply(p) : p,
                                     impl.mouseDown);
}

} // namespace

bool MovieSession::mouseMove(double x, double y, int outWidth, int outHeight) {
    impl_->beginCall();
    Point p = impl_->toStage(x, y, outWidth, outHeight);
    InstanceId under = impl_->buttonUnder(p);
    if (impl_->as3) {
        impl_->as3->pointerMoved(p);
        under = impl_->as3->buttonUnderMouse(under);
        changeButtonStates(*impl_, impl_->as3->buttonFollowsMouse(under) ? under : 0, impl_->mouseDown);
        impl_->as3->followTimelineButtons();
        return true;
    }
    if (impl_->scripts) {
        impl_->scripts->pointerMoved(p, under);
        if (impl_->mouseDown && impl_->selecting)
            if (const Instance* field = impl_->player->find(impl_->scripts->fieldInput().focused()))
                impl_->scripts->fieldInput().drag(stageMatrix(*field).inverted().apply(p));
        hoverLinks(*impl_, p, under);
        return true;
    }
    return changeButtonStates(*impl_, under, impl_->mouseDown);
}

bool MovieSession::mouseButton(bool down, double x, double y, int outWidth, int outHeight) {
    impl_->beginCall();
    Point p = impl_->toStage(x, y, outWidth, outHeight);
    InstanceId under = impl_->buttonUnder(p);
    impl_->mouseDown = down;
    if (impl_->as3) {
        if (down) {
            const Instance* field = textFieldOnStage(*impl_->player, p);
            impl_->as3->pressField(field, field ? stageMatrix(*field).inverted().apply(p) : p);
        }
        impl_->as3->pointerButton(down, p);
        under = impl_->as3->buttonUnderMouse(under);
        changeButtonStates(*impl_, impl_->as3->buttonFollowsMouse(under) ? under : 0, down);
        impl_->as3->followTimelineButtons();
        return true;
    }
    if (impl_->scripts) {
        impl_->selecting = false;
        if (down && !under) {
            // A click gives a text field the keyboard, the caret where it fell; elsewhere the focus goes.
            const Instance* field = textFieldOnStage(*impl_->player, p);
            Point local = field ? stageMatrix(*field).inverted().apply(p) : p;
            impl_->selecting = impl_->scripts->fieldInput().press(field, local, false) && field;
        }
        if (down)
            impl_->scripts->pointerPressed(p, under);
        else
            impl_->scripts->pointerReleased(p, under);
        hoverLinks(*impl_, p, under);
        return true;
    }
    return changeButtonStates(*impl_, under, down);
}

bool MovieSession::mouseWheel(int delta, double x, double y, int outWidth, int outHeight) {
    if (!impl_->as3 || delta == 0)
        return false;
    impl_->beginCall();
    impl_->as3->pointerWheel(delta, impl_->toStage(x, y, outWidth, outHeight));
    return true;
}

void MovieSession::mouseLeft() {
    impl_->changed(); // the movie's listeners run
    if (impl_->as3)
        impl_->as3->pointerLeft();
}

std::vector<script::ContextMenuEntry> MovieSession::contextMenuAt(double x, double y, int outWidth,
                                                                  int outHeight,
                                                                  script::BuiltInItemsShown* shown) {
    impl_->changed(); // the menu's select handlers run
    const Point stage = impl_->toStage(x, y, outWidth, outHeight);
    if (impl_->scripts)
        return impl_->scripts->contextMenuAt(stage, shown);
    std::vector<script::ContextMenuEntry> entries;
    if (!impl_->as3)
        return entries;
    bool hidden = false;
    for (const auto& e : impl_->as3->contextMenuAt(stage, &hidden))
        entries.push_back({e.caption, e.enabled, e.separatorBefore});
    if (hidden && shown)
        *shown = {false, false, false, false, false, false, false};
    return entries;
}

void MovieSession::chooseContextMenuItem(std::size_t index) {
    impl_->changed();
    if (impl_->scripts)
        impl_->scripts->chooseContextMenuItem(index);
    else if (impl_->as3)
        impl_->as3->chooseContextMenuItem(index);
}

MovieSession::Pointer MovieSession::pointerAt(double x, double y, int outWidth, int outHeight) {
    const Point p = impl_->toStage(x, y, outWidth, outHeight);
    if (impl_->as3) {
        if (impl_->as3->handAt(p))
            return Pointer::Hand;
        const Instance* field = textFieldOnStage(*impl_->player, p);
        return field && impl_->as3->fieldTakesText(*field) ? Pointer::IBeam : Pointer::Arrow;
    }
    if (InstanceId under = impl_->buttonUnder(p))
        return !impl_->scripts || impl_->scripts->usesHandCursor(under) ? Pointer::Hand : Pointer::Arrow;
    if (const Instance* field = textFieldOnStage(*impl_->player, p)) {
        if (impl_->scripts &&
            impl_->scripts->fieldInput().overLink(*field, stageMatrix(*field).inverted().apply(p)))
            return Pointer::Hand;
        if (impl_->scripts)
            return impl_->scripts->fieldTakesText(*field) ? Pointer::IBeam : Pointer::Arrow;
        const auto* edit = as<EditTextCharacter>(field->character);
        return edit && (!edit->noSelect || !edit->readOnly) ? Pointer::IBeam : Pointer::Arrow;
    }
    return Pointer::Arrow;
}

bool MovieSession::hasScripts() const {
    return impl_->scripts != nullptr;
}

bool MovieSession::needsActionScript3() const {
    return impl_->movie->usesActionScript3() && !impl_->as3;
}

bool MovieSession::runsActionScript3() const {
    return impl_->as3 != nullptr;
}

void MovieSession::key(bool down, int keyCode, int ascii) {
    if (impl_->as3) {
        impl_->beginCall();
        impl_->as3->key(down, keyCode, ascii);
        return;
    }
    if (!impl_->scripts)
        return;
    impl_->beginCall();
    if (down)
        impl_->scripts->keyPressed(keyCode, ascii);
    else
        impl_->scripts->keyReleased(keyCode);
}

bool MovieSession::doubleClick(double x, double y, int outWidth, int outHeight) {
    if (impl_->as3) {
        // The press that follows is the double click's second: its release says so.
        impl_->as3->doubleClickNext();
        return false;
    }
    if (!impl_->scripts)
        return false;
    impl_->beginCall();
    Point p = impl_->toStage(x, y, outWidth, outHeight);
    const Instance* field = impl_->player->find(impl_->scripts->fieldInput().focused());
    return field && field == textFieldOnStage(*impl_->player, p) &&
           impl_->scripts->fieldInput().selectWord(stageMatrix(*field).inverted().apply(p));
}

bool MovieSession::typeText(std::u32string_view text) {
    if (impl_->as3)
        return impl_->as3->typeText(text);
    if (!impl_->scripts)
        return false;
    impl_->beginCall();
    return impl_->scripts->fieldInput().type(text);
}

bool MovieSession::editKey(script::EditKey key, bool shift, bool byWord) {
    if (impl_->as3)
        return impl_->as3->editKey(key, shift, byWord);
    if (!impl_->scripts)
        return false;
    impl_->beginCall();
    return impl_->scripts->fieldInput().key(key, shift, byWord);
}

bool MovieSession::tabFocus(bool backwards) {
    if (impl_->as3) {
        impl_->beginCall();
        return impl_->as3->tab(backwards);
    }
    if (!impl_->scripts)
        return false;
    impl_->beginCall();
    return impl_->scripts->fieldInput().tab(backwards);
}

bool MovieSession::hasFocusedField() const {
    if (impl_->as3)
        return impl_->as3->hasFocusedField();
    return impl_->scripts && impl_->scripts->fieldInput().focused() != 0;
}

std::u32string MovieSession::selectedText() const {
    if (impl_->as3)
        return impl_->as3->selectedText();
    return impl_->scripts ? impl_->scripts->fieldInput().selectedText() : std::u32string();
}

bool MovieSession::cutSelection() {
    if (impl_->as3)
        return impl_->as3->cutSelection();
    if (!impl_->scripts)
        return false;
    impl_->beginCall();
    return impl_->scripts->fieldInput().cutSelection();
}

bool MovieSession::blinkCaret(bool shown) {
    impl_->changed();
    if (impl_->as3)
        return impl_->as3->blinkCaret(shown);
    return impl_->scripts && impl_->scripts->fieldInput().blink(shown);
}

bool MovieSession::pointerHidden() const {
    if (impl_->as3)
        return !impl_->as3->services().mouseShown();
    return impl_->scripts && !impl_->scripts->mouseShown();
}

std::optional<std::string> MovieSession::takeClipboardText() {
    return impl_->as3 ? impl_->as3->services().takeClipboard() : std::nullopt;
}

script::ScriptedMovie* MovieSession::scripts() {
    impl_->changed(); // what is done through it is not seen here
    return impl_->scripts.get();
}

Point MovieSession::stagePoint(double x, double y, int outWidth, int outHeight) const {
    return impl_->toStage(x, y, outWidth, outHeight);
}

bool MovieSession::takeScriptStopped() {
    if (impl_->as3)
        return impl_->as3->takeStopped();
    return impl_->scripts && impl_->scripts->takeStopped();
}

std::string MovieSession::scriptStoppedMessage() const {
    if (impl_->as3 && !impl_->as3->stoppedMessage().empty())
        return impl_->as3->stoppedMessage();
    script::ScriptMachine* m = impl_->scripts ? impl_->scripts->machine() : nullptr;
    return m && !m->stoppedMessage().empty() ? m->stoppedMessage()
                                             : "A script in this movie was stopped: it ran too long";
}

} // namespace spoolmar
