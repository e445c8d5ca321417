// The translation table: name hashes, control keys, gathering and lookups,
// the consistency check, the translation file's reading and template, and
// the menus' entries and translation.
#include "ui/panels/translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/menu.h"
#include "ui/tests/menutexts.h"
#include "platform/tests/wintest.h"
#include "prefs/tests/storetest.h"
#include "ui/panels/guiarea.h"
#include "phase/interface/phase.h"
#include "scene/types/fields.h"
#include "testing/usagetest.h"

namespace {

// Registered as the owners do, at static initialisation.
const ToolTipRow kCallbackRows[] = {{11, LPSTR_TEXTCALLBACK}, {12, LPSTR_TEXTCALLBACK}, {0, nullptr}};
// LPSTR_TEXTCALLBACK is a marker value, not a pointer to characters, so gathering has to recognise
// these rows and pass over them without reading the text.
ToolTipTable gCallbackTips("t_callbacks", kCallbackRows);
const ToolTipRow kDialogRows[] = {{101, "Opens the shot"}, {102, ""}, {103, nullptr}, {104, "Has, a comma"},
                                  {0, nullptr}};
// The rows cover the forms a tooltip text can take. An empty text (102) and a null one (103) must
// give no entry, and the comma in 104 is there for the unquoted field test. Id 0 ends the table,
// so it can't serve as a tooltip's own id.
ToolTipTable gDialogTips("t_dialog", kDialogRows);
NamedToolTip gNamedTip("t_named", "Shows the thing");
const char* const kStrings[] = {"greeting", "Hello", "quoted", "Say \"a\" and \"b\"", "broken", "one\r\ntwo",
                                nullptr};
// The strings run in pairs, a name and its English text, and one null in the name's place ends
// them. A lookup key is the NameHash of the pair's first string.
StringTable gStrings("t_strings", kStrings);
const GuiRow kRows[] = {
    {0, kGuiButton, {-1, -1, -1, -1}, "b", "Go", "3", "", "Runs it", ""},
    {0, kGuiRadioFirst, {1, -1, -1, 5}, "r", "A", "2", "", "First choice", ""},
    {0, kGuiCheck, {7, -1, -1, -1}, "c", "C", "", "", "", ""},
};
// These rows have no end marker, so the count 3 must follow the array when rows are added. Their
// keys come from ControlKey: 10003 for the button, 16002 for the radio button and 7 for the check
// box, whose tooltip is empty.
GuiTable gRows("t_panel", kRows, 3);

TEST(NameHash, Examples) {
  // The value is a polynomial in base 257 over the bytes: 97·257² + 98·257 + 99 = 6432038.
  // Translation files store these numbers, so a changed hash would orphan their lines.
  EXPECT_EQ(NameHash("abc"), 6432038);
  EXPECT_EQ(NameHash(""), 0);
  // Whether plain char is signed depends on the platform; read as signed, this byte would count as
  // -1 instead of 255.
  EXPECT_EQ(NameHash("\xff"), 255) << "bytes are unsigned";
  // Stays below the modulus for long texts.
  std::string longText(5000, '\xfe');
  // With 5000 bytes the polynomial fits no integer type, so the hash must be reduced on the way
  // and must not turn negative.
  const int32_t h = NameHash(longText.c_str());
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 2147483647);
}

// A button's key is 10000 plus the number in its spec. A radio button's is 11000 + 1000 · the last
// path part set + that number, so path 5 with spec "2" gives 11000 + 5000 + 2 = 16002. A check box
// uses its last path part alone, so {1, 2, 3, -1} gives 3.
TEST(ControlKey, ByKindAndPath) {
  struct Case {
    int32_t kind;
    int32_t path[4];
    const char* spec;
    // -1 means that the control has no key, which happens to radio buttons and check boxes without
    // a path. A button needs no path, and an empty spec counts as 0. In " +7x" the blank, the sign
    // and the trailing letter are tolerated and 7 is read.
    int32_t key;
  } cases[] = {
      {kGuiButton, {-1, -1, -1, -1}, "3", 10003},
      {kGuiRadioFirst, {-1, -1, -1, 5}, "2", 16002},
      {kGuiRadioFirst, {-1, -1, -1, -1}, "2", -1},
      {kGuiRadio, {4, -1, -1, -1}, " +7x", 15007},
      {kGuiRadio, {-1, -1, -1, -1}, "7", -1},
      {kGuiCheck, {461, -1, -1, -1}, "", 461},
      {kGuiCheck, {1, 2, -1, -1}, "", 2},
      {kGuiCheck, {1, 2, 3, -1}, "", 3},
      {kGuiCheck, {-1, -1, -1, -1}, "", -1},
      {kGuiButton, {-1, -1, -1, -1}, "", 10000},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlKey(c.kind, c.path, c.spec), c.key) << c.kind << " " << c.spec;
}

