#include "timeline.h"

namespace spoolmar {

const PlaceExtras& PlaceCommand::extrasOrNone() const {
    static const PlaceExtras kNone;
    return extras ? *extras : kNone;
}

void PlaceCommand::setExtras(PlaceExtras e) {
    if (e == PlaceExtras{})
        extras.reset();
    else
        extras = std::make_shared<const PlaceExtras>(std::move(e));
}

} // namespace spoolmar
