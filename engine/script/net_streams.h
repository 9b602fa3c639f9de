// The FLV streams NetStream objects play (engine/player/flv_streams.h), as ActionScript 1/2 scripts
// reach them. The machine owns them (ScriptMachine::netStreams()); each tick moves the playing
// streams on by the tick's time and calls their onStatus and onMetaData.
#pragma once

#include "engine/player/flv_streams.h"

namespace spoolmar::script {

class ScriptMachine;

using spoolmar::attachedStream;
using spoolmar::kMaxFlvBytes;
using spoolmar::kMaxNetStreams;
using spoolmar::NetStreams;
using spoolmar::NetStreamState;
using spoolmar::shownVideoTag;
using spoolmar::VideoAttachment;

// At the start of a tick: each playing stream moves on by `seconds`, its status events and metadata
// delivered to its NetStream object.
void advanceNetStreams(ScriptMachine& m, double seconds);

} // namespace spoolmar::script
