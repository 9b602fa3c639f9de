// XML markup from the tree: toXMLString of a node or a list, under the machine's prettyPrinting and
// prettyIndent settings. Each element declares the namespaces its names need that no element above
// it (within the printed subtree) declares, so a subtree printed alone is well-formed by itself.
#pragma once

#include <string>

#include "engine/avm2/xml_node.h"

namespace spoolmar::avm2 {

std::u16string xmlMarkup(Machine& m, XmlObject* node);
std::u16string xmlListMarkup(Machine& m, XmlListObject* list);
// Text as element content (& < > escaped) and as an attribute value (& < " and line breaks).
std::u16string escapeXmlText(std::u16string_view s);
std::u16string escapeXmlAttribute(std::u16string_view s);

} // namespace spoolmar::avm2
