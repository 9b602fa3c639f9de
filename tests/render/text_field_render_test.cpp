// Text fields as scripts style them, drawn: background and border at the field's box, text in its
// colours and sizes, paragraphs aligned, autoSize's box, passwords. Movies of a 100 x 100 white stage
// whose first frame's script makes or changes a field.
#include "engine/render/field_painter.h"
#include "render_helpers.h"
#include "tests/script/assembler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace rendertest {
namespace {

using spoolmar::script::test::Asm;
using spoolmar::script::test::Op;
using spoolmar::script::test::PushItem;

// _root.createTextField(name, depth, x, y, w, h)
Asm& makeField(Asm& a, const char* name, double depth, double x, double y, double w, double h) {
    a.push({h, w, y, x, depth, name, 6.0, "_root"}).op(Op::GetVariable);
    return a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
}
Asm& set(Asm& a, const char* field, const char* name, PushItem value) {
    a.get(field).push({name});
    return a.push({value}).op(Op::SetMember);
}

QImage show(Asm& script, const std::function<void(swf::MovieWriter&)>& more = {}) {
    swf::MovieWriter w = squareMovie(7);
    if (more)
        more(w);
    script.op(Op::Stop);
    w.doAction(script.bytes()).showFrame();
    auto session = load(w.bytes());
    if (!session)
        return {};
    RenderOptions options;
    options.threads = 2;
    return session->renderAtStageSize(options);
}

// Pixels of text drawn in one colour over white: anti-aliasing mixes the colour with white only.
struct Ink {
    int count = 0, xmin = 1000, xmax = -1, ymin = 1000, ymax = -1;
    void add(int x, int y) {
        ++count;
        xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y),
        ymax = std::max(ymax, y);
    }
    double centre() const { return (xmin + xmax) / 2.0; }
};
Ink inkOf(const QImage& image, const std::function<bool(QColor)>& is, QRect area = {0, 0, 100, 100}) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (is(image.pixelColor(x, y)))
                ink.add(x, y);
    return ink;
}
bool dark(QColor c) {
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

TEST(TextFieldLooks, BackgroundInsideAndBorderOnTheBoxLines) {
    Asm a;
    makeField(a, "f", 1, 10, 10, 80, 30);
    set(a, "f", "background", true);
    set(a, "f", "backgroundColor", 0xFF0000 * 1.0);
    set(a, "f", "border", true);
    set(a, "f", "borderColor", 0x0000FF * 1.0);
    QImage image = show(a);
    expectProbes(image,
                 {{10, 10, kBlue},
                  {50, 10, kBlue},
                  {89, 25, kBlue},
                  {10, 25, kBlue},
                  {50, 39, kBlue},
                  {89, 39, kBlue},
                  {11, 11, kRed},
                  {50, 25, kRed},
                  {88, 38, kRed},
                  {9, 25, kWhite},
                  {90, 25, kWhite},
                  {50, 9, kWhite},
                  {50, 40, kWhite}},
                 "red field, blue border");
}

TEST(TextFieldLooks, TextColourColoursTheText) {
    Asm a;
    makeField(a, "f", 1, 10, 10, 80, 30);
    set(a, "f", "text", "WWWW");
    set(a, "f", "textColor", 0x00FF00 * 1.0);
    QImage image = show(a);
    Ink green = inkOf(image, [](QColor c) { return c.green() > 200 && c.red() < 128 && c.blue() < 128; });
    Ink other = inkOf(image, [](QColor c) { return c.green() < 200; });
    EXPECT_GT(green.count, 20);
    EXPECT_EQ(other.count, 0) << "at " << other.xmin << "," << other.ymin;
    EXPECT_GE(green.xmin, 12); // inside the box and its gutter
    EXPECT_GE(green.ymin, 12);
}

// A 5-pixel wide bordered field grows to its text: the border's right line stands just past the
// last letter.
TEST(TextFieldLooks, AutoSizeGrowsTheBoxToTheText) {
    Asm a;
    makeField(a, "f", 1, 10, 10, 5, 30);
    set(a, "f", "border", true);
    set(a, "f", "borderColor", 0x0000FF * 1.0);
    set(a, "f", "text", "WWWWW");
    set(a, "f", "autoSize", "left");
    QImage image = show(a);
    Ink border = inkOf(image, [](QColor c) { return c.blue() > 200 && c.red() < 100; }, {0, 20, 100, 1});
    Ink text = inkOf(image, dark);
    ASSERT_GT(text.count, 20);
    EXPECT_EQ(border.xmin, 10);
    EXPECT_GT(border.xmax, text.xmax);
    EXPECT_LE(border.xmax - text.xmax, 5);
    EXPECT_GT(text.xmax, 50); // five 12-pixel W's are far wider than the 5 pixels asked
    // The box fits the line's height too: its bottom line is below the letters, by a little.
    Ink bottom = inkOf(image, [](QColor c) { return c.blue() > 200 && c.red() < 100; }, {30, 0, 1, 100});
    EXPECT_GT(bottom.ymax, text.ymax);
    EXPECT_LT(bottom.ymax, 40); // shorter than the 30 pixels asked
}

// "AAAABBBB" with the B's formatted red and 24 pixels high: red ink right of the black, and taller.
TEST(TextFieldLooks, SetTextFormatOnARange) {
    Asm a;
    makeField(a, "f", 1, 2, 2, 96, 40);
    set(a, "f", "text", "AAAABBBB");
    a.push({"fmt", 0xFF0000 * 1.0, 24.0, spoolmar::script::test::NullV{}, 3.0, "TextFormat"});
    a.op(Op::NewObject).op(Op::SetVariable);
    a.get("fmt").push({8.0, 4.0, 3.0}).get("f").push({"setTextFormat"}).op(Op::CallMethod).op(Op::Pop);
    QImage image = show(a);
    Ink red = inkOf(image, [](QColor c) { return c.red() > 200 && c.green() < 100 && c.blue() < 100; });
    Ink black = inkOf(image, dark);
    ASSERT_GT(red.count, 20);
    ASSERT_GT(black.count, 20);
    EXPECT_GT(red.xmin, black.xmax);
    EXPECT_GT(red.ymax - red.ymin, 1.5 * (black.ymax - black.ymin));
    EXPECT_NEAR(red.ymax, black.ymax, 2); // one baseline
}

TEST(TextFieldLooks, ParagraphsAlignAsTheirFormatSays) {
    struct Case {
        const char* align;
        double centreMin, centreMax;
    } cases[] = {{"left", 0, 20}, {"center", 47, 53}, {"right", 80, 100}};
    for (const Case& c : cases) {
        Asm a;
        makeField(a, "f", 1, 0, 0, 100, 30);
        set(a, "f", "html", true);
        std::string html = std::string("<p align=\"") + c.align + "\">IIII</p>";
        set(a, "f", "htmlText", html);
        Ink ink = inkOf(show(a), dark);
        ASSERT_GT(ink.count, 10) << c.align;
        EXPECT_GE(ink.centre(), c.centreMin) << c.align;
        EXPECT_LE(ink.centre(), c.centreMax) << c.align;
    }
}

TEST(TextFieldLooks, APasswordShowsAsterisks) {
    Asm a;
    makeField(a, "secret", 1, 0, 0, 100, 30);
    set(a, "secret", "password", true);
    set(a, "secret", "text", "abcd");
    makeField(a, "stars", 2, 0, 50, 100, 30);
    set(a, "stars", "text", "****");
    QImage image = show(a);
    ASSERT_GT(inkOf(image, dark, {0, 0, 100, 30}).count, 5);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            differing += image.pixel(x, y) != image.pixel(x, y + 50);
    EXPECT_EQ(differing, 0);
}

// The "Box" font: 'A' is the whole em square, 1024 units wide; "AA" set 256 units closer by its
// kerning table.
void defineBoxFont(swf::MovieWriter& w) {
    swf::Font font;
    font.name = "Box";
    font.glyphs.resize(1);
    font.glyphs[0].rectangle(0, -1024, 1024, 0, 1);
    font.codes = {'A'};
    font.hasLayout = true;
    font.ascent = 1024;
    font.advances = {1024};
    font.bounds = {{0, 1024, -1024, 0}};
    font.kerning = {{'A', 'A', -256}};
    w.defineFont(5, font);
}

// A run naming an embedded font ("Box": 'A' is the whole em square) draws its glyphs: 20-pixel
// squares from the 2-pixel gutter, side by side; autoSize fits the red border to them as drawn.
TEST(TextFieldLooks, EmbeddedFontsDrawTheirGlyphs) {
    Asm a;
    makeField(a, "f", 1, 0, 0, 100, 40);
    set(a, "f", "embedFonts", true);
    set(a, "f", "border", true);
    set(a, "f", "borderColor", 0xFF0000 * 1.0);
    set(a, "f", "text", "AA");
    a.push({"fmt", 0x0000FF * 1.0, 20.0, "Box", 3.0, "TextFormat"}).op(Op::NewObject).op(Op::SetVariable);
    a.get("fmt").push({1.0}).get("f").push({"setTextFormat"}).op(Op::CallMethod).op(Op::Pop);
    set(a, "f", "autoSize", "left");
    QImage image = show(a, defineBoxFont);
    expectProbes(image,
                 {{3, 3, kBlue},
                  {21, 21, kBlue},
                  {40, 12, kBlue},
                  {1, 12, kWhite},
                  {42, 12, kWhite},
                  {43, 12, kRed},
                  {44, 12, kWhite},
                  {12, 23, kRed},
                  {12, 24, kWhite}},
                 "two blue squares in a red box");
}

// Two 20-pixel blue squares from the 2-pixel gutter: the second moved by the letter spacing asked and
// by the font's kerning pair (-256 of 1024 units: 5 pixels) where kerning is on.
TEST(TextFieldLooks, LetterSpacingAndKerningMoveGlyphs) {
    struct Case {
        const char* attributes;
        int secondRight; // the column past the second square
    } cases[] = {
        {"", 42}, {"letterSpacing='10'", 52}, {"kerning='1'", 37}, {"kerning='1' letterSpacing='10'", 47}};
    for (const Case& c : cases) {
        Asm a;
        makeField(a, "f", 1, 0, 0, 100, 40);
        set(a, "f", "embedFonts", true);
        set(a, "f", "html", true);
        std::string html =
            std::string("<font face='Box' size='20' color='#0000FF' ") + c.attributes + ">AA</font>";
        set(a, "f", "htmlText", html.c_str());
        QImage image = show(a, defineBoxFont);
        expectProbes(image, {{3, 12, kBlue}, {c.secondRight - 1, 12, kBlue}, {c.secondRight, 12, kWhite}},
                     c.attributes);
    }
}

// A field a quarter pixel right of the grid: its blue square's left edge covers three quarters of
// column 2 (red 64 over white). Anti-aliased for readability, its thickness and sharpness bend that
// coverage c to s(c^g), g = 2^(-thickness / 200), s(u) = u^k / (u^k + (1 - u)^k), k = 2^(sharpness / 200).
TEST(TextFieldLooks, ThicknessAndSharpnessBendGlyphEdges) {
    struct Case {
        const char* antiAlias;
        double thickness, sharpness;
        int red; // of column 2
    } cases[] = {
        {"normal", 200, 0, 64},     {"advanced", 0, 0, 64}, {"advanced", 200, 0, 34}, // 0.75^0.5 = 0.866
        {"advanced", -200, 0, 112},                                                   // 0.75^2 = 0.5625
        {"advanced", 0, 400, 3}, // 0.75^4 / (0.75^4 + 0.25^4) = 0.988
    };
    for (const Case& c : cases) {
        Asm a;
        makeField(a, "f", 1, 0.25, 0, 100, 40);
        set(a, "f", "embedFonts", true);
        set(a, "f", "html", true);
        set(a, "f", "antiAliasType", c.antiAlias);
        set(a, "f", "thickness", c.thickness);
        set(a, "f", "sharpness", c.sharpness);
        set(a, "f", "htmlText", "<font face='Box' size='20' color='#0000FF'>A</font>");
        QImage image = show(a, defineBoxFont);
        ASSERT_FALSE(image.isNull());
        EXPECT_NEAR(image.pixelColor(2, 12).red(), c.red, 3)
            << c.antiAlias << " " << c.thickness << " / " << c.sharpness;
        EXPECT_EQ(image.pixelColor(10, 12).red(), 0) << "inside";
    }
}

// An <img> of an exported 10-pixel red square, asked 20 pixels a side, stands at the text area's
// corner; a bulleted paragraph's text starts 18 pixels in, its bullet before it. A second field's
// <img> gives no size: the square keeps its own 10 pixels.
TEST(TextFieldLooks, ImagesAndBulletsArePlaced) {
    Asm a;
    makeField(a, "f", 1, 0, 0, 100, 60);
    set(a, "f", "html", true);
    set(a, "f", "htmlText", "<img src='sq' width='20' height='20' hspace='0' vspace='0'><li>I</li>");
    makeField(a, "g", 2, 50, 70, 50, 30);
    set(a, "g", "html", true);
    set(a, "g", "htmlText", "<img src='sq' hspace='0' vspace='0'>");
    QImage image = show(a, [](swf::MovieWriter& w) {
        w.defineShape(3, rect(0, 0, 200, 200, swf::solid(kRed)));
        w.exportAssets({{3, "sq"}});
    });
    expectProbes(image, {{3, 3, kRed}, {21, 21, kRed}, {23, 12, kWhite}, {12, 23, kWhite}}, "a red square");
    expectProbes(image, {{53, 73, kRed}, {61, 81, kRed}, {63, 77, kWhite}, {57, 83, kWhite}},
                 "a smaller one");
    Ink bullet = inkOf(image, dark, {0, 24, 18, 20});
    Ink text = inkOf(image, dark, {18, 24, 82, 20});
    EXPECT_GT(bullet.count, 0);
    EXPECT_GE(bullet.xmin, 6);
    EXPECT_GT(text.count, 0);
    EXPECT_GE(text.xmin, 20);
}

// <img> tags naming a PNG file beside the movie: a 12-pixel picture, its left half blue and its right
// half green, drawn in the 10-pixel box the first tag asks for and at its own size for the second. The
// same file named through "../" (it is there, above the movie's folder) draws nothing, and the refusal
// is said once, though the field's text is set twice.
TEST(TextFieldLooks, ImageFilesBesideTheMovieAreDrawn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("movie"));
    QImage dot(12, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            dot.setPixelColor(x, y, x < 6 ? QColor(0, 0, 255) : QColor(0, 255, 0));
    ASSERT_TRUE(dot.save(dir.filePath("movie/dot.png"), "PNG"));
    ASSERT_TRUE(dot.save(dir.filePath("dot.png"), "PNG"));

    Asm a;
    makeField(a, "f", 1, 0, 0, 40, 30);
    set(a, "f", "html", true);
    set(a, "f", "htmlText", "<img src='dot.png' width='10' height='10' hspace='0' vspace='0'>");
    makeField(a, "h", 2, 50, 0, 40, 30);
    set(a, "h", "html", true);
    set(a, "h", "htmlText", "<img src='dot.png' hspace='0' vspace='0'>");
    makeField(a, "g", 3, 0, 50, 40, 30);
    set(a, "g", "html", true);
    for (int k = 0; k < 2; ++k)
        set(a, "g", "htmlText", "<img src='../dot.png' width='10' height='10' hspace='0' vspace='0'>");
    a.op(Op::Stop);
    swf::MovieWriter w = squareMovie(7);
    w.doAction(a.bytes()).showFrame();
    const std::string path = dir.filePath("movie/m.swf").toStdString();
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        swf::Bytes bytes = w.bytes();
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    std::vector<std::string> lines;
    MovieSession::Options options;
    options.scriptOutput = [&](const std::string& line) { lines.push_back(line); };
    std::string error;
    auto session = MovieSession::open(path, &error, options);
    ASSERT_TRUE(session) << error;
    RenderOptions render;
    render.threads = 2;
    QImage image = session->renderAtStageSize(render);
    expectProbes(
        image,
        {{3, 3, kBlue}, {4, 10, kBlue}, {10, 4, kGreen}, {11, 11, kGreen}, {13, 6, kWhite}, {6, 13, kWhite}},
        "the picture in its 10-pixel box");
    expectProbes(image,
                 {{53, 3, kBlue},
                  {57, 13, kBlue},
                  {58, 3, kGreen},
                  {63, 13, kGreen},
                  {64, 6, kWhite},
                  {55, 14, kWhite}},
                 "the picture at its own 12 pixels");
    Ink outside = inkOf(image, [](QColor c) { return c != QColor(255, 255, 255); }, {0, 50, 40, 30});
    EXPECT_EQ(outside.count, 0) << "a picture named above the movie's folder is drawn";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("../dot.png") != std::string::npos; }),
              1);
}

