// Text fields' looks from scripts: the properties a field keeps, TextFormat over ranges of its text,
// htmlText, autoSize, and the runs and lines underneath (StyledText, layoutText). Without the
// renderer's fonts the fields measure with fixed fractions of the size: a 12-pixel character is
// 7.2 pixels wide (a space 3.84), a line 14.04 high.
#include "scripted_text_movie.h"

#include "engine/model/styled_text.h"

#include <gtest/gtest.h>

namespace spoolmar::script::test {
namespace {

// _root.createTextField("f", 1, 10, 10, w, h)
Asm& makeField(Asm& a, double w = 100, double h = 20) {
    a.push({h, w, 10.0, 10.0, 1.0, "f", 6.0, "_root"}).op(Op::GetVariable);
    return a.push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
}
Asm& set(Asm& a, const char* name, PushItem value) {
    a.get("f").push({name});
    return a.push({value}).op(Op::SetMember);
}
Asm& trace(Asm& a, const char* name) {
    return a.get("f").push({name}).op(Op::GetMember).op(Op::Trace);
}
// f.<method>(args...) with its result left on the stack; args in the order the call gives them, then
// the variable fmt when `withFormat`.
Asm& call(Asm& a, const char* method, std::vector<PushItem> args, bool withFormat = false) {
    if (withFormat)
        a.get("fmt");
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push({*it});
    double count = static_cast<double>(args.size() + (withFormat ? 1 : 0));
    return a.push({count}).get("f").push({method}).op(Op::CallMethod);
}
// fmt = new TextFormat(args...)
Asm& newFormat(Asm& a, std::vector<PushItem> args) {
    a.push({"fmt"});
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push({*it});
    return a.push({static_cast<double>(args.size()), "TextFormat"}).op(Op::NewObject).op(Op::SetVariable);
}

TEST(TextFieldProperties, KeepWhatScriptsSetThemTo) {
    struct Case {
        const char* name;
        PushItem value;
        const char* traced;
    } cases[] = {
        {"background", true, "true"},
        {"backgroundColor", 0x123456 * 1.0, "1193046"},
        {"borderColor", -1.0, "16777215"}, // held to 24 bits
        {"border", 1.0, "true"},
        {"textColor", 65280.0, "65280"},
        {"autoSize", true, "left"},
        {"autoSize", "center", "center"},
        {"autoSize", "RIGHT", "right"},
        {"autoSize", false, "none"},
        {"autoSize", "sideways", "none"},
        {"type", "input", "input"},
        {"type", "sideways", "dynamic"},
        {"maxChars", 12.0, "12"},
        {"maxChars", 0.0, "null"},
        {"variable", "score", "score"},
        {"wordWrap", true, "true"},
        {"multiline", true, "true"},
        {"selectable", false, "false"},
        {"password", true, "true"},
        {"embedFonts", true, "true"},
        {"html", true, "true"},
        {"length", 99.0, "0"}, // read only
        {"scroll", 5.0, "1"},  // nothing scrolls
    };
    for (const Case& c : cases) {
        Asm a;
        makeField(a);
        set(a, c.name, c.value);
        trace(a, c.name);
        Scripted run(a);
        ASSERT_EQ(run.lines.size(), 1u) << c.name;
        EXPECT_EQ(run.lines[0], c.traced) << c.name;
    }
}

TEST(TextFieldProperties, DefaultsOfAScriptMadeField) {
    Asm a;
    makeField(a);
    for (const char* name :
         {"background", "border", "autoSize", "type", "selectable", "textColor", "variable"})
        trace(a, name);
    Scripted run(a);
    std::vector<std::string> expected = {"false", "false", "none", "dynamic", "true", "0", "null"};
    EXPECT_EQ(run.lines, expected);
}

TEST(TextFieldProperties, TheRendererSeesTheLooks) {
    Asm a;
    makeField(a);
    set(a, "background", true);
    set(a, "backgroundColor", 0xFF0000 * 1.0);
    set(a, "border", true);
    set(a, "borderColor", 0x0000FF * 1.0);
    set(a, "text", "Hi");
    Scripted run(a);
    auto look = run.look();
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->background);
    EXPECT_EQ(look->backgroundColor, 0xFF0000u);
    EXPECT_TRUE(look->border);
    EXPECT_EQ(look->borderColor, 0x0000FFu);
    EXPECT_EQ(look->text.plain(), "Hi");
    EXPECT_EQ(look->box.xmax - look->box.xmin, 2000);
}

// "WWWW" at 12 pixels is 28.8 wide and 14.04 high: the box is that plus a 2-pixel gutter each side, in
// whole pixels, anchored at the side autoSize names (the box starts at 0 and is 100 wide).
TEST(TextFieldAutoSize, TheBoxFollowsTheText) {
    struct Case {
        PushItem autoSize;
        bool wordWrap;
        int xmin, xmax, ymax; // twips
        const char* width;
    } cases[] = {
        {"none", false, 0, 2000, 400, "100"},          {"left", false, 0, 660, 380, "33"},
        {"right", false, 2000 - 660, 2000, 380, "33"}, {"center", false, 680, 1340, 380, "33"},
        {"left", true, 0, 2000, 380, "100"}, // a wrapping field keeps its width
    };
    for (const Case& c : cases) {
        Asm a;
        makeField(a);
        set(a, "wordWrap", c.wordWrap);
        set(a, "text", "WWWW");
        set(a, "autoSize", c.autoSize);
        trace(a, "_width");
        trace(a, "textWidth");
        Scripted run(a);
        auto look = run.look();
        ASSERT_TRUE(look);
        EXPECT_EQ(look->box.xmin, c.xmin) << std::get<const char*>(c.autoSize);
        EXPECT_EQ(look->box.xmax, c.xmax) << std::get<const char*>(c.autoSize);
        EXPECT_EQ(look->box.ymax, c.ymax) << std::get<const char*>(c.autoSize);
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_EQ(run.lines[0], c.width);
        EXPECT_EQ(run.lines[1], "28.8");
    }
}

TEST(TextFieldAutoSize, LaterTextRefitsTheBox) {
    Asm a;
    makeField(a);
    set(a, "autoSize", "left");
    set(a, "text", "WWWW");
    set(a, "text", "WW");
    trace(a, "_width"); // 14.4 + 4, in whole pixels
    Scripted run(a);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], "19");
}

