#include "engine/avm2/describe_type.h"

#include <algorithm>
#include <cmath>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/loaded_abc.h"
#include "engine/avm2/method.h"
#include "engine/model/markup_escape.h"

namespace spoolmar::avm2 {
namespace {

std::string attr(const char* name, const std::string& value) {
    std::string out = std::string(" ") + name + "=\"";
    appendEscapedMarkup(out, value, Apostrophe::Kept);
    return out + "\"";
}

// A type as describeType writes it: "int", "flash.display::Sprite", "__AS3__.vec::Vector.<int>", "*".
std::string typeText(const Multiname* mn) {
    if (!mn)
        return "*";
    if (mn->kind_ == MnKind::TypeName && mn->generic_) {
        std::string t = typeText(mn->generic_) + ".<";
        for (size_t i = 0; i < mn->typeArgs_.size(); ++i)
            t += (i ? "," : "") + typeText(mn->typeArgs_[i]);
        return t + ">";
    }
    if (!mn->name_)
        return "*";
    std::string name = utf16ToUtf8(mn->name_->text_);
    if (mn->ns_ && mn->ns_->uri_ && !mn->ns_->uri_->text_.empty())
        return utf16ToUtf8(mn->ns_->uri_->text_) + "::" + name;
    if (mn->nsSet_)
        for (Namespace* ns : mn->nsSet_->ns_)
            if (ns && ns->kind_ == NsKind::Package && !ns->uri_->text_.empty())
                return utf16ToUtf8(ns->uri_->text_) + "::" + name; // the first package one
    return name;
}

std::string typeOf(const MethodInfo* mi, uint32_t index) {
    if (!mi || !mi->abc_ || index == 0 || index >= mi->abc_->multinames_.size())
        return "*";
    return typeText(&mi->abc_->multinames_[index]);
}

std::string returnType(const MethodInfo* mi) {
    if (!mi || !mi->info_)
        return "*";
    return mi->info_->returnType ? typeOf(mi, mi->info_->returnType) : "*";
}

std::string parameters(const MethodInfo* mi) {
    std::string out;
    if (!mi || !mi->info_)
        return out;
    const AbcMethod& info = *mi->info_;
    size_t n = info.paramTypes.size(), optional = info.optionals.size();
    for (size_t i = 0; i < n; ++i)
        out += "<parameter" + attr("index", std::to_string(i + 1)) +
               attr("type", typeOf(mi, info.paramTypes[i])) +
               attr("optional", i + optional >= n ? "true" : "false") + "/>";
    return out;
}

// The block a class was made from and its index there (classes without a block have none).
struct Origin {
    const LoadedAbc* abc = nullptr;
    uint32_t index = 0;
};

Origin originOf(const ClassObject* c) {
    if (!c || !c->iinit_ || !c->iinit_->abc_)
        return {};
    const LoadedAbc* abc = c->iinit_->abc_;
    for (size_t i = 0; i < abc->classes_.size(); ++i)
        if (abc->classes_[i] == c)
            return {abc, uint32_t(i)};
    return {};
}

std::string metadataXml(const LoadedAbc* abc, const std::vector<uint32_t>& entries) {
    const AbcFile& f = abc->file_;
    auto text = [&](uint32_t i) { return i < f.strings.size() ? f.strings[i] : std::string(); };
    std::string out;
    for (uint32_t e : entries) {
        if (e >= f.metadata.size())
            continue;
        const AbcMetadata& md = f.metadata[e];
        out += "<metadata" + attr("name", text(md.name));
        std::string args;
        for (const auto& [k, v] : md.items)
            args += "<arg" + attr("key", k ? text(k) : "") + attr("value", text(v)) + "/>";
        out += args.empty() ? "/>" : ">" + args + "</metadata>";
    }
    return out;
}

// The metadata of the member `key` as the class declaring it (the owner or a base) gives it.
std::string memberMetadata(const ClassObject* owner, const NameKey& key, bool statics) {
    int guard = 0;
    for (const ClassObject* c = owner; c && guard < kMaxProtoChain; c = c->base_, ++guard) {
        Origin o = originOf(c);
        if (!o.abc)
            continue;
        const auto& traits =
            statics ? o.abc->file_.classes[o.index].traits : o.abc->file_.instances[o.index].traits;
        for (const AbcTrait& t : traits) {
            if (t.name >= o.abc->multinames_.size())
                continue;
            const Multiname& mn = o.abc->multinames_[t.name];
            if (mn.ns_ == key.ns_ && mn.name_ == key.name_)
                return metadataXml(o.abc, t.metadata);
        }
        if (statics)
            break; // statics are not inherited
    }
    return {};
}

// The metadata the class's own trait (in its script) carries: [Event], [Bindable] on the class.
std::string classMetadata(const ClassObject* c) {
    Origin o = originOf(c);
    if (!o.abc)
        return {};
    for (const AbcScript& s : o.abc->file_.scripts)
        for (const AbcTrait& t : s.traits)
            if (t.kind == TraitKind::Class && t.index == o.index)
                return metadataXml(o.abc, t.metadata);
    return {};
}

// "<name .../>" or "<name ...>inner</name>".
std::string element(const std::string& open, const char* name, const std::string& inner) {
    return inner.empty() ? open + "/>" : open + ">" + inner + "</" + name + ">";
}

std::string declaredBy(const MethodInfo* mi, const ClassObject* owner, bool statics) {
    if (mi && mi->declaringClass_)
        return mi->declaringClass_->name_;
    if (statics && mi && !mi->abc_)
        return "Class"; // what every class has: prototype
    return owner ? owner->name_ : "Object";
}

// The members of `t` as describeType lists them, sorted by name: the public ones, and those in a
// namespace of the program's own (with its uri); each with its metadata.
std::string members(Machine& m, const Traits* t, const ClassObject* owner, bool statics) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [k, b] : t->bindings_) {
        if (!k.name_ || !k.ns_)
            continue;
        // A namespace the program declares is kept as a package one with its uri.
        const bool custom = k.ns_->kind_ == NsKind::Package && k.ns_ != m.publicNs() && k.ns_ != m.as3Ns() &&
                            k.ns_->uri_ && !k.ns_->uri_->text_.empty();
        if (k.ns_ != m.publicNs() && !custom)
            continue;
        std::string name = utf16ToUtf8(k.name_->text_);
        std::string named = attr("name", name) + (custom ? attr("uri", utf16ToUtf8(k.ns_->uri_->text_)) : "");
        std::string meta = memberMetadata(owner, k, statics);
        std::string line;
        switch (b.kind_) {
        case BindingKind::Slot:
        case BindingKind::Const: {
            const SlotInfo& s = t->slots_[b.index_];
            std::string type = s.typeName_ ? typeText(s.typeName_) : s.class_ ? s.class_->name_ : "*";
            const char* tag = b.kind_ == BindingKind::Const ? "constant" : "variable";
            line = element(std::string("<") + tag + named + attr("type", type), tag, meta);
            break;
        }
        case BindingKind::Method: {
            const MethodInfo* mi = t->vtable_[b.index_];
            line = element("<method" + named + attr("declaredBy", declaredBy(mi, owner, statics)) +
                               attr("returnType", returnType(mi)),
                           "method", parameters(mi) + meta);
            break;
        }
        case BindingKind::Accessor: {
            const MethodInfo* g = b.getter_ >= 0 ? t->vtable_[size_t(b.getter_)] : nullptr;
            const MethodInfo* s = b.setter_ >= 0 ? t->vtable_[size_t(b.setter_)] : nullptr;
            std::string access = g && s ? "readwrite" : g ? "readonly" : "writeonly";
            std::string type = g ? returnType(g) : "*";
            if (!g && s && s->info_ && !s->info_->paramTypes.empty())
                type = typeOf(s, s->info_->paramTypes[0]);
            line = element("<accessor" + named + attr("access", access) + attr("type", type) +
                               attr("declaredBy", declaredBy(g ? g : s, owner, statics)),
                           "accessor", meta);
            break;
        }
        case BindingKind::None:
            continue;
        }
        out.push_back({name, line});
    }
    std::sort(out.begin(), out.end());
    std::string all;
    for (auto& [n, l] : out)
        all += l;
    return all;
}

