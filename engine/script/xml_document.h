// The XML text the XML class parses and writes: a small non-validating parser with bounded depth,
// node count and attribute count, and the escaping its toString uses. No script objects here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spoolmar::script {

// Nesting of elements one document may have.
inline constexpr int kMaxXmlDepth = 256;
// Nodes (elements and texts) one parse may make.
inline constexpr std::size_t kMaxXmlNodes = 100'000;
// Attributes on one element.
inline constexpr std::size_t kMaxXmlAttributes = 1024;

struct XmlNode {
    enum Type : int { Element = 1, Text = 3 };
    int type = Element;
    std::string name;  // elements
    std::string value; // texts, entities decoded
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;
};

// The status codes of XML.status.
enum XmlStatus : int {
    kXmlOk = 0,
    kXmlCdataUnterminated = -2,
    kXmlDeclUnterminated = -3,
    kXmlDocTypeUnterminated = -4,
    kXmlCommentUnterminated = -5,
    kXmlMalformedElement = -6,
    kXmlOutOfMemory = -7, // past one of the limits above
    kXmlAttributeUnterminated = -8,
    kXmlMissingEndTag = -9,
    kXmlMissingStartTag = -10,
};

struct XmlParseResult {
    std::vector<XmlNode> nodes; // the top level; what was read before an error stays
    std::string xmlDecl, docTypeDecl;
    bool hasXmlDecl = false, hasDocTypeDecl = false;
    int status = kXmlOk;
};

// ignoreWhite drops the text nodes that are only white space.
XmlParseResult parseXml(std::string_view text, bool ignoreWhite);
// & < > " ' as entities.
std::string escapeXml(std::string_view text);

} // namespace spoolmar::script
