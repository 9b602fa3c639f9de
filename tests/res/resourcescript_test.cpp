// The resource-script reader on scripts other than the program's: the syntax it must take and the
// faults it must report rather than read past.
#include <gtest/gtest.h>

#include "resourcescript.h"

namespace {

ResourceScript::FileReader headers(std::map<std::string, std::string> files) {
    return [files](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(ResourceScript, ReadsTheSyntaxAroundTheProgramsScript) {
    const char* text = R"(// comment
#include "ids.h"
/* block
   comment */
LANGUAGE 9, 1
STRINGTABLE { IDS_A, "say ""hi""\x41\101\\" IDS_A + 1 L"wide" }
ID_MENU MENU
BEGIN
    POPUP "&A" { MENUITEM "One", 7, CHECKED  MENUITEM SEPARATOR  MENUITEM "Two", 8, GRAYED }
END
ID_ACC ACCELERATORS { "^C", 9  "a", 10, ASCII, ALT  65, 11, VIRTKEY, NOINVERT }
ID_DLG DIALOGEX 1, 2, 30, 40, 0
STYLE WS_POPUP | WS_VISIBLE
EXSTYLE 0x20
FONT 9, "Face", 400, 0, 1
BEGIN
    CONTROL "c",5,"Button",BS_AUTOCHECKBOX | NOT WS_VISIBLE | WS_TABSTOP,1,2,3,4,0x20
    RTEXT "r",6,5,6,7,8,NOT WS_GROUP
    EDITTEXT 7,1,1,2,2,ES_AUTOHSCROLL
END
)";
    ResourceScript s;
    ASSERT_TRUE(s.parse("t.rc", text,
                        headers({{"ids.h", "#pragma once\n#define IDS_A (0x10 | 0x1)\n"
                                           "#define ID_MENU 2\n#define ID_ACC ID_MENU+1\n"
                                           "#define ID_DLG 4\n#define NAME \"text\"\n"
                                           "int ignored = 3;\n#define DECIMAL 010\n"}})))
        << s.error();
    EXPECT_EQ(s.strings().at(0x11), "say \"hi\"AA\\");
    EXPECT_EQ(s.strings().at(0x12), "wide");
    EXPECT_EQ(s.language(ResourceKind::String, 0x11), 0x0409);
    EXPECT_FALSE(s.define("NAME"));
    EXPECT_EQ(s.define("DECIMAL"), 10); // 010 is ten, not eight

    const MenuItemResource& popup = s.menus().at(2).popup.at(0);
    ASSERT_EQ(popup.popup.size(), 3u);
    EXPECT_EQ(popup.popup[0].id, 7u);
    EXPECT_TRUE(popup.popup[1].separator);
    EXPECT_EQ(popup.popup[2].text, "Two");

    const std::vector<AccelEntry>& acc = s.accelerators().at(3);
    ASSERT_EQ(acc.size(), 3u);
    EXPECT_EQ(acc[0].key, 3); // ^C is control-C
    EXPECT_EQ(acc[0].fVirt, 0);
    EXPECT_EQ(acc[1].key, 'a');
    EXPECT_EQ(acc[1].fVirt, FALT);
    EXPECT_EQ(acc[2].fVirt, FVIRTKEY | FNOINVERT);

    const DialogResource& d = s.dialogs().at(4);
    EXPECT_EQ(d.style, 0x80000000u | 0x10000000u | 0x40u);
    EXPECT_EQ(d.fontPointSize, 9);
    ASSERT_EQ(d.items.size(), 3u);
    EXPECT_EQ(d.items[0].className, "button");
    EXPECT_EQ(d.items[0].style, 0x40000000u | 0x03u | 0x00010000u); // NOT WS_VISIBLE took it away
    EXPECT_EQ(d.items[1].style, 0x40000000u | 0x10000000u | 0x02u);
    EXPECT_EQ(d.items[2].className, "edit");
    EXPECT_EQ(d.items[2].style, 0x40000000u | 0x10000000u | 0x00800000u | 0x00010000u | 0x80u);
}

TEST(ResourceScript, ReportsFaultsWithWhereTheyAre) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"STRINGTABLE\nBEGIN\n 1 \"open\n END", "t.rc: line 3: string not closed"},
        {"1 RCDATA \"x\"", "t.rc:1: resource type RCDATA is not supported"},
        {"\nNOPE MENU BEGIN END", "t.rc:2: NOPE is not a defined resource id"},
        {"1 MENU BEGIN POPUP \"a\" BEGIN MENUITEM \"b\", 2", "t.rc:1: POPUP, MENUITEM or END expected"},
        {"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END", "t.rc:1: string 1 defined twice"},
        {"STRINGTABLE BEGIN UNKNOWN \"a\" END", "t.rc:1: cannot evaluate the expression starting UNKNOWN"},
        {"#include \"missing.h\"\n", "t.rc: cannot open included file missing.h"},
        {"#ifdef X\n#endif\n", "t.rc:1: #ifdef is not supported"},
        {"1 ACCELERATORS BEGIN \"AB\", 2 END", "t.rc:1: accelerator key \"AB\" is not one character"},
        {"1 DIALOG 0, 0, 10 BEGIN END", "t.rc:1: ',' expected"},
        {"1 DIALOG 0,0,1,1 BEGIN SCROLLBAR 1,2,3,4,5 END", "t.rc:1: control SCROLLBAR is not supported"},
        {"#include \"self.h\"", "self.h: includes nested deeper than 8"},
    };
    auto reader = headers({{"self.h", "#include \"self.h\"\n"}});
    for (const Case& c : cases) {
        ResourceScript s;
        EXPECT_FALSE(s.parse("t.rc", c.script, reader)) << c.script;
        EXPECT_EQ(s.error(), c.message) << c.script;
        EXPECT_TRUE(s.strings().empty()) << c.script;
    }
}

} // namespace
