// JSON.parse with and without a reviver, JSON.stringify with a replacer function or array, toJSON and
// indentation, and the errors both throw.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

// function (key, value) { return typeof value == "number" ? value * 2 : value; }
const char* kDoubler = R"(getlocal2
typeof
pushstring "number"
equals
iffalse keep
getlocal2
pushbyte 2
multiply
returnvalue
keep:
getlocal2
returnvalue)";

// function (key, value) { return key == "drop" ? undefined : value; }
const char* kDropper = R"(getlocal1
pushstring "drop"
equals
iffalse keep
pushundefined
returnvalue
keep:
getlocal2
returnvalue)";

std::string stringify(const std::string& value, const std::string& more = "", int count = 1) {
    return "getlex JSON\n" + value + "\n" + more + "\ncallproperty stringify " + std::to_string(count);
}
std::string parse(const std::string& text, const std::string& more = "", int count = 1) {
    return "getlex JSON\npushstring \"" + text + "\"\n" + more + "\ncallproperty parse " +
           std::to_string(count);
}

RunResult run(const std::string& code) {
    AbcAssembler a;
    a.method({.name = "doubler", .params = {"*", "*"}, .code = kDoubler});
    a.method({.name = "dropper", .params = {"*", "*"}, .code = kDropper});
    a.method({.name = "init", .code = "getlocal0\npushscope\n" + code + "\n" + kTrace + "returnvoid"});
    a.script("init");
    return runAbc(a);
}

TEST(Json, ParseAndStringify) {
    const std::string object = R"(pushstring "a"
pushbyte 1
pushstring "b"
pushbyte 1
pushstring "x"
newarray 2
newobject 2)";
    const std::string cases[][2] = {
        {stringify(parse(R"({"a":[1,2.5,{"b":null}],"c":"x","d":true})")),
         R"({"a":[1,2.5,{"b":null}],"c":"x","d":true})"},
        {parse(R"( [1e3, -0.5, "\u00e9\n"] )") + "\ncallproperty pop 0", "é\n"},
        {parse("[1,2]") + "\ngetproperty length", "2"},
        {stringify(object), R"({"a":1,"b":[1,"x"]})"},
        {stringify(object, "pushnull\npushbyte 2", 3),
         "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    \"x\"\n  ]\n}"},
        {stringify(object, "pushnull\npushstring \"--\"", 3),
         "{\n--\"a\": 1,\n--\"b\": [\n----1,\n----\"x\"\n--]\n}"},
        {stringify(object, "pushstring \"b\"\nnewarray 1", 2), R"({"b":[1,"x"]})"},
        {stringify(object, "newfunction doubler", 2), R"({"a":2,"b":[2,"x"]})"},
        {stringify(parse(R"({"keep":1,"drop":2})"), "newfunction dropper", 2), R"({"keep":1})"},
        {stringify(parse(R"([1,[2,{"n":3}]])", "newfunction doubler", 2)), R"([2,[4,{"n":6}]])"},
        {stringify(parse(R"({"keep":[1],"drop":2})", "newfunction dropper", 2)), R"({"keep":[1]})"},
        {stringify("pushnan\nnewarray 1"), "[null]"},
        {stringify("pushundefined"), "undefined"},
        {stringify("newfunction doubler"), "undefined"},
        {stringify("pushstring \"tab\there\""), "\"tab\\there\""},
    };
    for (const auto& c : cases) {
        RunResult r = run(c[0]);
        EXPECT_EQ(r.message, "") << c[0];
        EXPECT_EQ(r.traced(), c[1]) << c[0];
    }
}

TEST(Json, ToJsonIsCalledWithTheKey) {
    AbcAssembler a;
    a.method({.name = "toJson", .params = {"*"}, .code = "pushstring \"key:\"\ngetlocal1\nadd\nreturnvalue"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlex JSON\npushstring \"p\"\npushstring \"toJSON\"\n"
                      "newfunction toJson\nnewobject 1\nnewobject 1\ncallproperty stringify 1\n" +
                      kTrace + "returnvoid"});
    a.script("init");
    RunResult r = runAbc(a);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), R"({"p":"key:p"})");
}

// The built-ins with a plain toJSON: XML and XMLList (which answer a name with their children, so
// their prototype's is the one called), ByteArray and Dictionary (their class's name), Date (its text).
TEST(Json, BuiltInsAreWrittenThroughTheirToJson) {
    const std::string a = "getlex XML\npushstring \"<a><toJSON>no</toJSON></a>\"\nconstruct 1\n";
    const std::string cases[][2] = {
        {stringify(a), R"("XML")"},
        {stringify(a + "getproperty toJSON"), R"("XMLList")"},
        {stringify("pushstring \"x\"\n" + a + "newobject 1"), R"({"x":"XML"})"},
        {stringify(a + "newarray 1"), R"(["XML"])"},
        {stringify("findpropstrict flash.utils::ByteArray\nconstructprop flash.utils::ByteArray 0"),
         R"("ByteArray")"},
        {stringify("findpropstrict flash.utils::Dictionary\nconstructprop flash.utils::Dictionary 0"),
         R"("Dictionary")"},
        {"getlex JSON\n" + stringify("findpropstrict Date\npushbyte 0\nconstructprop Date 1") +
             "\ncallproperty parse 1\nfindpropstrict Date\npushbyte 0\nconstructprop Date 1\n"
             "callproperty toString 0\nstrictequals",
         "true"},
    };
    for (const auto& c : cases) {
        RunResult r = run(c[0]);
        EXPECT_EQ(r.message, "") << c[0];
        EXPECT_EQ(r.traced(), c[1]) << c[0];
    }
}

TEST(Json, Errors) {
    const std::string cases[][2] = {
        {parse("{bad"), "SyntaxError: Error #1132: Invalid JSON parse input."},
        {parse("[1,]"), "SyntaxError: Error #1132: Invalid JSON parse input."},
        {parse(""), "SyntaxError: Error #1132: Invalid JSON parse input."},
        {stringify("newarray 0\ndup\ndup\ncallpropvoid push 1"),
         "TypeError: Error #1129: Cyclic structure cannot be converted to JSON string."},
        {stringify("pushbyte 1", "pushbyte 5", 2),
         "TypeError: Error #1131: Replacer argument to JSON stringifier must be an array or a two parameter "
         "function."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c[0]).message, c[1]) << c[0];
}

} // namespace
} // namespace avm2test
