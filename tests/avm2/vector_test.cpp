// Vector.<T>: the classes applytype makes, storage coerced to the element type, fixed length and the
// growth rule, the RangeErrors, the methods, conversion from an Array, is/as and iteration.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

// Pushes the class Vector.<T> (T "*" for any).
std::string vectorOf(const std::string& t) {
    return "getlex __AS3__.vec::Vector\n" + (t == "*" ? std::string("pushnull") : "getlex " + t) +
           "\napplytype 1\n";
}

// Code that leaves a new Vector.<T> of the given elements in local 1.
std::string newVector(const std::string& t, const std::vector<std::string>& pushes) {
    std::string code = vectorOf(t) + "construct 0\nsetlocal1\n";
    for (const auto& p : pushes)
        code += "getlocal1\n" + p + "\ncallpropvoid push 1\n";
    return code;
}

// Runs code and traces what it leaves (a last instruction that leaves nothing traces null).
std::string run(const std::string& code) {
    std::string body = code.ends_with('\n') ? code.substr(0, code.size() - 1) : code;
    std::string last = body.substr(body.rfind('\n') + 1);
    bool leavesNothing = last.starts_with("setproperty") || last.starts_with("callpropvoid");
    RunResult r = runAbc(scriptOf(code + (leavesNothing ? "\npushnull\n" : "\n") + kTrace + "returnvoid"));
    return r.message.empty() ? r.traced() : r.message;
}

TEST(Vector, TypesAndCoercion) {
    const std::string cases[][2] = {
        // Stored as the element type: 1.7 in Vector.<int> is 1, -1 in Vector.<uint> wraps.
        {newVector("int", {"pushdouble 1.7", "pushstring \"42\""}) + "getlocal1\ncallproperty join 0",
         "1,42"},
        {newVector("uint", {"pushbyte -1"}) + "getlocal1\ncallproperty join 0", "4294967295"},
        {newVector("Number", {"pushstring \"2.5\""}) + "getlocal1\ncallproperty join 0", "2.5"},
        {newVector("Boolean", {"pushbyte 3", "pushbyte 0"}) + "getlocal1\ncallproperty toString 0",
         "true,false"},
        {newVector("String", {"pushbyte 3"}) + "getlocal1\npushbyte 0\ngetproperty {pub}::[]\ntypeof",
         "string"},
        {newVector("*", {"pushundefined", "pushbyte 1"}) + "getlocal1\ncallproperty join 0", ",1"},
        {newVector("*", {"pushundefined"}) + "getlocal1\npushbyte 0\ngetproperty {pub}::[]", "undefined"},
        {newVector("Object", {"pushundefined"}) + "getlocal1\npushbyte 0\ngetproperty {pub}::[]", "null"},
        // Defaults: new Vector.<Number>(2) holds zeros, Vector.<String> nulls.
        {vectorOf("Number") + "pushbyte 2\nconstruct 1\ncallproperty join 0", "0,0"},
        {vectorOf("String") + "pushbyte 1\nconstruct 1\npushbyte 0\ngetproperty {pub}::[]", "null"},
        // A class element type refuses other objects.
        {newVector("Date", {"newobject 0"}),
         "TypeError: Error #1034: Type Coercion failed: cannot convert Object to Date."},
        // The class names and identity: Vector.<int> is made once.
        {"findpropstrict flash.utils::getQualifiedClassName\n" + vectorOf("int") +
             "construct 0\ncallproperty flash.utils::getQualifiedClassName 1",
         "__AS3__.vec::Vector.<int>"},
        {vectorOf("int") + vectorOf("int") + "strictequals", "true"},
        {vectorOf("int") + vectorOf("uint") + "strictequals", "false"},
        // is/as by the exact vector type.
        {newVector("int", {}) + "getlocal1\n" + vectorOf("int") + "istypelate", "true"},
        {newVector("int", {}) + "getlocal1\n" + vectorOf("Number") + "istypelate", "false"},
        {newVector("int", {}) + "getlocal1\n" + vectorOf("*") + "astypelate", "null"},
        {newVector("int", {}) + "getlocal1\ncoerce __AS3__.vec::Vector.<int>\n" + vectorOf("int") +
             "istypelate",
         "true"},
        {newVector("int", {}) + "getlocal1\ncoerce __AS3__.vec::Vector.<Number>",
         "TypeError: Error #1034: Type Coercion failed: cannot convert __AS3__.vec::Vector.<int> to "
         "__AS3__.vec::Vector.<Number>."},
        // Vector.<T>(array) converts each element.
        {vectorOf("int") +
             "pushnull\npushdouble 1.5\npushstring \"7\"\nnewarray 2\ncall 1\ncallproperty join 0",
         "1,7"},
        {vectorOf("int") + "pushnull\npushbyte 3\ncall 1",
         "TypeError: Error #1034: Type Coercion failed: cannot convert int to __AS3__.vec::Vector.<int>."},
        {"getlex int\ngetlex int\napplytype 1",
         "TypeError: Error #1127: Type application attempted on a non-parameterized type."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c[0]), c[1]) << c[0];
}

