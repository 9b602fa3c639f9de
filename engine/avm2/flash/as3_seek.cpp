// Seeking in an ActionScript 3 movie: the frame a seek shows is the one playing from the start
// reaches, its scripts run on the way, so what the code built is there too.
#include <algorithm>

#include "engine/avm2/flash/as3_movie.h"

namespace spoolmar::avm2::flash {

void As3Movie::startAt(int frame) {
    RunningMovie r(this);
    replaying_ = true;
    replayEnded_ = false;
    start(); // its work counts too: one tick's for the whole replay
    // Playing on, a timeline reaches frame N in N ticks; one that has not then went elsewhere.
    const int ticks = std::min(frame, kMaxReplayTicks);
    for (int t = 0; t < ticks && !replayEnded_ && player_.currentFrame() != frame; ++t)
        tick();
    replaying_ = false;
    replayEnded_ = false;
    if (player_.currentFrame() == frame)
        return;
    machine_->beginTick();
    runOutcome(inEntry([&] {
                   player_.gotoFrame(player_.root(), frame);
                   player_.setPlaying(player_.root(), false);
                   constructLinked(player_.root(), 0);
               }),
               "Seeking");
    runFrameScripts();
}

} // namespace spoolmar::avm2::flash