// "AAAABBBB": setTextFormat(4, 8, red 24-pixel) formats the second half only.
TEST(TextFormatRanges, SetAndReadBack) {
    Asm a;
    makeField(a);
    set(a, "text", "AAAABBBB");
    newFormat(a, {UndefV{}, 24.0, 0xFF0000 * 1.0});
    call(a, "setTextFormat", {4.0, 8.0}, true).op(Op::Pop);
    struct Read {
        double begin, end;
        const char* member;
    } reads[] = {{0, 8, "size"}, {0, 4, "size"},  {4, 8, "size"}, {4, 8, "color"},
                 {0, 8, "font"}, {3, 5, "color"}, {6, 7, "bold"}, {0, 8, "align"}};
    for (const Read& r : reads) {
        call(a, "getTextFormat", {r.begin, r.end});
        a.push({r.member}).op(Op::GetMember).op(Op::Trace);
    }
    Scripted run(a);
    std::vector<std::string> expected = {"null", "12",    "24",  "16711680", "Times New Roman",
                                         "null", "false", "left"};
    EXPECT_EQ(run.lines, expected);
    auto look = run.look();
    ASSERT_TRUE(look);
    ASSERT_EQ(look->text.runs().size(), 2u);
    EXPECT_EQ(look->text.runs()[1].format.size, 24.0);
}

TEST(TextFormatRanges, ConstructorNullsWhatIsNotGiven) {
    Asm a;
    newFormat(a, {"Arial", 20.0});
    for (const char* m : {"font", "size", "color", "bold", "align", "leading"})
        a.get("fmt").push({m}).op(Op::GetMember).op(Op::Trace);
    Scripted run(a);
    std::vector<std::string> expected = {"Arial", "20", "null", "null", "null", "null"};
    EXPECT_EQ(run.lines, expected);
}

