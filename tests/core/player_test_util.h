// Helpers for the player suites: a movie from the writer as a shared Movie, and a readable dump of a
// whole instance tree (without ids) so states can be compared and failures read.
#pragma once

#include <sstream>

#include "engine/player/player.h"
#include "tests/core/model_test_util.h"

namespace coretest {

inline std::shared_ptr<const spoolmar::Movie> share(const swf::MovieWriter& w) {
    return std::make_shared<const spoolmar::Movie>(load(w));
}

inline void describe(const spoolmar::Instance& i, std::ostream& out, int indent) {
    out << std::string(size_t(indent) * 2, ' ') << "d" << i.depth << " c" << i.characterId;
    const auto& m = i.matrix;
    if (!(m == spoolmar::Matrix{}))
        out << " m(" << m.a << "," << m.b << "," << m.c << "," << m.d << "," << m.tx << "," << m.ty << ")";
    if (!i.colorTransform.isIdentity())
        out << " cx(" << i.colorTransform.rMul << "," << i.colorTransform.aMul << "," << i.colorTransform.rAdd
            << ")";
    if (i.ratio)
        out << " r" << i.ratio;
    if (!i.name.empty())
        out << " '" << i.name << "'";
    if (i.clipDepth)
        out << " clip" << *i.clipDepth;
    if (!i.visible)
        out << " hidden";
    if (i.isSprite())
        out << " f" << i.timeline->currentFrame << (i.timeline->playing ? "" : " stopped");
    if (i.isButton())
        out << " state" << int(i.buttonState);
    out << "\n";
    if (i.timeline)
        for (const auto& c : i.timeline->displayList)
            describe(*c, out, indent + 1);
}

inline std::string describe(const spoolmar::Instance& i) {
    std::ostringstream out;
    describe(i, out, 0);
    return out.str();
}

// Depths of a display list, in order.
inline std::vector<int32_t> depths(const spoolmar::Instance& owner) {
    std::vector<int32_t> d;
    for (const auto& c : owner.timeline->displayList)
        d.push_back(c->depth);
    return d;
}

inline const spoolmar::Instance* at(const spoolmar::Instance& owner, int32_t depth) {
    return owner.timeline ? owner.timeline->at(depth) : nullptr;
}

} // namespace coretest
