#include "script_bitmaps.h"

#include "engine/render/bitmap_filter.h"

#include "engine/model/movie.h"
#include "engine/script/machine.h"
#include "engine/script/scripted_movie.h"
#include "engine/session/scene_builder.h"

#include <algorithm>
#include <strings.h>

namespace spoolmar {

ScriptBitmaps::ScriptBitmaps(Player& player, script::ScriptedMovie& scripts,
                             std::shared_ptr<const Movie> movie, Decoded decoded)
    : player_(player), scripts_(scripts), movie_(movie), pixels_(std::move(movie), std::move(decoded)) {}

Instance* ScriptBitmaps::find(script::ClipId clip) const {
    return clip == script::kNoClip || clip > 0xFFFFFFFFu ? nullptr : player_.find(InstanceId(clip));
}

std::shared_ptr<PixelBitmap> ScriptBitmaps::loadBitmap(script::ClipId clip, std::string_view name) {
    const Movie* movie = movie_.get();
    if (const Instance* i = find(clip)) {
        if (const Movie* own = i->contentMovie() ? i->contentMovie() : i->characterMovie())
            movie = own;
    }
    // Linkage names are matched as attachMovie matches them: without regard to case.
    const ExportedAsset* found = nullptr;
    for (const auto* list : {&movie->exports, &movie->symbolClasses})
        for (const ExportedAsset& e : *list)
            if (!found && e.name.size() == name.size() &&
                strncasecmp(e.name.data(), name.data(), name.size()) == 0)
                found = &e;
    if (!found)
        return nullptr;
    return pixels_.character(*movie, found->id);
}

bool ScriptBitmaps::drawClipInto(script::ClipId clip, const Matrix& m, const ColorTransform& cx,
                                 PixelBitmap& target) {
    const Instance* i = find(clip);
    if (!i)
        return false;
    const ScriptedLooks looks = scriptedLooksOf(scripts_);
    return pixels_.draw(*i, &looks, m, cx, target);
}

script::ClipId ScriptBitmaps::attachBitmap(script::ClipId parent, std::shared_ptr<const PixelBitmap> bitmap,
                                           int depth, bool smoothing) {
    script::ScriptMachine* machine = scripts_.machine();
    if (!machine || !bitmap)
        return script::kNoClip;
    const script::ClipId child = machine->roles().instances.createEmptyClip(parent, "", depth);
    Instance* i = find(child);
    if (!i)
        return script::kNoClip;
    i->bitmap = std::move(bitmap);
    i->bitmapSmoothing = smoothing;
    return child;
}

bool ScriptBitmaps::applyFilter(const PixelBitmap& source, int sx, int sy, int w, int h, PixelBitmap& target,
                                int dx, int dy, const Filter& filter) {
    return applyFilterToBitmap(source, sx, sy, w, h, target, dx, dy, filter);
}

} // namespace spoolmar
