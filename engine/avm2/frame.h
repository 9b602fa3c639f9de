// Frame: one running method's part of the machine's stack, as the collector sees it. The interpreter
// keeps its stack pointer in a local and stores it here before anything that may collect.
#pragma once

#include "engine/avm2/method.h"

namespace spoolmar::avm2 {

struct Frame {
    Frame* caller = nullptr;
    MethodInfo* method = nullptr;
    ScopeChain* scope = nullptr; // captured: the scopes outside the method
    Value* locals = nullptr;
    Value* scopes = nullptr; // the method's own scope stack
    Value* withs = nullptr;  // parallel to scopes: Boolean true where pushwith pushed it
    Value* stack = nullptr;
    Value* sp = nullptr;      // one past the top operand, as last stored
    const Insn* ip = nullptr; // the instruction running, as last stored
    int scopeDepth = 0;
    Value thisClosure; // the function object running, kept alive while it runs
    // The default XML namespace of this activation: set by dxns/dxnslate, else the one of the
    // activation the method's closure was made in (nullptr: the empty namespace).
    Namespace* dxns = nullptr;
};

} // namespace spoolmar::avm2
