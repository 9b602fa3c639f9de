#include "scene_builder.h"

#include "engine/io/filter_list_reader.h"
#include "engine/script/net_streams.h"
#include "engine/script/scripted_movie.h"
#include "engine/session/video_frames.h"

#include <algorithm>

namespace spoolmar {

namespace {

constexpr int kMaxNesting = 64;

void buildList(const Instance& owner, std::vector<SceneNode>& out, const ScriptedLooks* looks,
               VideoFrames* videos, int nesting);

void buildNode(const Instance& i, SceneNode& node, const ScriptedLooks* looks, VideoFrames* videos,
               int nesting) {
    node.character = i.character;
    node.movie = i.characterMovie();
    // Script depths run above the file's; the scene keeps their order within 16 bits.
    node.depth = static_cast<uint16_t>(std::clamp(i.depth, 0, 65535));
    node.matrix = i.matrix;
    node.colorTransform = i.colorTransform;
    node.ratio = i.ratio;
    node.clipDepth = i.clipDepth ? static_cast<uint16_t>(std::clamp(*i.clipDepth, 0, 65535)) : 0;
    node.visible = i.visible;
    node.blendMode = i.blendMode;
    if (i.scriptFilters) {
        node.filters = *i.scriptFilters;
    } else if (!i.filters.empty()) {
        // The tag's reader took only well-formed lists; one refused here draws unfiltered.
        auto filters = readFilters(i.filters);
        if (filters.ok())
            node.filters = std::move(*filters);
    }
    node.cacheAsBitmap = i.cacheAsBitmap;
    node.opaqueBackground = i.opaqueBackground;
    node.scrollRect = i.scrollRect;
    node.bitmap = i.bitmap;
    node.bitmapSmoothing = i.bitmapSmoothing;
    if (looks && i.kind() == CharacterKind::EditText) {
        // The looks carry their text; a field without them shows the text alone.
        if (looks->textFieldLook)
            node.textField = looks->textFieldLook(i);
        if (!node.textField && looks->shownText)
            node.text = looks->shownText(i);
    }
    // A placed video shows the stream's frame its ratio names.
    // A placed video shows the stream's frame its ratio names, or the NetStream a script attached.
    if (videos && i.kind() == CharacterKind::Video &&
        !(looks && looks->streamPicture && looks->streamPicture(i, &node.video)))
        node.video =
            videos->picture(i.characterMovie(), *static_cast<const VideoCharacter*>(i.character), i.ratio);
    if (looks && looks->drawingOf && i.timeline)
        node.drawing = looks->drawingOf(i.id, &node.drawingVersion);
    if (node.drawing && looks->drawingBitmaps)
        node.drawingBitmaps = looks->drawingBitmaps(i.id);
    buildList(i, node.children, looks, videos, nesting + 1);
}

void buildList(const Instance& owner, std::vector<SceneNode>& out, const ScriptedLooks* looks,
               VideoFrames* videos, int nesting) {
    out.clear();
    if (!owner.timeline || nesting > kMaxNesting)
        return;
    out.reserve(owner.timeline->displayList.size());
    for (const auto& child : owner.timeline->displayList) {
        SceneNode node;
        buildNode(*child, node, looks, videos, nesting);
        out.push_back(std::move(node));
    }
}

} // namespace

ScriptedLooks scriptedLooksOf(const script::ScriptedMovie& scripts) {
    ScriptedLooks looks;
    looks.textFieldLook = [&scripts](const Instance& i) { return scripts.textFieldLook(i); };
    looks.shownText = [&scripts](const Instance& i) { return scripts.shownText(i); };
    looks.drawingOf = [&scripts](InstanceId clip, std::uint32_t* version) {
        return scripts.drawingOf(clip, version);
    };
    looks.drawingBitmaps = [&scripts](InstanceId clip) { return scripts.drawingBitmapsOf(clip); };
    return looks;
}

void buildPlayerScene(const Instance& root, std::vector<SceneNode>& out, const script::ScriptedMovie* scripts,
                      VideoFrames* videos) {
    if (!scripts) {
        buildPlayerScene(root, out, static_cast<const ScriptedLooks*>(nullptr), videos);
        return;
    }
    ScriptedLooks looks = scriptedLooksOf(*scripts);
    if (script::NetStreams* streams = scripts->netStreams(); streams && videos)
        looks.streamPicture = [streams, videos](const Instance& i,
                                                std::shared_ptr<const video::VideoPicture>* p) {
            std::uint64_t number = 0;
            script::NetStreamState* s =
                const_cast<script::NetStreamState*>(script::attachedStream(*streams, i.id, &number));
            if (!streams->attached.count(i.id))
                return false;
            *p = s ? videos->streamPicture(number, *s) : nullptr;
            return true;
        };
    buildPlayerScene(root, out, &looks, videos);
}

void buildInstanceNode(const Instance& instance, SceneNode& node, const ScriptedLooks* looks,
                       VideoFrames* videos) {
    node = SceneNode();
    buildNode(instance, node, looks, videos, 0);
}

void buildPlayerScene(const Instance& root, std::vector<SceneNode>& out, const ScriptedLooks* looks,
                      VideoFrames* videos) {
    buildList(root, out, looks, videos, 0);
    // What scripts drew on the main timeline itself lies under everything it shows.
    SceneNode drawn;
    if (looks && looks->drawingOf && (drawn.drawing = looks->drawingOf(root.id, &drawn.drawingVersion))) {
        if (looks->drawingBitmaps)
            drawn.drawingBitmaps = looks->drawingBitmaps(root.id);
        drawn.depth = 0;
        out.insert(out.begin(), std::move(drawn));
    }
}

} // namespace spoolmar
