// Plays a movie's timelines for drawing: the root's display list and each sprite instance's own,
// stepped frame by frame, and button states driven by the mouse. Gives the renderer a scene tree.
// Seeking back replays from the first frame.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/model/movie.h"
#include "engine/render/scene.h"

namespace spoolmar {

class TimelinePlayer {
public:
    explicit TimelinePlayer(std::shared_ptr<const Movie> movie);
    ~TimelinePlayer();

    int frame() const { return m_frame; }
    int frameCount() const { return m_movie->playableFrames(); }
    // Shows `frame` (clamped to the playable frames) exactly as playing from the start does.
    void seek(int frame);
    // Plays on by `frames`, looping at the end.
    void advance(int frames);

    // What stands on the stage now, in depth order.
    const std::vector<SceneNode>& scene();

    // Mouse at a stage point (twips); true when a button changed state.
    bool mouseMove(Point stage);
    bool mouseButton(bool down, Point stage);

    struct Instance;
    struct DisplayList;

private:
    void reset();
    void stepTo(int frame);
    bool updateButtons();

    std::shared_ptr<const Movie> m_movie;
    std::unique_ptr<DisplayList> m_root;
    int m_frame = -1;
    std::vector<SceneNode> m_scene;
    bool m_sceneDirty = true;
    Point m_mouse{-1e9, -1e9};
    bool m_mouseDown = false;
    size_t m_instances = 0;
};

} // namespace spoolmar
