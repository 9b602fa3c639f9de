// Helpers shared by the machine and its built-in objects.
#pragma once

#include "machine.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace spoolmar::script {

// A string's length as scripts see it: characters from version 6, bytes before.
std::size_t stringLength(ScriptMachine& m, const std::string& s);
// A value in [0, 1) from the machine's own generator.
double randomUnit();
// The instance a value names, resolving a path string from `from`.
ClipId clipOfFrom(ScriptMachine& m, const Value& v, ClipId from);
const char* clipPropertyName(int index);

// The argument i, or undefined.
inline Value arg(std::span<const Value> args, std::size_t i) {
    return i < args.size() ? args[i] : Value();
}

// A position as slice and substr take it: counted from the end when negative, held to [0, len].
inline std::size_t relativeIndex(double v, std::size_t len) {
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    if (v < 0)
        v = std::max(0.0, static_cast<double>(len) + v);
    return static_cast<std::size_t>(std::min(v, static_cast<double>(len)));
}

#define SPOOLMAR_NATIVE(name)                                                                                \
    static Value name([[maybe_unused]] ScriptMachine& m, [[maybe_unused]] Object* callee,                    \
                      [[maybe_unused]] const Value& self, [[maybe_unused]] std::span<const Value> args)

// A built-in class: the constructor function `name` of the global object, with `proto` as its
// prototype (registered under that name for the machine's own instances); gives the constructor.
Object* makeClass(ScriptMachine& m, const char* name, NativeFunction ctor, Object* proto);

void installCoreBuiltins(ScriptMachine& m, Object* objectProto, Object* functionProto);
// The language's classes, one file each, in the order installCoreBuiltins makes them.
void installObjectBuiltins(ScriptMachine& m, Object* objectProto, Object* functionProto); // Object, Function
void installArrayBuiltins(ScriptMachine& m);
void installStringBuiltins(ScriptMachine& m);
void installNumberBuiltins(ScriptMachine& m); // Number, Boolean, Math
void installDateBuiltins(ScriptMachine& m);
void installMovieBuiltins(ScriptMachine& m);
void installXmlBuiltins(ScriptMachine& m);
void installSoundBuiltins(ScriptMachine& m); // Sound, on the movie's ScriptSound
void installMenuBuiltins(ScriptMachine& m);
void installNetBuiltins(ScriptMachine& m); // NetConnection, NetStream  // ContextMenu, ContextMenuItem
// Sets the url-encoded name=value pairs of `text` ("a=1&b=two%20words") as members of target.
void decodeVariables(ScriptMachine& m, const Value& target, std::string_view text);

} // namespace spoolmar::script
