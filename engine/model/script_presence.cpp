#include "script_presence.h"

#include "engine/model/movie.h"

namespace spoolmar {

namespace {

bool timelineHasScripts(const Timeline& t) {
    for (const Frame& f : t.frames) {
        if (!f.actions.empty() || !f.initActions.empty())
            return true;
        for (const DisplayCommand& c : f.commands)
            if (c.type == DisplayCommand::Type::Place && !c.place.clipActions().empty())
                return true;
    }
    return false;
}

} // namespace

bool movieHasScripts(const Movie& movie) {
    if (timelineHasScripts(movie.root))
        return true;
    for (const auto& [id, c] : movie.characters()) {
        if (auto* s = as<SpriteCharacter>(c.get()); s && timelineHasScripts(s->timeline))
            return true;
        if (auto* b = as<ButtonCharacter>(c.get()); b && !b->actions.empty())
            return true;
    }
    return false;
}

} // namespace spoolmar
