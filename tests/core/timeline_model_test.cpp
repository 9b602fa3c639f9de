// Timelines read back: display-list commands with all their fields, actions, sound tags, labels,
// sprites; movie-level facts; damaged files keep the frames before the fault.
#include "tests/core/model_test_util.h"

using namespace spoolmar;
using coretest::load;

TEST(TimelineModel, PlaceAndRemoveCommandsKeepEveryField) {
    ColorTransform cx;
    cx.rMul = 128;
    cx.aAdd = -20;
    swf::Place full{.depth = 3,
                    .character = 1,
                    .matrix = Matrix{2, 0.5, -0.5, 2, 100, -100},
                    .colorTransform = cx,
                    .ratio = 30000,
                    .name = "hero",
                    .clipDepth = 9,
                    .clipActions = {0, 0, 1, 0, 0, 0, 0, 0}};
    swf::Place three = full;
    three.className = "Hero";
    three.filters = {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1};
    three.blendMode = 3;
    three.cacheAsBitmap = true;
    three.visible = 0;
    three.backgroundColor = RGBA{1, 2, 3, 4};
    swf::Place move{.depth = 3, .matrix = Matrix::translate(5, 5), .move = true};
    ColorTransform opaque;
    opaque.gMul = 0;

    swf::MovieWriter w = coretest::oneFrame();
    w.place(full).placeObject3(three).place(move).placeObject1(2, 4, Matrix::translate(20, 40), opaque);
    w.remove(3).removeObject1(2, 4).showFrame();
    Movie m = load(w);
    ASSERT_EQ(m.playableFrames(), 1);
    const auto& cmds = m.root.frames[0].commands;
    ASSERT_EQ(cmds.size(), 6u);

    PlaceCommand p2;
    p2.depth = 3;
    p2.characterId = 1;
    p2.setMatrix(*full.matrix);
    p2.setColorTransform(cx);
    p2.ratio = 30000;
    p2.clipDepth = 9;
    PlaceExtras named;
    named.name = "hero";
    named.clipActions = full.clipActions;
    p2.setExtras(named);
    EXPECT_EQ(cmds[0].place, p2);
    PlaceCommand p3 = p2;
    p3.tagVersion = 3;
    p3.blendMode = 3;
    p3.cacheAsBitmap = true;
    p3.visible = false;
    PlaceExtras more = named;
    more.className = "Hero";
    more.filters = three.filters;
    more.backgroundColor = RGBA{1, 2, 3, 4};
    p3.setExtras(more);
    EXPECT_EQ(cmds[1].place, p3);
    EXPECT_TRUE(cmds[2].place.move);
    EXPECT_FALSE(cmds[2].place.extras); // a plain move keeps nothing beside its fields
    EXPECT_FALSE(cmds[2].place.characterId);
    EXPECT_EQ(cmds[2].place.matrix(), Matrix::translate(5, 5));
    EXPECT_EQ(cmds[3].place.tagVersion, 1);
    EXPECT_EQ(cmds[3].place.characterId, 2);
    EXPECT_EQ(cmds[3].place.depth, 4);
    EXPECT_EQ(cmds[3].place.colorTransform(), opaque);
    EXPECT_EQ(cmds[4].type, DisplayCommand::Type::Remove);
    EXPECT_EQ(cmds[4].remove, (RemoveCommand{3, {}}));
    EXPECT_EQ(cmds[5].remove, (RemoveCommand{4, uint16_t(2)}));
}

