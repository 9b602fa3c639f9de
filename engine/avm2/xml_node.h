// The XML tree: every node is an object of the heap (an XML value is the node itself, so the same
// child read twice is the same object and a change made through one reference is seen through all).
// Elements hold their children, attributes and the namespaces they declare; every node knows its
// parent. XMLList is an ordered list of nodes that remembers where it was read from, so assigning
// through an empty list (x.a.b = 1) can create what it names. QName is a namespace URI and a local
// name. The tree operations here keep the documented invariants: no node is its own ancestor, and
// attributes and children are owned by one parent at a time.
#pragma once

#include <string>
#include <vector>

#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

// Levels the recursive tree operations (copy, print, compare, descendants) follow. Scripts can
// build trees deeper than parsed text may nest; past this the operation is refused, not the stack.
inline constexpr size_t kMaxXmlTreeDepth = 1024;
// Nodes one recursive walk (copy, compare, descendants) visits. appendChild leaves a node in its old
// parent as well, so a script can make a node listed under many parents and a tree that is small
// in memory but exponentially large to walk; past this the walk is stopped.
inline constexpr size_t kMaxXmlWalkNodes = 1u << 21;

enum class XmlKind : uint8_t { Element, Attribute, Text, Comment, Instruction };

// One namespace declaration; prefix nullptr when no prefix is known (a namespace made from a URI).
struct XmlNs {
    String* prefix_ = nullptr;
    String* uri_ = nullptr;
};

class XmlObject final : public Object {
public:
    XmlObject(Traits* traits, Object* proto, ClassObject* cls);
    void trace(Heap& h) override;
    size_t bytes() const override;
    ObjectKind kind() const override { return ObjectKind::Xml; }
    bool isElement() const { return xkind_ == XmlKind::Element; }

    XmlKind xkind_ = XmlKind::Text;
    String* uri_ = nullptr;    // element and attribute names
    String* local_ = nullptr;  // element and attribute names, an instruction's target
    String* prefix_ = nullptr; // the prefix the name was written with, when known
    String* value_ = nullptr;  // text, comment, instruction body, attribute value
    XmlObject* parent_ = nullptr;
    std::vector<XmlObject*> children_;
    std::vector<XmlObject*> attributes_;
    std::vector<XmlNs> namespaces_; // declared on this element
};

class XmlListObject final : public Object {
public:
    XmlListObject(Traits* traits, Object* proto, ClassObject* cls);
    void trace(Heap& h) override;
    size_t bytes() const override { return Object::bytes() + items_.capacity() * sizeof(void*); }
    ObjectKind kind() const override { return ObjectKind::XmlList; }

    std::vector<XmlObject*> items_;
    // Where the list was read from, for assignments that create: the XML or XMLList and the name.
    Object* target_ = nullptr;
    String* targetLocal_ = nullptr; // nullptr: "*"
    String* targetUri_ = nullptr;   // nullptr: the default namespace
    bool targetAttribute_ = false;
};

class QNameObject final : public Object {
public:
    using Object::Object;
    void trace(Heap& h) override;
    ObjectKind kind() const override { return ObjectKind::QName; }

    String* uri_ = nullptr; // nullptr: any namespace (QName(null, "x"))
    String* local_ = nullptr;
    String* prefix_ = nullptr;
};

// What a property name selects among a node's children or attributes.
struct XmlQuery {
    bool attribute = false;
    String* local = nullptr;  // nullptr: any name
    String* uri = nullptr;    // nullptr: any namespace
    String* prefix = nullptr; // the prefix the name's namespace came with, for what it creates
    bool matches(const XmlObject* node) const;
};

inline XmlObject* asXml(Value v) {
    return v.isObject() && v.o->kind() == ObjectKind::Xml ? static_cast<XmlObject*>(v.o) : nullptr;
}
inline XmlListObject* asXmlList(Value v) {
    return v.isObject() && v.o->kind() == ObjectKind::XmlList ? static_cast<XmlListObject*>(v.o) : nullptr;
}
inline bool isXmlValue(Value v) {
    return asXml(v) || asXmlList(v);
}

// The property rules of XML and XMLList objects (xml_properties.cpp).
const PropertyHooks* xmlNodeHooks();
const PropertyHooks* xmlListHooks();

XmlObject* newXml(Machine& m, XmlKind kind);
// A Namespace value for XML: interned when it has no prefix, its own cell (of the interned URI) when
// it has one.
Namespace* xmlNamespace(Machine& m, String* prefix, String* uri);
XmlListObject* newXmlList(Machine& m);
QNameObject* newQName(Machine& m, String* uri, String* local, String* prefix = nullptr);
// The URI unqualified element names mean (the default XML namespace), interned.
String* defaultXmlUri(Machine& m);
// What a name given to a property operation selects: unqualified names (the public namespace among
// their namespaces) mean the default namespace for elements and no namespace for attributes;
// "@name" and "*" in a run-time string name mean what they do in the language.
XmlQuery xmlQueryOf(Machine& m, const Name& n);
// A name's array index (x[0]), or -1.
int64_t xmlIndexOf(const Name& n);

// A copy of a node and everything under it, with no parent.
XmlObject* copyXml(Machine& m, XmlObject* node);
bool hasSimpleContent(const XmlObject* node);
bool listHasSimpleContent(const XmlListObject* list);
// Node equality as == compares two XML values: same kind, name, value, attributes and children.
bool xmlDeepEquals(const XmlObject* a, const XmlObject* b);
// Puts `child` (or a list's nodes, or text) among node's children at `index`, taking each node from
// its old parent; TypeError when a node would become its own ancestor.
void xmlInsertAt(Machine& m, XmlObject* node, size_t index, Value child);
// Replaces the child at `index` with `value` (nodes, or text), or appends when past the end.
void xmlReplaceAt(Machine& m, XmlObject* node, size_t index, Value value);
void xmlRemoveChildAt(XmlObject* node, size_t index);
// Namespaces in scope at `node`: its own declarations and its ancestors', nearest first per prefix.
std::vector<XmlNs> xmlInScope(const XmlObject* node);
// Appends to `out` node's children (or attributes) that `q` selects.
void xmlSelect(const XmlObject* node, const XmlQuery& q, std::vector<XmlObject*>& out);
// A list of `items`, read from `target` by `q` when given (assignments through it can then create).
XmlListObject* xmlListOf(Machine& m, std::vector<XmlObject*> items, Object* target = nullptr,
                         const XmlQuery* q = nullptr);
// What an argument naming children or attributes selects (a QName, "name", "*", "@name").
XmlQuery xmlQueryOfValue(Machine& m, Value v, bool attribute);
// Appends to `out` the nodes below `node` that `q` selects, in document order (x..name).
void xmlDescendants(Machine& m, XmlObject* node, const XmlQuery& q, std::vector<XmlObject*>& out);
// Throws when a recursive walk went deeper than kMaxXmlTreeDepth.
void checkXmlDepth(Machine& m, size_t depth);

} // namespace spoolmar::avm2