// A table gathered from the registered tables alone, logging to a file.
class Translations : public WindowTest, public PrivateStoreFolders {
protected:
  // The log is redirected before Gather, so messages from gathering land in the test's own file.
  // The table is global, hence the Clear first, and SortFull leaves it in the order the lookups
  // start from.
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    logPath = user + "/errors.log";
    ErrorLog::InitAt(&log, logPath.c_str(), false);
    savedLog = TheErrorLog;
    TheErrorLog = &log;
    TheTranslations.Clear();
    TheTranslations.Gather();
    TheTranslations.SortFull();
  }
  // The old log goes back first, because the fixture's own log dies with the test while the
  // pointer is global. The table and the list of language files are global too, and what stayed in
  // them would show up in the next test.
  void TearDown() override {
    TheErrorLog = savedLog;
    TheTranslations.Clear();
    ClearToolTipLanguageFiles();
    Leave();
    WindowTest::TearDown();
  }
  // The flush brings lines the log still holds into the file before it is read.
  std::string Logged() {
    ErrorLog::Flush(&log);
    return ReadTextFile(logPath);
  }
  // "(none)" keeps a missing entry apart from one whose text is empty, which comes back as "".
  std::string Find(const void* context, int32_t key) {
    Str out;
    return TheTranslations.Find(context, key, &out) ? out.Text() : "(none)";
  }
  // Reads a translation file into the table as the start-up does.
  void ReadTranslation(const std::string& text) {
    const std::string path = user + "/lang.csv";
    WriteTextFile(path, text);
    // Lines of the file are matched by name hash and key, so the table is put in name order for
    // the reading. Lookups go by context, so the full order has to be restored afterwards.
    TheTranslations.SortByName();
    TheTranslations.ReadFile(path.c_str());
    TheTranslations.SortFull();
  }
  void SetPrefs(const char* language, int menus) {
    // Both preferences are set inside one Begin and Accept pair, so they change together.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(language, kPrefTtLanguage);
    TheWFPrefs->SetInt(menus, kPrefTtMenus);
    TheWFPStore->Accept("Test preference");
  }

  ErrorLog log;
  ErrorLog* savedLog = nullptr;
  std::string logPath;
};

