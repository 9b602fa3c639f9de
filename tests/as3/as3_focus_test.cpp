// A press moving stage.focus to the interactive object pressed (MOUSE_FOCUS_CHANGE, which may prevent
// it, then FOCUS_IN before MOUSE_DOWN), and the pointer leaving: the object under it hears MOUSE_OUT
// and the stage MOUSE_LEAVE.
#include <gtest/gtest.h>

#include <string>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

// trace("<type> " + event.currentTarget.name (the stage's is empty)), or for "mouseFocusChange" the
// object to get the focus; with `prevent`, that change is prevented.
avm2test::MethodDef logger(bool prevent) {
    return {.name = "Main.log",
            .params = {"*"},
            .code = std::string(R"(
        findpropstrict trace
        getlocal1
        getproperty type
        pushstring " "
        add
        getlocal1
        getproperty type
        pushstring "mouseFocusChange"
        ifstrictne plain
        getlocal1
        getproperty relatedObject
        getproperty name
        jump done
    plain:
        getlocal1
        getproperty currentTarget
        getproperty name
    done:
        add
        callpropvoid trace 1)") +
                    (prevent ? R"(
        getlocal1
        getproperty type
        pushstring "mouseFocusChange"
        ifstrictne out
        getlocal1
        callpropvoid preventDefault 0
    out:)"
                             : "") +
                    "\nreturnvoid"};
}

TEST(As3Focus, PressMovesTheFocusAndLeavingIsHeard) {
    std::string ctor = "getlocal0\npushstring \"main\"\nsetproperty name\n" +
                       newSprite("a", "getlocal0\n", 10, 10, 20, 20, 255);
    auto listen = [&](const std::string& on, const char* type) {
        ctor +=
            on + "pushstring \"" + type + "\"\ngetlocal0\ngetproperty log\ncallpropvoid addEventListener 2\n";
    };
    for (const char* type : {"focusIn", "mouseDown", "mouseOut"})
        listen("getlocal0\ngetproperty a\n", type);
    for (const char* type : {"mouseFocusChange", "mouseLeave"})
        listen("getlocal0\ngetproperty stage\n", type);
    listen("getlocal0\ngetproperty stage\n", "focusIn"); // hears it bubble from a
    struct Case {
        const char* name;
        bool prevent;
        const char* heard;
    } cases[] = {
        // The second press finds a focused: no change asked.
        {"focus moves", false,
         "mouseFocusChange a|focusIn a|focusIn |mouseDown a|mouseDown a|mouseOut a|mouseLeave "},
        // Still unfocused, the second press asks again.
        {"prevented", true,
         "mouseFocusChange a|mouseDown a|mouseFocusChange a|mouseDown a|mouseOut a|mouseLeave "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = play(movieWith({mainClass(ctor, {logger(c.prevent)}, {slot("a")})}));
        ASSERT_TRUE(p->session);
        MovieSession& s = *p->session;
        s.mouseMove(20, 20, 100, 100);
        s.mouseButton(true, 20, 20, 100, 100);
        s.mouseButton(false, 20, 20, 100, 100);
        s.mouseButton(true, 20, 20, 100, 100);
        s.mouseButton(false, 20, 20, 100, 100);
        s.mouseLeft();
        EXPECT_EQ(joined(p->lines), c.heard);
    }
}

} // namespace