TEST(Vector, LengthAndRangeErrors) {
    const std::string three = newVector("int", {"pushbyte 1", "pushbyte 2", "pushbyte 3"});
    const std::string fixed = vectorOf("int") + "pushbyte 2\npushtrue\nconstruct 2\nsetlocal1\n";
    const std::string cases[][2] = {
        // Writing at length appends; past it is out of range; reads past the end too.
        {three + "getlocal1\npushbyte 3\npushbyte 9\nsetproperty {pub}::[]\ngetlocal1\ncallproperty join 0",
         "1,2,3,9"},
        {three + "getlocal1\npushbyte 5\npushbyte 9\nsetproperty {pub}::[]",
         "RangeError: Error #1125: The index 5 is out of range 3."},
        {three + "getlocal1\npushbyte 3\ngetproperty {pub}::[]",
         "RangeError: Error #1125: The index 3 is out of range 3."},
        {three + "getlocal1\npushbyte -1\ngetproperty {pub}::[]",
         "RangeError: Error #1125: The index -1 is out of range 3."},
        {three + "getlocal1\npushdouble 1.5\ngetproperty {pub}::[]",
         "ReferenceError: Error #1069: Property 1.5 not found on __AS3__.vec::Vector.<int> and there is no "
         "default value."},
        {three + "getlocal1\npushstring \"1\"\ngetproperty {pub}::[]", "2"},
        // length grows with defaults and shrinks.
        {three + "getlocal1\npushbyte 5\nsetproperty length\ngetlocal1\ncallproperty join 0", "1,2,3,0,0"},
        {three + "getlocal1\npushbyte 1\nsetproperty length\ngetlocal1\ngetproperty length", "1"},
        // A fixed vector keeps its length.
        {fixed + "getlocal1\npushbyte 1\ncallpropvoid push 1",
         "RangeError: Error #1126: Cannot change the length of a fixed Vector."},
        {fixed + "getlocal1\ncallpropvoid pop 0",
         "RangeError: Error #1126: Cannot change the length of a fixed Vector."},
        {fixed + "getlocal1\npushbyte 4\nsetproperty length",
         "RangeError: Error #1126: Cannot change the length of a fixed Vector."},
        {fixed + "getlocal1\npushbyte 2\npushbyte 1\nsetproperty {pub}::[]",
         "RangeError: Error #1125: The index 2 is out of range 2."},
        {fixed + "getlocal1\npushbyte 1\npushbyte 7\nsetproperty {pub}::[]\ngetlocal1\ncallproperty join 0",
         "0,7"},
        {fixed + "getlocal1\npushfalse\nsetproperty fixed\ngetlocal1\npushbyte 1\ncallpropvoid push 1\n"
                 "getlocal1\ngetproperty length",
         "3"},
        {fixed +
             "getlocal1\npushbyte 0\npushbyte 1\npushbyte 5\ncallproperty splice 3\ngetlocal1\ncallproperty "
             "join 0",
         "5,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c[0]), c[1]) << c[0];
}

TEST(Vector, Methods) {
    const std::string v = newVector("int", {"pushbyte 3", "pushbyte 10", "pushbyte 2", "pushbyte 10"});
    const std::string s = newVector("String", {"pushstring \"b\"", "pushstring \"C\"", "pushstring \"a\""});
    const std::string join = "\ncallproperty join 0";
    const std::string cases[][2] = {
        {v + "getlocal1\ncallproperty pop 0\ngetlocal1\ncallproperty shift 0\nadd", "13"},
        {v + "getlocal1\npushbyte 7\ncallpropvoid unshift 1\ngetlocal1" + join, "7,3,10,2,10"},
        {v + "getlocal1\npushbyte 1\npushbyte 2\npushbyte 99\ncallproperty splice 3" + join + "\ngetlocal1" +
             join + "\nadd",
         "10,23,99,10"},
        {v + "getlocal1\npushbyte 1\npushbyte -1\ncallproperty slice 2" + join, "10,2"},
        {v + "getlocal1\ngetlocal1\ncallproperty concat 1\ngetproperty length", "8"},
        {v + "getlocal1\nnewarray 0\ncallproperty concat 1",
         "TypeError: Error #1034: Type Coercion failed: cannot convert Array to __AS3__.vec::Vector.<int>."},
        {v + "getlocal1\npushbyte 10\ncallproperty indexOf 1\ngetlocal1\npushbyte 10\ncallproperty "
             "lastIndexOf "
             "1\nadd",
         "4"},
        {v + "getlocal1\npushbyte 10\npushbyte 2\ncallproperty indexOf 2", "3"},
        {v + "getlocal1\npushstring \"-\"\ncallproperty join 1", "3-10-2-10"},
        {v + "getlocal1\ncallproperty reverse 0" + join, "10,2,10,3"},
        // sort: by a function, by the NUMERIC and DESCENDING flags, by text.
        {v + "getlocal1\nnewfunction cmp\ncallproperty sort 1" + join, "2,3,10,10"},
        {v + "getlocal1\npushbyte 18\ncallproperty sort 1" + join, "10,10,3,2"},
        {v + "getlocal1\npushbyte 0\ncallproperty sort 1" + join, "10,10,2,3"},
        {s + "getlocal1\npushbyte 1\ncallproperty sort 1" + join, "a,b,C"},
        {s + "getlocal1\npushbyte 0\ncallproperty sort 1" + join, "C,a,b"},
        // Callbacks: map keeps the element type (halves as ints), filter, some, every, forEach.
        {v + "getlocal1\nnewfunction half\ncallproperty map 1" + join, "1,5,1,5"},
        {v + "getlocal1\nnewfunction big\ncallproperty filter 1" + join, "10,10"},
        {v + "getlocal1\nnewfunction big\ncallproperty some 1\ngetlocal1\nnewfunction big\ncallproperty "
             "every 1\n"
             "add",
         "1"},
        {v + "getlocal1\nnewfunction show\ncallpropvoid forEach 1\npushstring \"end\"",
         "3:0|10:1|2:2|10:3|end"},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.method(
            {.name = "cmp", .params = {"*", "*"}, .code = "getlocal1\ngetlocal2\nsubtract\nreturnvalue"});
        a.method({.name = "half",
                  .params = {"*", "*", "*"},
                  .code = "getlocal1\npushbyte 2\ndivide\nreturnvalue"});
        a.method({.name = "big",
                  .params = {"*", "*", "*"},
                  .code = "getlocal1\npushbyte 5\ngreaterthan\nreturnvalue"});
        a.method({.name = "show",
                  .params = {"*", "*", "*"},
                  .code = "getlocal1\npushstring \":\"\nadd\ngetlocal2\nadd\n" + kTrace + "returnvoid"});
        a.method({.name = "init", .code = "getlocal0\npushscope\n" + c[0] + "\n" + kTrace + "returnvoid"});
        a.script("init");
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c[1]) << c[0];
    }
}

TEST(Vector, ForInGivesIndicesAndForEachValues) {
    const std::string v = newVector("String", {"pushstring \"x\"", "pushstring \"y\""});
    for (const char* next : {"nextname", "nextvalue"}) {
        std::string code = v +
                           "pushbyte 0\nsetlocal2\ntop:\nhasnext2 1 2\niffalse done\ngetlocal1\ngetlocal2\n" +
                           next + "\n" + kTrace + "jump top\ndone:\n";
        RunResult r = runAbc(scriptOf(code + "returnvoid"));
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.traced(), std::string(next) == "nextname" ? "0|1" : "x|y");
    }
}

