// The device context's drawing, read back from an image it drew on.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "dc.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

QRgb rgbOf(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Draws on a white 60 x 40 image through a fresh device context.
template <class F> QImage draw(F&& paint) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    CDC dc(&painter);
    paint(dc);
    painter.end();
    return image;
}

// The box around every pixel that is not white; empty when there is none.
QRect inkBounds(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(CDCTest, RectangleOutlinesWithThePenAndFillsWithTheBrushExcludingRightAndBottom) {
    CBrush brush(RGB(220, 220, 230));
    const QImage image = draw([&](CDC& dc) {
        dc.SelectObject(&brush);
        dc.Rectangle(10, 10, 20, 15);
    });
    EXPECT_EQ(inkBounds(image), QRect(QPoint(10, 10), QPoint(19, 14)));
    for (QPoint p : {QPoint(10, 10), QPoint(19, 10), QPoint(10, 14), QPoint(19, 14), QPoint(15, 10)})
        EXPECT_EQ(image.pixel(p), kBlack) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixel(15, 12), rgbOf(RGB(220, 220, 230)));
}

TEST(CDCTest, LineToLeavesItsEndPointUndrawn) {
    const QImage image = draw([](CDC& dc) {
        dc.MoveTo(5, 0);
        dc.LineTo(5, 3);
        dc.MoveTo(10, 10);
        dc.LineTo(14, 10);
    });
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(image.pixel(5, y), kBlack);
    EXPECT_EQ(image.pixel(5, 3), kWhite);
    EXPECT_EQ(image.pixel(13, 10), kBlack);
    EXPECT_EQ(image.pixel(14, 10), kWhite);
}

TEST(CDCTest, ExcludedRectanglesStayUntouchedUntilTheClipIsReset) {
    const QImage image = draw([](CDC& dc) {
        dc.SelectClipRgn(nullptr);
        dc.ExcludeClipRect(10, 10, 20, 20);
        dc.ExcludeClipRect(30, 10, 40, 20);
        dc.FillSolidRect(0, 0, 60, 40, RGB(120, 160, 250));
        dc.SelectClipRgn(nullptr);
        dc.FillSolidRect(35, 15, 1, 1, RGB(200, 200, 210));
    });
    const QRgb blue = rgbOf(RGB(120, 160, 250));
    EXPECT_EQ(image.pixel(0, 0), blue);
    EXPECT_EQ(image.pixel(20, 15), blue); // right edge of an excluded rectangle is outside it
    EXPECT_EQ(image.pixel(10, 10), kWhite);
    EXPECT_EQ(image.pixel(19, 19), kWhite);
    EXPECT_EQ(image.pixel(31, 11), kWhite);
    EXPECT_EQ(image.pixel(35, 15), rgbOf(RGB(200, 200, 210)));
}

TEST(CDCTest, TextAlignmentPlacesTheTextAroundTheReferencePoint) {
    struct Case {
        UINT align;
        bool inkLeftOfX, inkRightOfX;
    };
    for (const Case& c : {Case{TA_LEFT | TA_TOP, false, true}, Case{TA_RIGHT | TA_TOP, true, false},
                          Case{TA_CENTER | TA_TOP, true, true}}) {
        const QImage image = draw([&](CDC& dc) {
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextAlign(c.align);
            dc.TextOut(30, 5, CString("888"));
        });
        const QRect ink = inkBounds(image);
        ASSERT_FALSE(ink.isEmpty()) << c.align;
        EXPECT_EQ(ink.left() < 30, c.inkLeftOfX) << c.align;
        EXPECT_EQ(ink.right() >= 30, c.inkRightOfX) << c.align;
        EXPECT_GE(ink.top(), 5) << c.align; // TA_TOP: the text hangs below y
    }
}

TEST(CDCTest, TextIsBlackByDefaultTakesItsColourAndIsCutByTheIntersectedClip) {
    const QImage plain = draw([](CDC& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(2, 2, CString("8"));
    });
    EXPECT_EQ(plain.pixel(inkBounds(plain).center()) & 0xFFFFFF, 0u) << "default text colour is black";

    const QImage clipped = draw([](CDC& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 240));
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.IntersectClipRect(30, 0, 60, 40);
        dc.TextOut(30, 5, CString("8888"));
    });
    const QRect ink = inkBounds(clipped);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 30) << "the left half is cut off at the clip";
    EXPECT_LE(ink.left(), 33);
    bool sawBlue = false;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            sawBlue |= qBlue(clipped.pixel(x, y)) > 200 && qRed(clipped.pixel(x, y)) < 60;
    EXPECT_TRUE(sawBlue);
}

TEST(CDCTest, OpaqueBackgroundFillsBehindTextTransparentDoesNot) {
    struct Case {
        int mode;
        bool filled;
    };
    for (const Case& c : {Case{OPAQUE, true}, Case{TRANSPARENT, false}}) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(qRgb(10, 10, 10));
        QPainter painter(&image);
        CDC dc(&painter);
        dc.SetBkMode(c.mode);
        dc.SetTextColor(RGB(255, 255, 0));
        dc.TextOut(0, 0, CString("."));
        painter.end();
        // The top-left corner of the text box holds no glyph ink: only the background.
        EXPECT_EQ(image.pixel(0, 0) == kWhite, c.filled) << c.mode;
    }
}

TEST(CDCTest, SelectObjectReturnsWhatWasSelectedBefore) {
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    CDC dc(&painter);
    CBrush first(RGB(1, 2, 3)), second(RGB(4, 5, 6));
    CPen pen(PS_SOLID, 1, RGB(9, 9, 9));
    EXPECT_EQ(dc.SelectObject(&first), nullptr); // the context's own default
    EXPECT_EQ(dc.SelectObject(&pen), nullptr);
    EXPECT_EQ(dc.SelectObject(&second), &first);
    EXPECT_EQ(dc.SelectObject(static_cast<CBrush*>(nullptr)), &second);
    EXPECT_EQ(dc.SelectObject(&first), nullptr);
    EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), &pen);
}

} // namespace
