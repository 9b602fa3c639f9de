// TextField's properties and methods and the TextFormat class.
#pragma once

#include "machine.h"

#include <string_view>

namespace spoolmar::script {

// Installs TextField.prototype's methods and TextFormat (called from installMovieBuiltins).
void installTextBuiltins(ScriptMachine& m, Object* textFieldProto);
// A text field's own properties (text, htmlText, textColor, border, autoSize...): true when `name` is
// one of them, with its value in `out`, or after setting it.
bool textFieldGet(ScriptMachine& m, ClipId field, std::string_view name, Value& out);
bool textFieldSet(ScriptMachine& m, ClipId field, std::string_view name, const Value& v);

} // namespace spoolmar::script
