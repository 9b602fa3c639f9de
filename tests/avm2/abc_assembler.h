// AbcAssembler: writes ABC blocks for the ActionScript 3 machine's tests. Constant pools fill
// themselves; methods carry their code as text, one instruction a line, named as the instruction set
// names them (the machine's own opcode table), with labels:
//
//   AbcAssembler a;
//   a.method({.name = "main", .code = R"(
//       getlocal0
//       pushscope
//       pushint 3
//   top:
//       decrement_i
//       dup
//       iftrue top
//       returnvalue
//   )"});
//   a.script("main");
//   std::vector<uint8_t> abc = a.bytes();
//
// Operands, by the instruction's operand kind:
//   branch       a label                      int/uint/double  a number (into its pool)
//   u8/u30       a number                     string           "text" (quoted)
//   namespace    a namespace name (ns below)  method / class   the name given to method() / cls()
//   multiname    a name: foo (public foo), pkg.a::foo (package pkg.a), priv::foo (a namespace declared with
//                ns()), {pub,priv}::foo (a namespace set), {pub}::[] (name at run time), rt::foo and
//                rt::[] (namespace, and name, at run time), @foo (attribute), Vector.<int> (a type name),
//                * (any name), *::foo (foo in any namespace); a call's argument count follows the name
//   lookupswitch default label, then the case labels
// ".byte 1 2 3" puts raw bytes in the code (for damaged bodies).
// Constants (slot values, optional parameters): int:5 uint:5 double:1.5 str:text true false null
// undefined ns:name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/avm2/abc_file.h"

namespace avm2test {

using spoolmar::avm2::NsKind;
using spoolmar::avm2::TraitKind;

struct TraitDef {
    std::string name{}; // a qualified name: foo, priv::foo, pkg::Foo
    TraitKind kind = TraitKind::Slot;
    std::string type = "*"; // slots and constants
    std::string value{};    // slots and constants: a constant, empty for none
    std::string ref{};      // methods, accessors, functions: a method name; classes: a class name
    uint32_t id = 0;        // slot id or disp id (0: the machine assigns)
    uint8_t attrs = 0;      // trait_attrs
    // Metadata entries: "Name key=value value2" (a piece without '=' is a value without a key).
    std::vector<std::string> metadata{};
};

inline TraitDef slot(std::string name, std::string type = "*", std::string value = "", uint32_t id = 0) {
    return {std::move(name), TraitKind::Slot, std::move(type), std::move(value), "", id, 0, {}};
}
inline TraitDef constant(std::string name, std::string type, std::string value, uint32_t id = 0) {
    return {std::move(name), TraitKind::Const, std::move(type), std::move(value), "", id, 0, {}};
}
inline TraitDef methodTrait(std::string name, std::string method, TraitKind kind = TraitKind::Method,
                            uint8_t attrs = 0) {
    return {std::move(name), kind, "*", "", std::move(method), 0, attrs, {}};
}
inline TraitDef classTrait(std::string name, std::string cls, uint32_t id = 0) {
    return {std::move(name), TraitKind::Class, "*", "", std::move(cls), id, 0, {}};
}

struct HandlerDef {
    std::string from{}, to{}, target{}; // labels
    std::string type = "*";             // the caught class's name, * for everything
    std::string var{};                  // the catch variable's name, empty for none
};

struct MethodDef {
    std::string name{};                // how code and classes refer to it (also its name in the block)
    std::vector<std::string> params{}; // parameter types
    std::string ret = "*";
    uint8_t flags = 0; // method_flags (kHasOptional is set when optionals are given)
    std::vector<std::string> optionals{};
    std::string code{}; // empty: no body (an interface method)
    uint32_t maxStack = 16;
    uint32_t locals = 0; // 0: the parameters, this, a rest array and 8 more
    uint32_t initScope = 0;
    uint32_t maxScope = 8;
    std::vector<HandlerDef> handlers{};
    std::vector<TraitDef> traits{}; // the activation's
};

struct ClassDef {
    std::string name{};           // a qualified name
    std::string super = "Object"; // empty: none (interfaces)
    uint8_t flags = 0x01;         // instance_flags: sealed unless told
    std::string protectedNs{};    // a namespace declared with ns(), for kProtectedNs
    std::vector<std::string> interfaces{};
    std::string iinit{}, cinit{}; // method names
    std::vector<TraitDef> instanceTraits{}, classTraits{};
};

class AbcAssembler {
public:
    AbcAssembler();

    // Declares a namespace name for multinames: ns("priv", NsKind::Private).
    void ns(const std::string& name, NsKind kind, const std::string& uri = "");
    void method(MethodDef m);
    void cls(ClassDef c);
    void script(const std::string& initMethod, std::vector<TraitDef> traits = {});
    // Writes the block. A fault in the text (an unknown instruction, label or name) throws
    // std::runtime_error naming it.
    std::vector<uint8_t> bytes();

    // The raw writers, for tests that build damaged blocks.
    static void u30(std::vector<uint8_t>& out, uint32_t v);
    static void s32(std::vector<uint8_t>& out, int32_t v);

private:
    uint32_t string(const std::string& s);
    uint32_t intConst(int32_t v);
    uint32_t uintConst(uint32_t v);
    uint32_t doubleConst(double v);
    uint32_t nsIndex(const std::string& name);
    uint32_t nsSetIndex(const std::vector<uint32_t>& set);
    uint32_t multiname(const std::string& text);
    std::pair<uint32_t, uint8_t> constantOf(const std::string& text);
    void writeTraits(std::vector<uint8_t>& out, const std::vector<TraitDef>& traits);
    std::vector<uint8_t> assemble(const MethodDef& m,
                                  std::vector<std::pair<uint32_t, uint32_t>>& handlerOffsets);
    uint32_t methodIndex(const std::string& name) const;
    uint32_t classIndex(const std::string& name) const;

    struct NsEntry {
        NsKind kind;
        uint32_t uri;
    };
    struct MnEntry {
        uint8_t kind;
        std::vector<uint32_t> fields;
    };
    std::vector<int32_t> ints_;
    std::vector<uint32_t> uints_;
    std::vector<double> doubles_;
    std::vector<std::string> strings_;
    std::vector<NsEntry> namespaces_;
    std::vector<std::vector<uint32_t>> nsSets_;
    std::vector<MnEntry> multinames_;
    std::vector<std::vector<uint8_t>> metadata_; // each entry as written
    std::map<std::string, uint32_t> nsNames_;
    std::vector<MethodDef> methods_;
    std::vector<ClassDef> classes_;
    std::vector<std::pair<std::string, std::vector<TraitDef>>> scripts_;
};

} // namespace avm2test
