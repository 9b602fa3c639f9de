// What stands on the stage at one moment, as the renderer reads it: a tree of placed characters in
// depth order. The player's display lists are turned into this tree for each frame drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/character.h"
#include "engine/model/filter_list.h"
#include "engine/model/graphics_types.h"
#include "engine/model/pixel_bitmap.h"
#include "engine/model/styled_text.h"
#include "engine/video/video_picture.h"

namespace spoolmar {

class Movie;

struct SceneNode {
    const Character* character = nullptr;
    // The movie `character` comes from, whose fonts and bitmaps its ids name (a movie loaded into a clip
    // has a dictionary of its own); null: the painter's movie.
    const Movie* movie = nullptr;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    uint16_t ratio = 0;     // morphs; a video's frame number
    uint16_t clipDepth = 0; // > 0: this is a mask for the depths above it up to clipDepth
    bool visible = true;
    // PlaceObject3 and button records: how the instance is composited (the file's byte, 0 and 1
    // normal), its filters, and bitmap caching. Any of them draws the instance apart, into a layer.
    uint8_t blendMode = 0;
    FilterList filters;
    bool cacheAsBitmap = false;
    // A background colour (RGB) filling the instance's bounds (PlaceObject3's, or a script's), and the
    // window (twips, in the instance's space) a script has its content seen through.
    std::optional<uint32_t> opaqueBackground;
    std::optional<Rect> scrollRect;
    // A BitmapData shown as the node's content (attachBitmap), each pixel 20 twips a side.
    std::shared_ptr<const PixelBitmap> bitmap;
    bool bitmapSmoothing = false;
    // An edit text's text as the movie's scripts set it (its variable's value); unset: its own text.
    std::optional<std::string> text;
    // An edit text's looks once its scripts reached them (formats, background, border...): drawn
    // instead of the character's own.
    std::shared_ptr<const TextFieldLook> textField;
    // What a script drew into a clip (moveTo, lineTo...), below its display list, and its version.
    std::shared_ptr<const ShapeData> drawing;
    uint32_t drawingVersion = 0;
    // A video's picture at its frame (drawn as a bitmap of the stream's size); null: nothing shown.
    std::shared_ptr<const video::VideoPicture> video;
    // The BitmapData its drawing's bitmap fills show (beginBitmapFill), by the fills' bitmap ids.
    std::vector<std::shared_ptr<const PixelBitmap>> drawingBitmaps;
    // A sprite's display list, or the characters of the state a button is in.
    std::vector<SceneNode> children;
    // The mask a script gave this node: it is drawn only where the mask's shapes cover. The mask's
    // matrix places it in this node's parent's content (where it stands on the stage, whatever its
    // own place in the tree); its colours and visibility do not count.
    std::shared_ptr<const SceneNode> scriptMask;
};

} // namespace spoolmar
