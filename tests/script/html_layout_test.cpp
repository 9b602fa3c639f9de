// HTML text against its layout: bullets, <textformat> margins, indents, leading and tab stops, letter
// spacing and kerning, inline images, styles from a style sheet; TextField.StyleSheet from scripts
// and asfunction: links. Without the renderer's fonts a 12-pixel character is 144 twips wide (a space
// 76.8), a line 223.2 twips above its baseline and 57.6 below.
#include "scripted_text_movie.h"

#include "engine/model/style_sheet.h"
#include "engine/model/styled_text.h"
#include "engine/script/field_input.h"

#include <gtest/gtest.h>

namespace spoolmar::script::test {
namespace {

// The approximate measures, with "AV" set 100 twips closer.
class KerningMetrics : public ApproximateMetrics {
public:
    double kerning(const TextFormat&, char32_t left, char32_t right) override {
        return left == 'A' && right == 'V' ? -100 : 0;
    }
};

TextLayout laid(const std::string& html, double width = 4000, const StyleSheet* sheet = nullptr) {
    StyledText t;
    t.setHtml(html, TextFormat::defaults(), sheet);
    KerningMetrics metrics;
    return layoutText(t, {width, true, false}, metrics);
}

TEST(HtmlLayout, TagsPlaceTheText) {
    struct Case {
        const char* html;
        double width;
        std::function<void(const TextLayout&)> check;
    } cases[] = {
        {"<li>ab</li><li>c</li>x", 4000,
         [](const TextLayout& l) {
             ASSERT_EQ(l.lines.size(), 3u);
             for (int i : {0, 1}) {
                 EXPECT_TRUE(l.lines[i].bullet);
                 EXPECT_DOUBLE_EQ(l.lines[i].bulletX, kBulletInset);
                 EXPECT_DOUBLE_EQ(l.lines[i].pieces[0].x, kBulletIndent);
             }
             EXPECT_FALSE(l.lines[2].bullet);
             EXPECT_DOUBLE_EQ(l.lines[2].pieces[0].x, 0);
         }},
        // Margins 10 and 20, block indent 4, the first line indented 5 more: in 1300 twips a line has
        // room for one 432-twip word.
        {"<textformat leftmargin='10' rightmargin='20' blockindent='4' indent='5'>aaa bbb</textformat>", 1300,
         [](const TextLayout& l) {
             ASSERT_EQ(l.lines.size(), 2u);
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].x, 200 + 80 + 100);
             EXPECT_DOUBLE_EQ(l.lines[1].pieces[0].x, 200 + 80);
         }},
        {"<textformat leftmargin='10' rightmargin='20'><p align='right'>a</p></textformat>", 2000,
         [](const TextLayout& l) { EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].x, 2000 - 400 - 144); }},
        {"<textformat leading='6'><p>a</p><p>b</p></textformat>", 4000,
         [](const TextLayout& l) {
             ASSERT_EQ(l.lines.size(), 2u);
             EXPECT_NEAR(l.lines[1].top, 280.8 + 120, 1e-9);
         }},
        {"<font letterSpacing='3'>ab</font>c", 4000,
         [](const TextLayout& l) {
             ASSERT_EQ(l.lines[0].pieces.size(), 2u);
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].advances[0], 144 + 60);
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[1].x, 2 * (144 + 60));
         }},
        {"<font kerning='1'>AVA</font><font kerning='0'>AV</font>", 4000,
         [](const TextLayout& l) {
             ASSERT_EQ(l.lines[0].pieces.size(), 2u);
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].advances[0], 44);  // A before V: closer
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].advances[1], 144); // V before A: as it was
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[1].advances[0], 144); // kerning off
         }},
        // Tabs go to the next stop from the margin: 100 and 150 pixels, then every 36.
        {"<textformat tabstops='100,150' leftmargin='5'>a\tb\tc\td</textformat>", 8000,
         [](const TextLayout& l) {
             const LaidPiece& p = l.lines[0].pieces[0];
             ASSERT_EQ(p.advances.size(), 7u);
             EXPECT_DOUBLE_EQ(p.x + p.advances[0] + p.advances[1], 100 + 2000);
             EXPECT_DOUBLE_EQ(p.x + p.advances[0] + p.advances[1] + p.advances[2] + p.advances[3],
                              100 + 3000);
             double d = p.x - 100;
             for (int k = 0; k < 6; ++k)
                 d += p.advances[k];
             EXPECT_DOUBLE_EQ(d, 3600); // 3144 from the margin goes on to 5 x 720
         }},
        // An image 30 x 40 pixels, 2 pixels clear each side, stands on the baseline after "a".
        {"a<img src='pic' width='30' height='40' hspace='2' vspace='4'>b", 4000,
         [](const TextLayout& l) {
             ASSERT_EQ(l.images.size(), 1u);
             const LaidImage& img = l.images[0];
             EXPECT_DOUBLE_EQ(img.x, 144 + 40);
             EXPECT_DOUBLE_EQ(img.width, 600);
             EXPECT_DOUBLE_EQ(img.height, 800);
             EXPECT_DOUBLE_EQ(l.lines[0].baseline, 880); // the image's height and vspace above it
             EXPECT_DOUBLE_EQ(img.top, 80);
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].advances[2], 144); // "b" after 30 + 2 x 2 pixels
             EXPECT_DOUBLE_EQ(l.lines[0].pieces[0].advances[1], 680);
         }},
        // Images at a margin: 50 x 30 pixels with 5 clear around them keep 60 pixels (1200 twips) of the
        // lines that start above 40 pixels (800): three lines of 280.8 have four words of 576 beside
        // it (2534.4 of the 2800 left), the fourth six (3840 of 4000).
        {"<img src='pic' width='50' height='30' hspace='5' vspace='5' align='left'>"
         "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa",
         4000,
         [](const TextLayout& l) {
             ASSERT_EQ(l.images.size(), 1u);
             EXPECT_DOUBLE_EQ(l.images[0].x, 100);
             EXPECT_DOUBLE_EQ(l.images[0].top, 100);
             ASSERT_EQ(l.lines.size(), 4u);
             for (int i : {0, 1, 2}) {
                 EXPECT_DOUBLE_EQ(l.lines[size_t(i)].pieces[0].x, 1200) << i;
                 EXPECT_NEAR(l.lines[size_t(i)].width, 2534.4, 1e-6) << i;
             }
             EXPECT_DOUBLE_EQ(l.lines[3].pieces[0].x, 0);
             EXPECT_NEAR(l.lines[3].width, 3840, 1e-6);
         }},
        {"aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa"
         "<p><img src='pic' width='50' height='30' hspace='5' vspace='5' align='right'>"
         "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa</p>",
         4000,
         [](const TextLayout& l) {
             // The first paragraph's three full lines; the image stands from the fourth line's top,
             // at the right margin, and the second paragraph's first two lines keep left of it.
             ASSERT_EQ(l.images.size(), 1u);
             EXPECT_DOUBLE_EQ(l.images[0].x, 4000 - 1100);
             EXPECT_NEAR(l.images[0].top, 3 * 280.8 + 100, 1e-6);
             ASSERT_EQ(l.lines.size(), 5u);
             for (int i : {3, 4}) {
                 EXPECT_DOUBLE_EQ(l.lines[size_t(i)].pieces[0].x, 0) << i;
                 EXPECT_NEAR(l.lines[size_t(i)].width, 2534.4, 1e-6) << i;
             }
             EXPECT_NEAR(l.height, 3 * 280.8 + 100 + 600, 1e-6); // down to the image's foot
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        c.check(laid(c.html, c.width));
    }
}

