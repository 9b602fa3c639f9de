// The selections XML's methods make (children(), elements("x"), attribute("id")...), one node at a
// time, so XMLList's methods of the same names make them over each of its items.
#pragma once

#include <vector>

#include "engine/avm2/xml_node.h"

namespace spoolmar::avm2 {

enum class XmlSelect : uint8_t {
    Child,        // child(name): by name, or the child at an index
    Children,     // children()
    Elements,     // elements(name)
    Attribute,    // attribute(name)
    Attributes,   // attributes()
    Comments,     // comments()
    Text,         // text()
    Instructions, // processingInstructions(name)
    Descendants,  // descendants(name)
};

// Appends what `what` selects from `node` with `arg` (undefined: "*") to `out`.
void xmlSelectBy(Machine& m, XmlObject* node, XmlSelect what, Value arg, std::vector<XmlObject*>& out);
// Merges adjacent text nodes below `node` and drops empty ones (normalize()).
void xmlNormalize(Machine& m, XmlObject* node, size_t depth = 0);

void registerXmlListBuiltins(Machine& m);

} // namespace spoolmar::avm2
