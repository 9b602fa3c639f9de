// The flash.utils functions over the language: class names of values and classes, superclass names,
// definitions by name, and getTimer.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

std::string utilsCall(const char* fn, const std::string& argument) {
    return std::string("findpropstrict flash.utils::") + fn + "\n" + argument +
           "\ncallproperty flash.utils::" + fn + " 1";
}

TEST(FlashUtils, NamesAndDefinitions) {
    const std::string cases[][2] = {
        {utilsCall("getQualifiedClassName", "pushbyte 1"), "int"},
        {utilsCall("getQualifiedClassName", "pushdouble 1.5"), "Number"},
        {utilsCall("getQualifiedClassName", "pushstring \"s\""), "String"},
        {utilsCall("getQualifiedClassName", "pushnull"), "null"},
        {utilsCall("getQualifiedClassName", "pushundefined"), "void"},
        {utilsCall("getQualifiedClassName", "getlex Date"), "Date"},
        {utilsCall("getQualifiedClassName", "newarray 0"), "Array"},
        {utilsCall("getQualifiedClassName", "findpropstrict RegExp\nconstructprop RegExp 0"), "RegExp"},
        {utilsCall("getQualifiedSuperclassName", "pushstring \"s\""), "Object"},
        {utilsCall("getQualifiedSuperclassName", "getlex TypeError"), "Error"},
        {utilsCall("getQualifiedSuperclassName", "newobject 0"), "null"},
        {utilsCall("getDefinitionByName", "pushstring \"Date\"") + "\ngetlex Date\nstrictequals", "true"},
        {utilsCall("getDefinitionByName", "pushstring \"flash.utils.getTimer\"") +
             "\ngetlex flash.utils::getTimer\nstrictequals",
         "true"},
        {utilsCall("getDefinitionByName", "pushstring \"flash.utils::getTimer\"") +
             "\ngetlex flash.utils::getTimer\nstrictequals",
         "true"},
        {"findpropstrict flash.utils::getTimer\ncallproperty flash.utils::getTimer 0\npushbyte "
         "0\ngreaterequals",
         "true"},
    };
    for (const auto& c : cases) {
        RunResult r = runAbc(scriptOf(c[0] + "\n" + kTrace + "returnvoid"));
        EXPECT_EQ(r.message, "") << c[0];
        EXPECT_EQ(r.traced(), c[1]) << c[0];
    }
}

// getTimer gives the embedder's clock in whole milliseconds: the movie's time, as its timers count it.
TEST(FlashUtils, GetTimerCountsTheEmbeddersClock) {
    double now = 1234.9;
    spoolmar::avm2::MachineOptions options;
    options.clock = [&now] { return now; };
    const std::string call =
        "findpropstrict flash.utils::getTimer\ncallproperty flash.utils::getTimer 0\n" + kTrace;
    RunResult r = runAbc(scriptOf(call + "returnvoid"), options);
    EXPECT_EQ(r.traced(), "1234");
    now = 0;
    EXPECT_EQ(runAbc(scriptOf(call + "returnvoid"), options).traced(), "0");
}

TEST(FlashUtils, UnknownDefinitionIsReferenceError) {
    RunResult r = runAbc(
        scriptOf(utilsCall("getDefinitionByName", "pushstring \"no.such.Thing\"") + "\npop\nreturnvoid"));
    EXPECT_EQ(r.message, "ReferenceError: Error #1065: Variable no.such.Thing is not defined.");
}

