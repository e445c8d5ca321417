// The script catalogue: how a file is classified by its first line, which
// copy of a title wins, the walk's end at links back up, and the script
// menus built from the lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "image/colormapmgr.h"
#include "lens/lenspresets.h"
#include "platform/menu.h"
#include "script/scripttoolbar.h"
#include "script/tamsel.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"
#include "testing/testutil.h"
#include "ui/tests/menutexts.h"

namespace {

// The script lists and the two folder paths are globals that outlive a test, so the fixture lends
// them temporary folders and empties the lists both before and after each test.
class CatalogTest : public testing::Test {
protected:
  void SetUp() override {
    oldApp = AppFolder;
    oldUser = UserFolder;
    app = folder.dir + "/app";
    userFolder = folder.dir + "/user";
    // The globals only point into app and userFolder, so those strings must not change while a
    // test runs, and TearDown puts the old pointers back before the members are destroyed.
    AppFolder = const_cast<char*>(app.c_str());
    UserFolder = const_cast<char*>(userFolder.c_str());
    // A value set in the shell that starts the tests would add its own folders to every scan.
    unsetenv("QUILLMERE_SCRIPT_PATH");
    ScanScriptFolders(nullptr, 0);
  }
  void TearDown() override {
    ScanScriptFolders(nullptr, 0);
    AppFolder = oldApp;
    UserFolder = oldUser;
    unsetenv("QUILLMERE_SCRIPT_PATH");
    // Tests add these paths with strdup, so they go back through free, and before Clear drops the
    // pointers to them.
    for (int i = 0; i < ScriptFolders.Count(); ++i) std::free(ScriptFolders[i]);
    ScriptFolders.Clear();
  }
  void Write(const std::string& rel, const std::string& bytes) { folder.Write(rel, bytes); }
  // The modes build on each other and must run in this order: 0 empties the lists, 1 lists every
  // copy found, 2 merges the copies so that one entry per title stays.
  void FullScan() {
    for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(nullptr, mode);
  }
  // The match ignores case, so the entry found may spell its title differently. It still belongs
  // to the list: use it before the next scan empties that list.
  static const ScriptEntry* Find(const Tab<ScriptEntry*>& list, const char* title) {
    const int i = FindScriptByTitle(list, title);
    return i < 0 ? nullptr : list[i];
  }
  ScriptFolder folder;
  std::string app, userFolder;
  char* oldApp = nullptr;
  char* oldUser = nullptr;
};

// The filter is a run of zero-terminated strings closed by an empty one, so a plain string
// comparison would stop after the first. Each part gets a "|" here: "My Export", "*.txt" and the
// empty end give "My Export|*.txt|", and an empty filter gives "".
std::string FilterText(const ScriptEntry& e) {
  std::string all;
  for (const char* p = e.filter; *p; p += std::strlen(p) + 1) all += std::string(p) + "|";
  return all;
}

// Each case is one file, mostly judged by its first line, though pictures, colour maps and tables
// are judged by their names alone. A case that must not be listed still carries the title it would
// have had, so that the search below can catch it in a list.
TEST_F(CatalogTest, FirstLinesDecideTheListAndTheTitle) {
  struct Case {
    const char* name;
    const char* firstLine;
    const Tab<ScriptEntry*>* list;  // null: not listed
    const char* title;
    const char* extension;
    const char* filter;
  } cases[] = {
      {"exp.tms", "//TAMSELX .txt My Export\r\n", &ExporterList, "My Export", ".txt", "My Export|*.txt|"},
      {"imp.tms", "//TAMSELI .pts\t  Read Points\n", &ImporterList, "Read Points", ".pts",
       "Read Points|*.pts|All Files|*.*|"},
      {"tool.tms", "//TAMSELT Fix It\n", &ToolList, "Fix It", "", ""},
      {"blank.tms", "// TAMSELT Spaced\n", nullptr, "Spaced", "", ""},
      {"lower.tms", "//tamselt Lower\n", nullptr, "Lower", "", ""},
      {"empty.tms", "", nullptr, "", "", ""},
      {"lens.py", "# ; Lens Tool  \n", &ToolList, "Lens Tool", ".py", ""},
      {"nosemi.py", "# Just a comment\n", nullptr, "Just a comment", "", ""},
      {"rules.plu", "///  Assist Rules\n", &ToolList, "Assist Rules", ".plu", ""},
      {"bar.tbi", "//TOOLBAR Quick Bar\n", &ToolbarList, "Quick Bar", "", ""},
      {"nobar.tbi", "//TOOLBAR \n", nullptr, "", "", ""},
      {"motionX.png", "x", nullptr, "motionX", "", ""},
      {"motionx.png", "x", &LensFileList, "motionx", "", ""},
      {"grade.cube", "x", &ColorMapList, "grade", "", ""},
      {"tips.csv", "x", &TooltipTableList, "tips", "", ""},
      {"wide.lni", "<Lens name=\"Wide 18\" k=\"1\">\n", &LensFileList, "Wide 18", "", ""},
      {"fr.xml", "<?xml version=\"1.0\"?>\n<CTPLanguage language=\"Fran\"/>\n", &LanguageFileList, "Fran", "", ""},
      {"other.xml", "<Other language=\"No\"/>\n", nullptr, "No", "", ""},
      {"notes.txt", "//TAMSELT Notes\n", nullptr, "Notes", "", ""},
      {".hidden.tms", "//TAMSELT Hidden\n", nullptr, "Hidden", "", ""},
      {".dot/in.tms", "//TAMSELT In Dot Folder\n", nullptr, "In Dot Folder", "", ""},
  };
  // All files lie in one tree and are scanned together, so cases for the same list need different
  // titles, or merging would leave just one of them.
  for (const Case& c : cases) Write(std::string("app/scripts/") + c.name, c.firstLine);
  FullScan();
  // Searching all eight lists, not just the expected one, also catches a file that landed in a
  // wrong list.
  const Tab<ScriptEntry*>* all[] = {&ExporterList, &ImporterList, &ToolList, &ToolbarList,
                                    &LensFileList, &ColorMapList, &LanguageFileList, &TooltipTableList};
  for (const Case& c : cases) {
    const ScriptEntry* found = nullptr;
    const Tab<ScriptEntry*>* in = nullptr;
    for (const Tab<ScriptEntry*>* list : all)
      if (const ScriptEntry* e = Find(*list, c.title)) {
        // Titles match without case, so looking for "motionX" also finds the entry of motionx.png.
        // The path tells the two files apart and keeps the refused one from passing as listed.
        if (std::string(e->path.Text()).find(c.name) == std::string::npos) continue;
        found = e;
        in = list;
      }
    EXPECT_EQ(in, c.list) << c.name;
    // A refused file has no entry to look at, and a failed check above does not stop the loop, so
    // found may be null even for a case that names a list.
    if (!found || !c.list) continue;
    EXPECT_STREQ(found->extension.Text(), c.extension) << c.name;
    EXPECT_EQ(FilterText(*found), c.filter) << c.name;
    EXPECT_EQ(std::string(found->path.Text()), app + "/scripts/" + c.name);
  }
}

// Later sources win: app, user, the environment's folders in their order, then ScriptFolders.
// "Shared" exists in extra1, extra2, app and cmdline, and cmdline/f.tms stays. The user's FBX
// replaces the app's but keeps the submenu "Cameras|Old|", although its own file lies at the top
// of the user's folder.
TEST_F(CatalogTest, TheLatestFolderWinsATitleAndKeepsItsSubmenu) {
  const std::string extra1 = folder.dir + "/extra1", extra2 = folder.dir + "/extra2";
  const std::string cmdline = folder.dir + "/cmdline";
  // The colons at the front, in the middle and at the end leave empty parts in the path; both
  // folders must be read all the same.
  setenv("QUILLMERE_SCRIPT_PATH", (":" + extra1 + "::" + extra2 + ":").c_str(), 1);
  ScriptFolders.Add(strdup(cmdline.c_str()));
  Write("app/scripts/Cameras/Old/fbx.tms", "//TAMSELX .fbx FBX\n");
  Write("user/scripts/fbx-mine.tms", "//TAMSELX .fbx FBX\n");
  Write("app/scripts/sys.tms", "//TAMSELT System Tool\n");
  Write("user/scripts/mine.tms", "//TAMSELT My Tool\n");
  Write("extra1/a.tms", "//TAMSELT Shared\n");
  Write("extra2/b.tms", "//TAMSELT Shared\n");
  Write("extra1/c.tms", "//TAMSELT Env Pair\n");
  Write("extra2/d.tms", "//TAMSELT Env Pair\n");
  Write("app/scripts/e.tms", "//TAMSELT shared\n");  // titles compare without case
  Write("cmdline/f.tms", "//TAMSELT Shared\n");
  FullScan();
  struct Case {
    const Tab<ScriptEntry*>* list;
    const char* title;
    const char* pathEnd;
    const char* menuPath;
    int origin;
  } cases[] = {
      {&ExporterList, "FBX", "user/scripts/fbx-mine.tms", "Cameras|Old|", kScriptReplacedByUser},
      {&ToolList, "System Tool", "app/scripts/sys.tms", "", kScriptFromSystem},
      {&ToolList, "My Tool", "user/scripts/mine.tms", "", kScriptFromUser},
      {&ToolList, "Shared", "cmdline/f.tms", "", kScriptFromSystem},
      {&ToolList, "Env Pair", "extra2/d.tms", "", kScriptFromSystem},
  };
  for (const Case& c : cases) {
    const ScriptEntry* e = Find(*c.list, c.title);
    ASSERT_NE(e, nullptr) << c.title;
    EXPECT_EQ(std::string(e->path.Text()), folder.dir + "/" + c.pathEnd) << c.title;
    EXPECT_STREQ(e->menuPath.Text(), c.menuPath) << c.title;
    EXPECT_EQ(e->origin, c.origin) << c.title;
  }
  EXPECT_EQ(ExporterList.Count(), 1);
  // Eight tool files were written: four titled Shared, two titled Env Pair and two with titles of
  // their own, which makes 4 entries.
  EXPECT_EQ(ToolList.Count(), 4) << "one entry per title";

  HMENU exportMenu = CreatePopupMenu();
  AddScriptMenuItems(exportMenu, ExporterList, 52000);
  // The menu path "Cameras|Old|" becomes two nested popups, and as FBX is the only exporter, each
  // level holds a single item at position 0.
  HMENU cameras = GetSubMenu(exportMenu, 0);
  ASSERT_NE(cameras, nullptr);
  HMENU old = GetSubMenu(cameras, 0);
  ASSERT_NE(old, nullptr);
  char text[64] = {};
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE;
  info.dwTypeData = text;
  info.cch = sizeof text;
  ASSERT_TRUE(GetMenuItemInfo(old, 0, TRUE, &info));
  // Three stars mark a script of the user's that replaced another copy. One star marks a script
  // found only in the user's folder, and the system's scripts have no mark.
  EXPECT_STREQ(text, "***FBX");
  EXPECT_EQ(info.wID, 52000u);
  DestroyMenu(exportMenu);
}

// A translated title replaces the script's own before its origin's mark,
// asked for by the file's base name.
TEST_F(CatalogTest, MenuItemsShowTranslatedTitlesAfterTheirMarks) {
  // The hook gets the file name without folder and extension, "abcimport" for /s/abcimport.tms.
  // Returning false keeps the script's own title, as "Other" does here.
  ScriptTitleTranslation = [](const char* base, const char* title, Str* out) {
    if (std::string(base) != "abcimport" || std::string(title) != "Alembic Import") return false;
    *out = "Alembic importieren";
    return true;
  };
  // These entries are made by hand and never enter the global lists, so no scan frees them and the
  // test deletes them itself.
  Tab<ScriptEntry*> list;
  const struct {
    const char* title;
    const char* path;
    int origin;
  } kEntries[] = {{"Alembic Import", "/s/abcimport.tms", kScriptFromUser}, {"Other", "/s/other.tms", kScriptFromSystem}};
  for (const auto& k : kEntries) {
    auto* e = new ScriptEntry;
    e->title = k.title;
    e->path = k.path;
    e->origin = k.origin;
    list.Add(e);
  }
  HMENU menu = CreatePopupMenu();
  AddScriptMenuItems(menu, list, 53000);
  // The item texts were fixed when the items were added, so the hook can go before they are read;
  // left in place, it would also act in later tests.
  ScriptTitleTranslation = nullptr;
  const char* kShown[] = {"*Alembic importieren", "Other"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ItemText(menu, i), kShown[i]);
    delete list[i];
  }
  DestroyMenu(menu);
}