TEST(HtmlLayout, FormatsReadBackThroughHtml) {
    StyledText t;
    t.setHtml("<textformat leftmargin='10' tabstops='40,80'><li><font letterSpacing='2' kerning='1'>a</font>"
              "</li></textformat><p>b<img src='pic' width='5' height='6'></p>",
              TextFormat::defaults());
    StyledText again;
    again.setHtml(t.html(), TextFormat::defaults());
    EXPECT_EQ(again.plain(), t.plain());
    ASSERT_EQ(again.runs().size(), t.runs().size()) << t.html();
    for (size_t i = 0; i < t.runs().size(); ++i)
        EXPECT_EQ(again.runs()[i].format, t.runs()[i].format) << i << " " << t.html();
    EXPECT_EQ(again.images(), t.images());
    const TextFormat& f = t.runs()[0].format;
    EXPECT_EQ(f.leftMargin, 10);
    EXPECT_EQ(f.bullet, true);
    EXPECT_EQ(f.letterSpacing, 2);
    EXPECT_EQ(f.kerning, true);
    EXPECT_EQ(f.tabStops, (std::vector<double>{40, 80}));
}

TEST(HtmlStyleSheet, StylesFormatTagsAndClasses) {
    StyleSheet sheet;
    ASSERT_TRUE(sheet.parseCss("/* notes */ .note { color: #FF0000; font-size: 20px; margin-left: 10px }\n"
                               "p { text-align: center; font-weight: bold }  h1, .big { font-size: 30; "
                               "display: block } .gone { display: none } a:link { text-decoration: "
                               "underline; letter-spacing: 2px }"));
    EXPECT_EQ(sheet.names(), (std::vector<std::string>{".big", ".gone", ".note", "a:link", "h1", "p"}));
    EXPECT_FALSE(StyleSheet().parseCss("p { color: red"));
    EXPECT_FALSE(StyleSheet().parseCss("p { color: red } q"));

    StyledText t;
    t.setHtml("<p>x<span class='note'>y</span></p><h1>z</h1>w<span class='gone'>hidden</span>"
              "<a href='u'>l</a>",
              TextFormat::defaults(), &sheet);
    EXPECT_EQ(t.plain(), "xy\rz\rwl");
    auto formatAt = [&](size_t i) { return t.formatOf(i, i + 1); };
    EXPECT_EQ(formatAt(0).align, TextAlign::Center);
    EXPECT_EQ(formatAt(0).bold, true);
    EXPECT_EQ(formatAt(1).color, 0xFF0000u);
    EXPECT_EQ(formatAt(1).size, 20);
    EXPECT_EQ(formatAt(1).leftMargin, 10);
    EXPECT_EQ(formatAt(1).bold, true); // inside the paragraph
    EXPECT_EQ(formatAt(3).size, 30);
    EXPECT_EQ(formatAt(5).bold, false);
    EXPECT_EQ(formatAt(7).underline, true);
    EXPECT_EQ(formatAt(7).letterSpacing, 2);
}

