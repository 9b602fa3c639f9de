// For the ActionScript 3 tests through the real control: a movie shown in a 100 x 100 FlashControl.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <string>

#include "control/flash_control.h"

namespace spoolmar::as3test {

// Shows `control` at 100 x 100, waits for its window, then opens the movie at `path`, loading it
// whole before returning.
inline void showMovieIn(FlashControl& control, const std::string& path) {
    control.resize(100, 100);
    control.setSynchronousLoadWait(10000);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    control.setMovie(path);
}

} // namespace spoolmar::as3test