// Entities in a title are decoded, so &#65; becomes A, and 300 characters are cut to 200. A line
// without a usable title gives no preset at all, not one with an empty title.
TEST_F(CatalogTest, LensPresetTitlesComeFromTheFirstLine) {
  const std::string long300(300, 'x');
  struct Case {
    std::string line;
    std::string title;  // empty: not a preset
  } cases[] = {
      {"<Lens title=\"Prime 35\">\n <Info>", "Prime 35"},
      {"<Lens title=\"Tele &quot;50&quot; &amp; &lt;wide&gt; &apos;x&apos; &#65;\">", "Tele \"50\" & <wide> 'x' A"},
      {"<Lens mm=\"1\" title=\"Second\">", "1"},  // the first attribute's value
      {"//LENS Old style lens\r\nrest", "Old style lens"},
      {"<Lens title=\"" + long300 + "\">", long300.substr(0, 200)},
      {"<Lens title=\"\">", ""},
      {"<lens title=\"lower case\">", ""},
      {"//LENS \n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    ScanScriptFolders(nullptr, 0);
    // The same file is overwritten for each case, so there is at most one preset. Its capital
    // extension shows that .lni is matched without case.
    Write("app/scripts/lens.LNI", c.line);
    FullScan();
    const std::vector<LensPreset> presets = CopyLensPresets();
    // This has to be an ASSERT, since presets[0] is read next and needs the count to be right.
    ASSERT_EQ(presets.size(), c.title.empty() ? 0u : 1u) << c.line;
    if (!presets.empty()) {
      EXPECT_EQ(std::string(presets[0].title.Text()), c.title) << c.line;
    }
  }
}

// g.txt has no colour map extension and .cache is a hidden folder, so neither shows up. In byte
// order capitals come before small letters, which puts Looks before a.CUBE and Night before c.3dl.
// Here the menu path is joined with "/" and has no separator at its end, unlike that of a
// ScriptEntry.
TEST_F(CatalogTest, ColourMapsKeepTheScanOrderTheirFolderAndTheirScan) {
  for (const char* name : {"Looks/Night/d.csp", "Looks/c.3dl", "a.CUBE", "b.1dlut", "g.txt", ".cache/i.cube"})
    Write(std::string("app/scripts/") + name, "x");
  Write("user/scripts/e.ilut", "x");
  FullScan();
  std::string all;
  for (const ColorMapFile& f : ColorMapFileList)
    all += std::string(f.name.Text()) + "@" + f.menuPath.Text() + "#" + std::to_string(f.kind) + ";";
  // Names in byte order, folders among them.
  EXPECT_EQ(all, "d@Looks/Night#1;c@Looks#1;a@#1;b@#1;e@#2;");
  // Mode 0 has to empty this list as well, though it is kept apart from the ScriptEntry lists.
  ScanScriptFolders(nullptr, 0);
  EXPECT_TRUE(ColorMapFileList.empty());
}

// Item texts and ids of a menu, submenus in brackets.
std::string Describe(HMENU menu) {
  std::string all;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = {};
    // The struct is made anew for each item, because GetMenuItemInfo writes the text's length into
    // cch, and a reused one would offer too little room for the next text.
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    // Without MIIM_SUBMENU the handle would stay null and a submenu would be printed as a plain
    // item with an id.
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfo(menu, i, TRUE, &info);
    all += std::string(text);
    if (info.hSubMenu)
      all += "[" + Describe(info.hSubMenu) + "]";
    else
      all += "=" + std::to_string(info.wID);
    all += ";";
  }
  return all;
}

