// Names: the scope chain (with scopes, activations, globals), namespaces and namespace sets, run-time
// names, dynamic properties in the order they were added, closures over activations, arguments, and
// scripts started when a name they define is first needed.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

using spoolmar::avm2::Outcome;
using namespace spoolmar::avm2::method_flags;

TEST(Properties, WithScopesAreSearchedThenLeft) {
    RunResult r = runAbc(scriptOf("pushstring \"x\"\npushbyte 1\nnewobject 1\npushwith\ngetlex x\n" + kTrace +
                                  "popscope\ngetlex x\n" + kTrace + "returnvoid"));
    EXPECT_EQ(r.traced(), "1");
    EXPECT_EQ(r.message, "ReferenceError: Error #1065: Variable x is not defined.");
}

TEST(Properties, NamespaceSetsPickTheFirstNamespaceThatHasTheName) {
    AbcAssembler a;
    a.ns("one", NsKind::Namespace, "urn:one");
    a.ns("two", NsKind::Namespace, "urn:two");
    a.method({.name = "init",
              .code = "getlocal0\npushscope\n"
                      "getlex {two,one}::v\n" +
                      kTrace + "getlex {one,two}::v\n" + kTrace + "getlex one::v\n" + kTrace +
                      "pushnamespace two\nfindpropstrict rt::v\npushnamespace two\ngetproperty rt::v\n" +
                      kTrace + "getlocal0\npushnamespace one\npushstring \"v\"\ngetproperty rt::[]\n" +
                      kTrace + "getlex {pub}::v\n" + kTrace + "returnvoid"});
    a.script("init", {slot("one::v", "*", "str:first"), slot("two::v", "*", "str:second")});
    RunResult r = runAbc(a);
    EXPECT_EQ(r.traced(), "second|first|first|second|first");
    EXPECT_EQ(r.message, "ReferenceError: Error #1065: Variable v is not defined.");
}

TEST(Properties, RunTimeNamesIndexArrays) {
    RunResult r =
        runAbc(scriptOf("pushbyte 10\npushbyte 20\nnewarray 2\nsetlocal1\n"
                        "getlocal1\npushbyte 1\ngetproperty {pub}::[]\n" +
                        kTrace +
                        "getlocal1\npushbyte 4\npushbyte 50\nsetproperty {pub}::[]\n"
                        "getlocal1\ngetproperty length\n" +
                        kTrace + "getlocal1\n" + kTrace +
                        "getlocal1\npushstring \"0\"\ngetproperty {pub}::[]\n" + kTrace + "returnvoid"));
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "20|5|10,20,,,50|10");
}

// for-in over the object on the stack (kept in local 1), tracing names (or values); `id` keeps labels apart.
std::string forIn(const char* what, const std::string& id) {
    return "setlocal1\npushbyte 0\nsetlocal2\njump check" + id + "\nloop" + id + ":\ngetlocal1\ngetlocal2\n" +
           what + "\n" + kTrace + "check" + id + ":\nhasnext2 1 2\niftrue loop" + id + "\n";
}

TEST(Properties, DynamicPropertiesIterateInTheOrderTheyWereAdded) {
    RunResult r =
        runAbc(scriptOf("pushstring \"b\"\npushbyte 1\npushstring \"a\"\npushbyte 2\nnewobject 2\n"
                        "dup\npushbyte 3\nsetproperty c\n"
                        "dup\ndeleteproperty a\npop\n"
                        "dup\npushbyte 4\nsetproperty a\n" +
                        forIn("nextname", "1") +
                        "pushbyte 7\npushbyte 8\nnewarray 2\ndup\npushstring \"z\"\nsetproperty x\n" +
                        forIn("nextvalue", "2") + "returnvoid"));
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "b|c|a|7|8|z");
}

