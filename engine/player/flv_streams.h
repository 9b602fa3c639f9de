// The FLV streams a movie's NetStream objects play, whichever machine runs its scripts: each stream's
// file, its play head in the stream's own time, and the status it owes its NetStream. The machine
// owns them; each tick moves the playing streams on by the tick's time and tells the machine, through
// a StreamListener, what its NetStream objects hear (status codes, script tags such as onMetaData).
//
//   NetStreams all;
//   NetStreamState& s = all.streams[n];
//   resetStream(s, url);
//   openStream(s, std::move(bytes), &lines);   // or s.notFound = true
//   advanceStreams(all, 1.0 / 12, listener);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/io/flv_file.h"

namespace spoolmar {

// The largest FLV file a NetStream plays, read whole (as a loaded movie may be).
inline constexpr std::size_t kMaxFlvBytes = 64u << 20;
// Streams playing at once; a play beyond it finds no stream.
inline constexpr std::size_t kMaxNetStreams = 64;
// Status codes a stream keeps waiting for the next tick (a script seeking in a loop drops the rest).
inline constexpr std::size_t kMaxOwedStatus = 64;

struct NetStreamState {
    std::vector<std::uint8_t> bytes; // the file
    FlvFile flv;
    double timeMs = 0; // the play head, in the stream's time
    bool open = false; // a file is being played
    bool paused = false;
    bool started = false;    // Play.Start told
    bool stopped = false;    // Play.Stop told (the head is at the end)
    bool notFound = false;   // StreamNotFound owed
    bool audio = false;      // its audio is heard
    std::size_t nextTag = 0; // the first tag the head has not passed
    double bufferTime = 0.1; // seconds
    double fps = 0;          // video tags passed in the last tick, a second's worth
    std::string url;
    // The size of the pictures decoded last (Video.width, Video.height), told by whoever decodes them.
    int pictureWidth = 0, pictureHeight = 0;
    // Status codes (with their level) told on the next tick, before the head moves on.
    std::vector<std::pair<const char*, const char*>> owed;
};

// A video showing a stream (Video.attachVideo, Video.attachNetStream).
struct VideoAttachment {
    std::uint64_t stream = 0;                // the NetStream's number
    std::size_t clearedAt = std::size_t(-1); // Video.clear(): nothing shown until the head
                                             // passes another tag
};

struct NetStreams {
    std::unordered_map<std::uint64_t, NetStreamState> streams; // by the number its NetStream holds
    std::uint64_t next = 1;
    std::unordered_map<std::uint64_t, VideoAttachment> attached; // by the video's number
};

// What a machine's NetStream objects hear of their streams.
class StreamListener {
public:
    virtual ~StreamListener() = default;
    // A status event for stream `n` ("NetStream.Play.Start", "status").
    virtual void status(std::uint64_t n, const char* code, const char* level) = 0;
    // The head passed a script tag (a name such as "onMetaData" and a value, in AMF0).
    virtual void scriptData(std::uint64_t n, std::span<const std::uint8_t> body) = 0;
    // The head reached the stream's end (its last tag passed, its last time reached).
    virtual void ended(std::uint64_t n) = 0;
    // The stream's audio is heard from its head (it plays) or stopped (`s.audio` says whether it is
    // heard now); where the audio's own clock has the head, when one runs.
    virtual void hear(std::uint64_t n, NetStreamState& s) { (void)n, (void)s; }
    virtual std::optional<double> heardSeconds(std::uint64_t n) {
        (void)n;
        return std::nullopt;
    }
};

// A new play of `url`: the stream's state starts over (its buffer time kept), nothing open.
void resetStream(NetStreamState& s, std::string url);
// Opens the file read for the play: true when it is an FLV file, its warnings added to `lines`; when
// not, the reason is added and StreamNotFound is owed.
bool openStream(NetStreamState& s, std::vector<std::uint8_t> bytes, std::vector<std::string>* lines);
// Moves the head to `seconds` (within the stream); the tags before it count as passed.
void seekStream(NetStreamState& s, double seconds);
// Closes the stream: nothing open, its buffer time kept.
void closeStream(NetStreamState& s);
// The seconds of the stream the head has before it (the whole file is at hand).
double streamSecondsAhead(const NetStreamState& s);

// The stream the attachment shows and its number, or null (none, closed, or cleared).
const NetStreamState* shownStream(NetStreams& all, const VideoAttachment& a, std::uint64_t* number);
// The stream the video numbered `video` shows (its attachment in `all.attached`), or null.
const NetStreamState* attachedStream(NetStreams& all, std::uint64_t video, std::uint64_t* number);
// The video tag shown at the stream's play head (the last one at or before it), or null.
const FlvTag* shownVideoTag(const NetStreamState& s);

// At the start of a tick: each playing stream moves on by `seconds`, `listener` hearing what it owes
// (StreamNotFound, Play.Start, the script tags passed, Buffer.Full once the play starts, the end).
void advanceStreams(NetStreams& all, double seconds, StreamListener& listener);

} // namespace spoolmar