// ---------------------------------------------------------------- from scripts

Asm& callOn(Asm& a, const char* object, const char* method, std::vector<PushItem> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push({*it});
    return a.push({static_cast<double>(args.size())}).get(object).push({method}).op(Op::CallMethod);
}

// _root.createTextField("f", 1, 0, 0, 200, 40), an HTML field.
Asm& makeHtmlField(Asm& a) {
    a.push({40.0, 200.0, 0.0, 0.0, 1.0, "f", 6.0, "_root"}).op(Op::GetVariable);
    a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
    return a.get("f").push({"html", true}).op(Op::SetMember);
}

TEST(ScriptStyleSheet, ParsesSetsAndStylesAField) {
    Asm a;
    a.push({"ss", 0.0}).get("TextField").push({"StyleSheet"}).op(Op::NewMethod);
    a.op(Op::SetVariable);
    callOn(a, "ss", "parseCSS", {".red { color: #FF0000; font-size: 18px }"}).op(Op::Trace);
    callOn(a, "ss", "parseCSS", {"p { color"}).op(Op::Trace);
    callOn(a, "ss", "getStyle", {".red"}).push({"fontSize"}).op(Op::GetMember).op(Op::Trace);
    a.push({"st"}).push({0.0, "Object"}).op(Op::NewObject).op(Op::SetVariable);
    a.get("st").push({"fontWeight", "bold"}).op(Op::SetMember);
    a.get("st").push({"B", 2.0}).get("ss").push({"setStyle"}).op(Op::CallMethod).op(Op::Pop);
    callOn(a, "ss", "getStyleNames", {}).op(Op::Trace);
    a.get("st").push({1.0}).get("ss").push({"transform"}).op(Op::CallMethod).push({"bold"});
    a.op(Op::GetMember).op(Op::Trace);
    makeHtmlField(a);
    a.get("f").push({"styleSheet"}).get("ss").op(Op::SetMember);
    a.get("f").push({"htmlText", "a<span class='red'>b</span><b>c</b>"}).op(Op::SetMember);
    for (double i : {0.0, 1.0, 2.0}) {
        a.push({i, 1.0}).get("f").push({"getTextFormat"}).op(Op::CallMethod).push({"color"});
        a.op(Op::GetMember).op(Op::Trace);
    }
    a.push({2.0, 1.0}).get("f").push({"getTextFormat"}).op(Op::CallMethod).push({"bold"});
    a.op(Op::GetMember).op(Op::Trace);
    a.get("f").push({"styleSheet"}).op(Op::GetMember).get("ss").op(Op::StrictEquals).op(Op::Trace);
    Scripted run(a);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"true", "false", "18px", "b,.red", "true", "0", "16711680",
                                                   "0", "true", "true"}));
}

