#include "engine/avm2/xml_node.h"

#include <unordered_set>

#include "engine/avm2/conversions.h"
#include "engine/avm2/xml_parser.h"

namespace spoolmar::avm2 {

XmlObject::XmlObject(Traits* traits, Object* proto, ClassObject* cls) : Object(traits, proto, cls) {
    dynamic_ = false;
    hooks_ = xmlNodeHooks();
}

void XmlObject::trace(Heap& h) {
    Object::trace(h);
    h.mark(uri_);
    h.mark(local_);
    h.mark(prefix_);
    h.mark(value_);
    h.mark(parent_);
    for (XmlObject* c : children_)
        h.mark(c);
    for (XmlObject* a : attributes_)
        h.mark(a);
    for (const XmlNs& ns : namespaces_) {
        h.mark(ns.prefix_);
        h.mark(ns.uri_);
    }
}

size_t XmlObject::bytes() const {
    return Object::bytes() + (children_.capacity() + attributes_.capacity()) * sizeof(void*) +
           namespaces_.capacity() * sizeof(XmlNs);
}

XmlListObject::XmlListObject(Traits* traits, Object* proto, ClassObject* cls) : Object(traits, proto, cls) {
    dynamic_ = false;
    hooks_ = xmlListHooks();
}

void XmlListObject::trace(Heap& h) {
    Object::trace(h);
    for (XmlObject* i : items_)
        h.mark(i);
    h.mark(target_);
    h.mark(targetLocal_);
    h.mark(targetUri_);
}

void QNameObject::trace(Heap& h) {
    Object::trace(h);
    h.mark(uri_);
    h.mark(local_);
    h.mark(prefix_);
}

bool XmlQuery::matches(const XmlObject* node) const {
    if (attribute) {
        if (node->xkind_ != XmlKind::Attribute)
            return false;
    } else if (!local && !uri) {
        return node->xkind_ != XmlKind::Attribute;
    } else if (node->xkind_ != XmlKind::Element) {
        return false;
    }
    if (local && (!node->local_ || local->text_ != node->local_->text_))
        return false;
    return !uri || (node->uri_ && uri->text_ == node->uri_->text_);
}

XmlObject* newXml(Machine& m, XmlKind kind) {
    ClassObject* c = m.builtins().xml;
    XmlObject* x = m.heap().make<XmlObject>(c->instanceTraits_, c->prototype_, c);
    x->xkind_ = kind;
    return x;
}

XmlListObject* newXmlList(Machine& m) {
    ClassObject* c = m.builtins().xmlList;
    return m.heap().make<XmlListObject>(c->instanceTraits_, c->prototype_, c);
}

QNameObject* newQName(Machine& m, String* uri, String* local, String* prefix) {
    ClassObject* c = m.builtins().qname;
    QNameObject* q = m.heap().make<QNameObject>(c->instanceTraits_, c->prototype_, c);
    q->dynamic_ = false;
    q->uri_ = uri;
    q->local_ = local;
    q->prefix_ = prefix;
    return q;
}

String* defaultXmlUri(Machine& m) {
    Namespace* ns = m.defaultXmlNs();
    return ns ? ns->uri_ : m.intern(std::u16string_view());
}

XmlQuery xmlQueryOf(Machine& m, const Name& n) {
    XmlQuery q;
    q.attribute = n.attribute_;
    if (n.hasIndex_)
        q.local = m.toString(n.index_);
    else
        q.local = n.name_;
    if (q.local && !q.attribute && !q.local->text_.empty() && q.local->text_[0] == '@') {
        q.attribute = true;
        q.local = m.newString(q.local->text_.substr(1));
    }
    if (q.local && q.local->text_ == u"*")
        q.local = nullptr;
    if (n.nsCount_ == 0)
        return q;
    bool unqualified = false;
    for (size_t i = 0; i < n.nsCount_; ++i)
        unqualified = unqualified || n.ns_[i] == m.publicNs();
    if (!unqualified) {
        q.uri = n.ns_[0] ? n.ns_[0]->uri_ : nullptr;
        q.prefix = n.prefix_;
    } else if (!q.local) // "*" and "@*": any namespace
        q.uri = nullptr;
    else if (q.attribute)
        q.uri = m.intern(std::u16string_view());
    else
        q.uri = defaultXmlUri(m);
    return q;
}

int64_t xmlIndexOf(const Name& n) {
    if (n.attribute_)
        return -1;
    if (n.hasIndex_)
        return arrayIndexOf(n.index_.numeric());
    if (n.name_ && !n.name_->text_.empty() && n.name_->text_[0] >= '0' && n.name_->text_[0] <= '9')
        return arrayIndexOf(n.name_->text_);
    return -1;
}

void checkXmlDepth(Machine& m, size_t depth) {
    if (depth > kMaxXmlTreeDepth)
        m.throwError(m.builtins().rangeError,
                     "XML nests deeper than " + std::to_string(kMaxXmlTreeDepth) + " levels.", 1023);
}

namespace {

XmlObject* textNode(Machine& m, String* s) {
    XmlObject* t = newXml(m, XmlKind::Text);
    t->value_ = s;
    return t;
}

void countVisit(Machine& m, size_t& visited) {
    if (++visited > kMaxXmlWalkNodes)
        m.stop("an XML tree had more than " + std::to_string(kMaxXmlWalkNodes) + " nodes to visit");
}

XmlObject* copyAt(Machine& m, XmlObject* node, size_t depth, size_t& visited) {
    checkXmlDepth(m, depth);
    countVisit(m, visited);
    XmlObject* c = newXml(m, node->xkind_);
    c->uri_ = node->uri_;
    c->local_ = node->local_;
    c->prefix_ = node->prefix_;
    c->value_ = node->value_;
    c->namespaces_ = node->namespaces_;
    c->attributes_.reserve(node->attributes_.size());
    for (XmlObject* a : node->attributes_) {
        XmlObject* ac = copyAt(m, a, depth + 1, visited);
        ac->parent_ = c;
        c->attributes_.push_back(ac);
    }
    c->children_.reserve(node->children_.size());
    for (XmlObject* k : node->children_) {
        XmlObject* kc = copyAt(m, k, depth + 1, visited);
        kc->parent_ = c;
        c->children_.push_back(kc);
    }
    m.heap().noteGrowth(64);
    return c;
}

bool sameText(const String* a, const String* b) {
    if (!a || !b)
        return a == b;
    return a == b || a->text_ == b->text_;
}

bool equalsAt(const XmlObject* a, const XmlObject* b, size_t depth, size_t& visited) {
    if (depth > kMaxXmlTreeDepth || ++visited > kMaxXmlWalkNodes)
        return false;
    if (a == b)
        return true;
    if (a->xkind_ != b->xkind_ || !sameText(a->local_, b->local_) || !sameText(a->uri_, b->uri_) ||
        !sameText(a->value_, b->value_) || a->attributes_.size() != b->attributes_.size() ||
        a->children_.size() != b->children_.size())
        return false;
    for (const XmlObject* x : a->attributes_) {
        bool found = false;
        for (const XmlObject* y : b->attributes_)
            if (sameText(x->local_, y->local_) && sameText(x->uri_, y->uri_) &&
                sameText(x->value_, y->value_))
                found = true;
        if (!found)
            return false;
    }
    for (size_t i = 0; i < a->children_.size(); ++i)
        if (!equalsAt(a->children_[i], b->children_[i], depth + 1, visited))
            return false;
    return true;
}

// Whether `target` is `root` or lies anywhere below it (each shared node looked at once).
bool contains(Machine& m, XmlObject* root, const XmlObject* target) {
    std::vector<XmlObject*> todo{root};
    std::unordered_set<const XmlObject*> seen;
    size_t visited = 0;
    while (!todo.empty()) {
        XmlObject* n = todo.back();
        todo.pop_back();
        if (n == target)
            return true;
        if (!seen.insert(n).second)
            continue;
        countVisit(m, visited);
        todo.insert(todo.end(), n->children_.begin(), n->children_.end());
    }
    return false;
}

} // namespace

XmlObject* copyXml(Machine& m, XmlObject* node) {
    size_t visited = 0;
    return copyAt(m, node, 0, visited);
}

bool hasSimpleContent(const XmlObject* node) {
    if (node->xkind_ == XmlKind::Comment || node->xkind_ == XmlKind::Instruction)
        return false;
    for (const XmlObject* c : node->children_)
        if (c->xkind_ == XmlKind::Element)
            return false;
    return true;
}

bool listHasSimpleContent(const XmlListObject* list) {
    if (list->items_.size() == 1)
        return hasSimpleContent(list->items_[0]);
    for (const XmlObject* c : list->items_)
        if (c->xkind_ == XmlKind::Element)
            return false;
    return true;
}

bool xmlDeepEquals(const XmlObject* a, const XmlObject* b) {
    size_t visited = 0;
    return equalsAt(a, b, 0, visited);
}

void xmlInsertAt(Machine& m, XmlObject* node, size_t index, Value child) {
    if (!node->isElement())
        return;
    std::vector<XmlObject*> nodes;
    if (XmlListObject* l = asXmlList(child)) {
        nodes = l->items_;
    } else if (XmlObject* x = asXml(child)) {
        nodes.push_back(x);
    } else {
        String* s = m.toString(child);
        nodes.push_back(textNode(m, s));
    }
    for (XmlObject*& x : nodes) {
        if (x->xkind_ == XmlKind::Attribute) // an attribute among children stands for its value
            x = textNode(m, x->value_);
        if (x->isElement() && contains(m, x, node))
            m.throwError(m.builtins().typeError, "Illegal cyclical loop between nodes.", 1118);
    }
    // As ECMA-357's [[Insert]] and [[Replace]] do: the node's parent becomes this one and nothing
    // is taken out of the old parent, which still lists the node among its children.
    for (XmlObject* x : nodes) {
        index = std::min(index, node->children_.size());
        node->children_.insert(node->children_.begin() + std::ptrdiff_t(index), x);
        x->parent_ = node;
        ++index;
    }
    m.heap().noteGrowth(nodes.size() * sizeof(void*));
}

void xmlReplaceAt(Machine& m, XmlObject* node, size_t index, Value value) {
    if (!node->isElement())
        return;
    if (!isXmlValue(value))
        value = Value::string(m.toString(value));
    if (index < node->children_.size())
        xmlRemoveChildAt(node, index);
    xmlInsertAt(m, node, index, value);
}

void xmlRemoveChildAt(XmlObject* node, size_t index) {
    if (index >= node->children_.size())
        return;
    XmlObject* c = node->children_[index];
    node->children_.erase(node->children_.begin() + std::ptrdiff_t(index));
    c->parent_ = nullptr;
}

std::vector<XmlNs> xmlInScope(const XmlObject* node) {
    std::vector<XmlNs> out;
    int guard = 0;
    for (const XmlObject* n = node; n && guard < int(kMaxXmlTreeDepth) * 4; n = n->parent_, ++guard)
        for (const XmlNs& d : n->namespaces_) {
            bool seen = false;
            for (const XmlNs& o : out)
                seen = seen || sameText(o.prefix_, d.prefix_);
            if (!seen)
                out.push_back(d);
        }
    return out;
}

namespace {

void descendantsAt(Machine& m, XmlObject* node, const XmlQuery& q, std::vector<XmlObject*>& out, size_t depth,
                   size_t& visited) {
    checkXmlDepth(m, depth);
    countVisit(m, visited);
    if (q.attribute)
        for (XmlObject* a : node->attributes_)
            if (q.matches(a))
                out.push_back(a);
    for (XmlObject* c : node->children_) {
        if (!q.attribute && q.matches(c))
            out.push_back(c);
        if (c->isElement())
            descendantsAt(m, c, q, out, depth + 1, visited);
    }
}

} // namespace

void xmlSelect(const XmlObject* node, const XmlQuery& q, std::vector<XmlObject*>& out) {
    if (!node->isElement())
        return;
    for (XmlObject* c : q.attribute ? node->attributes_ : node->children_)
        if (q.matches(c))
            out.push_back(c);
}

XmlListObject* xmlListOf(Machine& m, std::vector<XmlObject*> items, Object* target, const XmlQuery* q) {
    XmlListObject* l = newXmlList(m);
    m.heap().noteGrowth(items.size() * sizeof(void*));
    l->items_ = std::move(items);
    l->target_ = target;
    if (q) {
        l->targetLocal_ = q->local;
        l->targetUri_ = q->uri;
        l->targetAttribute_ = q->attribute;
    }
    return l;
}

XmlQuery xmlQueryOfValue(Machine& m, Value v, bool attribute) {
    if (v.isObject() && v.o->kind() == ObjectKind::QName) {
        auto* qn = static_cast<QNameObject*>(v.o);
        XmlQuery q;
        q.attribute = attribute;
        q.local = qn->local_ && qn->local_->text_ != u"*" ? qn->local_ : nullptr;
        q.uri = qn->uri_;
        return q;
    }
    Name n = m.publicName(v.isUndefined() ? m.intern("*") : m.toString(v));
    n.attribute_ = attribute;
    return xmlQueryOf(m, n);
}

void xmlDescendants(Machine& m, XmlObject* node, const XmlQuery& q, std::vector<XmlObject*>& out) {
    size_t visited = 0;
    descendantsAt(m, node, q, out, 0, visited);
}

} // namespace spoolmar::avm2
