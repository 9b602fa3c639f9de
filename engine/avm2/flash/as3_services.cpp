#include "as3_services.h"

#include <algorithm>

#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_media.h"
#include "engine/io/file_bytes.h"
#include "engine/script/url_policy.h"

namespace spoolmar::avm2::flash {

ReadResult<std::vector<uint8_t>> As3Services::readLocal(std::string_view what, std::string_view url) const {
    if (moviePath_.empty())
        return ReadError{"The movie asked " + std::string(what) + "(\"" + std::string(url.substr(0, 200)) +
                         "\"); this movie has no folder to read from"};
    script::UrlDecision d = script::decideUrl(what, url, "", moviePath_);
    if (!d.allowed)
        return ReadError{d.message};
    script::UrlDecision real = script::confirmRealPlace(d.path, moviePath_);
    if (!real.allowed)
        return ReadError{"The movie asked " + std::string(what) + "(\"" + std::string(url.substr(0, 200)) +
                         "\"): " + real.message};
    return readRegularFile(real.path, kMaxLoadBytes);
}

uint32_t As3Services::keepFile(std::vector<uint8_t> bytes) {
    if (keptBytes_ + bytes.size() > kMaxKeptBytes)
        return 0;
    keptBytes_ += bytes.size();
    files_.push_back(std::move(bytes));
    return uint32_t(files_.size());
}

void As3Services::follow(uint32_t kept, uint64_t voice, uint64_t endTick) {
    if (channels_.size() < kMaxChannels)
        channels_.push_back({kept, voice, endTick});
}

void As3Services::unfollow(uint32_t kept) {
    std::erase_if(channels_, [&](const Channel& c) { return c.kept == kept; });
}

void As3Services::later(uint32_t target, uint32_t event) {
    if (pending_.size() < kMaxPending)
        pending_.push_back({target, event});
}

void As3Services::runTick(As3Movie& movie) {
    ++ticks_;
    Machine& m = movie.machine();
    std::vector<uint32_t> ended;
    if (sound_)
        for (const script::SoundEnd& e : sound_->takeEndedSounds())
            for (const Channel& c : channels_)
                if (c.voice == e.voice && e.completed)
                    ended.push_back(c.kept);
    for (const Channel& c : channels_)
        if (c.voice == 0 && ticks_ >= c.endTick)
            ended.push_back(c.kept);
    for (uint32_t kept : ended)
        unfollow(kept);
    for (uint32_t kept : ended) {
        Value channel = m.kept(kept);
        m.release(kept);
        Machine::TempRoot keep(m, channel);
        channelEnded(m, channel);
        Value event =
            m.construct(Value::object(movie.classes().event), std::vector<Value>{m.str("soundComplete")});
        movie.dispatch(channel, event);
    }
    std::vector<Pending> due = std::move(pending_);
    pending_.clear();
    for (const Pending& p : due) {
        Value target = m.kept(p.target), event = m.kept(p.event);
        m.release(p.target);
        m.release(p.event);
        Machine::TempRoot keepTarget(m, target), keepEvent(m, event);
        movie.dispatch(target, event);
    }
}

} // namespace spoolmar::avm2::flash
