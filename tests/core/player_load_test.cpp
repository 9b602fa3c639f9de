// Movies loaded into clips and levels: the clip plays the loaded movie's main timeline, and what it
// places comes from that movie's dictionary though the host uses the same ids; levels play beside
// level 0; a seek removes them; movies no timeline shows are let go; only so many movies and levels.
#include <gtest/gtest.h>

#include "tests/core/player_test_util.h"

namespace {

using namespace spoolmar;
using coretest::at;
using coretest::share;

swf::ShapeBuilder square(int32_t side) {
    swf::ShapeBuilder s;
    s.rectangle(0, 0, side, side, s.addFill(swf::solid({255, 0, 0, 255})));
    return s;
}

// The host: shape 1 (10 px), and at depth 1 a sprite "holder" of three frames showing it.
std::shared_ptr<const Movie> host() {
    swf::MovieWriter w(6);
    w.defineShape(1, square(200));
    swf::Sprite holder;
    holder.place({.depth = 1, .character = uint16_t(1)}).showFrame(3);
    w.defineSprite(2, holder);
    w.place({.depth = 1,
             .character = uint16_t(2),
             .matrix = Matrix::translate(100, 0),
             .name = std::string("holder")});
    w.showFrame(4);
    return share(w);
}

// Loaded: its own shape 1 (20 px) inside its sprite 2 at depth 1; frame 1 adds shape 1 at depth 2.
std::shared_ptr<const Movie> loaded() {
    swf::MovieWriter w(6);
    w.defineShape(1, square(400));
    swf::Sprite inner;
    inner.place({.depth = 1, .character = uint16_t(1)}).showFrame();
    w.defineSprite(2, inner);
    w.place({.depth = 1, .character = uint16_t(2)}).showFrame();
    w.place({.depth = 2, .character = uint16_t(1)}).showFrame();
    return share(w);
}

TEST(PlayerLoad, AClipPlaysTheLoadedTimelineFromItsOwnDictionary) {
    auto movie = host(), other = loaded();
    Player p(movie);
    Instance* holder = p.root().timeline->at(1);
    ASSERT_TRUE(holder && holder->isSprite());
    const InstanceId id = holder->id;
    p.clearEvents();
    ASSERT_TRUE(p.loadMovie(*holder, other));
    EXPECT_EQ(holder->name, "holder");
    EXPECT_EQ(holder->matrix.tx, 100);
    EXPECT_EQ(holder->timeline->timeline, &other->root);
    ASSERT_FALSE(p.events().empty());
    EXPECT_EQ(p.events().back().type, PlayerEvent::Type::FrameEntered);
    EXPECT_EQ(p.events().back().id, id);
    const Instance* inner = at(*holder, 1);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->character, other->character(2));
    EXPECT_EQ(inner->characterMovie(), other.get());
    ASSERT_TRUE(at(*inner, 1));
    EXPECT_EQ(at(*inner, 1)->character, other->character(1)); // nested lists too
    EXPECT_NE(other->character(1), movie->character(1));

    p.step();
    EXPECT_EQ(holder->timeline->currentFrame, 1);
    ASSERT_TRUE(at(*holder, 2));
    EXPECT_EQ(at(*holder, 2)->character, other->character(1));
    p.step(); // it loops like any timeline
    EXPECT_EQ(holder->timeline->currentFrame, 0);
    EXPECT_EQ(p.loadedMovies().size(), 1u);

    p.unloadMovie(*holder);
    EXPECT_FALSE(holder->isSprite());
    EXPECT_TRUE(holder->timeline->displayList.empty());
    EXPECT_EQ(p.find(id), holder);
    p.step();
    EXPECT_TRUE(p.loadedMovies().empty());
    EXPECT_EQ(p.releasedMovies(), 1u);
}

