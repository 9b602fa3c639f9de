// What the renderer draws, built from the Player's tree of instances (the display lists scripts change).
//
//   std::vector<SceneNode> scene;
//   buildPlayerScene(player.root(), scene, &looks);   // looks: what the scripts made of instances
#pragma once

#include "engine/model/movie.h"
#include "engine/player/instance.h"
#include "engine/scene/scene.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spoolmar {

namespace script {
class ScriptedMovie;
}
class VideoFrames;

// What a movie's scripts made of its instances, as the scene shows it; a member left empty, or an
// answer of null, means the instance shows as its character defines it. None of them runs a script.
struct ScriptedLooks {
    // An edit text's looks once scripts reached them (they carry their text).
    std::function<std::shared_ptr<const TextFieldLook>(const Instance& editText)> textFieldLook;
    // An edit text's text as scripts set it (its variable's value).
    std::function<std::optional<std::string>(const Instance& editText)> shownText;
    // What scripts drew into a clip with the drawing methods, and its version.
    std::function<std::shared_ptr<const ShapeData>(InstanceId clip, std::uint32_t* version)> drawingOf;
    // The BitmapData the bitmap fills of that drawing show.
    std::function<std::vector<std::shared_ptr<const PixelBitmap>>(InstanceId clip)> drawingBitmaps;
    // A placed video a script attached a NetStream to: true, with the stream's picture (null when it
    // shows none now); false when it shows its own frames.
    std::function<bool(const Instance& video, std::shared_ptr<const video::VideoPicture>* picture)>
        streamPicture;
};

// The looks the ActionScript 1/2 scripts of a movie give its instances.
ScriptedLooks scriptedLooksOf(const script::ScriptedMovie& scripts);

// The root's display list as scene nodes, depth order kept, sprites and button states nested; edit
// texts and drawings show what `looks` says of them; videos their picture at their ratio, from
// `videos` (none when null).
void buildPlayerScene(const Instance& root, std::vector<SceneNode>& out, const ScriptedLooks* looks = nullptr,
                      VideoFrames* videos = nullptr);
// The same, with the looks of `scripts` (none when null).
void buildPlayerScene(const Instance& root, std::vector<SceneNode>& out, const script::ScriptedMovie* scripts,
                      VideoFrames* videos = nullptr);
// One instance as a scene node, with its own matrix and colour transform, its content nested.
void buildInstanceNode(const Instance& instance, SceneNode& node, const ScriptedLooks* looks,
                       VideoFrames* videos = nullptr);

} // namespace spoolmar
