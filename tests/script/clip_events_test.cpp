// Reading CLIPACTIONS: flags of 16 bits before version 6 and 32 from it, key press codes, damage.
#include "engine/script/clip_events.h"

#include <gtest/gtest.h>

namespace spoolmar::script {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ClipEvents, ReadsHandlersOfBothFlagSizes) {
    // Version 5: reserved, all flags (16), then load+enterFrame with two action bytes, then the end.
    Bytes v5 = {0, 0, 0x03, 0x00, 0x03, 0x00, 2, 0, 0, 0, 0x07, 0x00, 0x00, 0x00};
    auto h5 = parseClipEvents(v5, 5);
    ASSERT_EQ(h5.size(), 1u);
    EXPECT_EQ(h5[0].events, kEventLoad | kEventEnterFrame);
    EXPECT_EQ(Bytes(h5[0].actions.begin(), h5[0].actions.end()), (Bytes{0x07, 0x00}));

    // Version 6: mouseDown, then keyPress on key 'A' whose size covers the key code byte.
    Bytes v6 = {0,    0,    0x10, 0x00, 0x02, 0x00,                         // reserved, all flags
                0x10, 0x00, 0x00, 0x00, 1,    0,    0, 0, 0x00,             // mouseDown: one action byte
                0x00, 0x00, 0x02, 0x00, 3,    0,    0, 0, 'A',  0x06, 0x00, // keyPress 'A': play
                0,    0,    0,    0};
    auto h6 = parseClipEvents(v6, 6);
    ASSERT_EQ(h6.size(), 2u);
    EXPECT_EQ(h6[0].events, kEventMouseDown);
    EXPECT_EQ(h6[1].events, kEventKeyPress);
    EXPECT_EQ(h6[1].keyCode, 'A');
    EXPECT_EQ(h6[1].actions.size(), 2u);
}

TEST(ClipEvents, ARecordPastTheEndEndsTheList) {
    const Bytes cases[] = {
        {},                                                        // nothing at all
        {0, 0, 0x01},                                              // cut inside the header
        {0, 0, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0}, // size far past the end
        {0, 0, 0x03, 0x00, 0x01, 0x00, 1, 0, 0, 0, 0x00,           // one good record,
         0x02, 0x00, 9, 0, 0, 0, 0x00},                            // then one cut short
    };
    std::size_t expected[] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(parseClipEvents(cases[i], 5).size(), expected[i]) << i;
}

} // namespace
} // namespace spoolmar::script
