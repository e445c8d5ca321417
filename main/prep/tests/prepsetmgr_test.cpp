// The prep-set manager: copy names, the clipboard, duplicates, export and
// preferences with their reports, imports that keep a set's shot, activity
// and id, a file that cannot be read, and the floating manager's toggle.
// Message boxes and file dialogs are answered through the dialog hooks.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/commdlg.h"
#include "image/saveseqshot.h"
#include "prep/window/prepsetmgr.h"
#include "prep/tests/prepwintest.h"
#include "scene/prepsets.h"
#include "ui/panels/tooltip.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

// Answers each message box with the same button and records its text for as long as the object
// lives. The hook keeps a pointer to this object and the destructor clears it outright, without
// putting an earlier hook back, so two of these must not overlap: the later one would take over,
// and whichever ended first would leave boxes unanswered.
struct Boxes {
  explicit Boxes(int answer) {
    BoxAnswer() = [this, answer](const char*, const char* text) {
      texts.push_back(text);
      return answer;
    };
  }
  ~Boxes() { BoxAnswer() = nullptr; }
  std::vector<std::string> texts;
};

// A file that cannot be opened reads as an empty string, so compare against text that is not
// empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opens the floating manager on the base fixture's scene and drives it as a user would, by command
// numbers sent to its window. Sets are added straight to the scene, and results are read back from
// the scene rather than from the controls unless the controls are what is tested.
class PrepSetManagerTest : public PrepWindowTest {
 protected:
  void SetUp() override {
    PrepWindowTest::SetUp();
    OpenPrepSetManager(&scene, nullptr);
    window = FloatingPrepSetManager(&scene);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // A test may have closed the manager itself, which leaves window stale, so the scene is asked
    // first. Closing comes before the base teardown, while the scene is still there.
    if (FloatingPrepSetManager(&scene)) SendMessage(window, WM_CLOSE, 0, 0);
    PrepWindowTest::TearDown();
  }
  // SendMessage returns only after the command has been handled, so its effects can be checked on
  // the next line.
  void Press(int id, int code = 0) { SendMessage(window, WM_COMMAND, MAKEWPARAM(id, code), 0); }
  int AddSet(const char* name, int selected = 0) {
    int row = -1;
    Change([&] {
      row = scene.NewPrepSet(0, name);
      scene.SetPrepSetSelected(row, selected);
    });
    return row;
  }
  // Text() can be null, which must not reach the std::string constructor.
  std::string Name(int row) {
    Str s;
    scene.GetString(&s, A_PREPSET, row, PrepSetF::Name);
    return s.Text() ? s.Text() : "";
  }
  int Rows() { return scene.GetCount(A_PREPSET); }
  int Units() { return scene.undoable.Count(); }
  int64_t Id(int row) {
    int64_t v = 0;
    scene.Get(DT_LONG, &v, 8, A_PREPSET, row, PrepSetF::UniqueId);
    return v;
  }
  // The dialog runs inside the command, so its answer has to be in place before Press. The hook
  // ignores other dialogs by their id. It holds path by reference, so it is cleared before
  // returning.
  void SaveAs(const std::string& path) {
    MgrDriver() = [&](HWND, int id) {
      if (id != kSaveFileDialogId) return;
      const char* paths[] = {path.c_str()};
      AcceptFileDialog(paths, 1);
    };
    Press(2372);
    MgrDriver() = nullptr;
  }
  // Works as SaveAs does, with the open dialog's id and the import command.
  void OpenFrom(const std::string& path) {
    MgrDriver() = [&](HWND, int id) {
      if (id != kOpenFileDialogId) return;
      const char* paths[] = {path.c_str()};
      AcceptFileDialog(paths, 1);
    };
    Press(2371);
    MgrDriver() = nullptr;
  }
  HWND window = nullptr;
};

