#include <gtest/gtest.h>

#include "cstring.h"

TEST(CStringTest, FormatsNumbersLikePrintf) {
    struct Case {
        const char* format;
        long value;
        const char* expected;
    };
    for (const Case& c :
         {Case{"%d", 37, "37"}, Case{"PLAY  %d", 0, "PLAY  0"}, Case{"STOP  %d", -1, "STOP  -1"}}) {
        CString s;
        s.Format(c.format, static_cast<int>(c.value));
        EXPECT_STREQ(s, c.expected);
    }
}

TEST(CStringTest, ComparesByteWiseNotByLocale) {
    // "é" is 0xC3 0xA9 in UTF-8: byte-wise it sorts after every ASCII letter.
    const CString accented("\xC3\xA9"), z("z");
    EXPECT_GT(accented.Compare(z), 0);
    EXPECT_LT(CString("B").Compare("a"), 0);
    EXPECT_TRUE(CString() == "");
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)) == "");
    EXPECT_FALSE(CString("a b") == "a  b");
    EXPECT_TRUE(CString("/tmp/with space.swf") != CString("/tmp/with space.SWF"));
}
