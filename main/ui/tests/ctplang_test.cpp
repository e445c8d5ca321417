// Community language files: a file written here in the documented form
// translates menus and dialogs; the scan finds the files; the template
// lists every text and loads back as a language that changes nothing.
#include "ui/panels/ctplang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dlgstr.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "ui/tests/menutexts.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/dlgtexts.h"
#include "testing/usagetest.h"
#include "ui/panels/translate.h"

namespace {

// Takes a small language file through its whole life: found by the folder scan, chosen by
// preference, loaded, and applied to a menu and to live dialogs. The scan result and the
// preference both have to be in place before LoadCtpLanguage, which leaves the chosen language in
// a global. The fixture empties that global and the file lists around each test. Other tests load
// a CtpLanguage object directly, to check what counts as a language and that a generated template
// loads back.
const char kLanguageFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CTPLanguage language=\"Deutsch\" lastChange=\"then\" codePageNo=\"7\" codePageName=\"de\" notes=\"n\">\n"
    "  <MenuItems>\n"
    "    <menuitem id=\"40123\" from=\"Open...\" to=\"\xC3\x96" "ffnen...\"/>\n"
    "    <menuitem id=\"0\" from=\"FILE\" to=\"Datei\"/>\n"
    "    <menuitem id=\"40124\" from=\"Save\" to=\"\"/>\n"
    "  </MenuItems>\n"
    "  <Dialogs>\n"
    "    <Dialog id=\"999\" from=\"test texts\" to=\"Testtexte\">\n"
    "      <dlgitem id=\"-1\" class=\"Textr\" from=\"start frame\" to=\"Anfangsbild\"/>\n"
    "      <dlgitem id=\"-1\" class=\"\" from=\"KEEP\" to=\"Behalten\"/>\n"
    "      <dlgitem id=\"3001\" class=\"Butt\" from=\"whatever\" to=\"Anwenden\"/>\n"
    "      <dlgitem id=\"-1\" class=\"Butt\" from=\"Start Frame\" to=\"wrong class\"/>\n"
    "    </Dialog>\n"
    "    <Dialog id=\"931\" from=\"\" to=\"Nur Titel\">\n"
    "      <dlgitem id=\"5555\" class=\"Textr\" from=\"nowhere\" to=\"nirgends\"/>\n"
    "    </Dialog>\n"
    "  </Dialogs>\n"
    "</CTPLanguage>\n";

// Item 0 reads the window itself, so this serves for a dialog's title as well as for a control's
// text.
std::string Text(HWND w) {
  Str s;
  GetDlgItemStr(w, 0, &s);
  return s.Text();
}

// Returning 0 reports each message as not handled, so the dialog keeps its default behaviour and
// its template texts.
INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class CommunityLanguage : public WindowTest, public PrivateStoreFolders {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
  }
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    folder = user + "/scripts";
    std::filesystem::create_directories(folder);
    file = folder + "/deutsch.xml";
    WriteTextFile(file, kLanguageFile);
    // Both lists are global; emptying them here as well as in TearDown means a test sees just what
    // its own scan found.
    CtpLanguageFiles().clear();
    ClearToolTipLanguageFiles();
    main = CreatePopupMenu();
    fileMenu = CreatePopupMenu();
    // The items cover the ways an entry can match: 40123 by its id, 40124 with an empty
    // translation, the submenu with no id of its own, found by text without the ampersand, and
    // 50123, which the file does not mention.
    AddItem(fileMenu, 40123, "&Open...\tCtrl+O");
    AddItem(fileMenu, 40124, "Save");
    AddItem(main, 0, "&File", fileMenu);
    AddItem(main, 50123, "Script tool");
  }
  void TearDown() override {
    // LoadCtpLanguage leaves its result in this global, so it must be deleted and reset or the
    // next test would start in German. Deleting null does nothing, which covers tests that loaded
    // no language.
    delete TheCtpLanguage;
    TheCtpLanguage = nullptr;
    CtpLanguageFiles().clear();
    ClearToolTipLanguageFiles();
    DestroyMenu(fileMenu);  // main holds its own reference
    DestroyMenu(main);
    Leave();
    WindowTest::TearDown();
  }
  // Both values are set between Begin and Accept, as one change to the store. With menus at 1 the
  // language file leaves menus alone and translates dialogs; with 0 it translates both.
  void SetPrefs(const char* language, int menus) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(language, kPrefCtpLanguage);
    TheWFPrefs->SetInt(menus, kPrefTtMenus);
    TheWFPStore->Accept("Test preference");
  }
  HWND Open930() {
    HWND dlg = Make(CreateDialogParam(nullptr, 930, nullptr, QuietProc, 0));
    // An ASSERT needs a function returning void, so a failed creation is only recorded here and
    // the caller still gets the null handle.
    EXPECT_NE(dlg, nullptr);
    return dlg;
  }
  std::string folder, file;
  HMENU main = nullptr, fileMenu = nullptr;
};

