// The XMLList class: construction, and its methods, most of them XML's selections made over each
// item in turn. A list of one item also answers every other XML method (xml_properties.cpp).
#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/xml_convert.h"
#include "engine/avm2/xml_methods.h"
#include "engine/avm2/xml_print.h"

namespace spoolmar::avm2 {
namespace {

XmlListObject* thisList(Machine& m, Value self) {
    XmlListObject* l = asXmlList(self);
    if (!l)
        m.throwError(m.builtins().typeError, "A method of XMLList was called on " + m.typeName(self) + ".",
                     1034);
    return l;
}

template <XmlSelect What> Value selectFn(Machine& m, Value self, std::span<const Value> args) {
    XmlListObject* l = thisList(m, self);
    std::vector<XmlObject*> out;
    for (XmlObject* x : l->items_)
        xmlSelectBy(m, x, What, arg(args, 0), out);
    return Value::object(xmlListOf(m, std::move(out), l));
}

Value length(Machine& m, Value self, std::span<const Value>) {
    return Value::integer(int32_t(thisList(m, self)->items_.size()));
}

Value copy(Machine& m, Value self, std::span<const Value>) {
    XmlListObject* l = thisList(m, self);
    std::vector<XmlObject*> out;
    out.reserve(l->items_.size());
    for (XmlObject* x : l->items_)
        out.push_back(copyXml(m, x));
    return Value::object(xmlListOf(m, std::move(out)));
}

Value hasSimple(Machine& m, Value self, std::span<const Value>) {
    return Value::boolean(listHasSimpleContent(thisList(m, self)));
}

Value hasComplex(Machine& m, Value self, std::span<const Value>) {
    XmlListObject* l = thisList(m, self);
    if (l->items_.empty())
        return Value::boolean(false);
    if (l->items_.size() == 1)
        return Value::boolean(l->items_[0]->isElement() && !hasSimpleContent(l->items_[0]));
    return Value::boolean(!listHasSimpleContent(l));
}

Value contains(Machine& m, Value self, std::span<const Value> args) {
    XmlListObject* l = thisList(m, self);
    for (XmlObject* x : l->items_)
        if (xmlLooseEquals(m, Value::object(x), arg(args, 0)))
            return Value::boolean(true);
    return Value::boolean(false);
}

Value normalize(Machine& m, Value self, std::span<const Value>) {
    XmlListObject* l = thisList(m, self);
    for (XmlObject* x : l->items_)
        if (x->isElement())
            xmlNormalize(m, x);
    return self;
}

Value parent(Machine& m, Value self, std::span<const Value>) {
    XmlListObject* l = thisList(m, self);
    if (l->items_.empty())
        return Value();
    XmlObject* p = l->items_[0]->parent_;
    for (XmlObject* x : l->items_)
        if (x->parent_ != p)
            return Value();
    return p ? Value::object(p) : Value();
}

Value toStringFn(Machine& m, Value self, std::span<const Value>) {
    return Value::string(xmlListStringOf(m, thisList(m, self)));
}

Value toXmlStringFn(Machine& m, Value self, std::span<const Value>) {
    return Value::string(m.newString(xmlListMarkup(m, thisList(m, self))));
}

Value valueOf(Machine&, Value self, std::span<const Value>) {
    return self;
}

Value toJson(Machine& m, Value, std::span<const Value>) {
    return m.str("XMLList");
}

Value hasOwnProperty(Machine& m, Value self, std::span<const Value> args) {
    XmlListObject* l = thisList(m, self);
    Name n = m.publicName(m.toString(arg(args, 0)));
    if (int64_t i = xmlIndexOf(n); i >= 0)
        return Value::boolean(size_t(i) < l->items_.size());
    XmlQuery q = xmlQueryOf(m, n);
    std::vector<XmlObject*> found;
    for (XmlObject* x : l->items_)
        xmlSelect(x, q, found);
    return Value::boolean(!found.empty());
}

Value propertyIsEnumerable(Machine& m, Value self, std::span<const Value> args) {
    XmlListObject* l = thisList(m, self);
    int64_t i = arrayIndexOf(m.toString(arg(args, 0))->text_);
    return Value::boolean(i >= 0 && size_t(i) < l->items_.size());
}

Value listConstruct(Machine& m, Value, std::span<const Value> args) {
    Value v = arg(args, 0);
    if (XmlListObject* l = asXmlList(v))
        return Value::object(xmlListOf(m, l->items_));
    return Value::object(toXmlList(m, v));
}

Value listCall(Machine& m, Value, std::span<const Value> args) {
    return Value::object(toXmlList(m, arg(args, 0)));
}

} // namespace

void registerXmlListBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.xmlList = m.defineClass("XMLList", b.object, listConstruct, listCall, ObjectKind::Plain, true);
    b.xmlList->final_ = true;
    struct {
        const char* name;
        NativeFn fn;
        int arity;
    } methods[] = {
        {"attribute", selectFn<XmlSelect::Attribute>, 1},
        {"attributes", selectFn<XmlSelect::Attributes>, 0},
        {"child", selectFn<XmlSelect::Child>, 1},
        {"children", selectFn<XmlSelect::Children>, 0},
        {"comments", selectFn<XmlSelect::Comments>, 0},
        {"contains", contains, 1},
        {"copy", copy, 0},
        {"descendants", selectFn<XmlSelect::Descendants>, 1},
        {"elements", selectFn<XmlSelect::Elements>, 1},
        {"hasComplexContent", hasComplex, 0},
        {"hasSimpleContent", hasSimple, 0},
        {"length", length, 0},
        {"normalize", normalize, 0},
        {"parent", parent, 0},
        {"processingInstructions", selectFn<XmlSelect::Instructions>, 1},
        {"text", selectFn<XmlSelect::Text>, 0},
        {"toString", toStringFn, 0},
        {"toXMLString", toXmlStringFn, 0},
        {"valueOf", valueOf, 0},
        {"toJSON", toJson, 1},
        {"hasOwnProperty", hasOwnProperty, 1},
        {"propertyIsEnumerable", propertyIsEnumerable, 1},
    };
    for (const auto& f : methods)
        m.defineMethod(b.xmlList->prototype_, f.name, f.fn, f.arity);
}

} // namespace spoolmar::avm2
