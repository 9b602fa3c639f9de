// flash.text: TextField over the movie's As3TextFields, TextFormat, TextFieldType, TextFieldAutoSize.
#pragma once

#include "engine/avm2/flash/as3_movie.h"
#include "engine/model/styled_text.h"

namespace spoolmar::avm2::flash {

void defineTextClasses(Machine& m, FlashClasses& c);
// flash.text.TextFormat and TextFormatAlign; the TextFormat class.
ClassObject* defineTextFormatClass(Machine& m);
// A TextFormat object's given properties (its nulls unset); nothing set for other values.
TextFormat formatFromObject(Machine& m, Value v);
Value objectFromFormat(Machine& m, ClassObject* textFormat, const TextFormat& f);

} // namespace spoolmar::avm2::flash
