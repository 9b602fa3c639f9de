// flash.net.SharedObject: placeholder until the AMF store lands.
#include "engine/avm2/flash/flash_net.h"

namespace spoolmar::avm2::flash {

void defineSharedObjectClass(Machine&, FlashClasses&) {}

} // namespace spoolmar::avm2::flash
