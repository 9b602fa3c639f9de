// The FLV streams an ActionScript 3 movie's NetStream objects play, and the videos showing them: the
// streams themselves (engine/player/flv_streams.h), the NetStream object of each, and what the
// movie's own Video objects are (a video character each, its size the one they were made with).
// Each tick moves the streams on; what their NetStream objects hear is sent afterwards, one event an
// entry of the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/avm2/value.h"
#include "engine/model/character.h"
#include "engine/player/flv_streams.h"
#include "engine/player/instance.h"

namespace spoolmar::avm2 {
class Machine;
}

namespace spoolmar::avm2::flash {

class As3Movie;

class As3Streams {
public:
    // Video objects a movie may make (each holds a character).
    static constexpr size_t kMaxVideos = 4096;

    NetStreams& all() { return all_; }

    // A new stream for the NetStream object (kept while its stream lives): its number, 0 when the
    // movie plays kMaxNetStreams already.
    std::uint64_t add(Machine& m, Value stream);
    Value objectOf(Machine& m, std::uint64_t n) const;
    NetStreamState* state(std::uint64_t n);

    // The video character a script-made Video shows (record number), made with its size; null past
    // kMaxVideos.
    VideoCharacter* makeVideo(uint32_t record, int width, int height);
    // The key of a video in all().attached: its character (a movie's placed one, or a script's own).
    static std::uint64_t videoKey(const Character* c) {
        return std::uint64_t(reinterpret_cast<uintptr_t>(c));
    }

    // The stream a placed video shows now (and its number), null when none; *attached false when no
    // stream was ever attached to it (it shows its own frames).
    NetStreamState* shownBy(const Instance& video, std::uint64_t* number, bool* attached);

    // What calls since the last tick owe the streams' objects (Seek.Notify, Pause.Notify...), heard
    // before the streams move on; then what the playing streams owe as they move on by `seconds`.
    // Each is to be run as one entry.
    std::vector<std::function<void()>> takeOwed(As3Movie& movie);
    std::vector<std::function<void()>> advance(As3Movie& movie, double seconds);

private:
    NetStreams all_;
    std::unordered_map<std::uint64_t, uint32_t> objects_; // stream number -> kept NetStream object
    std::unordered_map<uint32_t, std::shared_ptr<VideoCharacter>> videos_;
};

// Sends NET_STATUS with info {code, level} to the object.
void sendNetStatus(Machine& m, Value target, const char* code, const char* level);
// The stream's audio heard from its head while it plays, stopped otherwise.
void hearStream(As3Movie& movie, std::uint64_t n, NetStreamState& s);

} // namespace spoolmar::avm2::flash