TEST_F(PrepSetManagerTest, CopyNamesCountUpFromTheirOwnNumber) {
  struct Case {
    std::vector<const char*> others;
    const char* name;
    const char* named;
  } cases[] = {
      {{"Day"}, "Day", "Day Copy"},
      {{"Day", "Day Copy"}, "Day", "Day Copy 1"},
      {{"Day Copy"}, "Day Copy", "Day Copy 1"},
      {{"Day Copy 3"}, "Day Copy 3", "Day Copy 4"},
      {{"Day Copy 3", "Day Copy 4"}, "Day Copy 3", "Day Copy 5"},
      {{"day"}, "Day", "Day"},  // names compare exactly
      {{}, "Day", "Day"},
  };
  PrepSetManager m;
  m.scene = &scene;
  for (const Case& c : cases) {
    // Each case starts from an empty list, since sets left from the last one would count as name
    // clashes.
    Change([&] { scene.Delete(Rows(), A_PREPSET, 0); });
    for (const char* other : c.others) AddSet(other);
    // The set to be named goes in last, so a set of the same name is already there when the case
    // lists one.
    const int set = AddSet(c.name);
    // A name no other set has is kept. Otherwise " Copy" is added, or the number after it counts
    // up until the name is free: with "Day Copy 3" and "Day Copy 4" taken, "Day Copy 3" tries 4
    // and ends at 5.
    Change([&] { m.MakeCopyNameUnique(0, set); });
    EXPECT_EQ(Name(set), c.named) << c.name;
  }
}

TEST_F(PrepSetManagerTest, CopyCarriesTheLiveSettingsAndPasteMakesUniqueSelectedSets) {
  const int day = AddSet("Day", 1);
  Change([&] {
    scene.SelectPrepSet(0, day);
    // Day now holds the shot's settings as they were. The channel set on the next line changes
    // only the live shot, so the stored and live values differ and the test can tell which of them
    // the copy took.
    scene.StorePrepSet(0, day);
    scene.SetInt(2, A_SHOT, 0, ShotF::Channel);  // not yet stored
  });
  const int before = Units();
  Press(2362);
  EXPECT_EQ(Units(), before) << "copy makes no unit";
  EXPECT_EQ(PrepSetClipboardCount(&scene), 1);
  Press(2363);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(UndoName(), "Paste PrepSets from clipboard");
  EXPECT_EQ(Name(1), "Day Copy");
  // The source is the shot's active set, but its copy arrives inactive, under an id of its own,
  // and takes over the selection.
  EXPECT_EQ(scene.GetInt(A_PREPSET, 1, PrepSetF::Active), 0);
  EXPECT_NE(Id(1), Id(0));
  EXPECT_EQ(scene.GetInt(A_PREPSET, 0, PrepSetF::Selected), 0);
  EXPECT_EQ(scene.GetInt(A_PREPSET, 1, PrepSetF::Selected), 1);
  // The pasted copy took the live channel; the stored set kept its own.
  Change([&] {
    scene.ApplyPrepSet(0, 1);
  });
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Channel), 2);
  // Applying the original brings back a channel other than 2, so copying did not store the live
  // value into it.
  Change([&] { scene.ApplyPrepSet(0, 0); });
  EXPECT_NE(scene.GetInt(A_SHOT, 0, ShotF::Channel), 2);
}

// Both sets are added unselected, so the command has to fall back on the active one. The copy goes
// to the end of the list, the activity stays with Day, and a single undo takes the copy away.
TEST_F(PrepSetManagerTest, DuplicateWithoutASelectionCopiesTheActiveSet) {
  const int day = AddSet("Day");
  AddSet("Night");
  Change([&] { scene.SelectPrepSet(0, day); });
  Press(2364);
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(UndoName(), "Duplicate PrepSets");
  EXPECT_EQ(Name(2), "Day Copy");
  EXPECT_EQ(scene.GetActivePrepSet(0), day);
  scene.Undo(0);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(PrepSetManagerTest, ExportReportsItsCountOrTheFailure) {
  AddSet("Day", 1);
  AddSet("Night", 1);
  const std::string good = std::string(UserFolder) + "/sets.prp";
  // The parent folder does not exist, so the file cannot be created.
  const std::string bad = std::string(UserFolder) + "/no such folder/sets.prp";
  struct Case {
    // Refers to the strings above, which outlive the table.
    const std::string& path;
    const char* text;
  } cases[] = {{good, "Wrote 2 prepsets."}, {bad, "Write operation failed?"}};
  for (const Case& c : cases) {
    Boxes boxes(IDOK);
    SaveAs(c.path);
    // Comparing the whole list also proves that exactly one box came up.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{c.text}) << c.path;
  }
  struct stat st;
  EXPECT_EQ(stat(good.c_str(), &st), 0);
}

// A write that fails part-way (the file size limit stands in for a full
// disk) is reported and leaves the earlier preferences as they were.
TEST_F(PrepSetManagerTest, SavingPreferencesThatFailsSaysSoAndKeepsTheOldFile) {
  AddSet("Day", 1);
  const std::string prefs = std::string(UserFolder) + "/prepsetprefs.prp";
  std::ofstream(prefs) << "old";
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, and that is the path under test.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = saved;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again without
  // privileges.
  tiny.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &tiny);
  Boxes boxes(IDYES);
  Press(2373);
  // The limit and the handler go back before any check, so that a failing check cannot return with
  // the whole process still limited to 8-byte files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  // The question comes first and is answered yes; the failure notice follows as a second box.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                             "Save 1 designated prepsets as preferences, overwriting existing prepset preferences?",
                             "Write operation failed?"}));
  EXPECT_EQ(ReadAll(prefs), "old");
}