TEST_F(CatalogTest, MenusFollowTheMenuPathsAndAreRebuiltInPlace) {
  Write("app/scripts/top.tms", "//TAMSELT Top\n");
  Write("app/scripts/Cameras/a.tms", "//TAMSELT Cam A\n");
  Write("app/scripts/Cameras/Old/b.tms", "//TAMSELT Cam B\n");
  Write("app/scripts/Cameras/Old/c.tms", "//TAMSELT Cam C\n");
  Write("app/scripts/Meshes/d.tms", "//TAMSELT Mesh D\n");
  Write("user/scripts/Meshes/e.tms", "//TAMSELT Mesh E\n");
  FullScan();
  HMENU script = CreatePopupMenu();
  const char* fixed[] = {"User script folder", "System script folder", "Run script", "Script bars"};
  // Four items with ids 40318 to 40321 stand in the menu before any script does; a rebuild must
  // leave them in place and in order.
  for (int i = 0; i < 4; ++i) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE;
    info.wID = 40318 + i;
    info.dwTypeData = const_cast<char*>(fixed[i]);
    InsertMenuItem(script, i, TRUE, &info);
  }
  const std::string kept = Describe(script);
  // Ids count up from 54000 from top to bottom, going into each submenu on the way. Submenus use
  // up no number: Cam C in Old has 54002 and the next script, Mesh D in Meshes, has 54003.
  const std::string want = kept + "Cameras[Cam A=54000;Old[Cam B=54001;Cam C=54002;];];"
                                  "Meshes[Mesh D=54003;*Mesh E=54004;];Top=54005;";
  RebuildScriptMenus(nullptr, nullptr, script, nullptr);
  EXPECT_EQ(Describe(script), want);
  RebuildScriptMenus(nullptr, nullptr, script, nullptr);
  EXPECT_EQ(Describe(script), want) << "a rebuild replaces the items";
  ScanScriptFolders(nullptr, 0);
  RebuildScriptMenus(nullptr, nullptr, script, nullptr);
  EXPECT_EQ(Describe(script), kept) << "without scripts only the fixed items stay";
  DestroyMenu(script);
}

