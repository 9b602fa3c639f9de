// flash.net: URLRequest, URLVariables, URLLoader over local files, navigateToURL refused; the load
// events (IOErrorEvent) and what the loading classes share.
#pragma once

#include <string>

#include "engine/avm2/flash/as3_movie.h"

namespace spoolmar::avm2::flash {

// The url of a URLRequest (a string is taken as the url itself).
std::string requestUrl(Machine& m, Value request);
// Sends `event` to `target` on the next tick.
void sendLater(Machine& m, Value target, Value event);
// An IOErrorEvent.IO_ERROR with its text.
Value ioErrorEvent(Machine& m, const std::string& text);
// Fills a URLVariables (or any object) with the pairs of "a=1&b=2".
void decodeVariables(Machine& m, Value target, const std::string& text);

void defineLoaderClasses(Machine& m, FlashClasses& c);
void defineSharedObjectClass(Machine& m, FlashClasses& c);

} // namespace spoolmar::avm2::flash
