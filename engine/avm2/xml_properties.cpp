// Property access on XML and XMLList objects: names select children and attributes, indices select a
// list's items, and assignment creates, replaces and removes nodes as the language defines; methods
// are found on the class's prototype before any child of the same name.
#include "engine/avm2/conversions.h"
#include "engine/avm2/xml_convert.h"
#include "engine/avm2/xml_node.h"
#include "engine/avm2/xml_print.h"

namespace spoolmar::avm2 {
namespace {

std::string describe(Machine& m, const Name& n) {
    if (n.hasIndex_)
        return m.toUtf8(n.index_);
    return n.name_ ? utf16ToUtf8(n.name_->text_) : "*";
}

// A method of the object's class by its local name (XML's methods live on its prototype).
Value findMethod(Object* self, const Name& n) {
    if (!n.name_ || n.hasIndex_ || n.attribute_)
        return Value();
    int guard = 0;
    for (Object* p = self->proto_; p && guard < kMaxProtoChain; p = p->proto_, ++guard)
        if (p->dyn_)
            if (Value* v = p->dyn_->find(n.name_->text_))
                return *v;
    return Value();
}

bool isCallable(Value f) {
    return f.isObject() && (f.o->kind() == ObjectKind::Function || f.o->kind() == ObjectKind::Class);
}

// A namespace prefix in scope at `node` for `uri`, when one is declared.
String* prefixFor(XmlObject* node, String* uri) {
    for (const XmlNs& ns : xmlInScope(node))
        if (ns.uri_ && uri && ns.uri_->text_ == uri->text_)
            return ns.prefix_;
    return nullptr;
}

String* attributeText(Machine& m, Value v) {
    if (XmlListObject* l = asXmlList(v)) {
        std::u16string s;
        for (size_t i = 0; i < l->items_.size(); ++i) {
            if (i)
                s += u' ';
            s += xmlStringOf(m, l->items_[i])->text_;
        }
        return m.newString(std::move(s));
    }
    if (XmlObject* x = asXml(v))
        return xmlStringOf(m, x);
    return m.toString(v);
}

void setAttribute(Machine& m, XmlObject* x, const XmlQuery& q, Value v) {
    String* s = attributeText(m, v);
    if (!q.local) {
        for (XmlObject* a : x->attributes_)
            a->value_ = s;
        return;
    }
    XmlObject* found = nullptr;
    std::erase_if(x->attributes_, [&](XmlObject* a) {
        if (!q.matches(a))
            return false;
        if (!found) {
            found = a;
            return false;
        }
        a->parent_ = nullptr;
        return true;
    });
    if (found) {
        found->value_ = s;
        return;
    }
    XmlObject* a = newXml(m, XmlKind::Attribute);
    a->local_ = q.local;
    a->uri_ = q.uri ? q.uri : m.intern(std::u16string_view());
    a->prefix_ = a->uri_->text_.empty() ? nullptr : q.prefix ? q.prefix : prefixFor(x, a->uri_);
    a->value_ = s;
    a->parent_ = x;
    x->attributes_.push_back(a);
    m.heap().noteGrowth(64);
}

// The value an element assignment puts in: text for anything but nodes, copies of nodes.
Value assignedValue(Machine& m, Value v) {
    if (XmlObject* x = asXml(v)) {
        if (x->xkind_ == XmlKind::Text || x->xkind_ == XmlKind::Attribute)
            return Value::string(xmlStringOf(m, x));
        return Value::object(copyXml(m, x));
    }
    if (XmlListObject* l = asXmlList(v)) {
        std::vector<XmlObject*> copies;
        for (XmlObject* i : l->items_)
            copies.push_back(copyXml(m, i));
        return Value::object(xmlListOf(m, std::move(copies)));
    }
    return Value::string(m.toString(v));
}

XmlObject* newElement(Machine& m, XmlObject* parent, const XmlQuery& q) {
    XmlObject* e = newXml(m, XmlKind::Element);
    e->local_ = q.local;
    e->uri_ = q.uri ? q.uri : defaultXmlUri(m);
    e->prefix_ = q.prefix ? q.prefix : parent ? prefixFor(parent, e->uri_) : nullptr;
    m.heap().noteGrowth(64);
    return e;
}

void setElement(Machine& m, XmlObject* x, const XmlQuery& q, Value v) {
    Value c = assignedValue(m, v);
    Machine::TempRoot keep(m, c);
    bool primitive = c.isString() && q.local;
    size_t i = SIZE_MAX;
    for (size_t k = x->children_.size(); k-- > 0;)
        if (q.matches(x->children_[k])) {
            if (i != SIZE_MAX)
                xmlRemoveChildAt(x, i);
            i = k;
        }
    if (i == SIZE_MAX) {
        i = x->children_.size();
        if (primitive)
            xmlInsertAt(m, x, i, Value::object(newElement(m, x, q)));
    }
    if (!primitive) {
        xmlReplaceAt(m, x, i, c);
        return;
    }
    XmlObject* y = x->children_[i];
    if (!y->isElement()) {
        xmlReplaceAt(m, x, i, c);
        return;
    }
    while (!y->children_.empty())
        xmlRemoveChildAt(y, y->children_.size() - 1);
    if (!c.s->text_.empty())
        xmlInsertAt(m, y, 0, c);
}

class XmlHooks final : public PropertyHooks {
public:
    Value get(Machine& m, Object* self, const Name& n) const override {
        auto* x = static_cast<XmlObject*>(self);
        if (int64_t i = xmlIndexOf(n); i >= 0)
            return i == 0 ? Value::object(x) : Value();
        XmlQuery q = xmlQueryOf(m, n);
        std::vector<XmlObject*> items;
        xmlSelect(x, q, items);
        return Value::object(xmlListOf(m, std::move(items), x, &q));
    }
    void set(Machine& m, Object* self, const Name& n, Value v) const override {
        auto* x = static_cast<XmlObject*>(self);
        if (xmlIndexOf(n) >= 0)
            m.throwError(m.builtins().typeError, "Assignment to indexed XML is not allowed.", 1087);
        if (!x->isElement())
            return;
        XmlQuery q = xmlQueryOf(m, n);
        if (q.attribute)
            setAttribute(m, x, q, v);
        else
            setElement(m, x, q, v);
    }
    bool remove(Machine& m, Object* self, const Name& n) const override {
        auto* x = static_cast<XmlObject*>(self);
        if (xmlIndexOf(n) >= 0 || !x->isElement())
            return true;
        XmlQuery q = xmlQueryOf(m, n);
        auto& list = q.attribute ? x->attributes_ : x->children_;
        std::erase_if(list, [&](XmlObject* c) {
            if (!q.matches(c))
                return false;
            c->parent_ = nullptr;
            return true;
        });
        return true;
    }
    bool has(Machine& m, Object* self, const Name& n) const override {
        auto* x = static_cast<XmlObject*>(self);
        if (int64_t i = xmlIndexOf(n); i >= 0)
            return i == 0;
        XmlQuery q = xmlQueryOf(m, n);
        std::vector<XmlObject*> items;
        xmlSelect(x, q, items);
        // A filter's predicate calls methods by bare name (name(), attribute("id")): they are found here.
        return !items.empty() || isCallable(findMethod(self, n));
    }
    Value call(Machine& m, Object* self, const Name& n, std::span<const Value> args) const override {
        Value f = findMethod(self, n);
        if (isCallable(f))
            return m.call(f, Value::object(self), args);
        auto* x = static_cast<XmlObject*>(self);
        if (hasSimpleContent(x)) { // a String method on the text
            Value text = Value::string(xmlStringOf(m, x));
            Machine::TempRoot keep(m, text);
            return m.callProperty(text, n, args);
        }
        m.throwError(m.builtins().typeError, describe(m, n) + " is not a function.", 1006);
    }
    Value descendants(Machine& m, Object* self, const Name& n) const override {
        std::vector<XmlObject*> items;
        xmlDescendants(m, static_cast<XmlObject*>(self), xmlQueryOf(m, n), items);
        return Value::object(xmlListOf(m, std::move(items)));
    }
    int32_t nextPosition(Machine&, Object*, int32_t index) const override { return index <= 0 ? 1 : 0; }
    Value enumerated(Machine& m, Object* self, int32_t position, bool name) const override {
        if (position != 1)
            return Value();
        return name ? Value::string(m.intern("0")) : Value::object(self);
    }
    Value plus(Machine& m, Object* self, Value other) const override { return concat(m, self, other); }
    bool equals(Machine& m, Object* self, Value other) const override {
        return xmlLooseEquals(m, Value::object(self), other);
    }
    String* markup(Machine& m, Object* self) const override {
        return m.newString(xmlMarkup(m, static_cast<XmlObject*>(self)));
    }
    String* primitive(Machine& m, Object* self) const override {
        return xmlStringOf(m, static_cast<XmlObject*>(self));
    }

