// Helpers shared by the core suites: write a movie with the test writer, load it back.
#pragma once

#include <gtest/gtest.h>

#include "engine/io/movie_reader.h"
#include "tests/swfwriter/swf_writer.h"

namespace coretest {

inline spoolmar::Movie load(const swf::MovieWriter& w,
                            spoolmar::Compression c = spoolmar::Compression::None) {
    auto bytes = w.bytes(c);
    auto m = spoolmar::LoadMovie(bytes);
    EXPECT_TRUE(m) << m.error();
    if (!m)
        return {};
    EXPECT_EQ(m->damage, "");
    EXPECT_TRUE(m->warnings.empty()) << m->warnings.front();
    return std::move(*m);
}

// A movie with one frame holding the writer's definitions.
inline swf::MovieWriter oneFrame(int version = 10) {
    return swf::MovieWriter(version, {0, 4000, 0, 3000}, 24);
}

} // namespace coretest