TEST_F(CatalogTest, AWalkThroughLinksBackUpEndsWithEachFileOnce) {
  Write("app/scripts/Tools/t.tms", "//TAMSELT Looped\n");
  Write("app/scripts/Tools/Deeper/u.tms", "//TAMSELX .abc Deep\n");
  // A relative link is resolved from the folder it lies in, so both links lead back to
  // app/scripts. A walk that simply followed them would find t.tms again as Tools/up/Tools/t.tms,
  // and so on.
  ASSERT_EQ(symlink("..", (app + "/scripts/Tools/up").c_str()), 0);
  ASSERT_EQ(symlink("../..", (app + "/scripts/Tools/Deeper/top").c_str()), 0);
  ScanScriptFolders(nullptr, 0);
  // Mode 2 is left out on purpose: it would merge equal titles and so hide a file that was found
  // twice.
  ScanScriptFolders(nullptr, 1);  // before merging: every copy found is listed
  EXPECT_EQ(ToolList.Count(), 1);
  EXPECT_EQ(ExporterList.Count(), 1);
  // A folder nested past the walk's depth is not read.
  std::string deep = "app/scripts";
  for (int i = 0; i < kScriptFolderDepth; ++i) deep += "/d";
  Write(deep + "/far.tms", "//TAMSELT Far\n");
  FullScan();
  EXPECT_EQ(FindScriptByTitle(ToolList, "Far"), -1);
  // The folder that is too deep must not cost the rest of the scan its results.
  EXPECT_NE(FindScriptByTitle(ToolList, "Looped"), -1);
}

