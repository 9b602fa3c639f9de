#include "engine/avm2/xml_convert.h"

#include <unordered_map>

#include "engine/avm2/xml_parser.h"
#include "engine/avm2/xml_print.h"

namespace spoolmar::avm2 {

std::vector<XmlObject*> parseXmlNodes(Machine& m, std::u16string_view text) {
    const XmlSettings& s = m.xmlSettings_;
    XmlParseOptions o;
    o.ignoreWhitespace = s.ignoreWhitespace;
    o.ignoreComments = s.ignoreComments;
    o.ignoreInstructions = s.ignoreProcessingInstructions;
    o.defaultUri = defaultXmlUri(m)->text_;
    ParsedXml parsed = ParseXml(text, o);
    if (!parsed.ok())
        m.throwError(m.builtins().typeError, parsed.error.message, parsed.error.id);
    // Names repeat: one string each.
    std::unordered_map<std::u16string, String*> names;
    auto name = [&](const std::u16string& s) {
        auto it = names.find(s);
        if (it != names.end())
            return it->second;
        String* str = m.newString(s);
        names.emplace(s, str);
        return str;
    };
    std::vector<XmlObject*> made(parsed.nodes.size());
    std::vector<XmlObject*> top;
    for (size_t i = 0; i < parsed.nodes.size(); ++i) {
        const ParsedNode& p = parsed.nodes[i];
        XmlObject* x = nullptr;
        switch (p.kind) {
        case ParsedNode::Kind::Element:
            x = newXml(m, XmlKind::Element);
            x->uri_ = name(p.uri);
            x->local_ = name(p.local);
            x->prefix_ = name(p.prefix);
            for (const ParsedNsDecl& d : p.nsDecls)
                x->namespaces_.push_back({name(d.prefix), name(d.uri)});
            for (const ParsedAttr& a : p.attrs) {
                XmlObject* at = newXml(m, XmlKind::Attribute);
                at->uri_ = name(a.uri);
                at->local_ = name(a.local);
                at->prefix_ = name(a.prefix);
                at->value_ = m.newString(a.value);
                at->parent_ = x;
                x->attributes_.push_back(at);
            }
            break;
        case ParsedNode::Kind::Text:
            x = newXml(m, XmlKind::Text);
            x->value_ = m.newString(p.text);
            break;
        case ParsedNode::Kind::Comment:
            x = newXml(m, XmlKind::Comment);
            x->value_ = m.newString(p.text);
            break;
        case ParsedNode::Kind::Instruction:
            x = newXml(m, XmlKind::Instruction);
            x->local_ = name(p.local);
            x->uri_ = name(u"");
            x->value_ = m.newString(p.text);
            break;
        }
        m.heap().noteGrowth(64 + p.attrs.size() * 64);
        made[i] = x;
        if (p.parent >= 0) {
            x->parent_ = made[size_t(p.parent)];
            x->parent_->children_.push_back(x);
        } else {
            top.push_back(x);
        }
    }
    return top;
}

namespace {

XmlObject* textNode(Machine& m, String* s) {
    XmlObject* t = newXml(m, XmlKind::Text);
    t->value_ = s;
    return t;
}

XmlObject* singleOf(Machine& m, const std::vector<XmlObject*>& nodes) {
    if (nodes.empty())
        return textNode(m, m.intern(std::u16string_view()));
    if (nodes.size() > 1)
        m.throwError(m.builtins().typeError,
                     "The markup in the document following the root element must be well-formed.", 1088);
    return nodes[0];
}

} // namespace

XmlObject* toXml(Machine& m, Value v) {
    if (XmlObject* x = asXml(v))
        return x;
    if (XmlListObject* l = asXmlList(v)) {
        if (l->items_.size() == 1)
            return l->items_[0];
        m.throwError(m.builtins().typeError,
                     "The markup in the document following the root element must be well-formed.", 1088);
    }
    if (v.isNullish())
        return textNode(m, m.intern(std::u16string_view()));
    String* text = m.toString(v);
    return singleOf(m, parseXmlNodes(m, text->text_));
}

XmlListObject* toXmlList(Machine& m, Value v) {
    if (XmlListObject* l = asXmlList(v))
        return l;
    if (XmlObject* x = asXml(v)) {
        XmlListObject* l = newXmlList(m);
        l->items_.push_back(x);
        return l;
    }
    if (v.isNullish())
        return newXmlList(m);
    String* text = m.toString(v);
    std::vector<XmlObject*> nodes = parseXmlNodes(m, text->text_);
    XmlListObject* l = newXmlList(m);
    l->items_ = std::move(nodes);
    return l;
}

XmlObject* xmlFromText(Machine& m, std::u16string_view text) {
    return singleOf(m, parseXmlNodes(m, text));
}

String* xmlStringOf(Machine& m, XmlObject* node) {
    switch (node->xkind_) {
    case XmlKind::Text:
    case XmlKind::Attribute:
        return node->value_ ? node->value_ : m.intern(std::u16string_view());
    case XmlKind::Element:
        if (hasSimpleContent(node)) {
            if (node->children_.size() == 1 && node->children_[0]->xkind_ == XmlKind::Text)
                return node->children_[0]->value_;
            std::u16string s;
            for (XmlObject* c : node->children_)
                if (c->xkind_ == XmlKind::Text)
                    s += c->value_->text_;
            return m.newString(std::move(s));
        }
        [[fallthrough]];
    default:
        return m.newString(xmlMarkup(m, node));
    }
}

String* xmlListStringOf(Machine& m, XmlListObject* list) {
    if (list->items_.size() == 1)
        return xmlStringOf(m, list->items_[0]);
    if (!listHasSimpleContent(list))
        return m.newString(xmlListMarkup(m, list));
    std::u16string s;
    for (XmlObject* x : list->items_)
        if (x->xkind_ != XmlKind::Comment && x->xkind_ != XmlKind::Instruction) {
            s += xmlStringOf(m, x)->text_;
            if (s.size() > kMaxStringBytes / 2)
                m.stop("a string grew longer than " + std::to_string(kMaxStringBytes >> 20) + " MB");
        }
    return m.newString(std::move(s));
}

bool xmlLooseEquals(Machine& m, Value a, Value b) {
    if (XmlListObject* l = asXmlList(a)) {
        if (l->items_.empty())
            return b.isUndefined() || (asXmlList(b) && asXmlList(b)->items_.empty());
        if (l->items_.size() == 1)
            return xmlLooseEquals(m, Value::object(l->items_[0]), b);
        XmlListObject* r = asXmlList(b);
        if (!r || r->items_.size() != l->items_.size())
            return false;
        for (size_t i = 0; i < l->items_.size(); ++i)
            if (!xmlLooseEquals(m, Value::object(l->items_[i]), Value::object(r->items_[i])))
                return false;
        return true;
    }
    if (asXmlList(b))
        return xmlLooseEquals(m, b, a);
    XmlObject* x = asXml(a);
    if (!x)
        return asXml(b) && xmlLooseEquals(m, b, a);
    if (XmlObject* y = asXml(b)) {
        auto leaf = [](const XmlObject* n) {
            return n->xkind_ == XmlKind::Text || n->xkind_ == XmlKind::Attribute;
        };
        if ((leaf(x) && hasSimpleContent(y)) || (leaf(y) && hasSimpleContent(x)))
            return xmlStringOf(m, x)->text_ == xmlStringOf(m, y)->text_;
        return xmlDeepEquals(x, y);
    }
    if (b.isNullish())
        return false;
    String* other = m.toString(b);
    return xmlStringOf(m, x)->text_ == other->text_;
}

} // namespace spoolmar::avm2