// A movie without scripts: its HTML field's font tag colours the text, its paragraph centres it.
TEST(TextFieldLooks, AnHtmlFieldOfTheFileShowsItsFormats) {
    swf::MovieWriter w = squareMovie(7);
    EditTextCharacter e;
    e.bounds = {0, 2000, 0, 600};
    e.fontHeight = 240;
    e.hasText = true;
    e.html = true;
    e.initialText = "<p align=\"center\"><font color=\"#FF0000\">IIII</font></p>";
    w.defineEditText(1, e);
    w.place({.depth = 1, .character = uint16_t(1)});
    w.showFrame();
    QImage image = render(w);
    Ink red = inkOf(image, [](QColor c) { return c.red() > 200 && c.green() < 100; });
    ASSERT_GT(red.count, 10);
    EXPECT_NEAR(red.centre(), 50, 3);
    EXPECT_EQ(inkOf(image, dark).count, 0);
}

// A bordered field of the file, scripts or none: a black line around a white box, over a red square.
TEST(TextFieldLooks, ABorderedFieldOfTheFileHasAWhiteBox) {
    swf::MovieWriter w = squareMovie(7);
    w.defineShape(2, rect(0, 0, 2000, 2000, swf::solid(kRed)));
    w.place({.depth = 1, .character = uint16_t(2)});
    EditTextCharacter e;
    e.bounds = {0, 1600, 0, 600};
    e.border = true;
    e.fontHeight = 240;
    w.defineEditText(1, e);
    w.place({.depth = 2, .character = uint16_t(1), .matrix = Matrix::translate(200, 200)});
    w.showFrame();
    expectProbes(render(w), {{10, 10, kBlack}, {89, 39, kBlack}, {50, 20, kWhite}, {50, 45, kRed}},
                 "white field, black border");
}