TEST_F(CommunityLanguage, TheScanFindsLanguageAndTranslationFiles) {
  // An empty CSV is enough for the tooltip list, which takes its title from the file name. Of the
  // XML files, bare.xml counts without any entries, while other.xml has a different root element
  // and nameless.XML an empty language name.
  WriteTextFile(folder + "/Espanol.CSV", "");
  WriteTextFile(folder + "/other.xml", "<Layout language=\"x\"/>");
  WriteTextFile(folder + "/nameless.XML", "<CTPLanguage language=\"\"><MenuItems/></CTPLanguage>");
  WriteTextFile(folder + "/bare.xml", "<CTPLanguage language=\"Bare\"/>");
  WriteTextFile(folder + "/notes.txt", "");
  ScanLanguageFolder(folder.c_str());
  ASSERT_EQ(CtpLanguageFiles().size(), 2u);
  EXPECT_STREQ(CtpLanguageFiles()[0].title, "Bare");
  EXPECT_STREQ(CtpLanguageFiles()[1].title, "Deutsch");
  EXPECT_STREQ(CtpLanguageFiles()[1].path, file.c_str());
  ASSERT_EQ(ToolTipLanguageFiles().Count(), 1);
  EXPECT_STREQ(ToolTipLanguageFiles()[0]->title, "Espanol");
}

TEST_F(CommunityLanguage, AFileMadeHereTranslatesMenusAndDialogs) {
  ScanLanguageFolder(folder.c_str());
  // The case differs from the file's "Deutsch" on purpose: the name is matched ignoring case, and
  // the usage line repeats the preference's spelling.
  SetPrefs("DEUTSCH", 0);
  UsageCapture usage;
  LoadCtpLanguage(main);
  ASSERT_NE(TheCtpLanguage, nullptr);
  EXPECT_STREQ(TheCtpLanguage->codePageName, "de");
  EXPECT_EQ(TheCtpLanguage->codePageNo, 7);
  EXPECT_EQ(usage.Lines("CommunityLanguage"), (std::vector<std::string>{"CommunityLanguage Language DEUTSCH"}));
  EXPECT_EQ(ItemText(fileMenu, 0), "\xC3\x96" "ffnen...") << "by id";
  EXPECT_EQ(ItemText(main, 0), "Datei") << "a submenu by its text, ignoring case";
  EXPECT_EQ(ItemText(fileMenu, 1), "Save") << "an empty to keeps the item";

  HWND dlg = Open930();
  // The file lists this dialog as 999 with the title "test texts". Neither the id nor the case
  // agrees with 930's "Test Texts", so the match rests on the title compared without case.
  TranslateOpeningDialog(dlg, 930);
  EXPECT_EQ(Text(dlg), "Testtexte") << "an unknown id found by the title";
  // Dialog 930 has two "Start Frame" texts, and one entry translates one control, so the count is
  // 1 rather than 2.
  int statics = 0;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) statics += Text(c) == "Anfangsbild";
  EXPECT_EQ(statics, 1) << "the first matching static text";
  EXPECT_EQ(Text(GetDlgItem(dlg, 3004)), "Behalten") << "an empty class matches any control";
  // The entry's from is "whatever" while the button reads "Apply": with a matching id the text is
  // not compared.
  EXPECT_EQ(Text(GetDlgItem(dlg, 3001)), "Anwenden") << "by id";
}

TEST_F(CommunityLanguage, WithTranslatedMenusOnlyTheDialogsChange) {
  ScanLanguageFolder(folder.c_str());
  SetPrefs("Deutsch", 1);
  LoadCtpLanguage(main);
  ASSERT_NE(TheCtpLanguage, nullptr);
  EXPECT_EQ(ItemText(fileMenu, 0), "&Open...\tCtrl+O");
  HWND dlg = Open930();
  TranslateOpeningDialog(dlg, 930);
  EXPECT_EQ(Text(GetDlgItem(dlg, 3001)), "Anwenden");
}

