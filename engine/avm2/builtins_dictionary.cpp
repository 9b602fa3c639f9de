// flash.utils.Dictionary: a dynamic object whose keys may be objects, compared by identity; other
// keys are names, as on any object ("1" and 1 are one key). Enumeration gives the keys themselves, in
// the order they were added. With weak keys (new Dictionary(true)) an entry whose key object nothing
// else keeps is dropped when the collector runs (its value is kept until then, so a value that
// refers to its own key keeps the entry).
#include <unordered_map>

#include "engine/avm2/builtins.h"
#include "engine/avm2/conversions.h"
#include "engine/avm2/instance_hooks.h"

namespace spoolmar::avm2 {
namespace {

struct DictionaryData final : HostData, WeakHolder {
    struct Entry {
        Value key, value;
        bool live = true;
    };
    DictionaryData(Heap& heap, bool weakKeys) : heap_(heap), weakKeys_(weakKeys) {
        if (weakKeys_)
            heap_.addWeak(this);
    }
    ~DictionaryData() override {
        if (weakKeys_)
            heap_.removeWeak(this);
    }
    void trace(Heap& h) override {
        for (const Entry& e : entries_)
            if (e.live) {
                if (!weakKeys_ || !e.key.isObject())
                    h.mark(cellOf(e.key));
                h.mark(cellOf(e.value));
            }
    }
    void dropUnmarked() override {
        for (Entry& e : entries_)
            if (e.live && e.key.isObject() && !e.key.o->marked_) {
                objects_.erase(e.key.o);
                e.live = false;
                e.key = e.value = Value();
                ++dead_;
            }
    }
    size_t bytes() const override { return sizeof(*this) + entries_.capacity() * sizeof(Entry) * 2; }

    Entry* find(Machine& m, Value key) {
        if (key.isObject()) {
            auto it = objects_.find(key.o);
            return it == objects_.end() ? nullptr : &entries_[it->second];
        }
        auto it = names_.find(m.toString(key)->text_);
        return it == names_.end() ? nullptr : &entries_[it->second];
    }
    void set(Machine& m, Value key, Value v) {
        if (Entry* e = find(m, key)) {
            e->value = v;
            return;
        }
        if (names_.size() + objects_.size() >= kMaxDynamicProperties)
            m.stop("a Dictionary got more than " + std::to_string(kMaxDynamicProperties) + " keys");
        uint32_t at = uint32_t(entries_.size());
        if (key.isObject()) {
            objects_.emplace(key.o, at);
        } else {
            String* name = m.toString(key);
            names_.emplace(name->text_, at);
            key = Value::string(name);
        }
        entries_.push_back({key, v, true});
        m.heap().noteGrowth(96);
    }
    bool erase(Machine& m, Value key) {
        Entry* e = find(m, key);
        if (!e)
            return false;
        if (key.isObject())
            objects_.erase(key.o);
        else
            names_.erase(m.toString(key)->text_);
        e->live = false;
        e->key = e->value = Value();
        if (++dead_ > 64 && dead_ > entries_.size() / 2)
            compact();
        return true;
    }
    void compact() {
        std::vector<Entry> kept;
        objects_.clear();
        names_.clear();
        for (const Entry& e : entries_) {
            if (!e.live)
                continue;
            if (e.key.isObject())
                objects_.emplace(e.key.o, uint32_t(kept.size()));
            else
                names_.emplace(e.key.s->text_, uint32_t(kept.size()));
            kept.push_back(e);
        }
        entries_ = std::move(kept);
        dead_ = 0;
    }

    std::vector<Entry> entries_;
    std::unordered_map<const Object*, uint32_t> objects_;
    std::unordered_map<std::u16string, uint32_t> names_;
    size_t dead_ = 0;
    Heap& heap_;
    bool weakKeys_ = false;
};

DictionaryData& dataOf(Object* o) {
    return *static_cast<DictionaryData*>(static_cast<HostObject*>(o)->data_.get());
}

bool isPublicName(Machine& m, const Name& n) {
    if (n.attribute_)
        return false;
    if (n.any())
        return true;
    for (size_t i = 0; i < n.nsCount_; ++i)
        if (n.ns_[i] == m.publicNs())
            return true;
    return false;
}

// The key a name stands for: the run-time value when there was one, else the name.
Value keyOf(Machine& m, const Name& n) {
    if (n.key_.isObject())
        return n.key_;
    if (n.hasIndex_)
        return n.index_;
    return n.name_ ? Value::string(n.name_) : m.str("*");
}

struct DictionaryHooks final : InstanceHooks {
    bool get(Machine& m, Object* o, const Name& n, Value& out) override {
        if (!isPublicName(m, n) || !static_cast<HostObject*>(o)->data_)
            return false;
        DictionaryData::Entry* e = dataOf(o).find(m, keyOf(m, n));
        if (!e)
            return n.key_.isObject(); // a missing object key is undefined, not a name to look further for
        out = e->value;
        return true;
    }
    bool set(Machine& m, Object* o, const Name& n, Value v) override {
        if (!isPublicName(m, n) || !static_cast<HostObject*>(o)->data_)
            return false;
        dataOf(o).set(m, keyOf(m, n), v);
        return true;
    }
    bool has(Machine& m, Object* o, const Name& n, bool& found) override {
        if (!isPublicName(m, n) || !static_cast<HostObject*>(o)->data_)
            return false;
        found = dataOf(o).find(m, keyOf(m, n)) != nullptr;
        return found || n.key_.isObject();
    }
    bool erase(Machine& m, Object* o, const Name& n, bool& done) override {
        if (!isPublicName(m, n) || !static_cast<HostObject*>(o)->data_)
            return false;
        dataOf(o).erase(m, keyOf(m, n));
        done = true;
        return true;
    }
    int32_t next(Machine&, Object* o, int32_t index, bool& handled) override {
        handled = static_cast<HostObject*>(o)->data_ != nullptr;
        if (!handled)
            return 0;
        const auto& e = dataOf(o).entries_;
        size_t k = size_t(std::max(index, 0));
        while (k < e.size() && !e[k].live)
            ++k;
        return k < e.size() ? int32_t(k + 1) : 0;
    }
    Value enumerated(Machine&, Object* o, int32_t position, bool name) override {
        const auto& e = dataOf(o).entries_;
        size_t i = size_t(position - 1);
        if (position < 1 || i >= e.size() || !e[i].live)
            return Value();
        return name ? e[i].key : e[i].value;
    }
};

DictionaryHooks dictionaryHooks;

Value dictionaryConstruct(Machine& m, Value self, std::span<const Value> args) {
    if (self.isObject() && self.o->kind() == ObjectKind::Host) {
        Value weak = arg(args, 0);
        bool weakKeys = toBoolean(weak);
        static_cast<HostObject*>(self.o)->data_ = std::make_unique<DictionaryData>(m.heap(), weakKeys);
    }
    return self;
}

} // namespace

void registerDictionaryBuiltins(Machine& m) {
    ClassObject* c = m.defineClass("flash.utils::Dictionary", m.builtins().object, dictionaryConstruct,
                                   nullptr, ObjectKind::Host, false);
    c->instanceHooks_ = &dictionaryHooks;
    // JSON.stringify writes a Dictionary as its class's name, as the reference's plain toJSON does.
    m.defineMethod(
        c->prototype_, "toJSON",
        [](Machine& m, Value, std::span<const Value>) { return m.str("Dictionary"); }, 1);
}

} // namespace spoolmar::avm2