// The flags Array defines, on Array's sort and Vector's alike: UNIQUESORT gives 0 when two elements
// are equal and leaves the order; RETURNINDEXEDARRAY gives the indices in sorted order and leaves it too.
TEST(Vector, SortFlagsOnArraysAndVectors) {
    const std::string v = newVector("int", {"pushbyte 3", "pushbyte 10", "pushbyte 2", "pushbyte 10"});
    const std::string u = newVector("int", {"pushbyte 3", "pushbyte 10", "pushbyte 2"});
    const std::string s = newVector("String", {"pushstring \"b\"", "pushstring \"C\"", "pushstring \"a\""});
    const std::string arr = "pushbyte 3\npushbyte 10\npushbyte 2\npushbyte 10\nnewarray 4\nsetlocal1\n";
    const std::string join = "\ncallproperty join 0";
    const std::string after = "\npushstring \" \"\nadd\ngetlocal1" + join + "\nadd";
    const std::string cases[][2] = {
        {"getlex Array\ngetproperty CASEINSENSITIVE\ngetlex Array\ngetproperty DESCENDING\nadd\ngetlex "
         "Array\ngetproperty UNIQUESORT\nadd\ngetlex Array\ngetproperty RETURNINDEXEDARRAY\nadd\ngetlex "
         "Array\ngetproperty NUMERIC\nadd",
         "31"},
        {v + "getlocal1\npushbyte 20\ncallproperty sort 1" + after, "0 3,10,2,10"},
        {u + "getlocal1\npushbyte 20\ncallproperty sort 1" + join, "2,3,10"},
        {v + "getlocal1\npushbyte 24\ncallproperty sort 1" + join + after, "2,0,1,3 3,10,2,10"},
        {v + "getlocal1\npushbyte 26\ncallproperty sort 1" + join, "1,3,0,2"},
        {s + "getlocal1\npushbyte 3\ncallproperty sort 1" + join, "C,b,a"},
        {s + "getlocal1\npushbyte 2\ncallproperty sort 1" + join, "b,a,C"},
        {v + "getlocal1\nnewfunction cmp\npushbyte 2\ncallproperty sort 2" + join, "10,10,3,2"},
        {arr + "getlocal1\npushbyte 20\ncallproperty sort 1" + after, "0 3,10,2,10"},
        {arr + "getlocal1\npushbyte 16\ncallproperty sort 1" + join, "2,3,10,10"},
        {arr + "getlocal1\ncallproperty sort 0" + join, "10,10,2,3"},
        {arr + "getlocal1\npushbyte 26\ncallproperty sort 1" + join + after, "1,3,0,2 3,10,2,10"},
        {arr + "getlocal1\nnewfunction cmp\ncallproperty sort 1" + join, "2,3,10,10"},
        {"pushstring \"b\"\npushundefined\npushstring \"A\"\nnewarray 3\ncallproperty sort 0\ngetproperty "
         "length",
         "3"},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.method(
            {.name = "cmp", .params = {"*", "*"}, .code = "getlocal1\ngetlocal2\nsubtract\nreturnvalue"});
        a.method({.name = "init", .code = "getlocal0\npushscope\n" + c[0] + "\n" + kTrace + "returnvoid"});
        a.script("init");
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c[1]) << c[0];
    }
}