TEST_F(CommunityLanguage, ADialogWhoseControlsMatchedNothingKeepsOnlyItsTitleTranslated) {
  CtpLanguage lang;
  ASSERT_TRUE(lang.Load(file.c_str()));
  HWND dlg = Make(CreateDialogParam(nullptr, 931, nullptr, QuietProc, 0));
  ASSERT_NE(dlg, nullptr);
  lang.TranslateDialog(dlg, 931);
  EXPECT_EQ(Text(dlg), "Nur Titel");
  // In the file 931 comes after 999, so finding it at index 0 shows that loading sorts the
  // dialogs.
  EXPECT_EQ(lang.dialogs[0].id, 931) << "sorted by id";
  // The sole entry, 5555 "nowhere", fits no control here. Changing the title does not count as an
  // applied item, and a second pass must not alter that.
  EXPECT_EQ(lang.dialogs[0].applied, 0);
  lang.TranslateDialog(dlg, 931);
  EXPECT_EQ(lang.dialogs[0].applied, 0);
}

TEST_F(CommunityLanguage, FilesThatAreNoLanguageLoadNothing) {
  // In order: no language name, a wrong root element, neither menu nor dialog section, and an item
  // that has no to attribute.
  const char* cases[] = {
      "<CTPLanguage><MenuItems><menuitem id=\"1\" from=\"a\" to=\"b\"/></MenuItems></CTPLanguage>",
      "<Language language=\"x\"><MenuItems><menuitem id=\"1\" from=\"a\" to=\"b\"/></MenuItems></Language>",
      "<CTPLanguage language=\"x\"><Other/></CTPLanguage>",
      "<CTPLanguage language=\"x\"><MenuItems><menuitem id=\"1\" from='a'/></MenuItems></CTPLanguage>",
  };
  for (const char* c : cases) {
    WriteTextFile(file, c);
    CtpLanguage lang;
    EXPECT_FALSE(lang.Load(file.c_str())) << c;
  }
  // The file now holds the last case, whose language is "x", so no file goes by the preferred name
  // and the global has to stay null.
  SetPrefs("Nobody", 0);
  ScanLanguageFolder(folder.c_str());
  LoadCtpLanguage(main);
  EXPECT_EQ(TheCtpLanguage, nullptr);
}

TEST_F(CommunityLanguage, TheTemplateListsEveryTextAndChangesNothingWhenLoaded) {
  const std::string path = folder + "/Neu.xml";
  ASSERT_EQ(WriteCtpTemplateFile("Neu", path.c_str(), main, nullptr), 1);
  const std::string text = ReadTextFile(path);
  // rfind with position 0 can match only at the very start, so this tests the file's opening text
  // without a full search.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CTPLanguage language=\"Neu\" lastChange=\"", 0),
            0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("GMT)\" codePageNo=\"0\""), std::string::npos);
  // The menu text is "&Open...\tCtrl+O"; the template drops the ampersand and everything from the
  // tab on.
  EXPECT_NE(text.find("<menuitem id=\"40123\" from=\"Open...\" to=\"\"/>"), std::string::npos);
  EXPECT_NE(text.find("<menuitem id=\"0\" from=\"File\" to=\"\"/>"), std::string::npos);
  EXPECT_EQ(text.find("Script tool"), std::string::npos) << "run-time commands are left out";
  const size_t d930 = text.find("<Dialog id=\"930\" from=\"Test Texts\" to=\"\">");
  ASSERT_NE(d930, std::string::npos);
  // The searches begin at 930's own element, so an equal text in an earlier dialog cannot be taken
  // for this one.
  const size_t apply = text.find("<dlgitem id=\"3001\" class=\"Butt\" from=\"Apply\" to=\"\"/>", d930);
  const size_t keep = text.find("from=\"Keep\"", d930);
  const size_t start = text.find("from=\"Start Frame\"", d930);
  EXPECT_TRUE(apply < keep && keep < start) << "items in text order";
  EXPECT_NE(text.find("<Dialog id=\"931\" from=\"\" to=\"\"/>"), std::string::npos);

  CtpLanguage lang;
  ASSERT_TRUE(lang.Load(path.c_str())) << "a template is a valid language";
  HWND dlg = Open930();
  lang.TranslateDialog(dlg, 930);
  // An empty to means the item is not rewritten at all, which is why the ampersand and the
  // shortcut survive below.
  lang.TranslateMenu(main);
  EXPECT_EQ(Text(dlg), "Test Texts");
  EXPECT_EQ(Text(GetDlgItem(dlg, 3001)), "Apply");
  EXPECT_EQ(ItemText(fileMenu, 0), "&Open...\tCtrl+O");
}

}  // namespace
