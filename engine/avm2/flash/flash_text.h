// flash.text: TextField over the movie's As3TextFields, TextFormat, TextFieldType, TextFieldAutoSize.
#pragma once

#include "engine/avm2/flash/as3_movie.h"
#include "engine/model/styled_text.h"
#include "engine/script/text_field_state.h"

namespace spoolmar::avm2::flash {

struct As3TextField;

void defineTextClasses(Machine& m, FlashClasses& c);
// The field of a TextField object (a TypeError for another); made on first need.
As3TextField& textFieldOf(Machine& m, Value self);
// Its looks changed: laid out again, its box fitted.
void textFieldChanged(Machine& m, Value self);
// TextField's measures: the lines, characters and paragraphs of its layout, scrolling, TextLineMetrics.
void defineTextMeasures(Machine& m, FlashClasses& c);
// TextField's selection, setSelection, replaceText, replaceSelectedText.
void defineTextEditing(Machine& m, FlashClasses& c);
// flash.text.Font, FontStyle, FontType.
void defineFontClasses(Machine& m, FlashClasses& c);
// flash.text.StyleSheet and TextField.styleSheet.
void defineStyleSheetClass(Machine& m, FlashClasses& c);
// The field's state takes the sheet its TextField object holds, as the sheet is now.
void refreshFieldSheet(Machine& m, Value field, script::TextFieldState& state);
// The pictures and sizes of the <img> tags of a field's HTML.
void placeFieldImages(Machine& m, As3TextField& f);
// flash.events.TextEvent.
void defineTextEventClass(Machine& m, FlashClasses& c);
// flash.text.TextFormat and TextFormatAlign; the TextFormat class.
ClassObject* defineTextFormatClass(Machine& m);
// A TextFormat object's given properties (its nulls unset); nothing set for other values.
TextFormat formatFromObject(Machine& m, Value v);
Value objectFromFormat(Machine& m, ClassObject* textFormat, const TextFormat& f);

} // namespace spoolmar::avm2::flash
