// Links in a field's text (<a href>): a click on one runs "asfunction:name,argument" as a call of the
// timeline's function `name` with the argument; other targets go where getURL's go (refused as the url
// policy says). While the pointer is over a link, the link takes its field's style sheet's a:hover
// style (a:active while the button is down), and gives it back when the pointer leaves.
#pragma once

#include "engine/model/graphics_types.h"
#include "engine/model/styled_text.h"
#include "engine/script/script_parts.h"

#include <optional>
#include <utility>

namespace spoolmar::script {

// The pointer went down at `local` (the field's own twips) on `field`: whether a link was there.
bool followFieldLink(ScriptParts& parts, const Instance& field, Point local);

// The characters [begin, end) of the link under `local` on `field`, or none.
std::optional<std::pair<size_t, size_t>> fieldLinkAt(ScriptParts& parts, const Instance& field, Point local);

class LinkHover {
public:
    // The pointer is at `local` on `field` (null: over no field), its button down or not; whether a
    // field's looks changed.
    bool update(ScriptParts& parts, const Instance* field, Point local, bool down);
    // The field went, or its text was set anew: nothing is given back to it.
    void forget(InstanceId id) {
        if (id == field_)
            field_ = 0;
    }

private:
    // The hovered field gets back its text as it was before.
    bool leave(ScriptParts& parts);
    InstanceId field_ = 0;
    std::pair<size_t, size_t> link_{};
    bool active_ = false;
    StyledText before_;    // the field's text before the hover style went on
    uint32_t version_ = 0; // the look's version with it on: any other change keeps what it made
};

} // namespace spoolmar::script