// setNewTextFormat formats text set afterwards; the text there before keeps its format.
TEST(TextFormatRanges, NewTextFormatAppliesToNewText) {
    Asm a;
    makeField(a);
    set(a, "text", "old");
    newFormat(a, {UndefV{}, 30.0});
    call(a, "setNewTextFormat", {}, true).op(Op::Pop);
    call(a, "getTextFormat", {});
    a.push({"size"}).op(Op::GetMember).op(Op::Trace);
    set(a, "text", "new");
    call(a, "getTextFormat", {});
    a.push({"size"}).op(Op::GetMember).op(Op::Trace);
    call(a, "getNewTextFormat", {});
    a.push({"size"}).op(Op::GetMember).op(Op::Trace);
    Scripted run(a);
    std::vector<std::string> expected = {"12", "30", "30"};
    EXPECT_EQ(run.lines, expected);
}

TEST(TextFieldHtml, TagsBecomeFormats) {
    Asm a;
    makeField(a);
    set(a, "html", true);
    set(a, "htmlText",
        "<p align=\"center\"><b>Hi</b> &amp; <font color=\"#FF0000\" size=\"20\">red</font></p>");
    trace(a, "text");
    trace(a, "length");
    call(a, "getTextFormat", {0.0, 1.0});
    a.push({"bold"}).op(Op::GetMember).op(Op::Trace);
    call(a, "getTextFormat", {5.0, 8.0});
    a.push({"color"}).op(Op::GetMember).op(Op::Trace);
    call(a, "getTextFormat", {0.0, 8.0});
    a.push({"align"}).op(Op::GetMember).op(Op::Trace);
    Scripted run(a);
    std::vector<std::string> expected = {"Hi & red", "8", "true", "16711680", "center"};
    EXPECT_EQ(run.lines, expected);
}

// A placed DefineEditText takes its looks from the file and changes them as scripts say.
TEST(TextFieldProperties, APlacedFieldStartsAsTheFileDefinesIt) {
    Asm a;
    for (const char* name : {"border", "background", "textColor", "text", "variable"})
        trace(a, name);
    set(a, "backgroundColor", 0x00FF00 * 1.0);
    Scripted run(a, [](swf::MovieWriter& w) {
        EditTextCharacter e;
        e.bounds = {0, 2000, 0, 400};
        e.border = true;
        e.hasTextColor = true;
        e.textColor = {0, 0, 255, 255};
        e.fontHeight = 240;
        e.hasText = true;
        e.initialText = "hello";
        e.variableName = "v";
        w.defineEditText(1, e);
        w.place({.depth = 1, .character = uint16_t(1), .name = std::string("f")});
    });
    std::vector<std::string> expected = {"true", "true", "255", "hello", "v"};
    EXPECT_EQ(run.lines, expected);
    auto look = run.look();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->backgroundColor, 0x00FF00u);
    EXPECT_EQ(look->text.plain(), "hello");
}

// A hundred fields of 65,536 characters each: the first thirty keep their text, the rest show nothing
// once all fields together hold the most text kept (and a line says so).
TEST(TextFieldProperties, AllFieldsTogetherHoldBoundedText) {
    Asm a;
    a.push({"s", "xxxxxxxx"}).op(Op::SetVariable);
    for (int i = 0; i < 13; ++i)
        a.push({"s"}).get("s").get("s").op(Op::StringAdd).op(Op::SetVariable);
    a.push({"i", 0.0}).op(Op::SetVariable).label("top");
    a.push({10.0, 10.0, 0.0, 0.0}).get("i").push({"f"}).get("i").op(Op::StringAdd);
    a.push({6.0}).get("_root").push({"createTextField"}).op(Op::CallMethod).op(Op::Pop);
    a.push({"field"})
        .get("_root")
        .push({"f"})
        .get("i")
        .op(Op::StringAdd)
        .op(Op::GetMember)
        .op(Op::SetVariable);
    a.get("field").push({"border", true}).op(Op::SetMember);
    a.get("field").push({"text"}).get("s").op(Op::SetMember);
    a.push({"i"}).get("i").op(Op::Increment).op(Op::SetVariable);
    a.get("i").push({100.0}).op(Op::Less2).ifTrue("top");
    for (const char* name : {"f0", "f29", "f99"})
        a.get("_root").push({name}).op(Op::GetMember).push({"length"}).op(Op::GetMember).op(Op::Trace);
    Scripted run(a);
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_NE(run.lines[0].find("hold more text"), std::string::npos) << run.lines[0];
    EXPECT_EQ(run.lines[1], "65536");
    EXPECT_EQ(run.lines[2], "65536");
    EXPECT_EQ(run.lines[3], "0");
}

