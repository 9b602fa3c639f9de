// The icon and cursor decoder on damaged files: every fault is refused with a message, never read past.
#include <QFile>
#include <gtest/gtest.h>

#include "iconfile.h"

namespace {

QByteArray committed(const char* name) {
    QFile f(QString(":/res/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(IconFile, EveryTruncationIsRefused) {
    for (const char* name : {"Spoolmar.ico", "linkhand.cur"}) {
        QByteArray whole = committed(name);
        ASSERT_FALSE(whole.isEmpty()) << name;
        std::string error;
        EXPECT_FALSE(IconFile::decode(whole, &error).empty()) << error;
        for (qsizetype n = 0; n < whole.size(); ++n) {
            error.clear();
            EXPECT_TRUE(IconFile::decode(whole.left(n), &error).empty()) << name << " cut at " << n;
            EXPECT_FALSE(error.empty()) << name << " cut at " << n;
        }
    }
}

TEST(IconFile, CorruptFieldsAreRefused) {
    const QByteArray whole = committed("Spoolmar.ico");
    const int image = 6 + 16 * 2; // first image's header, after the directory of two entries
    struct Case {
        const char* what;
        int at;
        uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"file kind", 2, 3, "not an icon or cursor file"},
        {"image count", 4, 0, "image count out of range"},
        {"data size", 6 + 8, 0x7FFFFFFF, "image data outside the file"},
        {"data offset", 6 + 12, 0xFFFFFFF0u, "image data outside the file"},
        {"header size", image, 0x10000, "bad image header size"},
        {"width", image + 4, 100000, "image size out of range"},
        {"odd height", image + 8, 63, "image size out of range"},
        {"depth", image + 12, 1 | (7u << 16), "unsupported colour depth 7"},
        {"compression", image + 16, 1, "compressed images are not supported"},
    };
    for (const Case& c : cases) {
        QByteArray bad = whole;
        if (c.at == 2 || c.at == 4) {
            bad[c.at] = static_cast<char>(c.value);
            bad[c.at + 1] = 0;
        } else {
            put32(bad, c.at, c.value);
        }
        std::string error;
        EXPECT_TRUE(IconFile::decode(bad, &error).empty()) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

} // namespace