TEST(Properties, ClosuresKeepTheirActivation) {
    AbcAssembler a;
    a.method(
        {.name = "makeCounter",
         .flags = kNeedActivation,
         .code =
             "getlocal0\npushscope\nnewactivation\ndup\nsetlocal1\npushscope\nnewfunction inc\nreturnvalue",
         .traits = {slot("n", "int", "int:0")}});
    a.method({.name = "inc",
              .code = "findpropstrict n\nfindpropstrict n\ngetproperty n\nincrement\ndup\nsetlocal1\n"
                      "setproperty n\ngetlocal1\nreturnvalue"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\n"
                      "newfunction makeCounter\npushnull\ncall 0\nsetlocal2\n"
                      "getlocal2\npushnull\ncall 0\npop\n"
                      "getlocal2\npushnull\ncall 0\n" +
                      kTrace + "newfunction makeCounter\npushnull\ncall 0\npushnull\ncall 0\n" + kTrace +
                      "getlocal2\npushnull\ncall 0\n" + kTrace + "returnvoid"});
    a.script("init");
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "2|1|3");
}

TEST(Properties, OptionalParametersRestAndArgumentCounts) {
    AbcAssembler a;
    // f(a, b = 5, ...rest): a + b + rest.length
    a.method({.name = "f",
              .params = {"*", "int"},
              .flags = kNeedRest,
              .optionals = {"int:5"},
              .code = "getlocal1\ngetlocal2\nadd\ngetlocal3\ngetproperty length\nadd\nreturnvalue"});
    // g(...): arguments.length
    a.method({.name = "g", .flags = kNeedArguments, .code = "getlocal1\ngetproperty length\nreturnvalue"});
    a.method(
        {.name = "init",
         .code = "getlocal0\npushscope\n"
                 "newfunction f\npushnull\npushbyte 1\ncall 1\n" +
                 kTrace +
                 "newfunction f\npushnull\npushbyte 1\npushstring \"2\"\npushbyte 3\npushbyte 4\ncall 4\n" +
                 kTrace + "newfunction g\npushnull\npushbyte 1\npushbyte 1\npushbyte 1\ncall 3\n" + kTrace +
                 "newfunction f\npushnull\ncall 0\n" + kTrace + "returnvoid"});
    a.script("init");
    RunResult r = runAbc(a);
    EXPECT_EQ(r.traced(), "6|5|3");
    EXPECT_EQ(r.message, "ArgumentError: Error #1063: Argument count mismatch on f. Expected 1, got 0.");
}

TEST(Properties, ScriptsRunWhenANameTheyDefineIsFirstNeeded) {
    AbcAssembler a;
    a.method(
        {.name = "lib", .code = "getlocal0\npushscope\npushstring \"lib init\"\n" + kTrace + "returnvoid"});
    a.method({.name = "helper", .code = "pushstring \"helper\"\nreturnvalue"});
    a.method({.name = "main",
              .code = "getlocal0\npushscope\npushstring \"main\"\n" + kTrace +
                      "findpropstrict helper\ncallproperty helper 0\n" + kTrace +
                      "findpropstrict helper\ncallproperty helper 0\n" + kTrace + "getglobalslot 1\n" +
                      kTrace + "pushbyte 9\nsetglobalslot 1\ngetlex g\n" + kTrace + "returnvoid"});
    a.script("lib", {methodTrait("helper", "helper")});
    a.script("main", {slot("g", "int", "int:3", 1)});
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "main|lib init|helper|helper|3|9");
}