// A field bound to a variable follows it after a script set its text, and sets it when its text is set.
TEST(TextFieldProperties, ABoundFieldFollowsItsVariable) {
    Asm a;
    set(a, "text", "from the field");
    a.get("v").op(Op::Trace);
    a.push({"v", "from the variable"}).op(Op::SetVariable);
    set(a, "border", true); // the field's looks are the script's from here on
    trace(a, "text");
    a.push({"v", "again"}).op(Op::SetVariable);
    Scripted run(a, [](swf::MovieWriter& w) {
        EditTextCharacter e;
        e.bounds = {0, 2000, 0, 400};
        e.variableName = "v";
        w.defineEditText(1, e);
        w.place({.depth = 1, .character = uint16_t(1), .name = std::string("f")});
    });
    std::vector<std::string> expected = {"from the field", "from the variable"};
    EXPECT_EQ(run.lines, expected);
    auto look = run.look();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->text.plain(), "again");
}

// o = new Object() whose `conversion` (valueOf or toString) removes the field f, then gives `value`.
Asm& removingObject(Asm& a, const char* conversion, PushItem value) {
    a.push({"o", 0.0, "Object"}).op(Op::NewObject).op(Op::SetVariable);
    Asm body;
    body.push({0.0}).get("f").push({"removeTextField"}).op(Op::CallMethod).op(Op::Pop);
    body.push({value}).op(Op::Return);
    return a.get("o").push({conversion}).defineFunction("", {}, body).op(Op::SetMember);
}

// A script's conversion of an argument removes the field the native works on: the native finds the
// field gone and does nothing (the sanitized build catches a field used after it went).
TEST(TextFieldProperties, AConversionThatRemovesTheFieldIsSurvived) {
    struct Case {
        const char* name;
        const char* conversion;
        std::function<void(Asm&)> use;
    } cases[] = {
        {"setTextFormat's range", "valueOf",
         [](Asm& a) {
             a.get("fmt").push({6.0}).get("o").push({3.0}).get("f").push({"setTextFormat"});
             a.op(Op::CallMethod).op(Op::Pop);
         }},
        {"getTextFormat's range", "valueOf",
         [](Asm& a) {
             a.get("o").push({1.0}).get("f").push({"getTextFormat"}).op(Op::CallMethod).op(Op::Pop);
         }},
        {"setTextFormat's format", "valueOf",
         [](Asm& a) {
             a.get("fmt").push({"size"}).get("o").op(Op::SetMember);
             call(a, "setTextFormat", {}, true).op(Op::Pop);
         }},
        {"setNewTextFormat's format", "valueOf",
         [](Asm& a) {
             a.get("fmt").push({"color"}).get("o").op(Op::SetMember);
             call(a, "setNewTextFormat", {}, true).op(Op::Pop);
         }},
        {"textColor", "valueOf", [](Asm& a) { a.get("f").push({"textColor"}).get("o").op(Op::SetMember); }},
        {"maxChars", "valueOf", [](Asm& a) { a.get("f").push({"maxChars"}).get("o").op(Op::SetMember); }},
        {"autoSize", "toString", [](Asm& a) { a.get("f").push({"autoSize"}).get("o").op(Op::SetMember); }},
        {"variable", "toString", [](Asm& a) { a.get("f").push({"variable"}).get("o").op(Op::SetMember); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        makeField(a);
        set(a, "text", "AAAABBBB");
        newFormat(a, {UndefV{}, 24.0});
        removingObject(a, c.conversion, std::string_view(c.conversion) == "valueOf" ? PushItem(2.0) : "left");
        c.use(a);
        a.get("f").op(Op::TypeOf).op(Op::Trace);
        Scripted run(a);
        std::vector<std::string> expected = {"undefined"};
        EXPECT_EQ(run.lines, expected);
        EXPECT_FALSE(run.look());
    }
}

// A field bound to a variable holding an object whose toString removes the field: reading its text
// and drawing it survive, and the scene is built without running the script.
TEST(TextFieldProperties, ABoundFieldWhoseVariableRemovesItIsSurvived) {
    Asm a;
    makeField(a);
    set(a, "border", true);
    set(a, "variable", "v");
    removingObject(a, "toString", "shown");
    a.push({"v"}).get("o").op(Op::SetVariable);
    trace(a, "text");
    a.get("f").op(Op::TypeOf).op(Op::Trace);
    Scripted run(a);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[1], "undefined");
    EXPECT_FALSE(run.look());
}

// The same, with the field removed only when the scene would ask for its text: the tick brings the
// bound field's text up to date (where the script may run); the scene only reads what the tick left.
TEST(TextFieldProperties, TheSceneRunsNoScriptForABoundField) {
    Asm a;
    makeField(a);
    set(a, "border", true);
    set(a, "variable", "v");
    a.push({"count", 0.0}).op(Op::SetVariable);
    a.push({"o", 0.0, "Object"}).op(Op::NewObject).op(Op::SetVariable);
    Asm body;
    body.push({"count"}).get("count").op(Op::Increment).op(Op::SetVariable);
    body.push({"shown"}).op(Op::Return);
    a.get("o").push({"toString"}).defineFunction("", {}, body).op(Op::SetMember);
    a.push({"v"}).get("o").op(Op::SetVariable);
    Scripted run(a);
    auto look = run.look();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->text.plain(), "shown");
    ScriptMachine& m = *run.scripts->machine();
    auto conversions = [&] { return m.toNumber(m.variable(run.player->root().id, "count")); };
    double before = conversions();
    for (int i = 0; i < 3; ++i)
        run.look();
    EXPECT_EQ(conversions(), before);
}

