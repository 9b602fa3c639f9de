// The XML text reader behind XML and XMLList: a bounded parser from UTF-16 text to a flat tree of
// elements, text, comments and processing instructions, with entities and CDATA decoded and every
// element's and attribute's prefix resolved against the namespace declarations in scope. It needs no
// machine, so it runs alone (tests, fuzzing). Malformed or oversized text is refused with the
// language's error number and message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spoolmar::avm2 {

// Elements nested inside one another in one text: the tree's printers and copiers recurse once a
// level, and real documents nest a few dozen levels at most.
inline constexpr std::size_t kMaxXmlDepth = 256;
// Nodes (elements, attributes, text, comments, instructions) one text may make. A node costs a few
// hundred bytes while parsed and again as an object; real documents (configuration, feeds, levels)
// hold far fewer.
inline constexpr std::size_t kMaxXmlNodes = 1u << 18;
// Namespace declarations in scope at any point of one text (every name is resolved against them;
// documents use a handful).
inline constexpr std::size_t kMaxXmlNamespaces = 256;
// Code units of one text given to the parser (the machine's longest string).
inline constexpr std::size_t kMaxXmlTextUnits = 4u << 20;

// The namespace of the prefix "xml", bound in every document.
inline constexpr char16_t kXmlNamespaceUri[] = u"http://www.w3.org/XML/1998/namespace";

struct XmlParseOptions {
    bool ignoreWhitespace = true; // drop white-space-only text, trim the rest
    bool ignoreComments = true;
    bool ignoreInstructions = true;
    std::u16string defaultUri; // the namespace of unprefixed element names
};

struct ParsedAttr {
    std::u16string prefix, local, uri, value;
};

struct ParsedNsDecl {
    std::u16string prefix; // empty: the default namespace
    std::u16string uri;
};

struct ParsedNode {
    enum class Kind : uint8_t { Element, Text, Comment, Instruction };
    Kind kind = Kind::Text;
    int32_t parent = -1;               // index of the enclosing element, -1 at the top
    std::u16string prefix, local, uri; // element; an instruction's target in local
    std::u16string text;               // text, comment, instruction body
    std::vector<ParsedAttr> attrs;
    std::vector<ParsedNsDecl> nsDecls;
};

struct XmlParseError {
    int id = 0; // the run-time error number (1085, 1090...)
    std::string message;
};

struct ParsedXml {
    // Nodes in document order; a node's parent comes before it.
    std::vector<ParsedNode> nodes;
    XmlParseError error; // id 0: parsed
    bool ok() const { return error.id == 0; }
};

// Reads `text` as element content: any number of top-level nodes (XMLList's form; XML takes the
// one it holds).
ParsedXml ParseXml(std::u16string_view text, const XmlParseOptions& options);

} // namespace spoolmar::avm2
