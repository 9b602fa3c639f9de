#include "scene_builder.h"

#include "engine/io/filter_list_reader.h"
#include "engine/player/instance_geometry.h"
#include "engine/script/net_streams.h"
#include "engine/script/scripted_movie.h"
#include "engine/session/video_frames.h"

#include <algorithm>
#include <unordered_map>

namespace spoolmar {

namespace {

constexpr int kMaxNesting = 64;

// Past this many nodes copied into the script masks of one scene, further masks are left out (the
// objects they mask draw unmasked): a mask is copied to where its object is drawn, and masks nested
// in masks copy each other's subtrees.
constexpr size_t kMaxScriptMaskNodes = 20000;

// What building one tree reads and keeps.
struct Build {
    const ScriptedLooks* looks = nullptr;
    VideoFrames* videos = nullptr;
    // The instances of the tree that mask another or are masked, by id (script masks).
    std::unordered_map<InstanceId, const Instance*> linked;
    size_t maskNodes = 0; // copied into masks so far
    bool inMask = false;  // building a mask's copy: the script masks of its nodes are not followed
};

void collectLinked(const Instance& owner, Build& b, int nesting) {
    if (!owner.timeline || nesting > kMaxNesting)
        return;
    for (const auto& child : owner.timeline->displayList) {
        if (child->masking || child->maskedBy)
            b.linked.emplace(child->id, child.get());
        collectLinked(*child, b, nesting + 1);
    }
}

const Instance* linkedTo(const Build& b, InstanceId id) {
    const auto found = id ? b.linked.find(id) : b.linked.end();
    return found == b.linked.end() ? nullptr : found->second;
}

// Whether the instance masks one that stands in the tree (a mask is not drawn while it masks).
bool masksOne(const Build& b, const Instance& i) {
    const Instance* masked = linkedTo(b, i.masking);
    return masked && masked->maskedBy == i.id;
}

// The mask a script gave the instance, when it stands in the tree and is neither the instance nor
// one of its parents (what holds the instance cannot also be seen through it).
const Instance* scriptMaskOf(const Build& b, const Instance& i) {
    const Instance* mask = linkedTo(b, i.maskedBy);
    if (!mask || mask->masking != i.id)
        return nullptr;
    for (const Instance* p = &i; p; p = p->parent)
        if (p == mask)
            return nullptr;
    return mask;
}

size_t countNodes(const SceneNode& n) {
    size_t count = 1;
    for (const SceneNode& child : n.children)
        count += countNodes(child);
    return count;
}

void buildList(const Instance& owner, std::vector<SceneNode>& out, Build& b, int nesting);

void buildNode(const Instance& i, SceneNode& node, Build& b, int nesting);

// The instance's mask as a node placed in the content of the instance's parent.
void buildScriptMask(const Instance& i, const Instance& mask, SceneNode& node, Build& b) {
    if (b.inMask || b.maskNodes >= kMaxScriptMaskNodes)
        return;
    auto copy = std::make_shared<SceneNode>();
    b.inMask = true;
    buildNode(mask, *copy, b, 0);
    b.inMask = false;
    b.maskNodes += countNodes(*copy);
    const Matrix parentContent = i.parent ? contentMatrix(*i.parent, instanceToStage(*i.parent)) : Matrix{};
    copy->matrix = parentContent.inverted() * instanceToStage(mask);
    copy->colorTransform = {};
    copy->visible = true;
    node.scriptMask = std::move(copy);
}

void buildNode(const Instance& i, SceneNode& node, Build& b, int nesting) {
    const ScriptedLooks* looks = b.looks;
    VideoFrames* videos = b.videos;
    node.character = i.character;
    node.movie = i.characterMovie();
    // Script depths run above the file's; the scene keeps their order within 16 bits.
    node.depth = static_cast<uint16_t>(std::clamp(i.depth, 0, 65535));
    node.matrix = i.matrix;
    node.colorTransform = i.colorTransform;
    node.ratio = i.ratio;
    node.clipDepth = i.clipDepth ? static_cast<uint16_t>(std::clamp(*i.clipDepth, 0, 65535)) : 0;
    node.visible = i.visible && !masksOne(b, i);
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
    buildList(i, node.children, b, nesting + 1);
    if (const Instance* mask = scriptMaskOf(b, i))
        buildScriptMask(i, *mask, node, b);
}

void buildList(const Instance& owner, std::vector<SceneNode>& out, Build& b, int nesting) {
    out.clear();
    if (!owner.timeline || nesting > kMaxNesting)
        return;
    out.reserve(owner.timeline->displayList.size());
    for (const auto& child : owner.timeline->displayList) {
        SceneNode node;
        buildNode(*child, node, b, nesting);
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
    Build b;
    b.looks = looks;
    b.videos = videos;
    const Instance* top = &instance;
    while (top->parent)
        top = top->parent;
    collectLinked(*top, b, 0);
    buildNode(instance, node, b, 0);
}

void buildPlayerScene(const Instance& root, std::vector<SceneNode>& out, const ScriptedLooks* looks,
                      VideoFrames* videos) {
    Build b;
    b.looks = looks;
    b.videos = videos;
    collectLinked(root, b, 0);
    buildList(root, out, b, 0);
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