// A bound field whose variable holds more text than the field keeps of its source is laid out once,
// not again with every tick.
TEST(TextFieldProperties, ALongBoundTextIsTakenInOnce) {
    Asm a;
    makeField(a);
    set(a, "border", true);
    set(a, "variable", "v");
    a.push({"v", "xxxxxxxx"}).op(Op::SetVariable);
    for (int i = 0; i < 16; ++i) // 8 << 16 bytes: past the 4 bytes a character the field keeps
        a.push({"v"}).get("v").get("v").op(Op::StringAdd).op(Op::SetVariable);
    a.op(Op::Stop);
    Scripted run(a);
    auto look = run.look();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->text.length(), StyledText::kMaxChars);
    uint32_t version = look->version;
    for (int i = 0; i < 3; ++i)
        run.scripts->tick();
    EXPECT_EQ(run.look()->version, version);
}

// ---------------------------------------------------------------- the runs and lines underneath

TEST(StyledText, FormatsSplitAndMergeRuns) {
    StyledText t;
    t.setPlain("abcdef", TextFormat::defaults());
    TextFormat bold;
    bold.bold = true;
    t.setFormat(2, 4, bold);
    ASSERT_EQ(t.runs().size(), 3u);
    EXPECT_EQ(encodeUtf8(t.runs()[1].text), "cd");
    TextFormat notBold;
    notBold.bold = false;
    t.setFormat(0, 6, notBold);
    EXPECT_EQ(t.runs().size(), 1u); // equal neighbours join again
    EXPECT_EQ(t.plain(), "abcdef");
}

TEST(StyledText, RunsStayBounded) {
    StyledText t;
    t.setPlain(std::string(2400, 'x'), TextFormat::defaults());
    TextFormat f;
    for (size_t i = 0; i < 2400; i += 2) {
        f.size = 10.0 + static_cast<double>(i % 4);
        t.setFormat(i, i + 1, f);
    }
    EXPECT_LE(t.runs().size(), StyledText::kMaxRuns);
    EXPECT_EQ(t.length(), 2400u);
}

TEST(StyledText, SizesAreHeldToTheirRange) {
    StyledText t;
    t.setHtml("<font size=\"100000\">big</font><font size=\"-50\">small</font>", TextFormat::defaults());
    ASSERT_EQ(t.runs().size(), 2u);
    EXPECT_EQ(t.runs()[0].format.size, kMaxFontSize);
    EXPECT_EQ(t.runs()[1].format.size, kMinFontSize);
}