TEST_F(PrepSetManagerTest, ImportReplacesSameNamedSetsKeepingShotActivityAndId) {
  const int day = AddSet("Day", 1);
  Change([&] {
    // The export stores flags 5, and they are changed to 9 afterwards, so the 5 found at the end
    // can only have come from the file.
    scene.SetPrepSetFlags(day, 5);
    scene.SelectPrepSet(0, day);
  });
  const std::string file = std::string(UserFolder) + "/sets.prp";
  {
    Boxes boxes(IDOK);
    SaveAs(file);
  }
  const int64_t id = Id(day);
  Change([&] {
    scene.SetPrepSetFlags(day, 9);
    scene.SetPrepSetActive(day, 0);
  });
  Change([&] { scene.SetPrepSetActive(day, 1); });
  Boxes boxes(IDOK);
  OpenFrom(file);
  // An import that works shows no box. The set of the same name is replaced in place, which keeps
  // the count at one.
  EXPECT_TRUE(boxes.texts.empty());
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(UndoName(), "Import prepsets from file");
  EXPECT_EQ(scene.GetInt(A_PREPSET, day, PrepSetF::Flags), 5);
  EXPECT_EQ(scene.GetInt(A_PREPSET, day, PrepSetF::Shot), 0);
  EXPECT_EQ(scene.GetInt(A_PREPSET, day, PrepSetF::Active), 1);
  EXPECT_EQ(scene.GetInt(A_PREPSET, day, PrepSetF::Kind), 1);
  EXPECT_EQ(Id(day), id);
}

TEST_F(PrepSetManagerTest, AFileThatCannotBeReadIsReportedAndAddsNothing) {
  AddSet("Day");
  const std::string junk = std::string(UserFolder) + "/junk.prp";
  std::ofstream(junk) << "not a prep-set file";
  const std::string missing = std::string(UserFolder) + "/missing.prp";
  for (const std::string& path : {junk, missing}) {
    Boxes boxes(IDOK);
    OpenFrom(path);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Couldn't read prepsets from " + path + "."});
    EXPECT_EQ(Rows(), 1);
  }
  // Made only after the loop's own recorders are gone, since their destructors clear the shared
  // hook.
  Boxes boxes(IDOK);
  Press(2370);  // no preferences file in an empty user folder
  ASSERT_EQ(boxes.texts.size(), 1u);
  // rfind with position 0 tests only the start of the text; the path that follows depends on the
  // user folder.
  EXPECT_EQ(boxes.texts[0].rfind("Couldn't read prepsets from ", 0), 0u);
}

TEST_F(PrepSetManagerTest, SelectionCommandsAreOneUnitEachAndDeleteAsksFirst) {
  AddSet("Day");
  AddSet("Night", 1);
  struct Case {
    int id, answer;
    // Null where the command must leave no undo unit.
    const char* unit;
    int rows, selected;
  } cases[] = {
      {2359, IDOK, "Select all prepsets", 2, 2},
      {2360, IDOK, "Invert prepset selection", 2, 0},
      {2361, IDOK, nullptr, 2, 0},  // nothing selected: a notice only
      {2359, IDOK, "Select all prepsets", 2, 2},
      {2361, IDNO, nullptr, 2, 2},
      {2361, IDYES, "Delete PrepSets", 0, 0},
  };
  // The cases run in order on the same two sets, so each starts from what the last one left. Night
  // alone is selected at first; selecting all gives 2, inverting gives 0, deleting then finds
  // nothing, and after a second select-all the answer no keeps both sets while yes removes them.
  for (const Case& c : cases) {
    Boxes boxes(c.answer);
    const int before = Units();
    Press(c.id);
    EXPECT_EQ(Units(), before + (c.unit ? 1 : 0)) << c.id;
    if (c.unit) {
      EXPECT_EQ(UndoName(), c.unit);
    }
    EXPECT_EQ(Rows(), c.rows);
    // A fresh manager with no window counts the same selection, so it is read from the scene and
    // not from the list box.
    PrepSetManager m;
    m.scene = &scene;
    EXPECT_EQ(m.CountSelected(0), c.selected) << c.id;
  }
}