TEST(TimelineModel, FramesKeepActionsSoundsAndLabelsInTheFrameTheyBelongTo) {
    swf::Sprite sprite;
    sprite.frameLabel("spin").showFrame().doAction(std::vector<uint8_t>{0x07, 0}).showFrame();
    swf::MovieWriter w = coretest::oneFrame();
    w.defineSprite(2, sprite, 5);
    w.frameLabel("intro").frameLabel("start", true).showFrame();
    w.doAction(std::vector<uint8_t>{0x06, 0}).doAction(std::vector<uint8_t>{0x07, 0});
    w.doInitAction(2, std::vector<uint8_t>{0x81, 2, 0, 1, 0, 0});
    w.tag(TagCode::SoundStreamHead2, std::vector<uint8_t>{1, 2, 3, 4});
    w.tag(TagCode::StartSound, std::vector<uint8_t>{5, 0, 0});
    w.frameLabel("intro").showFrame(); // the first "intro" wins
    w.tag(TagCode::SoundStreamBlock, std::vector<uint8_t>{9, 9}).showFrame();
    Movie m = load(w);
    ASSERT_EQ(m.playableFrames(), 3);
    EXPECT_EQ(m.root.frames[0].labels, (std::vector<std::string>{"intro", "start"}));
    EXPECT_EQ(m.labels(), (std::map<std::string, int, std::less<>>{{"intro", 0}, {"start", 0}}));
    EXPECT_EQ(m.root.frameOfLabel("start"), 0);
    EXPECT_EQ(m.root.frameOfLabel("nowhere"), -1);
    const Frame& f1 = m.root.frames[1];
    EXPECT_EQ(f1.actions, (std::vector<std::vector<uint8_t>>{{0x06, 0}, {0x07, 0}}));
    ASSERT_EQ(f1.initActions.size(), 1u);
    EXPECT_EQ(f1.initActions[0].spriteId, 2);
    EXPECT_EQ(f1.initActions[0].actions, (std::vector<uint8_t>{0x81, 2, 0, 1, 0, 0}));
    ASSERT_EQ(f1.sounds.size(), 2u);
    EXPECT_EQ(f1.sounds[0], (RawTag{uint16_t(TagCode::SoundStreamHead2), {1, 2, 3, 4}}));
    EXPECT_EQ(f1.sounds[1].code, uint16_t(TagCode::StartSound));
    EXPECT_EQ(m.root.frames[2].sounds[0].code, uint16_t(TagCode::SoundStreamBlock));

    auto* s = m.get<SpriteCharacter>(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timeline.declaredFrameCount, 5);
    EXPECT_EQ(s->timeline.frameCount(), 2);
    EXPECT_EQ(s->timeline.frameOfLabel("spin"), 0);
    EXPECT_EQ(s->timeline.frames[1].actions.size(), 1u);
}

// Places after the last ShowFrame, before End: a frame of their own only where the count leaves room.
TEST(TimelineModel, ContentBeforeEndWithoutShowFrame) {
    struct Case {
        const char* name;
        int showFrames;
        std::optional<uint16_t> declared;
        int expectFrames;
    };
    const Case cases[] = {
        {"no ShowFrame at all", 0, uint16_t(0), 1},
        {"declared count leaves room", 2, uint16_t(3), 3},
        {"declared count is full", 2, uint16_t(2), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swf::MovieWriter w = coretest::oneFrame();
        w.showFrame(c.showFrames);
        w.place({.depth = 1, .character = 1});
        w.frameCountOverride = c.declared;
        Movie m = load(w);
        EXPECT_EQ(m.playableFrames(), c.expectFrames);
    }
}

TEST(TimelineModel, MovieLevelFacts) {
    swf::MovieWriter w(9, {0, 6400, 0, 4800}, 30);
    w.fileAttributes(0x08).setBackgroundColor({0x12, 0x34, 0x56});
    w.exportAssets({{3, "ball"}, {4, "bat"}});
    w.tag(TagCode::ScriptLimits, std::vector<uint8_t>{0x10, 0, 5, 0});
    w.tag(TagCode::Protect, {}).showFrame();
    Movie m = load(w, Compression::Lzma);
    EXPECT_EQ(m.header.version, 9);
    EXPECT_EQ(m.header.compression, Compression::Lzma);
    EXPECT_TRUE(m.hasBackground);
    EXPECT_EQ(m.background, (RGBA{0x12, 0x34, 0x56, 255}));
    EXPECT_TRUE(m.usesActionScript3());
    EXPECT_EQ(m.exports, (std::vector<ExportedAsset>{{3, "ball"}, {4, "bat"}}));
    ASSERT_TRUE(m.scriptLimits);
    EXPECT_EQ(m.scriptLimits->maxRecursionDepth, 16);
    EXPECT_EQ(m.scriptLimits->timeoutSeconds, 5);
    EXPECT_TRUE(m.isProtected);
}

namespace {

// Frames 0..3: a shape defined, placed and moved, a sprite, a removal.
swf::MovieWriter fourFrames() {
    swf::MovieWriter w = coretest::oneFrame(6);
    w.setBackgroundColor({0, 0, 0});
    swf::ShapeBuilder s;
    s.rectangle(0, 0, 400, 400, s.addFill(swf::solid({255, 0, 0})));
    w.defineShape(1, s, 1);
    w.place({.depth = 1, .character = 1}).showFrame();
    swf::Sprite sp;
    sp.place({.depth = 1, .character = 1}).showFrame().showFrame();
    w.defineSprite(2, sp).place({.depth = 2, .character = 2}).showFrame();
    w.place({.depth = 1, .matrix = Matrix::translate(100, 0), .move = true}).showFrame();
    w.remove(2).showFrame();
    return w;
}

} // namespace

// A file cut at any tag boundary plays the frames completed before the cut and says why it ends.
TEST(TimelineModel, TruncationAtEveryTagBoundaryKeepsTheFramesBefore) {
    swf::MovieWriter w = fourFrames();
    const auto whole = w.bytes();
    const size_t header = w.headerSize();
    int framesBefore = 0;
    std::vector<size_t> cuts = w.tagOffsets();
    cuts.push_back(w.body().size()); // cut just before the End tag
    for (size_t i = 0; i < cuts.size(); ++i) {
        size_t cut = header + cuts[i];
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        if (i > 0) {
            size_t prev = header + cuts[i - 1];
            if (whole[prev] == 0x40 && whole[prev + 1] == 0) // the tag before was ShowFrame (code 1, no body)
                ++framesBefore;
        }
        for (Compression c : {Compression::None, Compression::Zlib}) {
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
            if (c == Compression::Zlib) {
                auto packed = swf::zlibCompress(std::span(bytes).subspan(8));
                bytes.resize(8);
                bytes[0] = 'C';
                bytes.insert(bytes.end(), packed.begin(), packed.end());
            }
            auto m = LoadMovie(bytes);
            // A plain file says how much of it is missing; a compressed stream that is whole but holds
            // too little can only say that the End tag is missing.
            const std::string reason = c == Compression::None
                                           ? "the file is cut short (" + std::to_string(cut) + " of the " +
                                                 std::to_string(whole.size()) + " bytes its header declares)"
                                           : "the movie ends without an End tag";
            if (framesBefore == 0) {
                ASSERT_FALSE(m);
                EXPECT_EQ(m.error(), reason);
                continue;
            }
            ASSERT_TRUE(m) << m.error();
            EXPECT_EQ(m->playableFrames(), framesBefore);
            EXPECT_EQ(m->lastPlayableFrame(), framesBefore - 1);
            EXPECT_EQ(m->damage, reason);
        }
    }
    EXPECT_EQ(framesBefore, 4);
}

// Cut anywhere, also inside tags: never more frames than before the cut, and a reason a person can read.
TEST(TimelineModel, TruncationAtEveryByteNeverReadsBeyondAndExplains) {
    const auto whole = fourFrames().bytes();
    int lastFrames = 0;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
        auto m = LoadMovie(bytes);
        int frames = m ? m->playableFrames() : 0;
        EXPECT_GE(frames, lastFrames) << cut;
        EXPECT_LE(frames, 4);
        if (m)
            EXPECT_FALSE(m->damage.empty()) << cut;
        else
            EXPECT_FALSE(m.error().empty()) << cut;
        lastFrames = frames;
    }
    EXPECT_EQ(lastFrames, 4);
}