// What another user could have put or changed in a script folder (the
// environment's, one given by -scripts, the user's, a folder within one, a
// script or a script bar of the user's folder) is neither listed nor run
// nor read, and the error log (with the status line) says which and why,
// once; the user's own are listed and run as ever.
TEST_F(CatalogTest, WhatAnotherUserCouldHaveWrittenIsNeitherListedNorRun) {
  const bool asRoot = geteuid() == 0;  // only root gives a file to another user
  ErrorLog log;
  const std::string logPath = folder.dir + "/error_log.txt";
  // With no flusher running, the test calls Flush itself before each reading of the log file.
  ErrorLog::InitAt(&log, logPath.c_str(), /*startFlusher=*/false);
  ErrorLog* const oldLog = TheErrorLog;
  TheErrorLog = &log;
  const std::string extra = folder.dir + "/extra", given = folder.dir + "/given";
  // Each member is tried with each way of spoiling it: 15 rounds as root, and 10 otherwise,
  // because chown is then left out.
  const struct {
    const char* name;
    const char* script;   // below the test folder
    const char* spoiled;  // what is spoiled, below the test folder
    const char* what;     // what the log names
    const char* verb;
  } kMembers[] = {
      {"the environment's script folder", "extra/env.tms", "extra", "script folder", "read"},
      {"a folder given by -scripts", "given/given.tms", "given", "script folder", "read"},
      {"the user's script folder", "user/scripts/mine.tms", "user/scripts", "script folder", "read"},
      {"a folder within it", "user/scripts/Sub/sub.tms", "user/scripts/Sub", "script folder", "read"},
      {"a script of the user's", "user/scripts/one.tms", "user/scripts/one.tms", "script", "listed"},
  };
  const struct {
    const char* name;
    bool needsRoot;
    mode_t folderMode, fileMode;
    const char* why;  // "" for the user's own
  } kSpoils[] = {
      {"the user's own", false, 0755, 0644, ""},
      {"others may write it", false, 0777, 0666, "others may write it"},
      {"another user's", true, 0755, 0644, "it is owned by nobody"},
  };
  setenv("QUILLMERE_SCRIPT_PATH", extra.c_str(), 1);
  ScriptFolders.Add(strdup(given.c_str()));
  for (const auto& m : kMembers) {
    for (const auto& k : kSpoils) {
      if (k.needsRoot && !asRoot) continue;
      const std::string what = std::string(m.name) + ", " + k.name;
      // Each round starts with new folders, as modes and owners set in the last one would
      // otherwise carry over.
      std::system(("rm -rf '" + extra + "' '" + given + "' '" + userFolder + "'").c_str());
      const std::string script = folder.Write(m.script, "//TAMSELT Spoiled Tool\n");
      const std::string spoiled = folder.dir + "/" + m.spoiled;
      struct stat st {};
      ASSERT_EQ(stat(spoiled.c_str(), &st), 0);
      // The mode is set in the user's own round too, so that the umask of whoever runs the tests
      // does not decide the result.
      chmod(spoiled.c_str(), S_ISDIR(st.st_mode) ? k.folderMode : k.fileMode);
      if (k.needsRoot) {
        // 65534 is the usual id of nobody on Linux, the name that the expected message contains.
        ASSERT_EQ(chown(spoiled.c_str(), 65534, 65534), 0);
      }
      FullScan();
      ErrorLog::Flush(&log);
      const std::string said = ReadTextFile(logPath);
      const bool listed = Find(ToolList, "Spoiled Tool") != nullptr;
      Tamsel interp(nullptr, 0);
      // The script is opened by its path, without the lists, so this shows that running has a
      // check of its own. It must refuse even when only the folder around the script was spoiled.
      const bool ran = interp.OpenScript(script.c_str(), 0) != 0;
      if (!*k.why) {
        EXPECT_TRUE(listed) << what;
        EXPECT_TRUE(ran) << what;
        continue;
      }
      EXPECT_FALSE(listed) << what;
      EXPECT_FALSE(ran) << what;
      const std::string refused = std::string("The ") + m.what + " " + spoiled + " was not " + m.verb + ": " + k.why;
      EXPECT_NE(said.find(refused), std::string::npos) << what << ": " << said;
      // Said once, however often the folders are scanned.
      FullScan();
      ErrorLog::Flush(&log);
      const std::string again = ReadTextFile(logPath);
      // The log keeps the messages of earlier rounds, but path and reason together differ in every
      // round, so a second match can only come from this round's scans. If the first match is
      // missing, npos + 1 is 0 and nothing is found here either; the check before the second scan
      // reports that.
      EXPECT_EQ(again.find(refused, again.find(refused) + 1), std::string::npos) << what << ": " << again;
    }
  }
  // A script bar's buttons run what it names.
  const std::string bar = folder.Write("user/scripts/bar.tbi", "//TOOLBAR Mine\n");
  ScriptToolbar mine(nullptr);
  EXPECT_EQ(ScriptToolbar::ReadFile(&mine, bar.c_str()), 1);
  chmod(bar.c_str(), 0666);
  ScriptToolbar loose(nullptr);
  EXPECT_EQ(ScriptToolbar::ReadFile(&loose, bar.c_str()), 0);
  ErrorLog::Flush(&log);
  EXPECT_NE(ReadTextFile(logPath).find("The script bar " + bar + " was not read: others may write it"),
            std::string::npos);
  // log is a local object, so the global must stop pointing to it before the test returns.
  TheErrorLog = oldLog;
  ErrorLog::Flush(&log);
}

}  // namespace