// TextFormat's letterSpacing, kerning, bullet, blockIndent and tabStops (an array) set on "ab" of
// "abc" and read back; 'c' keeps no letter spacing; the field's HTML has them.
TEST(ScriptTextFormat, SpacingKerningBulletsAndTabsReadBack) {
    Asm a;
    makeHtmlField(a);
    a.get("f").push({"text", "abc"}).op(Op::SetMember);
    a.push({"fmt", 0.0, "TextFormat"}).op(Op::NewObject).op(Op::SetVariable);
    for (auto [name, value] : {std::pair<const char*, PushItem>{"letterSpacing", 2.5},
                               {"kerning", true},
                               {"bullet", true},
                               {"blockIndent", 7.0}})
        a.get("fmt").push({name, value}).op(Op::SetMember);
    a.get("fmt").push({"tabStops", 60.0, 30.0, 2.0}).op(Op::InitArray).op(Op::SetMember); // [30, 60]
    a.get("fmt").push({2.0, 0.0, 3.0}).get("f").push({"setTextFormat"}).op(Op::CallMethod).op(Op::Pop);
    a.push({"got", 1.0, 0.0, 2.0}).get("f").push({"getTextFormat"}).op(Op::CallMethod).op(Op::SetVariable);
    for (const char* name : {"letterSpacing", "kerning", "bullet", "blockIndent", "tabStops"})
        a.get("got").push({name}).op(Op::GetMember).op(Op::Trace);
    a.push({2.0, 1.0}).get("f").push({"getTextFormat"}).op(Op::CallMethod).push({"letterSpacing"});
    a.op(Op::GetMember).op(Op::Trace);
    a.get("f").push({"htmlText"}).op(Op::GetMember).op(Op::Trace);
    Scripted run(a);
    ASSERT_EQ(run.lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + 6),
              (std::vector<std::string>{"2.5", "true", "true", "7", "30,60", "0"}));
    for (const char* part :
         {"BLOCKINDENT=\"7\"", "TABSTOPS=\"30,60\"", "<LI>", "LETTERSPACING=\"2.5\" KERNING=\"1\""})
        EXPECT_NE(run.lines[6].find(part), std::string::npos) << part << " in " << run.lines[6];
}

// A click on "go" (an asfunction: link) calls the timeline's function with its argument; a click on
// the plain text before it calls nothing, and an ordinary link is refused as getURL's are.
TEST(ScriptTextLinks, AsfunctionCallsTheTimelinesFunction) {
    Asm a, said;
    said.push({"clicked "}).get("arg").op(Op::Add2).op(Op::Trace);
    a.push({"clicked"}).defineFunction("", {"arg"}, said).op(Op::SetVariable);
    makeHtmlField(a);
    a.get("f").push({"htmlText", "xxxx<a href='asfunction:clicked,hello'>go</a><a href='http://x'>web</a>"});
    a.op(Op::SetMember);
    Scripted run(a);
    const Instance* field = run.child("f");
    ASSERT_NE(field, nullptr);
    const double baseline = 40 + 150; // inside the first line
    run.scripts->fieldInput().press(field, {40 + 144 * 2, baseline}, false);
    EXPECT_TRUE(run.lines.empty());
    run.scripts->fieldInput().press(field, {40 + 144 * 4 + 50, baseline}, false);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"clicked hello"}));
    run.scripts->fieldInput().press(field, {40 + 144 * 7, baseline}, false);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_NE(run.lines[1].find("http://x"), std::string::npos) << run.lines[1];
}

} // namespace
} // namespace spoolmar::script::test
