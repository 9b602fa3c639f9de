// Named limits of the ActionScript 3 machine: what an ABC block may declare when it is read and
// verified, and what its scripts may use when they run. Every count a block states and every size a
// script can grow is checked against one of these, so no bytecode can exhaust memory, recurse without
// end or run without end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spoolmar::avm2 {

// --- Reading ---
// Bytes of one ABC block.
inline constexpr std::size_t kMaxAbcBytes = 32u << 20;
// Entries of one constant pool (integers, strings, namespaces, multinames...).
inline constexpr std::uint32_t kMaxPoolEntries = 1u << 20;
// Bytes of one string constant.
inline constexpr std::uint32_t kMaxAbcStringBytes = 4u << 20;
// Namespaces in one namespace set.
inline constexpr std::uint32_t kMaxNamespaceSetSize = 4096;
// Type parameters of a TypeName (Vector.<T> has one).
inline constexpr std::uint32_t kMaxTypeParameters = 8;
// Methods, classes, scripts, metadata entries and method bodies in one block.
inline constexpr std::uint32_t kMaxMethods = 1u << 18;
inline constexpr std::uint32_t kMaxClasses = 1u << 16;
inline constexpr std::uint32_t kMaxScripts = 1u << 16;
inline constexpr std::uint32_t kMaxMetadata = 1u << 16;
inline constexpr std::uint32_t kMaxMetadataItems = 1024;
// Parameters one method may declare.
inline constexpr std::uint32_t kMaxParameters = 1024;
// Traits of one instance, class, script or method body.
inline constexpr std::uint32_t kMaxTraits = 1u << 16;
// Interfaces one class may implement.
inline constexpr std::uint32_t kMaxInterfaces = 1024;
// Bytes of code in one method body.
inline constexpr std::uint32_t kMaxCodeBytes = 8u << 20;
// Exception handlers in one method body.
inline constexpr std::uint32_t kMaxHandlers = 4096;
// Declared operand stack, local registers and scope depth of one method body.
inline constexpr std::uint32_t kMaxDeclaredStack = 65536;
inline constexpr std::uint32_t kMaxLocals = 65536;
inline constexpr std::uint32_t kMaxScopeDepth = 4096;
// Cases of one lookupswitch.
inline constexpr std::uint32_t kMaxSwitchCases = 1u << 16;

// --- Running ---
// Instructions one entry point (a script init, a call from the embedder) may run. AVM2 instructions
// are finer than AS1/2 actions (a local read is one), so this is a few times the action machine's
// two million actions per entry.
inline constexpr std::uint64_t kInstructionBudgetPerEntry = 8'000'000;
// Instructions all entries of one tick may run together.
inline constexpr std::uint64_t kInstructionBudgetPerTick = 32'000'000;
// Nested calls of script methods and natives.
inline constexpr int kMaxCallDepth = 200;
// Values on the machine's stack: every running frame's operands, locals and scopes together.
inline constexpr std::size_t kMaxStackValues = 1u << 20;
// Bytes of one string value.
inline constexpr std::size_t kMaxStringBytes = 8u << 20;
// Elements one array may hold.
inline constexpr std::size_t kMaxArrayLength = 1u << 20;
// Dynamic properties on one object.
inline constexpr std::size_t kMaxDynamicProperties = 1u << 20;
// Bytes the heap may hold after a collection before scripts are stopped.
inline constexpr std::size_t kMaxHeapBytes = 256u << 20;
// Bytes allocated between two collections (at the least).
inline constexpr std::size_t kCollectEveryBytes = 8u << 20;
// Prototype and base-class links followed before a lookup gives up.
inline constexpr int kMaxProtoChain = 256;
// The call stack an error keeps: its innermost frames, enough to place it, bounded in text.
inline constexpr int kMaxStackTraceFrames = 16;
// Bytes of domain memory (the li8..sf64 instructions' ByteArray).
inline constexpr std::size_t kMaxDomainMemoryBytes = 64u << 20;

} // namespace spoolmar::avm2
