// What the decoding of one video stream works on: its frames in decoding order with the slots they
// are shown in (StreamFrames), and one libavcodec decoder with how far it has decoded (DecoderRun).
// A stream has one run for the frames asked for and may park more along its frames (checkpoints)
// for seeks to start from.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/video/decoded_pictures.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace spoolmar::video {

// One frame of the stream that holds a picture.
struct StreamEntry {
    int number = 0;
    std::span<const uint8_t> payload;
    bool key = false;
    bool droppable = false;
    double showMs = 0; // when it is shown (decoding time plus composition time)
    DecodedPictures::Filter filter;
};

// Entries are in decoding order, fed by their index, which is also the packets' time stamp, so
// pictures coming out (after reordering, for H.264) say which entry they show. Slot i is where entry
// i stands in the stream's numbering: the frame numbers asked for are mapped to slots, and slot i
// shows the picture of entry shownAt[i].
struct StreamFrames {
    std::vector<StreamEntry> entries;
    std::vector<int> keyAt;   // per entry, the key frame at or before it (0 when there is none)
    std::vector<int> shownAt; // per slot, the entry shown there
    std::vector<int> slotOf;  // per entry, its slot
    int maxDelay = 0;         // packets fed past an entry before its picture must have come out

    // The slot of the last entry numbered `number` or less; -1 when there is none.
    int indexOf(int number) const;
    // Numbers keyAt, shownAt and slotOf from the entries: each run from a key frame to the next takes
    // its slots in the order its frames are shown.
    void index();
    // A frame no other refers to, shown well before `target`: decoding it would change nothing shown.
    bool skippable(int index, int target) const;
};

// How every decoder of the stream is opened.
struct DecoderSetup {
    const AVCodec* codec = nullptr;
    int width = 0, height = 0;
    std::vector<uint8_t> extradata;
};

class DecoderRun {
public:
    // Null when the decoder cannot be opened.
    static std::unique_ptr<DecoderRun> open(const DecoderSetup& setup, int threads);
    ~DecoderRun();
    DecoderRun(const DecoderRun&) = delete;
    DecoderRun& operator=(const DecoderRun&) = delete;

    // Decoding starts again at entry `from`.
    void restart(int from);
    // True when feeding on reaches slot `slot`, whose run of frames starts at entry `start`: the run
    // began there or before, has passed it, and the slot's picture has not come out yet.
    bool canGoOn(int start, int slot) const;
    // Feeds entry `index` and takes the pictures that come out, keeping in `keep` (when given) those
    // near slot `target` as decoded.
    void feed(const StreamFrames& frames, int index, int target, DecodedPictures* keep);
    // Signals the end of the stream and takes the pictures left; feeding again needs a restart.
    void drain(const StreamFrames& frames, int target, DecodedPictures* keep);

    int next = -1;                      // the next entry to feed; -1 until the first is
    int runStart = -1;                  // the entry the run began at
    int outSlot = -1;                   // the newest slot whose picture came out in this run
    int lastSlot = -1;                  // the newest picture at or before the slot asked for ...
    AVFrame* last = nullptr;            // ... itself
    DecodedPictures::Filter lastFilter; // ... and how it is filtered
    bool drained = false;

private:
    DecoderRun() = default;
    void receive(const StreamFrames& frames, int target, DecodedPictures* keep);

    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<uint8_t> scratch_; // a packet's bytes with the padding libavcodec reads past the end
};

} // namespace spoolmar::video