std::string bases(const ClassObject* c) {
    std::string out;
    int guard = 0;
    for (const ClassObject* b = c->base_; b && guard < kMaxProtoChain; b = b->base_, ++guard)
        out += "<extendsClass" + attr("type", b->name_) + "/>";
    for (const ClassObject* i : c->interfaces_)
        out += "<implementsInterface" + attr("type", i->name_) + "/>";
    return out;
}

// What an instance of `c` is: its bases, interfaces, constructor and members.
std::string instanceBody(Machine& m, const ClassObject* c) {
    std::string out = bases(c);
    std::string ctor = parameters(c->iinit_);
    if (!ctor.empty())
        out += "<constructor>" + ctor + "</constructor>";
    return out + members(m, c->instanceTraits_, c, false) + classMetadata(c);
}

} // namespace

std::string describeTypeXml(Machine& m, Value v) {
    if (v.isNullish())
        return "<type" + attr("name", v.isNull() ? "null" : "void") +
               " isDynamic=\"false\" isFinal=\"true\" isStatic=\"false\"/>";
    if (v.isObject() && v.o->kind() == ObjectKind::Class) {
        const auto* c = static_cast<const ClassObject*>(v.o);
        std::string out = "<type" + attr("name", c->name_) + attr("base", "Class") +
                          " isDynamic=\"true\" isFinal=\"true\" isStatic=\"true\">";
        out += "<extendsClass type=\"Class\"/><extendsClass type=\"Object\"/>";
        if (c->traits_)
            out += members(m, c->traits_, c, true);
        out += "<factory" + attr("type", c->name_) + ">" + instanceBody(m, c) + "</factory>";
        return out + "</type>";
    }
    ClassObject* c = m.classOf(v);
    if (v.tag == Tag::Number && v.d == std::trunc(v.d) && std::abs(v.d) < 2147483648.0)
        c = m.builtins().intClass;
    std::string out = "<type" + attr("name", c->name_);
    if (c->base_)
        out += attr("base", c->base_->name_);
    bool dynamic = v.isObject() ? v.o->dynamic_ : false;
    out += attr("isDynamic", dynamic ? "true" : "false") + attr("isFinal", c->final_ ? "true" : "false") +
           " isStatic=\"false\">";
    return out + instanceBody(m, c) + "</type>";
}

namespace {

Value describeType(Machine& m, Value, std::span<const Value> args) {
    Value text = Value::string(m.newString(utf8ToUtf16(describeTypeXml(m, arg(args, 0)))));
    if (ClassObject* xml = m.builtins().xml)
        return m.construct(Value::object(xml), std::span<const Value>(&text, 1));
    return text;
}

} // namespace

void registerDescribeType(Machine& m) {
    m.defineGlobal("flash.utils::describeType", Value::object(m.newNative("describeType", describeType, 1)));
}

} // namespace spoolmar::avm2
