// flash.media.Camera and Microphone as a desktop player without capture devices: isSupported is
// false, names is empty and getCamera()/getMicrophone() give null, so a movie that checks goes on.
#include "engine/avm2/flash/as3_movie.h"
#include "engine/avm2/flash/flash_args.h"

namespace spoolmar::avm2::flash {

namespace {

Value none(Machine&, Value, std::span<const Value>) {
    return Value::null();
}

// A device class: no devices, and the static members a movie asks before using one.
void deviceClass(Machine& m, FlashClasses& c, const char* name, std::initializer_list<const char*> getters) {
    ClassObject* cls = m.defineClass(name, c.eventDispatcher, nullptr, nullptr);
    cls->dyn().set(u"isSupported", Value::boolean(false), false);
    cls->dyn().set(u"names", Value::object(m.newArray()), false);
    for (const char* g : getters)
        m.defineMethod(cls, g, none, 1);
}

} // namespace

void defineDeviceClasses(Machine& m, FlashClasses& c) {
    deviceClass(m, c, "flash.media::Camera", {"getCamera"});
    deviceClass(m, c, "flash.media::Microphone", {"getMicrophone", "getEnhancedMicrophone"});
}

} // namespace spoolmar::avm2::flash