// A floating manager is on the scene's refresh list, so a set made
// elsewhere (the preprocessor, a script) shows once the views refresh.
TEST_F(PrepSetManagerTest, TheFloatingManagerRefreshesWithTheViews) {
  AddSet("Day");
  EXPECT_EQ(SendDlgItemMessage(window, 2357, LB_GETCOUNT, 0, 0), 0) << "listed before any refresh";
  // Only this refresh fills the list: SetUp opened the window before the set existed.
  UpdateAllViews(&scene, 0);
  EXPECT_EQ(SendDlgItemMessage(window, 2357, LB_GETCOUNT, 0, 0), 1);
}

// The designation, the all-shots switch and the place outlive the window.
TEST_F(PrepSetManagerTest, TheManagerRemembersItsChoicesAndItsPlace) {
  Press(2377);
  Press(2382);
  RECT before;
  GetWindowRect(window, &before);
  // SWP_NOSIZE makes the two zeros for width and height count for nothing; the window only moves,
  // by 37 and 23.
  SetWindowPos(window, nullptr, before.left + 37, before.top + 23, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Read again after the move, so the comparison uses the place the window really got.
  GetWindowRect(window, &before);
  SendMessage(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(FloatingPrepSetManager(&scene), nullptr);
  OpenPrepSetManager(&scene, nullptr);
  window = FloatingPrepSetManager(&scene);
  ASSERT_NE(window, nullptr);
  // These buttons exclude one another, so the others must come back unchecked along with 2377
  // checked.
  for (int id : {2374, 2375, 2376, 2377, 2379})
    EXPECT_EQ(SendDlgItemMessage(window, id, BM_GETCHECK, 0, 0), id == 2377 ? BST_CHECKED : BST_UNCHECKED) << id;
  EXPECT_EQ(SendDlgItemMessage(window, 2382, BM_GETCHECK, 0, 0), BST_CHECKED);
  RECT after;
  GetWindowRect(window, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
}

// A remembered designation that none of the buttons offers (a view state
// edited by hand) is not taken: the manager opens on the default one.
TEST_F(PrepSetManagerTest, ARememberedDesignationOutsideTheChoicesIsIgnored) {
  // The state is edited while no manager is open, so the next one to open has to read the edited
  // value.
  SendMessage(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(FloatingPrepSetManager(&scene), nullptr);
  VuState state;
  ASSERT_TRUE(VuCache::ExamineWindowState(&TheVuCache, &state, 40722, 0, nullptr));
  state.SetDouble("wrmode", 7);
  state.End();
  OpenPrepSetManager(&scene, nullptr);
  window = FloatingPrepSetManager(&scene);
  ASSERT_NE(window, nullptr);
  // Falling back means that 2374 is checked, rather than no button at all.
  for (int id : {2374, 2375, 2376, 2377, 2379})
    EXPECT_EQ(SendDlgItemMessage(window, id, BM_GETCHECK, 0, 0), id == 2374 ? BST_CHECKED : BST_UNCHECKED) << id;
}

// SetUp has already opened the manager, so the first call here closes it and the second opens a
// new one. Its handle goes into window for TearDown to close.
TEST_F(PrepSetManagerTest, TheFloatingManagerToggles) {
  OpenPrepSetManager(&scene, nullptr);
  EXPECT_EQ(FloatingPrepSetManager(&scene), nullptr);
  OpenPrepSetManager(&scene, nullptr);
  window = FloatingPrepSetManager(&scene);
  EXPECT_NE(window, nullptr);
}

}  // namespace

namespace {

// The tips of Undo, Redo and the list are asked of the manager as the
// pop-up asks them; the pop-up takes each answer for its own and frees it.
TEST_F(PrepSetManagerTest, TipsAskedThroughThePopUpAnswerAndSurvive) {
  AddSet("Day");
  struct Case {
    int id;
    const char* start;
  } cases[] = {{1406, "Undo "}, {1407, ""}, {2357, ""}};
  for (const Case& c : cases) {
    // The second round would fail or crash if the first answer had been the manager's own storage.
    for (int round = 0; round < 2; ++round) {
      MyToolTipInfo* tip = ToolTipInfoOf(GetDlgItem(window, c.id));
      ASSERT_NE(tip, nullptr) << c.id;
      Str text;
      tip->GetText(0, &text);
      // An empty start matches any text, so for 1407 and 2357 this checks only that the tip can be
      // asked for twice.
      EXPECT_EQ(std::string(text.Text() ? text.Text() : "").rfind(c.start, 0), 0u) << c.id;
    }
  }
}

TEST_F(PrepSetManagerTest, TheListTipNamesTheDescriptionAndTheGroups) {
  struct Case {
    const char* notes;
    // A set of bits: 2 is Color, 8 is Lens and 32 is ROI. Exactly -1 reads as All, while 63 lists
    // the six names. The bit 64 has no name, so 64 | 2 | 32 gives only "Color ROI".
    int groups;
    // The notes stand on a line of their own above the groups. Notes that already end in a line
    // break get no second one, and empty notes add no line.
    const char* tip;
  } cases[] = {
      {"", -1, "Affects: All"},
      {"", 63, "Affects: Rez Color Blur Lens Stab ROI"},
      {"", 0, "Affects: nothing"},
      {"", 64 | 2 | 32, "Affects: Color ROI"},
      {"Dusk", 8, "Dusk\r\nAffects: Lens"},
      {"Dusk\r\n", 8, "Dusk\r\nAffects: Lens"},
  };
  for (const Case& c : cases) {
    const int row = AddSet("Day");
    Change([&] {
      scene.SetPrepSetNotes(row, c.notes);
      scene.SetPrepSetFlags(row, c.groups);
    });
    EXPECT_EQ(PrepSetTipText(&scene, row), c.tip) << c.groups;
  }
}

}  // namespace

// Save Sequence's output prepset: the named set's settings and activity for
// the run, and the shot as it was once the run's hold is closed.
TEST_F(PrepSetManagerTest, TheOutputPrepsetHoldsForTheSaveSequenceRunOnly) {
  const int day = AddSet("Day");
  const int grade = AddSet("Grade");
  Change([&] {
    // Day is stored with the shot's first channel and Grade with channel 2. Applying and selecting
    // Day then puts the shot back, so the run starts from settings that differ from Grade's.
    scene.StorePrepSet(0, day);
    scene.SetInt(2, A_SHOT, 0, ShotF::Channel);
    scene.StorePrepSet(0, grade);
    scene.ApplyPrepSet(0, day);
    scene.SelectPrepSet(0, day);
  });
  ASSERT_NE(scene.GetInt(A_SHOT, 0, ShotF::Channel), 2);
  // The hook outlives the test, so the last line installs an empty one in its place.
  InstallOutputPrepSetHook({ApplyOutputPrepSetToShot});
  SaveSeqJob job;
  job.scene = &scene;
  job.shot = 0;
  job.outputPrepset = "Grade";
  const int units = Units();
  // What opening the hold returns must be handed to the matching close, which puts the shot back.
  const bool marked = OpenSaveSeqHold(&scene);
  ApplyOutputPrepSet(&scene, &job);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Channel), 2);
  EXPECT_EQ(scene.GetActivePrepSet(0), grade);
  // The test sets no size on the job; 64 by 48 is expected once the set has been applied.
  EXPECT_EQ(job.width, 64);
  EXPECT_EQ(job.height, 48);
  CloseSaveSeqHold(&scene, marked);
  EXPECT_NE(scene.GetInt(A_SHOT, 0, ShotF::Channel), 2);
  EXPECT_EQ(scene.GetActivePrepSet(0), day);
  // The switch to Grade and back leaves no undo unit behind.
  EXPECT_EQ(Units(), units);
  EXPECT_NE(scene.GetShotImages(0), nullptr) << "the shot reopened on the way back";
  InstallOutputPrepSetHook({});
}