TEST(TimelineModel, TagLengthsThatLieEndTheMovieThere) {
    swf::MovieWriter w = coretest::oneFrame();
    w.showFrame().showFrame();
    auto bytes = w.bytes();
    // The third tag (after two ShowFrames) is End; make it claim a long body.
    size_t end = w.headerSize() + w.tagOffsets().size() * 2;
    bytes[end] = 0x3F;
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F});
    auto m = LoadMovie(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->playableFrames(), 2);
    EXPECT_EQ(m->damage, "End at byte " + std::to_string(end) +
                             " runs past the end of the file (2147483647 bytes declared, 0 left)");
}

// A place keeps its matrix and colour transform as a file holds them: what a file can hold comes
// back exactly, anything else rounded to the nearest 1/65536 (scales) or twip, and clamped.
TEST(TimelineModel, PlacesKeepMatricesAndColorsAsTheFileHoldsThem) {
    PlaceCommand p;
    EXPECT_FALSE(p.matrix());
    EXPECT_FALSE(p.colorTransform());
    const Matrix exact{1.5, -0.25, 0.125, 2 + 1 / 65536.0, -12345, 67890};
    p.setMatrix(exact);
    EXPECT_EQ(p.matrix(), exact);
    p.setMatrix({1 / 3.0, 0, 0, 1, 0.4, 1e12});
    EXPECT_EQ(p.matrix(), (Matrix{21845 / 65536.0, 0, 0, 1, 0, double(INT32_MAX)}));
    ColorTransform cx;
    cx.rMul = -32768;
    cx.bAdd = 255;
    cx.aMul = 40000; // beyond 16 bits
    p.setColorTransform(cx);
    cx.aMul = 32767;
    EXPECT_EQ(p.colorTransform(), cx);
}
