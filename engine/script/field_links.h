// Links in a field's text (<a href>): a click on one runs "asfunction:name,argument" as a call of the
// timeline's function `name` with the argument; other targets go where getURL's go (refused as the url
// policy says).
#pragma once

#include "engine/model/graphics_types.h"
#include "engine/script/script_parts.h"

namespace spoolmar::script {

// The pointer went down at `local` (the field's own twips) on `field`: whether a link was there.
bool followFieldLink(ScriptParts& parts, const Instance& field, Point local);

} // namespace spoolmar::script
