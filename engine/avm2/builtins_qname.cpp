// QName and the XML side of Namespace: a namespace with a prefix (new Namespace("p", "uri")), one made
// from a QName, and QName made from a namespace and a name or from another QName.
#include "engine/avm2/builtins.h"
#include "engine/avm2/xml_node.h"
#include "engine/ecma/utf16_text.h"
#include "engine/ecma/xml_name.h"

namespace spoolmar::avm2 {

Namespace* xmlNamespace(Machine& m, String* prefix, String* uri) {
    String* u = m.intern(uri ? std::u16string_view(uri->text_) : std::u16string_view());
    if (!prefix)
        return m.internNs(NsKind::Namespace, u);
    Namespace* ns = m.heap().make<Namespace>(NsKind::Package, u);
    ns->prefix_ = prefix;
    return ns;
}

namespace {

QNameObject* asQName(Value v) {
    return v.isObject() && v.o->kind() == ObjectKind::QName ? static_cast<QNameObject*>(v.o) : nullptr;
}

Value makeNamespace(Machine& m, std::span<const Value> args) {
    if (args.size() < 2) {
        Value v = arg(args, 0);
        if (v.tag == Tag::Namespace)
            return v;
        if (QNameObject* q = asQName(v))
            return Value::nspace(xmlNamespace(m, nullptr, q->uri_));
        String* uri = v.isUndefined() ? m.intern("") : m.toString(v);
        return Value::nspace(xmlNamespace(m, uri->text_.empty() ? m.intern("") : nullptr, uri));
    }
    Value p = args[0], u = args[1];
    String* uri = nullptr;
    if (QNameObject* q = asQName(u))
        uri = q->uri_ ? q->uri_ : m.intern("");
    else if (u.tag == Tag::Namespace)
        uri = u.ns->uri_;
    else
        uri = m.toString(u);
    String* prefix = nullptr;
    if (p.tag == Tag::Namespace)
        prefix = p.ns->prefix_;
    else if (!p.isUndefined())
        prefix = m.toString(p);
    if (uri->text_.empty()) {
        if (prefix && !prefix->text_.empty())
            m.throwError(m.builtins().typeError,
                         "Illegal prefix " + ecma::toUtf8(prefix->text_) + " for no namespace.", 1098);
        prefix = m.intern("");
    } else if (prefix && !prefix->text_.empty() && !ecma::isXmlName(ecma::toUtf8(prefix->text_))) {
        prefix = nullptr;
    }
    return Value::nspace(xmlNamespace(m, prefix, uri));
}

Value namespaceCall(Machine& m, Value, std::span<const Value> args) {
    return makeNamespace(m, args);
}

Value namespaceUri(Machine& m, Value self, std::span<const Value>) {
    return self.tag == Tag::Namespace ? Value::string(self.ns->uri_) : m.str("");
}

Value namespacePrefix(Machine&, Value self, std::span<const Value>) {
    if (self.tag != Tag::Namespace || !self.ns->prefix_)
        return self.tag == Tag::Namespace && self.ns->uri_->text_.empty() ? Value::string(self.ns->uri_)
                                                                          : Value();
    return Value::string(self.ns->prefix_);
}

Value qnameMake(Machine& m, std::span<const Value> args) {
    Value nameArg = args.size() < 2 ? arg(args, 0) : args[1];
    if (args.size() < 2)
        if (QNameObject* q = asQName(nameArg))
            return Value::object(newQName(m, q->uri_, q->local_, q->prefix_));
    String* local = nullptr;
    if (QNameObject* q = asQName(nameArg))
        local = q->local_;
    else
        local = nameArg.isUndefined() ? m.intern("") : m.toString(nameArg);
    String* uri = nullptr;
    String* prefix = nullptr;
    if (args.size() < 2) {
        uri = local->text_ == u"*" ? nullptr : defaultXmlUri(m);
    } else {
        Value ns = args[0];
        if (ns.isNull()) {
            uri = nullptr;
        } else if (ns.tag == Tag::Namespace) {
            uri = ns.ns->uri_;
            prefix = ns.ns->prefix_;
        } else if (QNameObject* q = asQName(ns)) {
            uri = q->uri_;
        } else if (ns.isUndefined()) {
            uri = defaultXmlUri(m);
        } else {
            uri = m.toString(ns);
        }
    }
    return Value::object(newQName(m, uri, local, prefix));
}

Value qnameConstruct(Machine& m, Value, std::span<const Value> args) {
    return qnameMake(m, args);
}

Value qnameCall(Machine& m, Value, std::span<const Value> args) {
    if (args.size() == 1 && asQName(args[0]))
        return args[0];
    return qnameMake(m, args);
}

Value qnameLocalName(Machine& m, Value self, std::span<const Value>) {
    QNameObject* q = asQName(self);
    return q && q->local_ ? Value::string(q->local_) : m.str("");
}

Value qnameUri(Machine&, Value self, std::span<const Value>) {
    QNameObject* q = asQName(self);
    return q && q->uri_ ? Value::string(q->uri_) : Value::null();
}

Value qnameToString(Machine& m, Value self, std::span<const Value>) {
    QNameObject* q = asQName(self);
    if (!q)
        return m.str("");
    std::u16string local = q->local_ ? q->local_->text_ : u"";
    if (!q->uri_)
        return Value::string(m.newString(u"*::" + local));
    if (q->uri_->text_.empty())
        return Value::string(m.newString(local));
    return Value::string(m.newString(q->uri_->text_ + u"::" + local));
}

Value namespaceToString(Machine& m, Value self, std::span<const Value>) {
    return self.tag == Tag::Namespace ? Value::string(self.ns->uri_) : m.str("");
}

Value selfValue(Machine&, Value self, std::span<const Value>) {
    return self;
}

} // namespace

void registerQNameBuiltins(Machine& m) {
    Builtins& b = m.editBuiltins();
    b.namespaceClass->call_ = namespaceCall;
    b.namespaceClass->construct_ = namespaceCall;
    m.defineGetter(b.namespaceClass->instanceTraits_, "prefix", namespacePrefix);
    m.defineMethod(b.namespaceClass->prototype_, "toString", namespaceToString, 0);
    m.defineMethod(b.namespaceClass->prototype_, "valueOf", namespaceUri, 0);

    b.qname = m.defineClass("QName", b.object, qnameConstruct, qnameCall, ObjectKind::Plain, true);
    b.qname->final_ = true;
    m.defineGetter(b.qname->instanceTraits_, "localName", qnameLocalName);
    m.defineGetter(b.qname->instanceTraits_, "uri", qnameUri);
    m.defineMethod(b.qname->prototype_, "toString", qnameToString, 0);
    m.defineMethod(b.qname->prototype_, "valueOf", selfValue, 0);
}

} // namespace spoolmar::avm2
