#include "engine/avm2/flash/as3_streams.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/avm2/byte_array.h"
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/as3_services.h"

namespace spoolmar::avm2::flash {

std::uint64_t As3Streams::add(Machine& m, Value stream) {
    if (all_.streams.size() >= kMaxNetStreams) {
        // The streams closed (or never played) make room; their NetStream objects then do nothing.
        std::erase_if(all_.streams, [&](const auto& e) {
            if (e.second.open || e.second.notFound || !e.second.owed.empty())
                return false;
            if (auto o = objects_.find(e.first); o != objects_.end()) {
                m.release(o->second);
                objects_.erase(o);
            }
            return true;
        });
        if (all_.streams.size() >= kMaxNetStreams)
            return 0;
    }
    const std::uint64_t n = all_.next++;
    all_.streams[n];
    objects_[n] = m.keep(stream);
    return n;
}

Value As3Streams::objectOf(Machine& m, std::uint64_t n) const {
    auto it = objects_.find(n);
    return it == objects_.end() ? Value::null() : m.kept(it->second);
}

NetStreamState* As3Streams::state(std::uint64_t n) {
    auto it = all_.streams.find(n);
    return it == all_.streams.end() ? nullptr : &it->second;
}

VideoCharacter* As3Streams::makeVideo(uint32_t record, int width, int height) {
    auto& v = videos_[record];
    if (!v) {
        if (videos_.size() > kMaxVideos) {
            videos_.erase(record);
            return nullptr;
        }
        v = std::make_shared<VideoCharacter>();
    }
    v->width = uint16_t(std::clamp(width, 0, 4096));
    v->height = uint16_t(std::clamp(height, 0, 4096));
    return v.get();
}

NetStreamState* As3Streams::shownBy(const Instance& video, std::uint64_t* number, bool* attached) {
    auto it = all_.attached.find(videoKey(video.character));
    *attached = it != all_.attached.end();
    if (!*attached)
        return nullptr;
    return const_cast<NetStreamState*>(shownStream(all_, it->second, number));
}

void sendNetStatus(Machine& m, Value target, const char* code, const char* level) {
    As3Movie& mv = As3Movie::of(m);
    Object* info = m.newObject();
    Value infoValue = Value::object(info);
    Machine::TempRoot keepInfo(m, infoValue);
    info->dyn().set(u"code", m.str(code));
    info->dyn().set(u"level", m.str(level));
    Value event = m.construct(
        Value::object(mv.classes().netStatusEvent),
        std::vector<Value>{m.str("netStatus"), Value::boolean(false), Value::boolean(false), infoValue});
    Machine::TempRoot keepEvent(m, event);
    mv.dispatch(target, event, false);
}

void hearStream(As3Movie& movie, std::uint64_t n, NetStreamState& s) {
    script::ScriptSound* sound = movie.services().sound();
    if (!sound)
        return;
    if (s.open && s.started && !s.paused && !s.stopped)
        s.audio = sound->playStreamAudio(n, s.bytes, s.flv.tags, s.timeMs / 1000);
    else if (s.audio) {
        sound->stopStreamAudio(n);
        s.audio = false;
    }
}

namespace {

// The client's method `name` called with `args`, when it has one.
void callClient(Machine& m, Value stream, const std::string& name, std::span<const Value> args) {
    if (!stream.isObject())
        return;
    Value client = m.getPublic(stream, "client");
    if (!client.isObject())
        return;
    Machine::TempRoot keep(m, client);
    Value fn = m.getProperty(client, m.publicName(m.intern(name)));
    if (fn.isObject() && m.classOf(fn) == m.builtins().function)
        m.call(fn, client, args);
}

// A script tag: a name ("onMetaData", "onCuePoint") and a value in AMF0, the client's method of
// that name called with it. A damaged tag calls nothing.
void scriptTag(Machine& m, Value stream, const std::vector<std::uint8_t>& body) {
    Value array = newByteArray(m);
    Machine::TempRoot keepArray(m, array);
    ByteArrayData* d = byteArrayOf(array);
    if (!d)
        return;
    d->bytes_ = body;
    d->objectEncoding_ = 0;
    Value name, value;
    try {
        name = readAmfObject(m, *d);
        Machine::TempRoot keepName(m, name);
        value = readAmfObject(m, *d);
    } catch (const ScriptThrow&) {
        return; // damaged: nothing is called
    }
    Machine::TempRoot keepName(m, name), keepValue(m, value);
    if (!name.isString())
        return;
    callClient(m, stream, m.toUtf8(name), std::span<const Value>(&value, 1));
}

void sendStatusTo(As3Movie& movie, As3Streams& streams, std::uint64_t n, const char* code,
                  const char* level) {
    Machine& m = movie.machine();
    Value stream = streams.objectOf(m, n);
    Machine::TempRoot keep(m, stream);
    if (stream.isObject())
        sendNetStatus(m, stream, code, level);
}

void playComplete(As3Movie& movie, As3Streams& streams, std::uint64_t n) {
    Machine& m = movie.machine();
    Value stream = streams.objectOf(m, n);
    Machine::TempRoot keep(m, stream);
    Object* info = m.newObject();
    Value infoValue = Value::object(info);
    Machine::TempRoot keepInfo(m, infoValue);
    info->dyn().set(u"code", m.str("NetStream.Play.Complete"));
    info->dyn().set(u"level", m.str("status"));
    callClient(m, stream, "onPlayStatus", std::span<const Value>(&infoValue, 1));
}

// What the streams owe their objects, collected while they move on (no script runs meanwhile); the
// calls reach the movie and its streams, which outlive them.
class Collector final : public StreamListener {
public:
    Collector(As3Movie& movie, As3Streams& streams) : movie_(movie), streams_(streams) {}
    std::vector<std::function<void()>> due;

