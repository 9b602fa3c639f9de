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
    // The default XML namespace this activation set with dxns/dxnslate; until it sets one, the
    // activation has the one its closure was made with (scope->dxns_; nullptr: the empty one).
    Namespace* dxns = nullptr;
    Namespace* defaultXmlNs() const { return dxns ? dxns : scope ? scope->dxns_ : nullptr; }
};

} // namespace spoolmar::avm2
