// Between XML and the machine's other values: text parsed into nodes under the class's settings,
// XML(value) and XMLList(value), a node's string value (the simple content rule), and == between
// XML and anything.
#pragma once

#include <string_view>
#include <vector>

#include "engine/avm2/xml_node.h"

namespace spoolmar::avm2 {

// Reads `text` as XML content under the machine's settings and default namespace; TypeError when it
// is not well-formed. The nodes come without a parent.
std::vector<XmlObject*> parseXmlNodes(Machine& m, std::u16string_view text);
// XML(value) and XMLList(value) as the language converts.
XmlObject* toXml(Machine& m, Value v);
XmlListObject* toXmlList(Machine& m, Value v);
// Builds an XML object from markup: what describeType and other natives that answer with XML call.
// Throws TypeError (as XML(text) does) when the text is not one well-formed element.
XmlObject* xmlFromText(Machine& m, std::u16string_view text);
// A node's string value (toString): text of simple content, else its markup.
String* xmlStringOf(Machine& m, XmlObject* node);
String* xmlListStringOf(Machine& m, XmlListObject* list);
// == with an XML or XMLList on one side.
bool xmlLooseEquals(Machine& m, Value a, Value b);

} // namespace spoolmar::avm2