// sortOn over objects {n, v}: by one field as text or as numbers, by two with a flag each, the
// indices, UNIQUESORT on a tie, and items lacking the field after the rest.
TEST(Vector, ArraySortOnFields) {
    auto item = [](const char* n, int v) {
        return std::string("pushstring \"n\"\npushstring \"") + n + "\"\npushstring \"v\"\npushbyte " +
               std::to_string(v) + "\nnewobject 2\n";
    };
    const std::string arr = item("b", 2) + item("a", 10) + item("c", 2) + "newarray 3\nsetlocal1\n";
    const std::string names = "\ngetlocal1\nnewfunction nameOf\ncallproperty map 1\ncallproperty join 0";
    const std::string cases[][2] = {
        {arr + "getlocal1\npushstring \"v\"\npushbyte 16\ncallpropvoid sortOn 2" + names, "b,c,a"},
        {arr + "getlocal1\npushstring \"v\"\ncallpropvoid sortOn 1" + names, "a,b,c"},
        {arr +
             "getlocal1\npushstring \"v\"\npushstring \"n\"\nnewarray 2\npushbyte 16\npushbyte 2\nnewarray "
             "2\ncallpropvoid sortOn 2" +
             names,
         "c,b,a"},
        {arr + "getlocal1\npushstring \"v\"\npushbyte 24\ncallproperty sortOn 2\ncallproperty join 0",
         "0,2,1"},
        {arr + "getlocal1\npushstring \"v\"\npushbyte 20\ncallproperty sortOn 2", "0"},
        {item("b", 2) + "pushstring \"n\"\npushstring \"z\"\nnewobject 1\n" + item("a", 1) +
             "newarray 3\nsetlocal1\ngetlocal1\npushstring \"v\"\npushbyte 16\ncallpropvoid sortOn 2" + names,
         "a,b,z"},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.method(
            {.name = "nameOf", .params = {"*", "*", "*"}, .code = "getlocal1\ngetproperty n\nreturnvalue"});
        a.method({.name = "init", .code = "getlocal0\npushscope\n" + c[0] + "\n" + kTrace + "returnvoid"});
        a.script("init");
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c[1]) << c[0];
    }
}

} // namespace
} // namespace avm2test