// Every name the language reference lists at the top level, in flash.utils and in flash.errors
// (those the machine itself has: Timer is a player class) is defined, as a class, function or value.
TEST(FlashUtils, EveryReferenceNameIsDefined) {
    const char* classes[] = {"Array",
                             "Boolean",
                             "Class",
                             "Date",
                             "Error",
                             "Function",
                             "int",
                             "Namespace",
                             "Number",
                             "Object",
                             "QName",
                             "RegExp",
                             "String",
                             "uint",
                             "XML",
                             "XMLList",
                             "ArgumentError",
                             "DefinitionError",
                             "EvalError",
                             "RangeError",
                             "ReferenceError",
                             "SecurityError",
                             "SyntaxError",
                             "TypeError",
                             "URIError",
                             "VerifyError",
                             "JSON",
                             "Math",
                             "__AS3__.vec::Vector",
                             "flash.utils::ByteArray",
                             "flash.utils::Dictionary",
                             "flash.utils::Endian",
                             "flash.utils::Proxy",
                             "flash.utils::IDataInput",
                             "flash.utils::IDataOutput",
                             "flash.utils::IExternalizable",
                             "flash.utils::CompressionAlgorithm",
                             "flash.utils::flash_proxy",
                             "flash.errors::IOError",
                             "flash.errors::EOFError",
                             "flash.errors::IllegalOperationError",
                             "flash.errors::MemoryError",
                             "flash.errors::StackOverflowError",
                             "flash.errors::ScriptTimeoutError",
                             "flash.errors::InvalidSWFError"};
    const char* functions[] = {"decodeURI",
                               "decodeURIComponent",
                               "encodeURI",
                               "encodeURIComponent",
                               "escape",
                               "unescape",
                               "isFinite",
                               "isNaN",
                               "isXMLName",
                               "parseFloat",
                               "parseInt",
                               "trace",
                               "flash.utils::describeType",
                               "flash.utils::getDefinitionByName",
                               "flash.utils::getQualifiedClassName",
                               "flash.utils::getQualifiedSuperclassName",
                               "flash.utils::getTimer",
                               "flash.utils::setInterval",
                               "flash.utils::setTimeout",
                               "flash.utils::clearInterval",
                               "flash.utils::clearTimeout",
                               "flash.utils::escapeMultiByte",
                               "flash.utils::unescapeMultiByte"};
    auto typeOf = [](const std::string& name) {
        RunResult r = runAbc(scriptOf("findpropstrict " + name + "\ngetproperty " + name + "\ntypeof\n" +
                                      kTrace + "returnvoid"));
        return r.message.empty() ? r.traced() : r.message;
    };
    for (const char* name : classes)
        EXPECT_EQ(typeOf(name), "object") << name;
    for (const char* name : functions)
        EXPECT_EQ(typeOf(name), "function") << name;
    EXPECT_EQ(typeOf("Infinity"), "number");
    EXPECT_EQ(typeOf("NaN"), "number");
    EXPECT_EQ(typeOf("undefined"), "undefined");
}

TEST(FlashUtils, EndianCompressionAndMultiByteEscapes) {
    const std::string cases[][2] = {
        {"getlex flash.utils::Endian\ngetproperty BIG_ENDIAN", "bigEndian"},
        {"getlex flash.utils::Endian\ngetproperty LITTLE_ENDIAN", "littleEndian"},
        {"getlex flash.utils::CompressionAlgorithm\ngetproperty DEFLATE", "deflate"},
        {"getlex flash.utils::CompressionAlgorithm\ngetproperty LZMA", "lzma"},
        {"getlex flash.utils::CompressionAlgorithm\ngetproperty ZLIB", "zlib"},
        // é is C3 A9 in UTF-8; escape() keeps @*_+-./ and so does escapeMultiByte.
        {utilsCall("escapeMultiByte", "pushstring \"a \u00e9/@*_+-.\""), "a%20%C3%A9/@*_+-."},
        {utilsCall("unescapeMultiByte", "pushstring \"a%20%C3%A9%2F\""), "a \u00e9/"},
    };
    for (const auto& c : cases) {
        RunResult r = runAbc(scriptOf(c[0] + "\n" + kTrace + "returnvoid"));
        EXPECT_EQ(r.message, "") << c[0];
        EXPECT_EQ(r.traced(), c[1]) << c[0];
    }
}

} // namespace
} // namespace avm2test
