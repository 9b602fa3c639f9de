// Exceptions: handlers with catch variables, nested handlers and rethrow, typed handlers, unwinding
// out of called functions, errors the machine raises, and what an uncaught error ends an entry with.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

using spoolmar::avm2::Outcome;

// The usual opening of a catch block: the global scope again, the catch scope with the error in its slot.
const std::string kCatch =
    "getlocal0\npushscope\nnewcatch %\ndup\nsetlocal 5\ndup\npushscope\nswap\nsetslot 1\n";

std::string catchOf(int handler) {
    std::string s = kCatch;
    s.replace(s.find('%'), 1, std::to_string(handler));
    return s;
}

TEST(Exceptions, HandlerGetsTheThrownValueInItsVariable) {
    AbcAssembler a;
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nfrom:\npushstring \"boom\"\nthrow\nto:\nreturnvoid\nhandler:\n" +
                      catchOf(0) + "getlex e\n" + kTrace + "popscope\nreturnvoid",
              .handlers = {{"from", "to", "handler", "*", "e"}}});
    a.script("init");
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "boom");
}

TEST(Exceptions, NestedHandlersRethrowOutward) {
    AbcAssembler a;
    a.method({.name = "init",
              .code = R"(getlocal0
pushscope
outerFrom:
innerFrom:
pushstring "deep"
throw
innerTo:
jump done
inner:
)" + catchOf(0) + "pushstring \"inner\"\n" +
                      kTrace + "getlex e\nthrow\nouterTo:\njump done\nouter:\n" + catchOf(1) +
                      "pushstring \"outer: \"\ngetlex e\nadd\n" + kTrace + "popscope\ndone:\nreturnvoid",
              .handlers = {{"innerFrom", "innerTo", "inner", "*", "e"},
                           {"outerFrom", "outerTo", "outer", "*", "e"}}});
    a.script("init");
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "inner|outer: deep");
}

TEST(Exceptions, TypedHandlersSkipOtherErrors) {
    AbcAssembler a;
    a.method({.name = "init",
              .code = R"(getlocal0
pushscope
from:
findpropstrict TypeError
pushstring "t"
constructprop TypeError 1
throw
to:
returnvoid
range:
pushstring "range"
)" + kTrace + "returnvoid\ntype:\npushstring \"type \"\nswap\ngetproperty message\nadd\n" +
                      kTrace + "returnvoid",
              .handlers = {{"from", "to", "range", "RangeError"}, {"from", "to", "type", "TypeError"}}});
    a.script("init");
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "type t");
}

TEST(Exceptions, UnwindOutOfCalledFunctionsToTheCaller) {
    AbcAssembler a;
    a.method({.name = "thrower", .code = "pushbyte 7\nthrow"});
    a.method({.name = "middle",
              .code = "newfunction thrower\npushnull\ncall 0\npop\npushstring \"not here\"\n" + kTrace +
                      "returnvoid"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nfrom:\nnewfunction middle\npushnull\ncall 0\npop\nto:\n"
                      "returnvoid\nhandler:\npushbyte 1\nadd\n" +
                      kTrace + "returnvoid",
              .handlers = {{"from", "to", "handler"}}});
    a.script("init");
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "8");
}

TEST(Exceptions, MachineErrorsAreCatchableErrors) {
    AbcAssembler a;
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nfrom:\npushnull\ngetproperty x\nto:\nreturnvoid\nhandler:\n"
                      "dup\ngetproperty errorID\n" +
                      kTrace + "dup\nistype TypeError\n" + kTrace + "returnvoid",
              .handlers = {{"from", "to", "handler", "Error"}}});
    a.script("init");
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "1009|true");
}

TEST(Exceptions, UncaughtErrorEndsTheEntryWithItsText) {
    struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"findpropstrict Error\npushstring \"bad\"\nconstructprop Error 1\nthrow", "Error: bad"},
        {"pushstring \"plain\"\nthrow", "plain"},
        {"getlex nowhere\npop\nreturnvoid", "ReferenceError: Error #1065: Variable nowhere is not defined."},
        {"pushbyte 1\ncallproperty nothing 0\nreturnvoid",
         "TypeError: Error #1006: nothing is not a function."},
    };
    for (const auto& c : cases) {
        RunResult r = runAbc(scriptOf(c.code));
        EXPECT_EQ(r.kind, Outcome::Kind::Threw) << c.code;
        EXPECT_EQ(r.message, c.message);
    }
}

// An error keeps the frames that were running when it was made, innermost first: the entry's
// outcome carries them and getStackTrace gives them after the error's text. A deep recursion shows
// only its innermost frames.
TEST(Exceptions, ErrorsKeepTheCallStackTheyWereMadeIn) {
    AbcAssembler a;
    a.method({.name = "C/inner", .code = "pushbyte 1\ncallproperty indexOf 0\nreturnvalue"});
    a.method({.name = "outer", .code = "getlocal0\ncallproperty inner 0\nreturnvalue"});
    a.method({.name = "C", .code = "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.cls({.name = "C",
           .iinit = "C",
           .cinit = "cinit",
           .instanceTraits = {methodTrait("inner", "C/inner"), methodTrait("outer", "outer")}});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\ngetscopeobject 0\ngetlex Object\nnewclass C\ninitproperty C\n"
                      "findpropstrict C\nconstructprop C 0\ncallproperty outer 0\nreturnvoid"});
    a.script("init", {classTrait("C", "C")});
    RunResult r = runAbc(a);
    EXPECT_EQ(r.message, "TypeError: Error #1006: indexOf is not a function.");
    EXPECT_EQ(r.stack, "\tat C/inner()\n\tat outer()\n\tat init()");

    AbcAssembler deep;
    deep.method({.name = "down",
                 .params = {"int"},
                 .code = "getlocal1\npushbyte 0\nifgt more\npushnull\ngetproperty x\nreturnvalue\nmore:\n"
                         "findpropstrict down\ngetlocal1\ndecrement_i\ncallproperty down 1\nreturnvalue"});
    deep.method({.name = "init",
                 .code = "getlocal0\npushscope\nfindpropstrict down\npushbyte 40\n"
                         "callproperty down 1\nreturnvoid"});
    deep.script("init", {methodTrait("down", "down")});
    RunResult d = runAbc(deep);
    EXPECT_EQ(d.message,
              "TypeError: Error #1009: Cannot access a property or method of a null object reference.");
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += std::string(i ? "\n" : "") + "\tat down()";
    EXPECT_EQ(d.stack, sixteen);
}

TEST(Exceptions, GetStackTraceGivesTheTextThenTheFrames) {
    AbcAssembler a;
    a.method({.name = "make",
              .code = "findpropstrict Error\npushstring \"bad\"\nconstructprop Error 1\nreturnvalue"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nfindpropstrict make\ncallproperty make 0\ncallproperty "
                      "getStackTrace 0\n" +
                      kTrace + "returnvoid"});
    a.script("init", {methodTrait("make", "make")});
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "Error: bad\n\tat make()\n\tat init()");
}

} // namespace
} // namespace avm2test