    static Value concat(Machine& m, Object* self, Value other) {
        std::vector<XmlObject*> items;
        for (Value v : {Value::object(self), other}) {
            if (XmlObject* x = asXml(v))
                items.push_back(x);
            else if (XmlListObject* l = asXmlList(v))
                items.insert(items.end(), l->items_.begin(), l->items_.end());
        }
        return Value::object(xmlListOf(m, std::move(items)));
    }
};

class XmlListHooks final : public PropertyHooks {
public:
    Value get(Machine& m, Object* self, const Name& n) const override {
        auto* l = static_cast<XmlListObject*>(self);
        if (int64_t i = xmlIndexOf(n); i >= 0)
            return size_t(i) < l->items_.size() ? Value::object(l->items_[size_t(i)]) : Value();
        XmlQuery q = xmlQueryOf(m, n);
        std::vector<XmlObject*> items;
        for (XmlObject* x : l->items_)
            xmlSelect(x, q, items);
        return Value::object(xmlListOf(m, std::move(items), l, &q));
    }
    void set(Machine& m, Object* self, const Name& n, Value v) const override {
        auto* l = static_cast<XmlListObject*>(self);
        if (int64_t i = xmlIndexOf(n); i >= 0) {
            setIndex(m, l, size_t(i), v);
            return;
        }
        if (l->items_.size() > 1)
            m.throwError(m.builtins().typeError,
                         "Assignment to lists with more than one item is not supported.", 1089);
        XmlObject* x = l->items_.empty() ? resolve(m, l) : l->items_[0];
        if (x)
            x->hooks_->set(m, x, n, v);
    }
    bool remove(Machine& m, Object* self, const Name& n) const override {
        auto* l = static_cast<XmlListObject*>(self);
        if (int64_t i = xmlIndexOf(n); i >= 0) {
            if (size_t(i) < l->items_.size()) {
                XmlObject* x = l->items_[size_t(i)];
                if (XmlObject* p = x->parent_) {
                    auto& list = x->xkind_ == XmlKind::Attribute ? p->attributes_ : p->children_;
                    std::erase(list, x);
                    x->parent_ = nullptr;
                }
                l->items_.erase(l->items_.begin() + i);
            }
            return true;
        }
        for (XmlObject* x : l->items_)
            if (x->isElement())
                x->hooks_->remove(m, x, n);
        return true;
    }
    bool has(Machine& m, Object* self, const Name& n) const override {
        auto* l = static_cast<XmlListObject*>(self);
        if (int64_t i = xmlIndexOf(n); i >= 0)
            return size_t(i) < l->items_.size();
        for (XmlObject* x : l->items_)
            if (x->isElement() && x->hooks_->has(m, x, n))
                return true;
        return isCallable(findMethod(self, n));
    }
    Value call(Machine& m, Object* self, const Name& n, std::span<const Value> args) const override {
        Value f = findMethod(self, n);
        if (isCallable(f))
            return m.call(f, Value::object(self), args);
        auto* l = static_cast<XmlListObject*>(self);
        if (l->items_.size() == 1)
            return l->items_[0]->hooks_->call(m, l->items_[0], n, args);
        if (isCallable(findMethod(m.builtins().xml->prototype_, n)) ||
            (m.builtins().xml->prototype_->dyn_ && n.name_ &&
             m.builtins().xml->prototype_->dyn_->find(n.name_->text_)))
            m.throwError(m.builtins().typeError,
                         "The " + describe(m, n) + " method only works on lists containing one item.", 1086);
        if (listHasSimpleContent(l)) {
            Value text = Value::string(xmlListStringOf(m, l));
            Machine::TempRoot keep(m, text);
            return m.callProperty(text, n, args);
        }
        m.throwError(m.builtins().typeError, describe(m, n) + " is not a function.", 1006);
    }
    Value descendants(Machine& m, Object* self, const Name& n) const override {
        auto* l = static_cast<XmlListObject*>(self);
        XmlQuery q = xmlQueryOf(m, n);
        std::vector<XmlObject*> items;
        for (XmlObject* x : l->items_)
            if (x->isElement())
                xmlDescendants(m, x, q, items);
        return Value::object(xmlListOf(m, std::move(items)));
    }
    int32_t nextPosition(Machine&, Object* self, int32_t index) const override {
        size_t pos = size_t(std::max(index, 0));
        return pos < static_cast<XmlListObject*>(self)->items_.size() ? int32_t(pos + 1) : 0;
    }
    Value enumerated(Machine& m, Object* self, int32_t position, bool name) const override {
        auto* l = static_cast<XmlListObject*>(self);
        if (position < 1 || size_t(position) > l->items_.size())
            return Value();
        return name ? Value::string(m.toString(Value::integer(position - 1)))
                    : Value::object(l->items_[size_t(position - 1)]);
    }
    Value plus(Machine& m, Object* self, Value other) const override {
        auto* l = static_cast<XmlListObject*>(self);
        std::vector<XmlObject*> items = l->items_;
        if (XmlObject* x = asXml(other))
            items.push_back(x);
        else if (XmlListObject* r = asXmlList(other))
            items.insert(items.end(), r->items_.begin(), r->items_.end());
        return Value::object(xmlListOf(m, std::move(items)));
    }
    bool equals(Machine& m, Object* self, Value other) const override {
        return xmlLooseEquals(m, Value::object(self), other);
    }
    String* markup(Machine& m, Object* self) const override {
        return m.newString(xmlListMarkup(m, static_cast<XmlListObject*>(self)));
    }
    String* primitive(Machine& m, Object* self) const override {
        return xmlListStringOf(m, static_cast<XmlListObject*>(self));
    }

private:
    // The node an empty list read from `target` by name stands for, created on assignment.
    static XmlObject* resolve(Machine& m, XmlListObject* l) {
        if (!l->target_ || l->targetAttribute_ || !l->targetLocal_)
            return nullptr;
        XmlObject* base = nullptr;
        if (l->target_->kind() == ObjectKind::Xml) {
            base = static_cast<XmlObject*>(l->target_);
        } else {
            auto* tl = static_cast<XmlListObject*>(l->target_);
            if (tl->items_.size() == 1)
                base = tl->items_[0];
            else if (tl->items_.empty())
                base = resolve(m, tl);
        }
        if (!base || !base->isElement())
            return nullptr;
        XmlQuery q;
        q.local = l->targetLocal_;
        q.uri = l->targetUri_;
        XmlObject* e = newElement(m, base, q);
        xmlInsertAt(m, base, base->children_.size(), Value::object(e));
        l->items_.push_back(e);
        return e;
    }

