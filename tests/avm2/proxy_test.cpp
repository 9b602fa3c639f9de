// flash.utils.Proxy: a subclass's flash_proxy methods answer reads (attributes told apart by
// isAttribute), writes, calls, `in`, delete, descendants and for-in/for-each of names its class does
// not declare; declared members stay its own; a method the subclass does not override is
// IllegalOperationError 2088.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

RunResult runBag(const std::string& code) {
    AbcAssembler a;
    a.ns("fp", NsKind::Namespace, "http://www.adobe.com/2006/actionscript/flash/proxy");
    auto m = [&](const char* name, std::vector<std::string> params, const std::string& body) {
        a.method({.name = name, .params = std::move(params), .code = "getlocal0\npushscope\n" + body});
    };
    m("Bag", {}, "getlocal0\nconstructsuper 0\nreturnvoid");
    m("cinit", {}, "returnvoid");
    m("get", {"*"},
      "pushstring \"got \"\ngetlocal0\ngetlocal1\ncallproperty fp::isAttribute 1\niffalse plain\n"
      "pushstring \"@\"\nadd\nplain:\ngetlocal1\nadd\nreturnvalue");
    m("descendants", {"*"}, "pushstring \"below \"\ngetlocal1\nadd\nreturnvalue");
    m("set", {"*", "*"},
      "pushstring \"set \"\ngetlocal1\nadd\npushstring \"=\"\nadd\ngetlocal2\nadd\n" + kTrace + "returnvoid");
    m("call", {"*", "*"}, "pushstring \"call \"\ngetlocal1\nadd\ngetlocal2\nadd\nreturnvalue");
    m("has", {"*"}, "getlocal1\npushstring \"yes\"\nequals\nreturnvalue");
    m("del", {"*"}, "pushstring \"delete \"\ngetlocal1\nadd\n" + kTrace + "pushtrue\nreturnvalue");
    m("nextIndex", {"int"},
      "getlocal1\npushbyte 2\niflt more\npushbyte 0\nreturnvalue\nmore:\ngetlocal1\n"
      "increment_i\nreturnvalue");
    m("nextName", {"int"}, "pushstring \"n\"\ngetlocal1\nadd\nreturnvalue");
    m("nextValue", {"int"}, "getlocal1\npushbyte 10\nmultiply\nreturnvalue");
    a.cls({.name = "Bag",
           .super = "flash.utils::Proxy",
           .iinit = "Bag",
           .cinit = "cinit",
           .instanceTraits = {
               slot("own", "int", "int:7"), methodTrait("fp::getProperty", "get"),
               methodTrait("fp::setProperty", "set"), methodTrait("fp::callProperty", "call"),
               methodTrait("fp::hasProperty", "has"), methodTrait("fp::deleteProperty", "del"),
               methodTrait("fp::nextNameIndex", "nextIndex"), methodTrait("fp::nextName", "nextName"),
               methodTrait("fp::nextValue", "nextValue"), methodTrait("fp::getDescendants", "descendants")}});
    a.method(
        {.name = "init",
         .code = "getlocal0\npushscope\ngetlocal0\ngetlex flash.utils::Proxy\nnewclass Bag\ninitproperty "
                 "Bag\nfindpropstrict Bag\nconstructprop Bag 0\nsetlocal1\n" +
                 code + "\nreturnvoid"});
    a.script("init", {classTrait("Bag", "Bag")});
    return runAbc(a);
}

TEST(Proxy, HooksAnswerUndeclaredNames) {
    const std::string cases[][2] = {
        {"getlocal1\ngetproperty color\n" + kTrace, "got color"},
        {"getlocal1\npushbyte 3\ngetproperty {pub}::[]\n" + kTrace, "got 3"},
        {"getlocal1\ngetproperty {fp,pub}::color\n" + kTrace, "got color"},
        {"getlocal1\ngetproperty fp::color\n" + kTrace, "got color"},
        {"getlocal1\npushstring \"!\"\ncallproperty {fp}::shout 1\n" + kTrace, "call shout!"},
        {"getlocal1\ngetproperty own\n" + kTrace, "7"}, // declared: not the proxy's
        {"getlocal1\ngetproperty @color\n" + kTrace, "got @color"},
        {"getlocal1\ngetdescendants kids\n" + kTrace, "below kids"},
        {"getlocal1\npushbyte 5\nsetproperty size", "set size=5"},
        {"getlocal1\npushstring \"!\"\ncallproperty shout 1\n" + kTrace, "call shout!"},
        {"pushstring \"yes\"\ngetlocal1\nin\n" + kTrace + "pushstring \"no\"\ngetlocal1\nin\n" + kTrace,
         "true|false"},
        {"getlocal1\ndeleteproperty gone\n" + kTrace, "delete gone|true"},
        {"pushbyte 0\nsetlocal2\ngetlocal1\nsetlocal3\ntop:\nhasnext2 3 2\niffalse "
         "done\ngetlocal3\ngetlocal2\n"
         "nextname\ngetlocal3\ngetlocal2\nnextvalue\nadd\n" +
             kTrace + "jump top\ndone:",
         "n110|n220"},
    };
    for (const auto& c : cases) {
        RunResult r = runBag(c[0]);
        EXPECT_EQ(r.message, "") << c[0];
        EXPECT_EQ(r.traced(), c[1]) << c[0];
    }
}

TEST(Proxy, BaseMethodsMustBeOverridden) {
    RunResult r = runAbc(scriptOf("findpropstrict flash.utils::Proxy\nconstructprop flash.utils::Proxy 0\n"
                                  "getproperty anything\npop\nreturnvoid"));
    EXPECT_EQ(r.message,
              "IllegalOperationError: Error #2088: The Proxy class does not implement getProperty. It "
              "must be overridden by a subclass.");
}

} // namespace
} // namespace avm2test