// A field of the file (bordered: black line, white box) whose background a script makes green.
TEST(TextFieldLooks, APlacedFieldTakesItsLooksFromScripts) {
    Asm a;
    set(a, "f", "backgroundColor", 0x00FF00 * 1.0);
    QImage image = show(a, [](swf::MovieWriter& w) {
        EditTextCharacter e;
        e.bounds = {0, 1600, 0, 600};
        e.border = true;
        e.fontHeight = 240;
        e.hasText = true;
        w.defineEditText(1, e);
        Matrix at;
        at.tx = at.ty = 200;
        w.place({.depth = 1, .character = uint16_t(1), .matrix = at, .name = std::string("f")});
    });
    expectProbes(image, {{10, 10, kBlack}, {89, 20, kBlack}, {50, 20, kGreen}, {50, 45, kWhite}},
                 "green field, black border");
}

// The painter keeps the drawings of the fields the last frame painted, and their device text images
// within its budget however many large fields one frame paints (each image alone up to 4096 x 4096).
TEST(FieldPainterMemory, KeepsWhatTheLastFramePaintedWithinItsBudget) {
    FieldPainter painter;
    Movie movie;
    std::vector<TextFieldLook> looks(3);
    for (size_t i = 0; i < looks.size(); ++i) {
        looks[i].box = {0, 2000, 0, 2000};
        looks[i].text.setPlain("Hi", TextFormat::defaults());
        looks[i].version = static_cast<uint32_t>(i + 1);
    }
    FrameRenderer r(1);
    auto frame = [&](size_t fields) {
        painter.startFrame();
        // 2.5 output pixels per twip: a 100-pixel field would be 5000 pixels a side.
        r.begin(100, 100, {255, 255, 255, 255}, Matrix::scale(2.5, 2.5), {0, 0, 100, 100}, RenderOptions{});
        for (size_t i = 0; i < fields; ++i)
            painter.paint(r, looks[i], movie, Matrix{}, ColorTransform{});
        QImage image;
        r.finish(image);
    };
    frame(3);
    EXPECT_EQ(painter.keptFields(), 3u);
    EXPECT_GT(painter.keptImagePixels(), 0);
    EXPECT_LE(painter.keptImagePixels(), FieldPainter::kMaxKeptImagePixels);
    frame(1);
    frame(1);
    EXPECT_EQ(painter.keptFields(), 1u);
    EXPECT_LE(painter.keptImagePixels(), FieldPainter::kMaxKeptImagePixels);
}

} // namespace
} // namespace rendertest
