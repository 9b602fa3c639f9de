// The built-in classes and functions scripts find in the global scope. Each file registers one group;
// Machine::registerBuiltins calls them in order (core first: every other class derives from Object).
#pragma once

#include "engine/avm2/machine.h"

namespace spoolmar::avm2 {

void registerCoreBuiltins(Machine& m);   // Object, Class, Function, Error classes, globals
void registerNumberBuiltins(Machine& m); // Number, int, uint, Boolean, Math, Namespace
void registerArrayBuiltins(Machine& m);  // Array
void registerStringBuiltins(Machine& m); // String
void registerDateBuiltins(Machine& m);   // Date
void registerRegExpBuiltins(Machine& m); // RegExp, and String's match/replace/search/split
void registerUtilsBuiltins(Machine& m);  // flash.utils: getQualifiedClassName, getTimer...
void registerJsonBuiltins(Machine& m);   // JSON
void registerTextGlobals(Machine& m);    // escape, unescape, encodeURI..., isXMLName
void registerQNameBuiltins(Machine& m);  // QName, and Namespace's prefix (after Number's group)
void registerXmlBuiltins(Machine& m);    // XML and XMLList (after QName)

// Vector.<T>, and the flash.utils classes and functions over the language.
void registerVectorBuiltins(Machine& m);     // __AS3__.vec::Vector and its Vector.<T> classes
void registerTimerBuiltins(Machine& m);      // setTimeout, setInterval, clearTimeout, clearInterval
void registerDictionaryBuiltins(Machine& m); // Dictionary
void registerByteArrayBuiltins(Machine& m);  // ByteArray, and the flash.errors it throws
void registerProxyBuiltins(Machine& m);      // Proxy, flash_proxy
void registerDescribeType(Machine& m);       // describeType

// Helpers the groups share.
inline Value arg(std::span<const Value> args, size_t i) {
    return i < args.size() ? args[i] : Value();
}
// A start or end index of slice and the like: negative counts from `size`, clamped to 0..size;
// undefined gives `dflt`, NaN 0.
size_t relativeIndex(Machine& m, Value v, size_t size, size_t dflt);
// A constant of a class (Number.MAX_VALUE, Endian.BIG_ENDIAN).
void defineClassConstant(Machine& m, ClassObject* c, const char* name, Value v);
// The primitive inside `this` for methods of String, Number and Boolean (a boxed one unboxed).
Value thisPrimitive(Value thisValue);
// String's split and replace with a text (not a RegExp) pattern.
Value stringSplitByText(Machine& m, Value self, std::span<const Value> args);
Value stringReplaceText(Machine& m, Value self, std::span<const Value> args);

} // namespace spoolmar::avm2
