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

} // namespace
} // namespace avm2test
