// The global functions over text: escape and unescape, the four URI codings (URIError on text they
// cannot code) and isXMLName. The algorithms are the shared ones in engine/ecma, over UTF-8 that keeps
// lone surrogates, so a string goes through them unchanged where it should.
#include <cctype>
#include <cstring>

#include "engine/avm2/builtins.h"
#include "engine/ecma/escape_coding.h"
#include "engine/ecma/uri_coding.h"
#include "engine/ecma/utf16_text.h"
#include "engine/ecma/xml_name.h"

namespace spoolmar::avm2 {
namespace {

std::string textArg(Machine& m, std::span<const Value> args) {
    // escape() and the URI functions write "undefined" for no argument, as ToString does.
    return ecma::toUtf8(m.toString(arg(args, 0))->text_);
}

Value textValue(Machine& m, std::string_view utf8) {
    return Value::string(m.newString(ecma::toUtf16(utf8)));
}

Value escapeFn(Machine& m, Value, std::span<const Value> args) {
    return textValue(m, ecma::escapeText(textArg(m, args)));
}
Value unescapeFn(Machine& m, Value, std::span<const Value> args) {
    return textValue(m, ecma::unescapeText(textArg(m, args)));
}

// flash.utils.escapeMultiByte: what escape() keeps stays, every other character becomes the %XX of
// each of its UTF-8 bytes; unescapeMultiByte reads %XX as bytes of UTF-8.
Value escapeMultiByteFn(Machine& m, Value, std::span<const Value> args) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : textArg(m, args)) {
        if (std::isalnum(c) || std::strchr("@*_+-./", c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return textValue(m, out);
}
Value unescapeMultiByteFn(Machine& m, Value, std::span<const Value> args) {
    return textValue(m, ecma::unescapeText(textArg(m, args), ecma::EscapeForm::actionscript2));
}

template <ecma::UriOutcome (*code)(std::string_view)>
Value uriFn(Machine& m, std::span<const Value> args, const char* name) {
    ecma::UriOutcome out = code(textArg(m, args));
    if (!out.text)
        m.throwError(m.builtins().uriError, std::string("Invalid URI passed to ") + name + " function.",
                     1052);
    return textValue(m, *out.text);
}
Value encodeUriFn(Machine& m, Value, std::span<const Value> args) {
    return uriFn<ecma::encodeUri>(m, args, "encodeURI");
}
Value encodeUriComponentFn(Machine& m, Value, std::span<const Value> args) {
    return uriFn<ecma::encodeUriComponent>(m, args, "encodeURIComponent");
}
Value decodeUriFn(Machine& m, Value, std::span<const Value> args) {
    return uriFn<ecma::decodeUri>(m, args, "decodeURI");
}
Value decodeUriComponentFn(Machine& m, Value, std::span<const Value> args) {
    return uriFn<ecma::decodeUriComponent>(m, args, "decodeURIComponent");
}

Value isXmlNameFn(Machine& m, Value, std::span<const Value> args) {
    if (args.empty() || args[0].isUndefined() || args[0].isNull())
        return Value::boolean(false);
    return Value::boolean(ecma::isXmlName(textArg(m, args)));
}

} // namespace

void registerTextGlobals(Machine& m) {
    struct {
        const char* name;
        NativeFn fn;
    } fns[] = {{"escape", escapeFn},       {"unescape", unescapeFn},
               {"encodeURI", encodeUriFn}, {"encodeURIComponent", encodeUriComponentFn},
               {"decodeURI", decodeUriFn}, {"decodeURIComponent", decodeUriComponentFn},
               {"isXMLName", isXmlNameFn}};
    for (const auto& f : fns)
        m.defineGlobal(f.name, Value::object(m.newNative(f.name, f.fn, 1)));
    m.defineGlobal("flash.utils::escapeMultiByte",
                   Value::object(m.newNative("escapeMultiByte", escapeMultiByteFn, 1)));
    m.defineGlobal("flash.utils::unescapeMultiByte",
                   Value::object(m.newNative("unescapeMultiByte", unescapeMultiByteFn, 1)));
}

} // namespace spoolmar::avm2
