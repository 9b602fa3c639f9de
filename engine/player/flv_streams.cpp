#include "engine/player/flv_streams.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace spoolmar {

namespace {
// How near a whole millisecond the head counts as at it (far below a tick, far above a double's error).
constexpr double kHeadSlackMs = 1e-6;
} // namespace

void resetStream(NetStreamState& s, std::string url) {
    NetStreamState fresh;
    fresh.bufferTime = s.bufferTime;
    fresh.url = std::move(url);
    s = std::move(fresh);
}

bool openStream(NetStreamState& s, std::vector<std::uint8_t> bytes, std::vector<std::string>* lines) {
    s.bytes = std::move(bytes);
    auto flv = readFlv(s.bytes);
    if (!flv) {
        lines->push_back(flv.error());
        s.bytes.clear();
        s.notFound = true;
        return false;
    }
    lines->insert(lines->end(), flv->warnings.begin(), flv->warnings.end());
    s.flv = std::move(*flv);
    s.open = true;
    return true;
}

void seekStream(NetStreamState& s, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    s.timeMs = std::min(seconds * 1000, double(s.flv.lastTimeMs()));
    s.stopped = false;
    // The tags up to the new head count as passed; metadata is not told again.
    s.nextTag = 0;
    while (s.nextTag < s.flv.tags.size() && s.flv.tags[s.nextTag].timeMs <= s.timeMs)
        ++s.nextTag;
}

void closeStream(NetStreamState& s) {
    const double bufferTime = s.bufferTime;
    s = NetStreamState();
    s.bufferTime = bufferTime;
}

double streamSecondsAhead(const NetStreamState& s) {
    return s.open ? std::max(0.0, (double(s.flv.lastTimeMs()) - s.timeMs) / 1000) : 0.0;
}

const FlvTag* shownVideoTag(const NetStreamState& s) {
    for (std::size_t i = s.nextTag; i-- > 0;)
        if (s.flv.tags[i].type == FlvTagType::Video)
            return &s.flv.tags[i];
    return nullptr;
}

const NetStreamState* shownStream(NetStreams& all, const VideoAttachment& a, std::uint64_t* number) {
    auto s = all.streams.find(a.stream);
    if (s == all.streams.end() || !s->second.open || s->second.nextTag == a.clearedAt)
        return nullptr;
    *number = a.stream;
    return &s->second;
}

const NetStreamState* attachedStream(NetStreams& all, std::uint64_t video, std::uint64_t* number) {
    auto it = all.attached.find(video);
    return it == all.attached.end() ? nullptr : shownStream(all, it->second, number);
}

namespace {

// The stream numbered `n` while it is open (a listener may have closed or replayed it), or null.
NetStreamState* openOne(NetStreams& all, std::uint64_t n) {
    auto it = all.streams.find(n);
    return it == all.streams.end() || !it->second.open ? nullptr : &it->second;
}

} // namespace

void advanceStreams(NetStreams& all, double seconds, StreamListener& listener) {
    if (all.streams.empty())
        return;
    std::vector<std::uint64_t> numbers;
    for (const auto& [n, s] : all.streams)
        numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    for (std::uint64_t n : numbers) {
        auto it = all.streams.find(n);
        if (it == all.streams.end())
            continue;
        NetStreamState* s = &it->second;
        if (s->notFound) {
            s->notFound = false;
            s->owed.clear();
            listener.status(n, "NetStream.Play.StreamNotFound", "error");
            continue;
        }
        // What calls since the last tick owe (a seek, a pause), told even while paused.
        while (s && !s->owed.empty()) {
            const auto [code, level] = s->owed.front();
            s->owed.erase(s->owed.begin());
            listener.status(n, code, level);
            it = all.streams.find(n);
            s = it == all.streams.end() ? nullptr : &it->second;
        }
        if (!s || !s->open || s->paused || s->stopped)
            continue;
        if (!s->started) {
            s->started = true;
            listener.hear(n, *s);
            listener.status(n, "NetStream.Play.Start", "status");
            if (!(s = openOne(all, n)))
                continue;
        } else {
            // The audio heard sets the head; without it (or no device playing it) the movie's ticks do.
            std::optional<double> heard;
            if (s->audio)
                heard = listener.heardSeconds(n);
            double next = heard ? std::max(s->timeMs, *heard * 1000) : s->timeMs + seconds * 1000;
            // Ticks of a rate that does not divide a second (12 a second) add up to a hair short of
            // the tag times they reach: within kHeadSlackMs of a time is at it.
            const double snapped = std::round(next);
            if (std::abs(next - snapped) < kHeadSlackMs)
                next = snapped;
            s->timeMs = std::min(next, double(s->flv.lastTimeMs()));
        }
        // The tags the head passed: script tags are told, video tags counted.
        int frames = 0;
        const bool first = s->nextTag == 0;
        while ((s = openOne(all, n))) {
            if (s->nextTag >= s->flv.tags.size() || s->flv.tags[s->nextTag].timeMs > s->timeMs)
                break;
            const FlvTag tag = s->flv.tags[s->nextTag++];
            if (tag.type == FlvTagType::Video)
                ++frames;
            else if (tag.type == FlvTagType::Script) {
                const std::vector<std::uint8_t> body(s->bytes.begin() + std::ptrdiff_t(tag.offset),
                                                     s->bytes.begin() +
                                                         std::ptrdiff_t(tag.offset + tag.size));
                listener.scriptData(n, body);
            }
        }
        if (!(s = openOne(all, n)))
            continue;
        s->fps = seconds > 0 ? frames / seconds : 0;
        if (first) {
            listener.status(n, "NetStream.Buffer.Full", "status");
            if (!(s = openOne(all, n)))
                continue;
        }
        if (!s->stopped && s->nextTag >= s->flv.tags.size() && s->timeMs >= s->flv.lastTimeMs()) {
            s->stopped = true;
            s->fps = 0;
            listener.ended(n);
        }
    }
}

} // namespace spoolmar
