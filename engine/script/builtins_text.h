// TextField's properties and methods and the TextFormat class.
#pragma once

#include "engine/model/styled_text.h"
#include "machine.h"

#include <memory>
#include <string_view>

namespace spoolmar::script {

// Installs TextField.prototype's methods and TextFormat (called from installMovieBuiltins).
void installTextBuiltins(ScriptMachine& m, Object* textFieldProto);
// A text field's own properties (text, htmlText, textColor, border, autoSize...): true when `name` is
// one of them, with its value in `out`, or after setting it.
// The members a TextFormat object gives (unset ones left unset).
TextFormat textFormatFrom(ScriptMachine& m, const Value& format);
// A finite number held to [lo, hi], or nothing (null, undefined, NaN); a colour's 0xRRGGBB.
std::optional<double> boundedScriptNumber(ScriptMachine& m, const Value& v, double lo, double hi);
std::uint32_t scriptRgb(ScriptMachine& m, const Value& v);
// A TextFormat object with the members of `format` (those not set are null).
Value textFormatObject(ScriptMachine& m, TextFormat format);
// TextField.StyleSheet (builtins_style_sheet.cpp), and the model's sheet of a sheet object (null when
// the value is none).
void installStyleSheetBuiltins(ScriptMachine& m, Object* textFieldCtor);
std::shared_ptr<const StyleSheet> styleSheetFrom(ScriptMachine& m, const Value& sheet);
// TextFormat.getTextExtent and TextField.getFontList (builtins_text_measure.cpp).
void installTextMeasureBuiltins(ScriptMachine& m, Object* textFieldCtor, Object* textFormatProto);
bool textFieldGet(ScriptMachine& m, ClipId field, std::string_view name, Value& out);
bool textFieldSet(ScriptMachine& m, ClipId field, std::string_view name, const Value& v);

} // namespace spoolmar::script
