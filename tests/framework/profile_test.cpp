// The recent-file list: at most its size, newest first, kept in the application's profile.
#include <gtest/gtest.h>

#include "afxwin.h"

namespace {

TEST(RecentFileListTest, KeepsTheNewestFourAndMovesARepeatedPathToTheFront) {
    CRecentFileList list(4, "Recent File List", "File%d");
    for (const char* p : {"/a.swf", "/b.swf", "/c.swf", "/d.swf", "/e.swf", "/c.swf"})
        list.Add(p);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], "/c.swf");
    EXPECT_EQ(list[1], "/e.swf");
    EXPECT_EQ(list[2], "/d.swf");
    EXPECT_EQ(list[3], "/b.swf");
}

TEST(RecentFileListTest, SurvivesInTheProfileUnderTheRegistryKey) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    app->SetRegistryKey("Local AppWizard-Generated Applications");
    app->LoadStdProfileSettings(4);
    app->AddToRecentFileList("/movies/one.swf");
    app->AddToRecentFileList("/movies/two words.swf");
    app->SaveStdProfileSettings();

    app->LoadStdProfileSettings(4);
    CRecentFileList* list = app->GetRecentFileList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetCount(), 2);
    EXPECT_EQ((*list)[0], "/movies/two words.swf");
    EXPECT_EQ((*list)[1], "/movies/one.swf");
    EXPECT_EQ(app->GetProfileString("Recent File List", "File1"), "/movies/two words.swf");
}

TEST(FileDialogFilterTest, PlatformFilterBecomesQtNameFilters) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    for (const Case& c : {
             Case{"Soubor Flash (*.swf)|*.swf|", {"Soubor Flash (*.swf)"}},
             Case{"Movies|*.swf;*.spl|All Files (*.*)|*.*||", {"Movies (*.swf *.spl)", "All Files (*.*)"}},
             Case{"", {}},
         })
        EXPECT_EQ(CFileDialog::ConvertFilter(c.filter), c.expected) << c.filter;
}

} // namespace
