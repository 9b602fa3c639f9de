// Movies a Loader loaded. An ActionScript 3 movie's blocks join the machine's definitions: a name the
// loading movie defines already keeps its first definition, as a child domain sees its parent's
// before its own. Its SymbolClass links bind its characters, and on the next tick its document class
// is made as the Loader's content (bound to the clip showing it, so `stage`, `root` and `loaderInfo`
// answer in its constructor), the first frame's linked children are made, its frame scripts run, then
// INIT and COMPLETE go to its LoaderInfo. An older movie's content is an AVM1Movie that only plays.
#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"
#include "engine/model/movie.h"

namespace spoolmar::avm2::flash {

namespace {

// Ancestors walked at most when asking which loaded movie an instance belongs to.
constexpr int kMaxAncestors = 4096;

} // namespace

int As3Movie::loadNesting(const HostRecord& loader) {
    int nesting = 0, guard = 0;
    for (const HostRecord* r = &loader; r && guard < kMaxAncestors; ++guard) {
        if (r->instance) {
            for (Instance* i = player_.find(r->instance); i && guard < kMaxAncestors; i = i->parent, ++guard)
                if (contentInfos_.count(i->id))
                    ++nesting;
            break;
        }
        if (r->loads)
            ++nesting;
        r = r->offParent ? &records_[r->offParent - 1] : nullptr;
    }
    return nesting;
}

bool As3Movie::loadContent(uint32_t loader, std::shared_ptr<const Movie> movie, Value info,
                           std::span<const uint8_t> bytes, std::string* why) {
    if (loadNesting(records_[loader]) >= kMaxLoadNesting) {
        *why = "movies loaded within loaded movies go at most " + std::to_string(kMaxLoadNesting) + " deep";
        return false;
    }
    const std::pair<size_t, size_t> key{std::hash<std::string_view>{}(std::string_view(
                                            reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                                        bytes.size()};
    if (auto known = moviesByBytes_.find(key); known != moviesByBytes_.end()) {
        movie = known->second;
    } else {
        if (bytes.size() > kMaxLoadedBytes - std::min(loadedBytes_, kMaxLoadedBytes)) {
            *why = "the movies it loaded hold more than " + std::to_string(kMaxLoadedBytes >> 20) + " MB";
            return false;
        }
        loadedBytes_ += bytes.size();
        moviesByBytes_.emplace(key, movie);
    }
    // A second load into the same Loader before the first started replaces it.
    cancelContent(loader);
    pendingContents_.push_back({loader, machine_->keep(info), std::move(movie)});
    return true;
}

void As3Movie::cancelContent(uint32_t loader) {
    std::erase_if(pendingContents_, [&](const PendingContent& p) {
        if (p.loader != loader)
            return false;
        machine_->release(p.info);
        return true;
    });
}

Instance* As3Movie::contentRootOf(Instance& i) {
    int guard = 0;
    for (Instance* p = &i; p && guard < kMaxAncestors; p = p->parent, ++guard)
        if (contentInfos_.count(p->id))
            return p;
    return nullptr;
}

Value As3Movie::contentInfoOf(Instance& i) {
    Instance* root = contentRootOf(i);
    return root ? machine_->kept(contentInfos_[root->id]) : Value::null();
}

Value As3Movie::contentInfoOf(const HostRecord& r) {
    if (r.contentInfo)
        return machine_->kept(r.contentInfo - 1);
    if (Instance* i = r.instance ? player_.find(r.instance) : nullptr)
        return contentInfoOf(*i);
    return Value::null();
}

void As3Movie::startContents() {
    if (pendingContents_.empty())
        return;
    std::vector<PendingContent> due;
    due.swap(pendingContents_);
    for (PendingContent& p : due) {
        const Movie& movie = *p.movie;
        const bool as3 = movie.usesActionScript3();
        if (as3 && std::find(loadedMovies_.begin(), loadedMovies_.end(), p.movie) == loadedMovies_.end()) {
            const size_t before = machine_->blocks_.size();
            loadBlocks(movie);
            for (size_t b = before; b < machine_->blocks_.size(); ++b)
                blocksOf_[&movie].push_back(machine_->blocks_[b].get());
            loadedMovies_.push_back(p.movie);
        }
        Value info = machine_->kept(p.info); // kept for good: the content's loaderInfo
        uint32_t content = 0;
        bool made = false;
        runOutcome(inEntry([&] {
                       auto doc = linked_.find({&movie, 0});
                       Value cls = !as3                   ? Value::object(classes_.avm1Movie)
                                   : doc == linked_.end() ? Value::object(classes_.movieClip)
                                                          : findClass(doc->second);
                       Instance* owner = instanceOf(records_[p.loader]);
                       Value object;
                       InstanceId shownIn = 0;
                       if (owner && owner->timeline) {
                           const auto& list = owner->timeline->displayList;
                           const int32_t depth = list.empty() ? 1 : std::max(1, list.back()->depth + 1);
                           Instance* clip = player_.createInstance(*owner, 0, depth, "");
                           if (!clip)
                               return;
                           if (!player_.loadMovie(*clip, p.movie)) {
                               player_.removeInstance(*clip);
                               notice("A loaded movie was not shown: this player holds " +
                                      std::to_string(Player::kMaxLoadedMovies) + " loaded movies at most");
                               return;
                           }
                           clip->scriptMoved = true;
                           shownIn = clip->id;
                           contentInfos_[shownIn] = p.info;
                           object = constructBound(cls, *clip);
                       } else {
                           object = machine_->construct(cls, {});
                       }
                       HostRecord* r = record(object);
                       if (!r)
                           return;
                       content = uint32_t(r - records_.data());
                       made = true;
                       r->loads = p.movie;
                       r->contentInfo = p.info + 1;
                       setLoaderContent(*machine_, info, object);
                       if (!shownIn) {
                           attach(records_[p.loader], content, -1); // waits off the list with the Loader
                           return;
                       }
                       if (Instance* clip = player_.find(shownIn)) {
                           constructLinked(*clip, 1);
                           if (player_.find(shownIn) && getStageOf(*clip))
                               dispatch(object, machine_->construct(
                                                    Value::object(classes_.event),
                                                    std::vector<Value>{machine_->str("addedToStage")}));
                       }
                   }),
                   "A loaded movie's document class");
        if (!made)
            continue;
        runFrameScripts();
        runOutcome(inEntry([&] {
                       for (const char* type : {"init", "complete"})
                           dispatch(info,
                                    machine_->construct(Value::object(classes_.event),
                                                        std::vector<Value>{machine_->str(type)}),
                                    false);
                   }),
                   "A loaded movie's INIT or COMPLETE");
    }
}

bool As3Movie::getStageOf(const Instance& i) const {
    const Instance* top = &i;
    for (int guard = 0; top->parent && guard < kMaxAncestors; ++guard)
        top = top->parent;
    return top == &player_.root();
}

void As3Movie::stopContent(uint32_t content) {
    HostRecord& c = records_[content];
    std::vector<uint32_t> under{content};
    if (Instance* i = instanceOf(c))
        collectTargets(*i, under, 0);
    for (uint32_t k : under) {
        HostRecord& r = records_[k];
        for (const char16_t* type :
             {u"enterFrame", u"exitFrame", u"frameConstructed", u"activate", u"deactivate"})
            if (auto heard = r.listeners.find(type); heard != r.listeners.end()) {
                for (const Listener& l : heard->second)
                    if (!l.weak)
                        machine_->release(l.kept);
                r.listeners.erase(heard);
            }
        for (const auto& [frame, kept] : r.frameScripts)
            machine_->release(kept);
        r.frameScripts.clear();
    }
    // Timers and sounds the loaded movie's own code started (its listeners' code, the code that
    // called play).
    auto it = c.loads ? blocksOf_.find(c.loads.get()) : blocksOf_.end();
    if (it == blocksOf_.end())
        return;
    const std::vector<LoadedAbc*>& blocks = it->second;
    auto fromContent = [&](const Listener& l) {
        Value f = l.function(*machine_);
        if (!f.isObject() || f.o->kind() != ObjectKind::Function)
            return false;
        const MethodInfo* method = static_cast<FunctionObject*>(f.o)->method_;
        return method && std::find(blocks.begin(), blocks.end(), method->abc_) != blocks.end();
    };
    for (uint32_t t : timers_.due(std::numeric_limits<double>::infinity())) {
        auto heard = records_[t].listeners.find(u"timer");
        if (heard != records_[t].listeners.end() &&
            std::any_of(heard->second.begin(), heard->second.end(), fromContent))
            timers_.stop(t);
    }
    if (script::ScriptSound* out = services_->sound())
        for (const auto& [voice, from] : notedVoices_)
            if (std::find(blocks.begin(), blocks.end(), from) != blocks.end())
                out->stopVoice(voice);
}

InstanceId As3Movie::clipShowing(const Movie* movie) {
    for (const auto& [id, info] : contentInfos_)
        if (Instance* i = player_.find(id); i && i->contentMovie() == movie)
            return id;
    return 0;
}

void As3Movie::noteVoice(uint64_t voice, const LoadedAbc* from) {
    if (!voice || !from)
        return;
    if (notedVoices_.size() >= kMaxNotedVoices)
        notedVoices_.erase(notedVoices_.begin());
    notedVoices_.emplace_back(voice, from);
}

} // namespace spoolmar::avm2::flash