// The host's own timeline removes the clip that shows a loaded movie: the movie is let go on the next
// step, though nothing unloaded it.
TEST(PlayerLoad, AMovieIsLetGoWhenItsClipIsRemoved) {
    swf::MovieWriter w(6);
    swf::Sprite empty;
    empty.showFrame();
    w.defineSprite(2, empty);
    w.place({.depth = 1, .character = uint16_t(2)}).showFrame(2);
    w.remove(1).showFrame(2);
    auto movie = share(w), other = loaded();
    Player p(movie);
    ASSERT_TRUE(p.loadMovie(*p.root().timeline->at(1), other));
    p.step(); // frame 1: still shown
    p.step(); // frame 2: removed
    EXPECT_EQ(p.loadedMovies().size(), 1u);
    p.step();
    EXPECT_TRUE(p.loadedMovies().empty());
    EXPECT_EQ(p.releasedMovies(), 1u);
}

TEST(PlayerLoad, LevelsPlayBesideLevelZeroAndASeekRemovesThem) {
    auto movie = host(), other = loaded();
    Player p(movie);
    Instance* level = p.loadLevel(3, other);
    ASSERT_TRUE(level);
    EXPECT_EQ(p.level(3), level);
    std::vector<int> numbers;
    std::vector<Instance*> roots = p.levelRoots(&numbers);
    EXPECT_EQ(numbers, (std::vector<int>{0, 3}));
    ASSERT_EQ(roots.size(), 2u);
    Instance* inner = level->timeline->at(1);
    ASSERT_TRUE(inner);
    EXPECT_EQ(p.levelOf(*inner), 3);
    EXPECT_EQ(p.levelOf(*p.root().timeline->at(1)), 0);
    EXPECT_EQ(p.find(inner->id), inner);
    p.step();
    EXPECT_EQ(level->timeline->currentFrame, 1);
    EXPECT_EQ(p.currentFrame(), 1);

    p.seek(2);
    EXPECT_EQ(p.level(3), nullptr);
    EXPECT_EQ(p.levelRoots().size(), 1u);
    EXPECT_TRUE(p.loadedMovies().empty());

    // Level 0 takes the loaded movie in place of the host's timeline.
    ASSERT_EQ(p.loadLevel(0, other), &p.root());
    EXPECT_EQ(p.root().timeline->timeline, &other->root);
    EXPECT_EQ(at(p.root(), 1)->character, other->character(2));
    p.unloadLevel(0);
    EXPECT_TRUE(p.root().timeline->displayList.empty());
}

TEST(PlayerLoad, HoldsAtMostSoManyMoviesAndLeavesTheClipOfOneRefused) {
    auto movie = host();
    Player p(movie);
    for (size_t i = 0; i < Player::kMaxLoadedMovies; ++i) {
        Instance* clip = p.createInstance(p.root(), 0, int32_t(kScriptDepthOffset + i), "c");
        ASSERT_TRUE(clip && p.loadMovie(*clip, loaded()));
    }
    Instance* holder = p.root().timeline->at(1);
    EXPECT_FALSE(p.loadMovie(*holder, loaded()));
    EXPECT_EQ(holder->timeline->timeline, &as<SpriteCharacter>(movie->character(2))->timeline);
    EXPECT_TRUE(at(*holder, 1));
    EXPECT_EQ(p.loadLevel(1, loaded()), nullptr);
    EXPECT_EQ(p.level(1), nullptr);
    // A movie already held may show in one more place, and in as many levels as there may be.
    EXPECT_TRUE(p.loadMovie(*holder, p.loadedMovies().front()));
    for (size_t level = 1; level <= Player::kMaxLevels; ++level)
        ASSERT_TRUE(p.loadLevel(int(level) * 1000, p.loadedMovies().front()));
    EXPECT_EQ(p.loadLevel(7, p.loadedMovies().front()), nullptr);
    EXPECT_TRUE(p.loadLevel(1000, p.loadedMovies().back())); // one there takes another movie
}

} // namespace