    void status(std::uint64_t n, const char* code, const char* level) override {
        due.push_back([&movie = movie_, &streams = streams_, n, code, level] {
            sendStatusTo(movie, streams, n, code, level);
        });
    }
    void scriptData(std::uint64_t n, std::span<const std::uint8_t> body) override {
        due.push_back([&movie = movie_, &streams = streams_, n,
                       bytes = std::vector<std::uint8_t>(body.begin(), body.end())] {
            Machine& m = movie.machine();
            Value stream = streams.objectOf(m, n);
            Machine::TempRoot keep(m, stream);
            scriptTag(m, stream, bytes);
        });
    }
    void ended(std::uint64_t n) override {
        for (const char* code : {"NetStream.Buffer.Flush", "NetStream.Play.Stop", "NetStream.Buffer.Empty"})
            status(n, code, "status");
        due.push_back([&movie = movie_, &streams = streams_, n] { playComplete(movie, streams, n); });
    }
    void hear(std::uint64_t n, NetStreamState& s) override { hearStream(movie_, n, s); }
    std::optional<double> heardSeconds(std::uint64_t n) override {
        script::ScriptSound* sound = movie_.services().sound();
        return sound ? sound->streamAudioSeconds(n) : std::nullopt;
    }

private:
    As3Movie& movie_;
    As3Streams& streams_;
};

} // namespace

std::vector<std::function<void()>> As3Streams::takeOwed(As3Movie& movie) {
    std::vector<std::uint64_t> numbers;
    for (const auto& [n, s] : all_.streams)
        if (!s.owed.empty() && !s.notFound)
            numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    Collector c(movie, *this);
    for (std::uint64_t n : numbers)
        for (const auto& [code, level] : std::exchange(all_.streams[n].owed, {}))
            c.status(n, code, level);
    return std::move(c.due);
}

std::vector<std::function<void()>> As3Streams::advance(As3Movie& movie, double seconds) {
    Collector c(movie, *this);
    advanceStreams(all_, seconds, c);
    return std::move(c.due);
}

} // namespace spoolmar::avm2::flash
