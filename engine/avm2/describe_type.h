// describeType: the XML text flash.utils.describeType documents for a value or a class: its name,
// base classes, interfaces, constructor parameters, and its public variables, constants, accessors
// and methods with their types. describeType returns an XML object made from this text when the
// machine has the XML class, and the text as a String otherwise.
#pragma once

#include <string>

#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

std::string describeTypeXml(Machine& m, Value v);

} // namespace spoolmar::avm2