TEST(StyledText, HtmlBecomesText) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>a</p><p>b</p>", "a\rb"},
        {"<p>a<p>b", "a\rb"},
        {"a<br>b<BR/>c", "a\rb\rc"},
        {"x &lt;&#65;&#x42;&gt; &bogus; &#;", "x <AB> &bogus; &#;"},
        {"<b>never closed", "never closed"},
        {"a<unknown attr=1>b</unknown>", "ab"},
        {"cut <b", "cut "},
        {"line\nbreak", "line\rbreak"},
    };
    for (const Case& c : cases) {
        StyledText t;
        t.setHtml(c.html, TextFormat::defaults());
        EXPECT_EQ(t.plain(), c.text) << c.html;
    }
}

TEST(StyledText, HtmlReadsBackAsItWasFormatted) {
    StyledText t;
    t.setHtml("<p align=\"right\"><i>one</i></p><p>t&lt;wo<br>three</p>", TextFormat::defaults());
    EXPECT_EQ(t.plain(), "one\rt<wo\rthree");
    StyledText again;
    again.setHtml(t.html(), TextFormat::defaults());
    EXPECT_EQ(again.plain(), t.plain());
    ASSERT_EQ(again.runs().size(), t.runs().size());
    for (size_t i = 0; i < t.runs().size(); ++i)
        EXPECT_EQ(again.runs()[i].format, t.runs()[i].format) << i;
}

// A field's HTML writes & < > " as entities, in the text and in attribute values, but leaves the
// apostrophe (XML documents write it as &apos;); other characters come out as UTF-8.
TEST(StyledText, HtmlEscapesMarkupButNotTheApostrophe) {
    StyledText t;
    TextFormat f = TextFormat::defaults();
    f.font = "O'Neil & \"Co\"";
    t.setPlain("a'<>\"&\xC3\xA9", f);
    const std::string html = t.html();
    EXPECT_NE(html.find("FACE=\"O'Neil &amp; &quot;Co&quot;\""), std::string::npos) << html;
    EXPECT_NE(html.find("\">a'&lt;&gt;&quot;&amp;\xC3\xA9</FONT>"), std::string::npos) << html;
}

// 12-pixel characters 144 twips wide, spaces 76.8: "aaa bbb" in 600 twips breaks after the space.
TEST(TextLayout, WrapsAtSpacesAndAligns) {
    StyledText t;
    TextFormat f = TextFormat::defaults();
    f.align = TextAlign::Right;
    t.setPlain("aaa bbb\rc", f);
    ApproximateMetrics metrics;
    TextLayout wrapped = layoutText(t, {600, true, false}, metrics);
    ASSERT_EQ(wrapped.lines.size(), 3u);
    EXPECT_EQ(encodeUtf8(wrapped.lines[1].pieces[0].text), "bbb");
    EXPECT_DOUBLE_EQ(wrapped.lines[0].width, 432);
    EXPECT_DOUBLE_EQ(wrapped.lines[0].pieces[0].x, 600 - 432); // right aligned, the space not counted
    TextLayout one = layoutText(t, {600, false, false}, metrics);
    EXPECT_EQ(one.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(one.width, 144 * 6 + 76.8);
}

// Every paragraph lays at least one line: empty paragraphs, and a wrapped paragraph of a letter a
// line, stop at the most lines laid.
TEST(TextLayout, LinesStayBounded) {
    ApproximateMetrics metrics;
    StyledText paragraphs;
    paragraphs.setPlain(std::string(kMaxLaidLines * 3, '\r'), TextFormat::defaults());
    EXPECT_EQ(layoutText(paragraphs, {600, false, false}, metrics).lines.size(), kMaxLaidLines);
    StyledText letters;
    letters.setPlain(std::string(kMaxLaidLines * 3, 'a'), TextFormat::defaults());
    EXPECT_EQ(layoutText(letters, {1, true, false}, metrics).lines.size(), kMaxLaidLines);
}

TEST(TextLayout, PasswordsShowAsterisks) {
    StyledText t;
    t.setPlain("secret", TextFormat::defaults());
    ApproximateMetrics metrics;
    TextLayout laid = layoutText(t, {4000, false, true}, metrics);
    ASSERT_EQ(laid.lines.size(), 1u);
    EXPECT_EQ(encodeUtf8(laid.lines[0].pieces[0].text), "******");
}

} // namespace
} // namespace spoolmar::script::test
