// What scripts may reach outside the movie: nothing on the network, files only beside the movie.
#include "engine/script/url_policy.h"

#include <gtest/gtest.h>

namespace spoolmar::script {
namespace {

struct UrlCase {
    const char* what;
    const char* url;
    bool allowed;
    const char* messagePart; // refused: part of the line printed
};

TEST(UrlPolicy, RefusesTheNetworkAndLeavingTheFolder) {
    const UrlCase cases[] = {
        {"getURL", "http://example.com/", false, "opens nothing outside the movie"},
        {"getURL", "javascript:alert(1)", false, "opens nothing outside the movie"},
        {"loadMovie", "http://example.com/a.swf", false, "loads nothing from the network"},
        {"loadMovie", "JavaScript:void(0)", false, "loads nothing from the network"},
        {"loadVariables", "https://example.com/vars.txt", false, "loads nothing from the network"},
        {"loadMovie", "../secret.swf", false, "only from the movie's own folder"},
        {"loadMovie", "/etc/passwd", false, "only from the movie's own folder"},
        {"loadMovie", "sub/inner.swf", true, ""},
        {"loadMovie", "sub/../../secret.swf", false, "only from the movie's own folder"},
        // No part goes up, even one that ends inside: "nope" may be missing and the rest a link.
        {"loadMovie", "nope/../evil.swf", false, "only from the movie's own folder"},
        {"loadMovie", "", false, "only from the movie's own folder"},
        {"loadMovie", "next.swf", true, ""},
        {"loadMovie", "next.swf?level=2", true, ""},
        {"loadMovie", "file:///movies/next.swf", true, ""},
        {"loadVariables", "./vars.txt", true, ""},
        // Data files may come from folders below the movie's, never from above or by absolute path.
        {"XML.load", "data/menu.xml", true, ""},
        {"LoadVars.load", "vars.txt?x=1", true, ""},
        {"XML.load", "data/../menu.xml", false, "the folders below it"},
        {"XML.load", "../menu.xml", false, "the folders below it"},
        {"XML.load", "/movies/menu.xml", false, "the folders below it"},
        {"XML.load", "file:///movies/menu.xml", false, "the folders below it"},
        {"loadVariables", ".", false, "the folders below it"},
        {"XML.load", "http://example.com/menu.xml", false, "loads nothing from the network"},
    };
    for (const auto& c : cases) {
        UrlDecision d = decideUrl(c.what, c.url, "", "/movies/main.swf");
        EXPECT_EQ(d.allowed, c.allowed) << c.what << " " << c.url;
        if (c.allowed)
            EXPECT_EQ(d.path.substr(0, 8), "/movies/") << c.url;
        else
            EXPECT_NE(d.message.find(c.messagePart), std::string::npos) << d.message;
    }
}

TEST(UrlPolicy, FsCommandsAreOnlyReported) {
    EXPECT_EQ(fsCommandMessage("quit", ""), "The movie asked fscommand(\"quit\"); the player stays open");
    EXPECT_NE(fsCommandMessage("exec", "rm -rf /").find("runs no programs"), std::string::npos);
    EXPECT_NE(fsCommandMessage("fullscreen", "true").find("does nothing"), std::string::npos);
}

} // namespace
} // namespace spoolmar::script