    static void setIndex(Machine& m, XmlListObject* l, size_t i, Value v) {
        if (i < l->items_.size()) {
            XmlObject* old = l->items_[i];
            if (old->isElement() && !isXmlValue(v)) { // list[i] = "text": the element's content
                String* s = m.toString(v);
                while (!old->children_.empty())
                    xmlRemoveChildAt(old, old->children_.size() - 1);
                if (!s->text_.empty())
                    xmlInsertAt(m, old, 0, Value::string(s));
                return;
            }
            if (XmlObject* p = old->parent_; p && old->xkind_ != XmlKind::Attribute) {
                size_t at =
                    size_t(std::find(p->children_.begin(), p->children_.end(), old) - p->children_.begin());
                xmlReplaceAt(m, p, at, v);
                if (at < p->children_.size())
                    l->items_[i] = p->children_[at];
                return;
            }
            if (old->xkind_ == XmlKind::Attribute) {
                old->value_ = attributeText(m, v);
                return;
            }
            if (XmlObject* x = asXml(v))
                l->items_[i] = x;
            else
                old->value_ = m.toString(v);
            return;
        }
        // Past the end: the value joins the list (and, for a list read by name, its target).
        XmlObject* x = asXml(v);
        if (XmlListObject* vl = asXmlList(v); vl && vl->items_.size() == 1)
            x = vl->items_[0];
        XmlObject* base = l->target_ && l->target_->kind() == ObjectKind::Xml
                              ? static_cast<XmlObject*>(l->target_)
                              : nullptr;
        if (base && base->isElement() && !l->targetAttribute_) {
            if (!x || x->xkind_ == XmlKind::Text) {
                String* s = x ? xmlStringOf(m, x) : m.toString(v);
                XmlQuery q;
                q.local = l->targetLocal_;
                q.uri = l->targetUri_;
                if (!q.local)
                    return;
                x = newElement(m, base, q);
                if (!s->text_.empty())
                    xmlInsertAt(m, x, 0, Value::string(s));
            }
            size_t at = base->children_.size();
            if (!l->items_.empty() && l->items_.back()->parent_ == base) {
                auto& c = base->children_;
                at = size_t(std::find(c.begin(), c.end(), l->items_.back()) - c.begin()) + 1;
            }
            xmlInsertAt(m, base, at, Value::object(x));
        } else if (!x) {
            String* s = m.toString(v);
            x = newXml(m, XmlKind::Text);
            x->value_ = s;
        }
        if (l->items_.size() >= kMaxArrayLength)
            m.stop("an XMLList grew past " + std::to_string(kMaxArrayLength) + " items");
        l->items_.push_back(x);
        m.heap().noteGrowth(sizeof(void*));
    }
};

const XmlHooks kXmlHooks;
const XmlListHooks kXmlListHooks;

} // namespace

const PropertyHooks* xmlNodeHooks() {
    return &kXmlHooks;
}

const PropertyHooks* xmlListHooks() {
    return &kXmlListHooks;
}

} // namespace spoolmar::avm2