TEST(Properties, BuiltInsAnswerBasicCalls) {
    struct {
        const char* code;
        const char* traced;
    } cases[] = {
        {"pushstring \"Hello\"\ncallproperty toUpperCase 0", "HELLO"},
        {"pushstring \"a,b,c\"\npushstring \",\"\ncallproperty split 1\ncallproperty reverse 0\npushstring "
         "\"-\"\n"
         "callproperty join 1",
         "c-b-a"},
        {"pushstring \"abc\"\ngetproperty length", "3"},
        {"getlex Math\npushbyte -4\ncallproperty abs 1\ngetlex Math\nswap\ncallproperty sqrt 1", "2"},
        {"pushshort 255\npushbyte 16\ncallproperty toString 1", "ff"},
        {"findpropstrict parseInt\npushstring \"0x1A\"\ncallproperty parseInt 1", "26"},
        {"getlex int\ngetproperty MAX_VALUE", "2147483647"},
        {"findpropstrict String\npushbyte 5\ncallproperty String 1\npushstring \"!\"\nadd", "5!"},
        {"pushbyte 3\npushbyte 1\npushbyte 2\nnewarray 3\ndup\ncallproperty sort 0\npop", "1,2,3"},
        {"newfunction f\npushnull\npushbyte 2\npushbyte 3\nnewarray 2\ncallproperty apply 2", "5"},
        {"getlex Object\ngetproperty prototype\npushstring \"toString\"\ncallproperty hasOwnProperty 1",
         "true"},
        {"pushbyte 1\npushbyte 2\npushbyte 3\nnewarray 3\nnewfunction g\ncallproperty map 1", "1,3,5"},
        {"pushbyte 1\npushbyte 2\npushbyte 3\nnewarray 3\nnewfunction index\ncallproperty filter 1", "2,3"},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.method({.name = "f", .params = {"*", "*"}, .code = "getlocal1\ngetlocal2\nadd\nreturnvalue"});
        a.method(
            {.name = "g", .params = {"*", "int", "Array"}, .code = "getlocal1\ngetlocal2\nadd\nreturnvalue"});
        a.method({.name = "index", .params = {"*", "int", "*"}, .code = "getlocal2\nreturnvalue"});
        a.method({.name = "init",
                  .code = std::string("getlocal0\npushscope\n") + c.code + "\n" + kTrace + "returnvoid"});
        a.script("init");
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message, "") << c.code;
        EXPECT_EQ(r.traced(), c.traced) << c.code;
    }
}

} // namespace
} // namespace avm2test

namespace avm2test {
namespace {

spoolmar::avm2::Value answer(spoolmar::avm2::Machine&, spoolmar::avm2::Value,
                             std::span<const spoolmar::avm2::Value>) {
    return spoolmar::avm2::Value::integer(42);
}

TEST(Properties, EmbedderDefinitionsInPackagesAreFoundByName) {
    AbcAssembler a;
    a.method({.name = "Widget", .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = "Widget", .super = "host.ui::Base", .iinit = "Widget", .cinit = "cinit"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nfindpropstrict host.utils::answer\n"
                      "callproperty host.utils::answer 0\n" +
                      kTrace +
                      "findpropstrict {pub,host.utils}::answer\ncallproperty {pub,host.utils}::answer 0\n" +
                      kTrace +
                      "getlocal0\ngetlex host.ui::Base\nnewclass Widget\ninitproperty Widget\n"
                      "findpropstrict Widget\nconstructprop Widget 0\nistype host.ui::Base\n" +
                      kTrace + "getlex answer\n" + kTrace + "returnvoid"});
    a.script("init", {classTrait("Widget", "Widget")});
    std::vector<std::string> lines;
    spoolmar::avm2::MachineOptions options;
    options.trace = [&](const std::string& l) { lines.push_back(l); };
    spoolmar::avm2::Machine m(options);
    m.defineGlobal("host.utils::answer", spoolmar::avm2::Value::object(m.newNative("answer", answer, 0)));
    m.defineClass("host.ui::Base", m.builtins().object, nullptr, nullptr);
    Outcome o;
    ASSERT_TRUE(m.load(a.bytes(), "t", false, &o).ok());
    EXPECT_EQ(lines, (std::vector<std::string>{"42", "42", "true"}));
    EXPECT_EQ(o.message, "ReferenceError: Error #1065: Variable answer is not defined.");
}

} // namespace
} // namespace avm2test