// A phase kind's table, keyed by the field of the phase row each value sits
// in, as its panel's controls are.
TEST_F(Translations, PhaseTablesGiveEntriesKeyedByTheirFields) {
  // The rows and the table are static because the table is registered by address and stays
  // registered after this test ends.
  static const ParamDef defs[] = {
      {7, 263, "wantcns", "", "Constrain", "0", "Apply constraints", "T"},
      {9, 256, "mode", "-2", "Restore to Main", "-2", "Set the mode from the main panel", "T"},
      {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the frame", "T"},
      {11, -1, "", "", "Objects affected:", "", "", "T"},
  };
  static PhaseParamTable table{"t_phase", defs, 4, nullptr};
  PushPhaseParamTable(&table);
  // SetUp gathered before this table was pushed, so the gathering is done again.
  TheTranslations.Clear();
  TheTranslations.Gather();
  TheTranslations.SortFull();
  EXPECT_EQ(Find(defs, 263), "Apply constraints");
  // This row is a radio button on field 256 with the value -2, so its key is 11000 + 256000 - 2 =
  // 266998. A negative value simply lowers the sum.
  EXPECT_EQ(Find(defs, 256 * 1000 - 2 + 11000), "Set the mode from the main panel");
  EXPECT_EQ(Find(defs, 10001), "Store the frame");
  EXPECT_EQ(Find(defs, -1), "(none)") << "a text without a tooltip";
  AreaRow control;
  control.kind = 7;
  // The check box is keyed by 263, the last part set here, and not by the parts before it. With
  // defs as the context this reaches the entry that Find(defs, 263) gave.
  control.path[0] = A_PHASE, control.path[1] = -2, control.path[2] = 263;
  control.table = defs;
  Str out;
  EXPECT_NE(TheTranslations.FindForControl(control, &out), 0);
  EXPECT_STREQ(out.Text(), "Apply constraints");
}

TEST_F(Translations, LookupsYieldEnglishWithoutTranslation) {
  EXPECT_EQ(Find(kCallbackRows, 11), "(none)") << "callback rows give no entry";
  EXPECT_EQ(Find(kDialogRows, 101), "Opens the shot");
  EXPECT_EQ(Find(kDialogRows, 102), "(none)") << "empty text";
  EXPECT_EQ(Find(kDialogRows, 103), "(none)") << "no text";
  EXPECT_EQ(Find(&gNamedTip, 0), "Shows the thing");
  EXPECT_EQ(Find(kRows, 10003), "Runs it");
  EXPECT_EQ(Find(kRows, 16002), "First choice");
  EXPECT_EQ(Find(kRows, 7), "(none)") << "a row without a tooltip";

  // Both strings start with a value so that a miss shows its effect: the text is emptied, while
  // the English string is left as it was.
  Str text("stale"), english("kept");
  EXPECT_EQ(LookupTranslation(&gStrings, "missing", &text, &english), 0);
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(english, "kept");
  EXPECT_NE(LookupTranslation(&gStrings, "greeting", &text, &english), 0);
  EXPECT_STREQ(text, "Hello");
  EXPECT_STREQ(english, "Hello");

  GetToolTipText(&gNamedTip, &text, &english);
  EXPECT_STREQ(text, "Shows the thing");
  EXPECT_STREQ(english, "Shows the thing");

  // Kind, spec and table are enough for a button: spec "3" gives key 10003, and the table is the
  // context.
  AreaRow control;
  control.kind = kGuiButton;
  control.spec = "3";
  control.table = kRows;
  Str out;
  EXPECT_NE(TheTranslations.FindForControl(control, &out), 0);
  EXPECT_STREQ(out, "Runs it");
}

TEST_F(Translations, TheFileTranslatesByNameHashAndKey) {
  const int32_t dialog = NameHash("t_dialog"), strings = NameHash("t_strings");
  // The literal is split after the byte order mark because a hex escape swallows every hex digit
  // that follows, and "0" is one.
  std::string csv = "\xEF\xBB\xBF" "0,0,\"notice\"\n";
  csv += std::to_string(dialog) + ",101,\"Ouvre, le plan\"\r\n";
  csv += std::to_string(dialog) + ",104,sans guillemets, reste\n";
  csv += std::to_string(NameHash("t_named")) + ",0,\"premier\"\n";
  // FF can't occur in UTF-8, and ED A0 80 would encode the surrogate U+D800. The surrogate's three
  // bytes are replaced as one unit, so the two faults give two U+FFFD and not four.
  csv += std::to_string(strings) + "," + std::to_string(NameHash("greeting")) +
         ",\"ligne\xE2\x86\xA9suite\xC2\xA0" "fin\xFF\xED\xA0\x80!\"\n";
  csv += std::to_string(strings) + "," + std::to_string(NameHash("quoted")) + ",\n";
  csv += "5,0,x\n";
  csv += "\n";
  csv += "7,,x\n";
  // The last line ends in a lone CR; with the CR LF and LF above, all three line endings are
  // covered.
  csv += std::to_string(NameHash("t_named")) + ",0,\"second\"\r";
  ReadTranslation(csv);

  EXPECT_EQ(Find(kDialogRows, 101), "Ouvre, le plan") << "a comma inside quotes stays";
  EXPECT_EQ(Find(kDialogRows, 104), "sans guillemets") << "an unquoted text stops at a comma";
  EXPECT_EQ(Find(&gNamedTip, 0), "second") << "the later line wins";
  EXPECT_EQ(Find(&gStrings, NameHash("greeting")),
            "ligne\r\nsuite fin\xEF\xBF\xBD\xEF\xBF\xBD!")
      << "arrow to CR LF, no-break space to space, bad bytes and surrogates to U+FFFD";
  EXPECT_EQ(Find(&gStrings, NameHash("quoted")), "") << "an empty field replaces the English text";

  const std::string logged = Logged();
  EXPECT_NE(logged.find("No matching tooltip for this, line 7"), std::string::npos) << logged;
  EXPECT_NE(logged.find("5,0,x"), std::string::npos) << logged;
  EXPECT_NE(logged.find("No first field, line 8"), std::string::npos) << logged;
  EXPECT_NE(logged.find("No second field, line 9"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("line 1\n"), std::string::npos) << "the notice line is skipped";
}

TEST_F(Translations, TemplateReadBackGivesEnglishWithTypographicQuotes) {
  const std::string path = user + "/template.csv";
  ASSERT_EQ(TheTranslations.WriteTemplate(path.c_str()), 1);
  const std::string text = ReadTextFile(path);
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_EQ(text.compare(3, 5, "0,0,\""), 0);
  // Straight quotes inside a text are written as typographic ones, so the only straight quotes
  // left are those around the field.
  const std::string quoted = std::to_string(NameHash("t_strings")) + "," + std::to_string(NameHash("quoted")) +
                             ",\"Say \xE2\x80\x9C" "a\xE2\x80\x9D and \xE2\x80\x9C" "b\xE2\x80\x9D\"\n";
  EXPECT_NE(text.find(quoted), std::string::npos) << text;
  EXPECT_NE(text.find("one\xE2\x86\xA9two"), std::string::npos);

  TheTranslations.SortByName();
  TheTranslations.ReadFile(path.c_str());
  TheTranslations.SortFull();
  // The template names every gathered entry, so after reading it back each one outside the twin
  // tables must carry a translation.
  for (int i = 0; i < TheTranslations.Count(); ++i) {
    const TranslationEntry& e = TheTranslations.Entry(i);
    if (std::string(e.name) == "t_twin") continue;  // the duplicate tags of the Check test
    ASSERT_NE(e.translated, nullptr) << e.name << " " << e.key;
    std::string english = e.english;
    // Texts with a line break or a quote are not compared in their stored form; the lookups after
    // the loop check what a caller receives for them.
    if (english == "one\r\ntwo" || english.find('"') != std::string::npos) continue;
    EXPECT_EQ(std::string(e.translated), english);
  }
  EXPECT_EQ(Find(&gStrings, NameHash("broken")), "one\r\ntwo");
  EXPECT_EQ(Find(&gStrings, NameHash("quoted")), "Say \xE2\x80\x9C" "a\xE2\x80\x9D and \xE2\x80\x9C" "b\xE2\x80\x9D");
  EXPECT_EQ(TheTranslations.WriteTemplate((user + "/no/such/folder.csv").c_str()), 0);
}

// Two neighbouring break characters, in whatever mix, make one arrow, so three newlines give two:
// one for the pair and one for the rest. Quotes alternate between opening and closing, so the
// third in a text opens again.
TEST(EscapeCsvText, LineBreaksAndQuotes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb", "a\xE2\x86\xA9" "b"}, {"a\n\rb", "a\xE2\x86\xA9" "b"}, {"a\n\nb", "a\xE2\x86\xA9" "b"},
      {"a\n\n\nb", "a\xE2\x86\xA9\xE2\x86\xA9" "b"}, {"\"x\" \"", "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x9C"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    char* out = EscapeCsvText(c.in);
    EXPECT_STREQ(out, c.out) << c.in;
    // The escaped text is allocated for the caller, who must release it with free.
    std::free(out);
  }
}

// Two tables under one name and two rows with one key are reported.
const ToolTipRow kTwinA[] = {{1, "A one"}, {1, "A again"}, {0, nullptr}};
const ToolTipRow kTwinB[] = {{2, "B two"}, {0, nullptr}};
// Both twins register under one name and so share a name hash, though their rows, and with them
// their contexts, differ.
ToolTipTable gTwinA("t_twin", kTwinA);
ToolTipTable gTwinB("t_twin", kTwinB);

TEST_F(Translations, CheckReportsHashConflictsAndDuplicateTags) {
  // The two findings are the name shared by two tables and the key 1 used twice within kTwinA.
  EXPECT_EQ(TheTranslations.Check(), 2);
  const std::string logged = Logged();
  EXPECT_NE(logged.find("Hash conflict, "), std::string::npos) << logged;
  EXPECT_NE(logged.find("Dupl tag, t_twin 1 vs t_twin 1"), std::string::npos) << logged;
  // Both texts of the repeated key begin with "A ", so the test doesn't depend on which of them is
  // reported first.
  EXPECT_NE(logged.find("A: A "), std::string::npos);
  EXPECT_NE(logged.find("B: A "), std::string::npos);
  EXPECT_EQ(Find(kTwinB, 2), "B two") << "lookups compare contexts, not names";
}

TEST_F(Translations, MenusAreEnteredAndTranslatedAtStartUp) {
  HMENU main = CreatePopupMenu();
  HMENU file = CreatePopupMenu();
  AddItem(file, 40123, "&Open...\tCtrl+O");
  AddItem(file, 39999, "Outside the range");
  AddItem(file, 40124, "&&");
  AddItem(main, 0, "&File", file);
  auto usage = std::make_unique<UsageCapture>();
  const std::string path = user + "/Deutsch.csv";
  AddToolTipLanguageFile(path.c_str());
  // A submenu's entries are filed under the parent's path, a dot and the submenu's cleaned title.
  // The title itself belongs to the parent's path, keyed by the hash of "File" because a submenu
  // has no command id.
  const int32_t filePath = NameHash("quillmere_main_menu.File");
  const int32_t mainPath = NameHash(kMainMenuPath);
  WriteTextFile(path, std::to_string(filePath) + ",40123,\"\xC3\x96" "ffnen...\"\n" +
                          std::to_string(mainPath) + "," + std::to_string(NameHash("File")) + ",\"Datei\"\n");

  // The language file is already registered and written here; the empty language alone must keep
  // it from being used.
  SetPrefs("", 1);
  BuildTranslations(main, nullptr);
  Str out;
  int found = 0;
  for (int i = 0; i < TheTranslations.Count(); ++i) {
    const TranslationEntry& e = TheTranslations.Entry(i);
    // Menu entries carry no context, which sets them apart from the entries of the registered
    // tables.
    if (e.context) continue;
    ++found;
    if (e.key == 40123) {
      EXPECT_STREQ(e.english, "Open...");
      EXPECT_STREQ(e.name, "quillmere_main_menu.File");
    } else {
      EXPECT_EQ(e.key, NameHash("File"));
      EXPECT_STREQ(e.english, "File");
      EXPECT_STREQ(e.name, kMainMenuPath);
    }
  }
  EXPECT_EQ(found, 2) << "out-of-range ids and empty cleaned texts get no entry";
  EXPECT_EQ(ItemText(file, 0), "&Open...\tCtrl+O") << "no language: menus unchanged";
  EXPECT_TRUE(usage->Lines("LanguageSettings").empty()) << "no language file: no usage record";

  // The file is Deutsch.csv, so the language is matched to the file name without regard to case.
  SetPrefs("deutsch", 1);
  BuildTranslations(main, nullptr);
  EXPECT_EQ(ItemText(file, 0), "\xC3\x96" "ffnen...") << "the shortcut text is not kept";
  EXPECT_EQ(ItemText(main, 0), "Datei");
  EXPECT_EQ(ItemText(file, 2), "&&") << "no entry, unchanged";
  EXPECT_EQ(usage->Lines("LanguageSettings"),
            std::vector<std::string>{"LanguageSettings Language deutsch Menus yes Scripts no Dialogs no"});

  // A language whose file has gone: English everywhere, no record.
  usage.reset();  // its recorder goes before the next one comes
  usage = std::make_unique<UsageCapture>();
  SetPrefs("Klingon", 1);
  // The first menus already show German texts, so a new one is needed to see that nothing is
  // replaced.
  HMENU fresh = CreatePopupMenu();
  AddItem(fresh, 40123, "&Open...");
  BuildTranslations(fresh, nullptr);
  EXPECT_EQ(ItemText(fresh, 0), "&Open...");
  EXPECT_TRUE(usage->Lines("LanguageSettings").empty());
  DestroyMenu(fresh);
  DestroyMenu(file);  // main holds its own reference
  DestroyMenu(main);
}

}  // namespace
