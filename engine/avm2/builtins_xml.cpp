// The XML class: construction from text and other XML, the class's settings (ignoreComments,
// prettyPrinting...), and its methods over one node. XMLList's are in builtins_xmllist.cpp.
#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/xml_convert.h"
#include "engine/avm2/xml_methods.h"
#include "engine/avm2/xml_parser.h"
#include "engine/avm2/xml_print.h"
#include "engine/ecma/utf16_text.h"
#include "engine/ecma/xml_name.h"

namespace spoolmar::avm2 {

void xmlSelectBy(Machine& m, XmlObject* node, XmlSelect what, Value arg, std::vector<XmlObject*>& out) {
    auto ofKind = [&](XmlKind k) {
        for (XmlObject* c : node->children_)
            if (c->xkind_ == k)
                out.push_back(c);
    };
    switch (what) {
    case XmlSelect::Child: {
        if (!arg.isObject()) {
            String* s = m.toString(arg);
            int64_t i = arrayIndexOf(s->text_);
            if (i >= 0) {
                if (size_t(i) < node->children_.size())
                    out.push_back(node->children_[size_t(i)]);
                return;
            }
        }
        xmlSelect(node, xmlQueryOfValue(m, arg, false), out);
        return;
    }
    case XmlSelect::Children:
        out.insert(out.end(), node->children_.begin(), node->children_.end());
        return;
    case XmlSelect::Elements: {
        XmlQuery q = xmlQueryOfValue(m, arg, false);
        for (XmlObject* c : node->children_)
            if (c->isElement() && q.matches(c))
                out.push_back(c);
        return;
    }
    case XmlSelect::Attribute:
        xmlSelect(node, xmlQueryOfValue(m, arg, true), out);
        return;
    case XmlSelect::Attributes:
        out.insert(out.end(), node->attributes_.begin(), node->attributes_.end());
        return;
    case XmlSelect::Comments:
        ofKind(XmlKind::Comment);
        return;
    case XmlSelect::Text:
        ofKind(XmlKind::Text);
        return;
    case XmlSelect::Instructions: {
        XmlQuery q = xmlQueryOfValue(m, arg, false);
        for (XmlObject* c : node->children_)
            if (c->xkind_ == XmlKind::Instruction && (!q.local || q.local->text_ == c->local_->text_))
                out.push_back(c);
        return;
    }
    case XmlSelect::Descendants:
        if (node->isElement())
            xmlDescendants(m, node, xmlQueryOfValue(m, arg, false), out);
        return;
    }
}

void xmlNormalize(Machine& m, XmlObject* node, size_t depth) {
    checkXmlDepth(m, depth);
    auto& c = node->children_;
    for (size_t i = 0; i < c.size();) {
        XmlObject* k = c[i];
        if (k->isElement()) {
            xmlNormalize(m, k, depth + 1);
            ++i;
        } else if (k->xkind_ == XmlKind::Text) {
            while (i + 1 < c.size() && c[i + 1]->xkind_ == XmlKind::Text) {
                k->value_ = m.newString(k->value_->text_ + c[i + 1]->value_->text_);
                xmlRemoveChildAt(node, i + 1);
            }
            if (k->value_->text_.empty())
                xmlRemoveChildAt(node, i);
            else
                ++i;
        } else {
            ++i;
        }
    }
}

namespace {

XmlObject* thisXml(Machine& m, Value self) {
    XmlObject* x = asXml(self);
    if (!x)
        m.throwError(m.builtins().typeError, "A method of XML was called on " + m.typeName(self) + ".", 1034);
    return x;
}

template <XmlSelect What> Value selectFn(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    std::vector<XmlObject*> out;
    xmlSelectBy(m, x, What, arg(args, 0), out);
    return Value::object(xmlListOf(m, std::move(out), x));
}

// The node a method argument stands for (an XML, or a list of one).
XmlObject* nodeArg(Value v) {
    if (XmlObject* x = asXml(v))
        return x;
    if (XmlListObject* l = asXmlList(v); l && l->items_.size() == 1)
        return l->items_[0];
    return nullptr;
}

size_t indexIn(const XmlObject* parent, const XmlObject* child) {
    const auto& c = parent->children_;
    return size_t(std::find(c.begin(), c.end(), child) - c.begin());
}

// Text arguments become text before any node is touched (ToString may run script).
Value childArg(Machine& m, std::span<const Value> args, size_t i) {
    Value v = arg(args, i);
    return isXmlValue(v) ? v : Value::string(m.toString(v));
}

Value appendChild(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    xmlInsertAt(m, x, x->children_.size(), childArg(m, args, 0));
    return self;
}

Value prependChild(Machine& m, Value self, std::span<const Value> args) {
    xmlInsertAt(m, thisXml(m, self), 0, childArg(m, args, 0));
    return self;
}

Value insertChild(Machine& m, Value self, std::span<const Value> args, bool after) {
    XmlObject* x = thisXml(m, self);
    Value child = childArg(m, args, 1);
    if (!x->isElement())
        return Value();
    Value ref = arg(args, 0);
    if (ref.isNullish()) {
        xmlInsertAt(m, x, after ? 0 : x->children_.size(), child);
        return self;
    }
    XmlObject* r = nodeArg(ref);
    size_t i = r ? indexIn(x, r) : x->children_.size();
    if (i >= x->children_.size())
        return Value();
    xmlInsertAt(m, x, after ? i + 1 : i, child);
    return self;
}

Value insertChildAfter(Machine& m, Value self, std::span<const Value> args) {
    return insertChild(m, self, args, true);
}

Value insertChildBefore(Machine& m, Value self, std::span<const Value> args) {
    return insertChild(m, self, args, false);
}

Value childIndex(Machine& m, Value self, std::span<const Value>) {
    XmlObject* x = thisXml(m, self);
    if (!x->parent_ || x->xkind_ == XmlKind::Attribute)
        return Value::integer(-1);
    return Value::integer(int32_t(indexIn(x->parent_, x)));
}

Value contains(Machine& m, Value self, std::span<const Value> args) {
    return Value::boolean(xmlLooseEquals(m, Value::object(thisXml(m, self)), arg(args, 0)));
}

Value copy(Machine& m, Value self, std::span<const Value>) {
    return Value::object(copyXml(m, thisXml(m, self)));
}

Value hasComplex(Machine& m, Value self, std::span<const Value>) {
    XmlObject* x = thisXml(m, self);
    return Value::boolean(x->isElement() && !hasSimpleContent(x));
}

Value hasSimple(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(hasSimpleContent(thisXml(m, self)));
}

Value namespaceArray(Machine& m, const std::vector<XmlNs>& list) {
    ArrayObject* a = m.newArray(list.size());
    for (const XmlNs& ns : list)
        a->elements_.push_back(Value::nspace(xmlNamespace(m, ns.prefix_, ns.uri_)));
    return Value::object(a);
}

Value inScopeNamespaces(Machine& m, Value self, std::span<const Value>) {
    return namespaceArray(m, xmlInScope(thisXml(m, self)));
}

Value namespaceDeclarations(Machine& m, Value self, std::span<const Value>) {
    return namespaceArray(m, thisXml(m, self)->namespaces_);
}

Value length(Machine&, Value, std::span<const Value>) {
    return Value::integer(1);
}

bool named(const XmlObject* x) {
    return x->xkind_ == XmlKind::Element || x->xkind_ == XmlKind::Attribute ||
           x->xkind_ == XmlKind::Instruction;
}

Value localName(Machine& m, Value self, std::span<const Value>) {
    XmlObject* x = thisXml(m, self);
    return named(x) ? Value::string(x->local_) : Value::null();
}

Value name(Machine& m, Value self, std::span<const Value>) {
    XmlObject* x = thisXml(m, self);
    if (!named(x))
        return Value::null();
    return Value::object(newQName(m, x->uri_ ? x->uri_ : m.intern(""), x->local_, x->prefix_));
}

String* prefixInScope(XmlObject* x, const String* uri) {
    for (const XmlNs& ns : xmlInScope(x->xkind_ == XmlKind::Attribute && x->parent_ ? x->parent_ : x))
        if (ns.uri_ && uri && ns.uri_->text_ == uri->text_)
            return ns.prefix_;
    return nullptr;
}

Value namespaceOf(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    if (!args.empty()) {
        String* p = m.toString(args[0]);
        for (const XmlNs& ns : xmlInScope(x))
            if (ns.prefix_ && ns.prefix_->text_ == p->text_)
                return Value::nspace(xmlNamespace(m, ns.prefix_, ns.uri_));
        return Value();
    }
    if (x->xkind_ != XmlKind::Element && x->xkind_ != XmlKind::Attribute)
        return Value::null();
    String* prefix = prefixInScope(x, x->uri_);
    if (!prefix)
        prefix = x->prefix_;
    if (!prefix && x->uri_->text_.empty())
        prefix = x->uri_;
    return Value::nspace(xmlNamespace(m, prefix, x->uri_));
}

Value nodeKind(Machine& m, Value self, std::span<const Value>) {
    switch (thisXml(m, self)->xkind_) {
    case XmlKind::Element:
        return m.str("element");
    case XmlKind::Attribute:
        return m.str("attribute");
    case XmlKind::Text:
        return m.str("text");
    case XmlKind::Comment:
        return m.str("comment");
    default:
        return m.str("processing-instruction");
    }
}

Value normalize(Machine& m, Value self, std::span<const Value>) {
    xmlNormalize(m, thisXml(m, self));
    return self;
}

Value parent(Machine& m, Value self, std::span<const Value>) {
    XmlObject* x = thisXml(m, self);
    return x->parent_ ? Value::object(x->parent_) : Value();
}

Value replace(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Value v = childArg(m, args, 1);
    if (!x->isElement())
        return self;
    Value which = arg(args, 0);
    if (!which.isObject()) {
        int64_t i = arrayIndexOf(m.toString(which)->text_);
        if (i >= 0) {
            xmlReplaceAt(m, x, size_t(std::min<int64_t>(i, int64_t(x->children_.size()))), v);
            return self;
        }
    }
    XmlQuery q = xmlQueryOfValue(m, which, false);
    size_t first = SIZE_MAX;
    for (size_t k = x->children_.size(); k-- > 0;)
        if (q.matches(x->children_[k])) {
            if (first != SIZE_MAX)
                xmlRemoveChildAt(x, first);
            first = k;
        }
    if (first != SIZE_MAX)
        xmlReplaceAt(m, x, first, v);
    return self;
}

Value setChildren(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Value v = childArg(m, args, 0);
    if (!x->isElement())
        return self;
    while (!x->children_.empty())
        xmlRemoveChildAt(x, x->children_.size() - 1);
    if (isXmlValue(v) || !v.s->text_.empty())
        xmlInsertAt(m, x, 0, v);
    return self;
}

String* checkedName(Machine& m, String* s) {
    if (!ecma::isXmlName(ecma::toUtf8(s->text_)))
        m.throwError(m.builtins().typeError, "Invalid XML name: " + ecma::toUtf8(s->text_) + ".", 1117);
    return s;
}

Value setLocalName(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Value v = arg(args, 0);
    String* local = v.isObject() && v.o->kind() == ObjectKind::QName ? static_cast<QNameObject*>(v.o)->local_
                                                                     : m.toString(v);
    if (named(x))
        x->local_ = checkedName(m, local);
    return Value();
}

Value setName(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Value v = arg(args, 0);
    if (!named(x))
        return Value();
    if (v.isObject() && v.o->kind() == ObjectKind::QName) {
        auto* q = static_cast<QNameObject*>(v.o);
        x->local_ = checkedName(m, q->local_);
        if (q->uri_) {
            x->uri_ = q->uri_;
            x->prefix_ = q->prefix_ ? q->prefix_ : prefixInScope(x, q->uri_);
        }
        return Value();
    }
    x->local_ = checkedName(m, m.toString(v));
    if (x->xkind_ == XmlKind::Element) {
        x->uri_ = defaultXmlUri(m);
        x->prefix_ = prefixInScope(x, x->uri_);
    }
    return Value();
}

Namespace* namespaceArg(Machine& m, Value v) {
    if (v.tag == Tag::Namespace)
        return v.ns;
    Value made = m.construct(Value::object(m.builtins().namespaceClass), std::span<const Value>(&v, 1));
    return made.tag == Tag::Namespace ? made.ns : m.publicNs();
}

Value setNamespace(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Namespace* ns = namespaceArg(m, arg(args, 0));
    if (x->xkind_ != XmlKind::Element && x->xkind_ != XmlKind::Attribute)
        return Value();
    x->uri_ = ns->uri_;
    x->prefix_ = ns->prefix_;
    return Value();
}

Value addNamespace(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Namespace* ns = namespaceArg(m, arg(args, 0));
    if (!x->isElement() || !ns->prefix_)
        return self;
    for (XmlNs& d : x->namespaces_)
        if (d.prefix_ && d.prefix_->text_ == ns->prefix_->text_) {
            d.uri_ = ns->uri_;
            return self;
        }
    if (x->namespaces_.size() >= kMaxXmlNamespaces)
        m.throwError(m.builtins().rangeError, "An XML element declares more than " +
                                                  std::to_string(kMaxXmlNamespaces) + " namespaces.");
    x->namespaces_.push_back({ns->prefix_, ns->uri_});
    return self;
}

Value removeNamespace(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Namespace* ns = namespaceArg(m, arg(args, 0));
    std::erase_if(x->namespaces_, [&](const XmlNs& d) {
        return d.uri_->text_ == ns->uri_->text_ &&
               (!ns->prefix_ || (d.prefix_ && d.prefix_->text_ == ns->prefix_->text_));
    });
    return self;
}

Value toStringFn(Machine& m, Value self, std::span<const Value>) {
    return Value::string(xmlStringOf(m, thisXml(m, self)));
}

Value toXmlStringFn(Machine& m, Value self, std::span<const Value>) {
    return Value::string(m.newString(xmlMarkup(m, thisXml(m, self))));
}

Value valueOf(Machine&, Value self, std::span<const Value>) {
    return self;
}

Value toJson(Machine& m, Value, std::span<const Value>) {
    return m.str("XML");
}

// An XML's own properties are its children and attributes (x.hasOwnProperty("@id")).
Value hasOwnProperty(Machine& m, Value self, std::span<const Value> args) {
    XmlObject* x = thisXml(m, self);
    Name n = m.publicName(m.toString(arg(args, 0)));
    if (int64_t i = xmlIndexOf(n); i >= 0)
        return Value::boolean(i == 0);
    std::vector<XmlObject*> found;
    xmlSelect(x, xmlQueryOf(m, n), found);
    return Value::boolean(!found.empty());
}

// Only the node itself, as index 0, is enumerated.
Value propertyIsEnumerable(Machine& m, Value self, std::span<const Value> args) {
    thisXml(m, self);
    return Value::boolean(m.toString(arg(args, 0))->text_ == u"0");
}

Value xmlConstruct(Machine& m, Value, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (XmlObject* x = asXml(v))
        return Value::object(copyXml(m, x));
    return Value::object(toXml(m, v));
}

Value xmlCall(Machine& m, Value, std::span<const Value> args) {
    return Value::object(toXml(m, arg(args, 0)));
}

// --- The class's settings ---

Value settingsObject(Machine& m, const XmlSettings& s) {
    Object* o = m.newObject();
    o->dyn().set(u"ignoreComments", Value::boolean(s.ignoreComments));
    o->dyn().set(u"ignoreProcessingInstructions", Value::boolean(s.ignoreProcessingInstructions));
    o->dyn().set(u"ignoreWhitespace", Value::boolean(s.ignoreWhitespace));
    o->dyn().set(u"prettyPrinting", Value::boolean(s.prettyPrinting));
    o->dyn().set(u"prettyIndent", Value::integer(s.prettyIndent));
    return Value::object(o);
}

Value settings(Machine& m, Value, std::span<const Value>) {
    return settingsObject(m, m.xmlSettings_);
}

Value defaultSettings(Machine& m, Value, std::span<const Value>) {
    return settingsObject(m, XmlSettings{});
}

Value setSettings(Machine& m, Value, std::span<const Value> args) {
    Value o = arg(args, 0);
    if (o.isNullish()) {
        m.xmlSettings_ = XmlSettings{};
        return Value();
    }
    if (!o.isObject())
        return Value();
    XmlSettings& s = m.xmlSettings_;
    for (auto [name, field] : {std::pair{"ignoreComments", &s.ignoreComments},
                               {"ignoreProcessingInstructions", &s.ignoreProcessingInstructions},
                               {"ignoreWhitespace", &s.ignoreWhitespace},
                               {"prettyPrinting", &s.prettyPrinting}}) {
        Value v = m.getPublic(o, name);
        if (v.tag == Tag::Boolean)
            *field = v.b;
    }
    Value indent = m.getPublic(o, "prettyIndent");
    if (indent.isNumeric())
        s.prettyIndent = std::clamp(m.toInt32(indent), 0, 64);
    return Value();
}

template <bool XmlSettings::*Field> Value getFlag(Machine& m, Value, std::span<const Value>) {
    return Value::boolean(m.xmlSettings_.*Field);
}

template <bool XmlSettings::*Field> Value setFlag(Machine& m, Value, std::span<const Value> args) {
    m.xmlSettings_.*Field = toBoolean(arg(args, 0));
    return Value();
}

Value getIndent(Machine& m, Value, std::span<const Value>) {
    return Value::integer(m.xmlSettings_.prettyIndent);
}

// Indents past a few dozen spaces only make markup longer; the clamp keeps printing bounded.
Value setIndent(Machine& m, Value, std::span<const Value> args) {
    m.xmlSettings_.prettyIndent = std::clamp(m.toInt32(arg(args, 0)), 0, 64);
    return Value();
}

} // namespace

void registerXmlBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.xml = m.defineClass("XML", b.object, xmlConstruct, xmlCall, ObjectKind::Plain, true);
    b.xml->final_ = true;
    Traits* statics = b.xml->traits_;
    m.defineGetter(statics, "ignoreComments", getFlag<&XmlSettings::ignoreComments>);
    m.defineSetter(statics, "ignoreComments", setFlag<&XmlSettings::ignoreComments>);
    m.defineGetter(statics, "ignoreProcessingInstructions",
                   getFlag<&XmlSettings::ignoreProcessingInstructions>);
    m.defineSetter(statics, "ignoreProcessingInstructions",
                   setFlag<&XmlSettings::ignoreProcessingInstructions>);
    m.defineGetter(statics, "ignoreWhitespace", getFlag<&XmlSettings::ignoreWhitespace>);
    m.defineSetter(statics, "ignoreWhitespace", setFlag<&XmlSettings::ignoreWhitespace>);
    m.defineGetter(statics, "prettyPrinting", getFlag<&XmlSettings::prettyPrinting>);
    m.defineSetter(statics, "prettyPrinting", setFlag<&XmlSettings::prettyPrinting>);
    m.defineGetter(statics, "prettyIndent", getIndent);
    m.defineSetter(statics, "prettyIndent", setIndent);
    Object* cls = b.xml;
    m.defineMethod(cls, "settings", settings, 0);
    m.defineMethod(cls, "setSettings", setSettings, 1);
    m.defineMethod(cls, "defaultSettings", defaultSettings, 0);

    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } methods[] = {
        {"addNamespace", addNamespace, 1},
        {"appendChild", appendChild, 1},
        {"attribute", selectFn<XmlSelect::Attribute>, 1},
        {"attributes", selectFn<XmlSelect::Attributes>, 0},
        {"child", selectFn<XmlSelect::Child>, 1},
        {"childIndex", childIndex, 0},
        {"children", selectFn<XmlSelect::Children>, 0},
        {"comments", selectFn<XmlSelect::Comments>, 0},
        {"contains", contains, 1},
        {"copy", copy, 0},
        {"descendants", selectFn<XmlSelect::Descendants>, 1},
        {"elements", selectFn<XmlSelect::Elements>, 1},
        {"hasComplexContent", hasComplex, 0},
        {"hasSimpleContent", hasSimple, 0},
        {"inScopeNamespaces", inScopeNamespaces, 0},
        {"insertChildAfter", insertChildAfter, 2},
        {"insertChildBefore", insertChildBefore, 2},
        {"length", length, 0},
        {"localName", localName, 0},
        {"name", name, 0},
        {"namespace", namespaceOf, 1},
        {"namespaceDeclarations", namespaceDeclarations, 0},
        {"nodeKind", nodeKind, 0},
        {"normalize", normalize, 0},
        {"parent", parent, 0},
        {"prependChild", prependChild, 1},
        {"processingInstructions", selectFn<XmlSelect::Instructions>, 1},
        {"removeNamespace", removeNamespace, 1},
        {"replace", replace, 2},
        {"setChildren", setChildren, 1},
        {"setLocalName", setLocalName, 1},
        {"setName", setName, 1},
        {"setNamespace", setNamespace, 1},
        {"text", selectFn<XmlSelect::Text>, 0},
        {"toString", toStringFn, 0},
        {"toXMLString", toXmlStringFn, 0},
        {"valueOf", valueOf, 0},
        {"toJSON", toJson, 1},
        {"hasOwnProperty", hasOwnProperty, 1},
        {"propertyIsEnumerable", propertyIsEnumerable, 1},
    };
    for (const auto& f : methods)
        m.defineMethod(b.xml->prototype_, f.name, f.fn, f.arity);
    registerXmlListBuiltins(m);
}

} // namespace spoolmar::avm2