namespace avm2test {
namespace {

TEST(Properties, FunctionsConstructObjectsThroughTheirPrototype) {
    AbcAssembler a;
    // function P(v) { this.v = v }  P.prototype.twice = function() { return this.v * 2 }
    a.method({.name = "P", .params = {"*"}, .code = "getlocal0\ngetlocal1\nsetproperty v\nreturnvoid"});
    a.method({.name = "twice", .code = "getlocal0\ngetproperty v\npushbyte 2\nmultiply\nreturnvalue"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nnewfunction P\nsetlocal1\n"
                      "getlocal1\ngetproperty prototype\nnewfunction twice\nsetproperty twice\n"
                      "getlocal1\npushbyte 21\nconstruct 1\ndup\ncallproperty twice 0\n" +
                      kTrace + "getlocal1\ninstanceof\n" + kTrace +
                      "getlex trace\npushbyte 1\nconstruct 1\n" + kTrace + "returnvoid"});
    a.script("init");
    RunResult r = runAbc(a);
    EXPECT_EQ(r.traced(), "42|true");
    EXPECT_EQ(r.message, "TypeError: Error #1007: Instantiation attempted on a non-constructor.");
}

} // namespace
} // namespace avm2test

namespace avm2test {
namespace {

TEST(Properties, DirectCallsByMethodAndTableIndex) {
    AbcAssembler a;
    a.method({.name = "P", .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
    a.method(
        {.name = "P.who", .code = "pushstring \"P.who on \"\ngetlocal0\ngetproperty tag\nadd\nreturnvalue"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = "P",
           .iinit = "P",
           .cinit = "cinit",
           .instanceTraits = {slot("tag", "String", "str:p"), methodTrait("who", "P.who")}});
    a.method({.name = "free", .code = "getlocal0\ntypeof\nreturnvalue"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetlocal0\ngetlex Object\nnewclass P\ninitproperty P\n"
                      "findpropstrict P\nconstructprop P 0\nsetlocal1\n"
                      "getlocal1\ncallmethod 0 0\n" +
                      kTrace + "getlocal1\ncallstatic P.who 0\n" + kTrace +
                      "finddef P\ngetproperty P\ngetproperty prototype\ngetproperty constructor\n"
                      "getlex P\nstrictequals\n" +
                      kTrace +
                      "getlocal0\nnewfunction free\nsetproperty f\n"
                      "findpropstrict f\ncallproplex f 0\n" +
                      kTrace + "dxns \"urn:x\"\npushstring \"ok\"\n" + kTrace + "returnvoid"});
    a.script("init", {classTrait("P", "P")});
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "P.who on p|P.who on p|true|object|ok");
}

// Compilers name the built-in classes' methods in the AS3 namespace when the receiver's type is known
// ("s.indexOf" on a String is AS3::indexOf): such a name finds the method the built-in has.
TEST(Properties, As3NamespaceNamesFindTheBuiltInMethods) {
    struct {
        const char* code;
        const char* traced;
    } cases[] = {
        {"pushstring \"abcabc\"\npushstring \"c\"\ncallproperty as3::indexOf 1", "2"},
        {"pushstring \"abc\"\ncallproperty as3::toUpperCase 0", "ABC"},
        {"pushbyte 1\npushbyte 2\nnewarray 2\ndup\npushbyte 3\ncallpropvoid as3::push 1\n"
         "pushstring \"-\"\ncallproperty as3::join 1",
         "1-2-3"},
        {"getlex __AS3__.vec::Vector\ngetlex int\napplytype 1\nconstruct 0\ndup\npushbyte 7\n"
         "callpropvoid as3::push 1\npushbyte 0\ncallproperty as3::indexOf 1",
         "-1"},
        {"pushdouble 1.25\npushbyte 1\ncallproperty as3::toFixed 1", "1.3"},
        {"pushstring \"abc\"\ncallproperty as3::nothing 0",
         "TypeError: Error #1006: nothing is not a function."},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.ns("as3", NsKind::Namespace, "http://adobe.com/AS3/2006/builtin");
        a.method({.name = "init",
                  .code = std::string("getlocal0\npushscope\n") + c.code + "\n" + kTrace + "returnvoid"});
        a.script("init");
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c.traced) << c.code;
    }
}

} // namespace
} // namespace avm2test
