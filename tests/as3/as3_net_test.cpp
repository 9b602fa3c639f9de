// NetConnection in an ActionScript 3 movie: connect(null) connects at once; a connection to a server
// is refused, the player saying so once, and the movie hears that it failed.
#include <gtest/gtest.h>

#include <string>

#include "tests/as3/as3_test_movie.h"

namespace {

using namespace spoolmar;
using namespace spoolmar::as3test;
using avm2test::slot;

TEST(As3Net, ConnectNullOnlyAndTheRestIsRefused) {
    const std::string ctor = R"(
        getlocal0
        findpropstrict flash.net::NetConnection
        constructprop flash.net::NetConnection 0
        setproperty nc
        getlocal0
        getproperty nc
        getlex flash.events::NetStatusEvent
        getproperty NET_STATUS
        getlocal0
        getproperty onStatus
        callpropvoid addEventListener 2
        getlocal0
        getproperty nc
        pushnull
        callpropvoid connect 1
        findpropstrict trace
        getlocal0
        getproperty nc
        getproperty connected
        callpropvoid trace 1
        getlocal0
        getproperty nc
        pushstring "example.org/live"
        callpropvoid connect 1
        getlocal0
        getproperty nc
        pushstring "example.org/live"
        callpropvoid connect 1
        findpropstrict trace
        getlocal0
        getproperty nc
        getproperty connected
        callpropvoid trace 1)";
    auto p = play(movieWith({mainClass(ctor, {{.name = "Main.onStatus", .params = {"*"}, .code = R"(
        findpropstrict trace
        getlocal1
        getproperty info
        getproperty code
        pushstring " "
        add
        getlocal1
        getproperty info
        getproperty level
        add
        callpropvoid trace 1
        returnvoid)"}},
                                       {slot("nc")})}));
    ASSERT_TRUE(p->session);
    EXPECT_EQ(joined(p->lines),
              "NetConnection.Connect.Success status|true|The movie asked "
              "NetConnection.connect(\"example.org/live\"); this player makes no network connections, "
              "nothing was done|NetConnection.Connect.Failed error|NetConnection.Connect.Failed error|false");
}

} // namespace
