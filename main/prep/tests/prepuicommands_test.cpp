// Commands of the preprocessor window: OK's flush question, the questions
// before a cache flush and the preference that hides them, the frame and
// key buttons, the commands that change nothing when nothing would change,
// the formats, the output aspects, the trackers, the colour curves, the
// prep sets, check-line deletion, writing a colour map and the lens presets.
// Message boxes and file dialogs are answered through the dialog hooks.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "image/colormapmgr.h"
#include "lens/calimap.h"
#include "panels/saveseqdlg.h"
#include "platform/commdlg.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prep/window/prepuisetconfig.h"
#include "prep/tests/prepwintest.h"
#include "scene/prepsets.h"
#include "ui/panels/butt.h"

namespace {

// Compared character for character with what the message box receives, \r line breaks included, so
// rewording a question in the window means changing it here too.
const char* const kM1 =
    "This operation will require that the shot cache be flushed immediately, proceed?\r"
    "(To hide this popup, see the preference in the 'Image Input' section)";
const char* const kM2 = "Changing the output format will flush the cache immediately, proceed?";
const char* const kM3 = "Changing the distortion direction will flush the cache immediately, proceed?";
const char* const kM4 =
    "Enabling or disabling resampling, changing the output\rformat will flush the cache immediately, proceed?";
const char* const kM5 = "This will eventually flush all frames using this lens setting, proceed?";
const char* const kM6 = "This will eventually flush all frames using this colormap setting, proceed?";

// SetInt takes the value before the id, the reverse of this function's own order. The write sits
// between Begin and Accept on the preference store. Nothing here puts the old value back, so a
// test that depends on a preference has to set it itself.
void SetPreference(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Test preference");
}

// "Disable flush-cache popups".
void SetPopupsOff(int off) { SetPreference(kPrefNoFlushQuestion, off); }

// Message boxes answered with `answer`; their texts kept in order.
struct Boxes {
  // The hook captures `this`, so the object must stay where it was built for as long as boxes can
  // appear. A box is answered at once with the same value whatever its text, and a test judges the
  // questions afterwards from `texts`.
  explicit Boxes(int answer) {
    BoxAnswer() = [this, answer](const char* caption, const char* text) {
      captions.push_back(caption);
      texts.push_back(text);
      return answer;
    };
  }
  // Clears the hook rather than restoring an earlier one, so two of these must not overlap: when
  // the inner one ended, the outer would stop answering. Tests that need different answers
  // therefore give each object its own scope or loop pass.
  ~Boxes() { BoxAnswer() = nullptr; }
  std::vector<std::string> captions, texts;
};

// Builds the controls a command needs by hand inside `dialog`, calls the command handler directly
// and then reads the result from the scene and its undo list. A test creates just the lists and
// boxes it uses, under the ids the handler looks up.
class PrepCommandTest : public PrepEditTest {
 protected:
  HWND Add(const char* cls, int id) { return Child(dialog, 0, 0, 40, 10, WS_CHILD, cls, id); }
  // Every item gets the same text, so a handler can only tell choices apart by index; `selected`
  // is zero-based. Expected names and values must therefore come from the scene, the lens cache or
  // the colour maps, not from the list.
  HWND List(int id, int items, int selected) {
    HWND box = Add("Boxer", id);
    for (int i = 0; i < items; ++i) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    SendMessage(box, CB_SETCURSEL, selected, 0);
    return box;
  }
  // Reuses a control that already has this id, because a second one with the same id would leave
  // GetDlgItem finding just one of the two. Tests can thus call it again to flip a box.
  void Check(int id, bool on) {
    HWND box = GetDlgItem(dialog, id);
    if (!box) box = Add("Chekr", id);
    SendMessage(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // For lists, `code` is the notification, and 1 equals CBN_SELCHANGE. For the curves button 2387
  // the tests use 0 for a click and 1 for a right click.
  void Command(int id, int code = 0) { ui->HandleCommand(dialog, id, code); }
  // Tests compare this count before and after a command: unchanged means no undo step was
  // recorded, one more means the whole command undoes in a single step.
  int Units() { return scene.undoable.Count(); }
  int Int(int field) { return scene.GetInt(A_SHOT, 0, field); }
  double FovAtStart() { return scene.GetShotChannel(ShotF::StabFov, 0, 0); }
  // Text() may be null for an unset name, and building a std::string from null is undefined, so
  // that case becomes "".
  std::string LensPreset() {
    Str name;
    scene.GetString(&name, A_SHOT, 0, ShotF::LensPresetName);
    return name.Text() ? name.Text() : "";
  }
};

// Lens files give the field of view in degrees while the scene channel is compared in radians: 30
// becomes about 0.5236.
constexpr double kDegree = 3.14159265358979323846 / 180;

// Three stale frames close without a question and four bring one up. Cancelling it keeps the
// dialog open; with popups switched off, four frames close it silently even though the prepared
// answer is Cancel.
TEST_F(PrepWindowTest, OkAsksFirstOnlyWhenFourOrMoreFramesTurnStale) {
  struct Case {
    int cached, popupsOff, answer;
    bool asked, closes;
  } cases[] = {
      {3, 0, IDCANCEL, false, true}, {4, 0, IDCANCEL, true, false},
      {4, 0, IDOK, true, true},      {4, 1, IDCANCEL, false, true},
  };
  // Grows before each use and is never reset between cases, giving 0.10, 0.15, 0.20 and 0.25. Each
  // pass thus sets a padding that differs from the last one, which is what turns the cached frames
  // stale.
  double pad = 0.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cached << " stale, popups off " << c.popupsOff);
    SetPopupsOff(c.popupsOff);
    // Frames left from the case before would be counted too, so the cache is emptied to make the
    // stale count exactly c.cached.
    scene.FlushShotCache(0);
    Boxes boxes(c.answer);
    Run([&](PrepUI* ui) {
      // Asking for a frame is what puts it in the cache; the reference handed back is released at
      // once. This must come before the padding changes, or the frames would be made with the new
      // value and not be stale.
      for (int f = 0; f < c.cached; ++f)
        if (ImgBuffer* img = scene.GetShotFrame(0, f, 1)) img->Release();
      Change([&] { SetPadLeft(pad += 0.05); });
      ui->HandleCommand(ui->controls, IDOK, 0);
      // A refused OK leaves the dialog running, so it is ended by hand afterwards.
      EXPECT_EQ(!IsDialogRunning(ui->holder), c.closes);
      if (IsDialogRunning(ui->holder)) End(ui, 0);
    });
    // Fatal on a mismatch, since texts[0] and captions[0] below would otherwise index an empty
    // vector.
    ASSERT_EQ(boxes.texts.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes.texts[0],
                "4 frames will be flushed from the cache. Proceed?\r"
                "(To hide this popup, see the preference in the 'Image Input' section)");
      EXPECT_EQ(boxes.captions[0], "Quillmere");
    }
  }
}

// Runs each command twice. Declining the question must leave the undo count and the shot as they
// were; with the popups off the command must go ahead unasked. The cases share one scene without a
// reset, so each looks at its own field.
TEST_F(PrepCommandTest, FlushQuestionsAskFirstUnlessSwitchedOff) {
  const std::string cube = std::string(UserFolder) + "/one.cube";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // AddFile reads it. A cube of size 2 needs 2 x 2 x 2 = 8 rows.
  std::ofstream(cube) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  ColorMapMgr maps;
  ColorMapMgr* previous = TheColorMapMgr;
  // The commands reach colour maps through this global, so it points at the local manager while
  // they run.
  TheColorMapMgr = &maps;
  ASSERT_EQ(maps.AddFile(cube.c_str()), 0);
  const std::string lens = std::string(UserFolder) + "/one.lni";
  WriteLensFile(lens, "One", " <SETTINGS>\n  <fov>30</fov>\n </SETTINGS>\n");
  LensCacheScope lenses({{Str("One"), Str(lens.c_str())}});
  List(1397, 3, 1);  // DownRez "2"
  List(1916, 2, 1);  // the colour map just read
  List(1884, 2, 1);  // the lens preset
  // With this box checked, command 1403 is expected to leave Apply at 1.
  Check(1403, true);
  // Reloading a colour map, 1917, records no undo unit and has no shot value to look at. Its
  // `units` is 0 and its `changed` simply returns true, which is why the declined run tests
  // `changed` only for cases that make a unit.
  struct Case {
    int id, code;
    const char* question;
    int units;  // made when going ahead
    std::function<bool()> changed;
  } cases[] = {
      {1397, 1, kM1, 1, [&] { return Int(ShotF::Subsample) == 2; }},
      {1015, 0, kM2, 1, [&] { return scene.GetDouble(A_SHOT, 0, ShotF::OutAspect) == 4.0 / 3.0; }},
      {1403, 0, kM3, 1, [&] { return Int(ShotF::Apply) == 1; }},
      {1531, 0, kM4, 1, [&] { return (Int(ShotF::StabilizeMode) & 128) != 0; }},
      {1885, 0, kM5, 1, [&] { return std::fabs(FovAtStart() - 30 * kDegree) < 1e-12; }},
      {1917, 0, kM6, 0, [] { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.id);
    SetPopupsOff(0);
    const int before = Units();
    {
      // Scoped so that its destructor has cleared the hook before `none` installs its own below.
      Boxes declined(IDCANCEL);
      Command(c.id, c.code);
      ASSERT_EQ(declined.texts.size(), 1u);
      EXPECT_EQ(declined.texts[0], c.question);
      EXPECT_EQ(Units(), before);
      if (c.units) {
        EXPECT_FALSE(c.changed());
      }
    }
    SetPopupsOff(1);
    // Still answers Cancel: if a question came up despite the preference, the command would stop
    // and the unit count would give it away as well as the recorded text.
    Boxes none(IDCANCEL);
    Command(c.id, c.code);
    EXPECT_TRUE(none.texts.empty());
    EXPECT_EQ(Units(), before + c.units);
    EXPECT_TRUE(c.changed());
  }
  // `maps` is destroyed when the test returns, so the global must not go on pointing at it.
  TheColorMapMgr = previous;
}

// With a single blur key at frame 3, the key buttons also stop at the ends of the shot: back from
// 1 gives 0 and on from 5 gives 9. Already standing at an end, they do nothing.
TEST_F(PrepCommandTest, FrameButtonsFindTheEndsTheNeighboursAndTheKeys) {
  enum { kFirst = 1055, kLast = 1064, kPrev = 1060, kNext = 1063, kPrevKey = 1071, kNextKey = 1075 };
  // Marks a button that must leave both the spinner and the scene's frame alone; no frame is
  // negative, so it cannot be mistaken for a target.
  constexpr int kNothing = -1;
  Change([&] { scene.SetShotBlurKey(0, 3, 1.0); });
  ui->tabIndex = 1;  // Filtering watches the blur
  // In the interlaced cases the direction decides which field of the key is met first: going back
  // from 9 lands on 7, going on from 2 lands on 6.
  struct Case {
    int interlace, from, id, to;
  } cases[] = {
      {0, 0, kPrevKey, kNothing}, {0, 1, kPrevKey, 0}, {0, 6, kPrevKey, 3}, {0, 3, kPrevKey, 0},
      {0, 2, kNextKey, 3},        {0, 5, kNextKey, 9}, {0, 9, kNextKey, kNothing},
      {1, 9, kPrevKey, 7},        {1, 2, kNextKey, 6},  // fields: the key at frame 3 spans 6 and 7
      {0, 4, kFirst, 0},          {0, 4, kLast, 9},    {0, 0, kPrev, 0}, {0, 4, kPrev, 3},
      {0, 9, kNext, 9},           {0, 4, kNext, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interlace " << c.interlace << " from " << c.from << " button " << c.id);
    // Interlacing doubles the number of positions, so Stop has to change with it: the last index
    // becomes 2 * kShotFrames - 1 instead of kShotFrames - 1.
    Change([&] {
      scene.SetInt(c.interlace, A_SHOT, 0, ShotF::Interlace);
      scene.SetInt(c.interlace ? 2 * kShotFrames - 1 : kShotFrames - 1, A_SHOT, 0, ShotF::Stop);
    });
    Set(kPrepFrameSpinner, c.from);
    // A frame outside the shot, so any write shows. Previous at frame 0 leaves the spinner at 0
    // but still sets the scene's frame to 0, whereas a key button with nowhere to go leaves the
    // 100.
    scene.currentFrame = 100;
    Command(c.id);
    EXPECT_EQ(ui->GetFrame(), c.to == kNothing ? c.from : c.to);
    EXPECT_EQ(scene.currentFrame, c.to == kNothing ? 100 : c.to);
  }
}

TEST_F(PrepCommandTest, ChoosingWhatTheShotHasMakesNoUnit) {
  // Gives the shot the values that the chosen items stand for: item 0 of list 1397 is factor 1,
  // and item 1 of list 2414 is lens type 4.
  Change([&] {
    scene.SetInt(1, A_SHOT, 0, ShotF::Subsample);
    scene.SetInt(4, A_SHOT, 0, ShotF::PreLensType);
  });
  // Questions are enabled and would be accepted, so a handler that asked before comparing with the
  // present value would show up in `texts`.
  SetPopupsOff(0);
  Boxes boxes(IDOK);
  struct Case {
    int id, items, item, code;
  } cases[] = {
      {1397, 3, 0, 1},  // DownRez "1", the present factor
      {1397, 3, 2, 0},  // a code other than a choice
      {2414, 12, 1, 1},  // "Modern", the present lens type
      {1516, 3, 1, 2},
  };
  // List 1397 appears in two cases, so each list is destroyed after use; otherwise the second
  // would share its id with the first and the handler could read the old selection.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.id << " item " << c.item);
    HWND list = List(c.id, c.items, c.item);
    const int before = Units();
    Command(c.id, c.code);
    EXPECT_EQ(Units(), before);
    DestroyWindow(list);
  }
  EXPECT_TRUE(boxes.texts.empty());
}

// The store format falls back to -1 when the new process format is lower than it: store 2 with
// process 1 gives -1, while store 0 with process 2 stays 0. A store of -1 stays -1.
TEST_F(PrepCommandTest, ProcessingBelowTheStoreFormatResetsTheStore) {
  struct Case {
    int store, id, process, storeAfter;
    const char* name;
  } cases[] = {
      {3, 1918, 0, -1, "Set 8bit shot"}, {-1, 1918, 0, -1, "Set 8bit shot"},
      {1, 1920, 3, 1, "Set float shot"}, {2, 1919, 1, -1, "Set 16bit shot"},
      {0, 2334, 2, 0, "Set half shot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "store " << c.store << " command " << c.id);
    // Every case starts from process format 3. Command 1920 chooses 3 again and is still expected
    // to record a unit, unlike the lists that skip a choice already in force.
    Change([&] {
      scene.SetInt(3, A_SHOT, 0, ShotF::ProcessFormat);
      scene.SetInt(c.store, A_SHOT, 0, ShotF::StoreFormat);
    });
    const int before = Units();
    Command(c.id);
    EXPECT_EQ(Int(ShotF::ProcessFormat), c.process);
    EXPECT_EQ(Int(ShotF::StoreFormat), c.storeAfter);
    EXPECT_EQ(Units(), before + 1);
    EXPECT_EQ(UndoName(), c.name);
  }
}

// For a 1920 by 1080 output, square pixels give 1920 / 1080, the same double as 16:9. The 4:3 case
// stands between the two so that the last button has something to change. The comparison is exact,
// without a tolerance.
TEST_F(PrepCommandTest, OutputAspectButtons) {
  Change([&] {
    scene.SetInt(1920, A_SHOT, 0, ShotF::OutHRes);
    scene.SetInt(1080, A_SHOT, 0, ShotF::OutVRes);
  });
  struct Case {
    int id;
    double aspect;
    const char* name;
  } cases[] = {
      {1037, 1.7777777777777777, "Set 1:1 pixel aspect aspect"},
      {1015, 1.3333333333333333, "Set 4:3 aspect"},
      {1016, 1.7777777777777777, "Set 16:9 aspect"},
  };
  for (const Case& c : cases) {
    Command(c.id);
    EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::OutAspect), c.aspect) << c.name;
    EXPECT_EQ(UndoName(), c.name);
  }
}

// GyroAffect holds one bit per box: 8 for 1889, 4 for 1890 and 2 for 1891. Applying stabilization
// while 1889 and 1891 are on must add the 4 and check box 1890 to match.
TEST_F(PrepCommandTest, PaddingAndStabilisationOnTrackersTakeTheDistortionToo) {
  GyroAffect = 0;
  for (int id : {1889, 1890, 1891}) Check(id, id != 1890);
  for (int id : {1889, 1890, 1891}) Command(id);
  EXPECT_EQ(GyroAffect, 8 | 2);
  const int before = Units();
  Command(1568);
  EXPECT_EQ(GyroAffect, 8 | 4 | 2);
  EXPECT_EQ(SendDlgItemMessage(dialog, 1890, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Units(), before + 1);
  EXPECT_EQ(UndoName(), "Apply stabilization");
  // Removing stabilization does not take the added bit back: once 1891 is unchecked, only its 2 is
  // gone and 8 | 4 remains.
  Command(1569);
  EXPECT_EQ(UndoName(), "Remove stabilization");
  Check(1891, false);
  Command(1891);
  EXPECT_EQ(GyroAffect, 8 | 4);
  // The flags are global and outlive the fixture's scene, so they are returned to zero for
  // whichever test runs next.
  GyroAffect = 0;
}

TEST_F(PrepCommandTest, RightClickOnTheCurvesButtonTurnsAllFiveOffInOneUnit) {
  // Six bits are set although five curves are switched off. 0x3F must become 0x20, which shows
  // that the sixth bit is left alone.
  Change([&] { scene.SetInt(0x3F, A_SHOT, 0, ShotF::KurveEnables); });
  int before = Units();
  Command(2387, 0);
  EXPECT_EQ(Units(), before) << "a click only shows or hides the pane";
  Command(2387, 1);
  EXPECT_EQ(Int(ShotF::KurveEnables), 0x20);
  EXPECT_EQ(Units(), before + 1);
  EXPECT_EQ(UndoName(), "Disable Zazide");
}

// Before each command the box is set to the state the flag already has. A handler that copied the
// box would leave the flag unchanged, so the moves 0 to 1 and 1 to 0 prove that it toggles.
TEST_F(PrepCommandTest, MaintainAspectFlipsWithoutReadingTheBox) {
  MaintainAspect = 0;
  Check(1915, false);
  Command(1915);
  EXPECT_EQ(MaintainAspect, 1);
  Check(1915, true);
  Command(1915);
  EXPECT_EQ(MaintainAspect, 0);
}

// Items of this list are partly commands: 0 deletes, 1 renames and 4 deactivates, while 5 picks
// the first set. Items 0 and 1 act on the active set, so without one they only show a notice.
TEST_F(PrepCommandTest, PrepSetsDeletedOnlyWhenActiveAndConfirmed) {
  List(kPrepSetList, 8, 0);
  // CB_SETCURSEL sends no notification to the parent, so the selection change has to be delivered
  // by hand.
  auto choose = [&](int item) {
    SendDlgItemMessage(dialog, kPrepSetList, CB_SETCURSEL, item, 0);
    Command(kPrepSetList, 1);
  };
  {
    Boxes boxes(IDOK);
    const int before = Units();
    choose(0);
    choose(1);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"No prepset to delete", "No prepset to rename"}));
    EXPECT_EQ(Units(), before);
  }
  int set = -1;
  Change([&] {
    set = scene.NewPrepSet(0, "night");
    scene.SelectPrepSet(0, set);
  });
  const int sets = scene.GetCount(A_PREPSET);
  {
    // Goes out of scope before the next choices.
    Boxes no(IDNO);
    choose(0);
    EXPECT_EQ(no.texts, std::vector<std::string>{"Delete active prepset?"});
    EXPECT_EQ(scene.GetCount(A_PREPSET), sets);
  }
  // Deactivating keeps the set in the scene, which is why item 5 can bring it back and the final
  // delete still has a set to remove.
  choose(4);
  EXPECT_EQ(scene.GetActivePrepSet(0), -1);
  EXPECT_EQ(UndoName(), "Deactivate prepset");
  choose(5);
  EXPECT_EQ(scene.GetActivePrepSet(0), set);
  EXPECT_EQ(UndoName(), "Activate image preprocessor prepset");
  Boxes yes(IDYES);
  choose(0);
  EXPECT_EQ(scene.GetCount(A_PREPSET), sets - 1);
  EXPECT_EQ(UndoName(), "Delete prepset");
}

TEST_F(PrepCommandTest, ThePrepSetManagerOpensOverTheDialogThatAsked) {
  // Static because the hook's lambda captures nothing; a local variable could not be reached from
  // it.
  static HWND owner = nullptr;
  OpenPrepSetManagerHook = [](QilI*, HWND window) { owner = window; };
  Command(2385);
  OpenPrepSetManagerHook = nullptr;
  EXPECT_EQ(owner, dialog);
}

TEST_F(PrepCommandTest, SaveSequenceOpensItsDialogOverTheTabAndChangesNothing) {
  int opened = 0;
  HWND owner = nullptr;
  // The driver is called with a dialog id and ignores other dialogs. It has to end this one, since
  // the dialog is modal and Command would not return otherwise.
  MgrDriver() = [&](HWND dlg, int id) {
    if (id != kSaveSeqDialog) return;
    ++opened;
    owner = GetWindow(dlg, GW_OWNER);
    EndDialog(dlg, IDCANCEL);
  };
  const int units = Units();
  Command(1547);
  MgrDriver() = nullptr;
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(owner, dialog);
  EXPECT_EQ(Units(), units);
}

TEST_F(PrepCommandTest, DeletingTheSelectedCheckLineIsOneUndoableUnit) {
  // The table is global, so lines left by other tests are dropped first.
  TheCheckLines = CheckLineTable();
  TheCheckLines.Append(CheckLine{{0, 0}, {1, 1}, 1});
  TheCheckLines.Append(CheckLine{{0, 1}, {1, 0}, 2});
  TheCheckLines.Append(CheckLine{{1, 1}, {0, 0}, 3});
  // A selection packs the line index times four plus a remainder: 6 / 4 is 1, so the middle line
  // goes and the one marked 3 moves up to index 1. Afterwards -1 stands for no selection.
  TheCheckLines.selection = 4 * 1 + 2;
  Command(1893);
  ASSERT_EQ(TheCheckLines.lines.Count(), 2);
  EXPECT_EQ(TheCheckLines.lines[1].mark, 3);
  EXPECT_EQ(TheCheckLines.selection, -1);
  EXPECT_EQ(TheCheckLines.modified, 1);
  EXPECT_EQ(UndoName(), "Delete Checkline");
  const int before = Units();
  // Must record nothing, or the Undo below would take back this empty step instead of the
  // deletion.
  Command(1893);
  EXPECT_EQ(Units(), before) << "nothing selected";
  scene.Undo(0);
  EXPECT_EQ(TheCheckLines.lines.Count(), 3);
}

// Adds a way to run command 2265 to the end by answering its save dialog from inside.
class PrepSaveCubeTest : public PrepCommandTest {
 protected:
  // Saves through the save dialog, which chooses `chosen`; what it proposed.
  std::string Save(const std::string& chosen) {
    std::string proposed;
    MgrDriver() = [&](HWND, int id) {
      if (id != kSaveFileDialogId) return;
      const FileDialogState* state = OpenFileDialogState();
      // Read while the dialog is still open, before it is accepted. The result has the form
      // "folder|name" and stays empty if the dialog never appeared.
      proposed = std::string(state->folder) + "|" + state->name;
      const char* paths[] = {chosen.c_str()};
      AcceptFileDialog(paths, 1);
    };
    Command(2265);
    MgrDriver() = nullptr;
    return proposed;
  }
};

TEST_F(PrepCommandTest, ChoosingALensPresetSetsItWithItsSettingsOrClearsIt) {
  const std::string path = std::string(UserFolder) + "/wide.lni";
  WriteLensFile(path, "Wide", " <SETTINGS>\n  <fov>30</fov>\n </SETTINGS>\n");
  LensCacheScope lenses({{Str("Wide"), Str(path.c_str())}});
  Change([&] { scene.SetShotLensPresetName(0, Str("Old")); });
  const double fov = FovAtStart();
  // Order matters, as the cases share one shot. Item 2 has no lens behind it and must leave "Old"
  // in place; item 1 applies the lens; item 0 then clears only the name, so the field of view
  // stays at 30 degrees.
  struct Case {
    int item;
    const char* unit;  // null: no change
    const char* preset;
    double fov;
  } cases[] = {{2, nullptr, "Old", fov}, {1, "Set lens preset", "Wide", 30 * kDegree}, {0, "Clear lens preset", "", 30 * kDegree}};
  HWND box = List(1884, 3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    SendMessage(box, CB_SETCURSEL, c.item, 0);
    const int before = Units();
    Command(1884, 0);  // a code other than a choice
    EXPECT_EQ(Units(), before);
    Command(1884, CBN_SELCHANGE);
    EXPECT_EQ(Units(), before + (c.unit ? 1 : 0));
    if (c.unit) {
      EXPECT_EQ(UndoName(), c.unit);
    }
    EXPECT_EQ(LensPreset(), c.preset);
    EXPECT_NEAR(FovAtStart(), c.fov, 1e-12);
  }
}

// Walks through a cancelled dialog, a file that is refused and one that loads. Only the last may
// touch the shot, and it comes last because its path remains as the preset name.
TEST_F(PrepCommandTest, OpeningALensFileThatDoesNotLoadChangesNothing) {
  LensCacheScope lenses({});
  const std::string good = std::string(UserFolder) + "/good.lni", bad = std::string(UserFolder) + "/bad.lni";
  WriteLensFile(good, "Good", " <SETTINGS>\n  <fov>30</fov>\n </SETTINGS>\n");
  std::ofstream(bad) << "<Lens title=\"Bad\"><DATA><sample rin=\"0\" rout=\"0\"/></DATA></Lens>\n";  // one sample
  const char* const kNotLens =
      "Couldn't open this as a lens preset. Image maps must be 16-bit or floating point formats.";
  struct Case {
    const std::string* path;  // null: cancelled
    bool notice;
    int units;
  } cases[] = {{nullptr, false, 0}, {&bad, true, 0}, {&good, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? *c.path : "cancelled");
    std::string title;
    MgrDriver() = [&](HWND, int id) {
      if (id != kOpenFileDialogId) return;
      title = OpenFileDialogState()->title;
      if (!c.path) {
        CancelCommonDialog();
        return;
      }
      const char* paths[] = {c.path->c_str()};
      AcceptFileDialog(paths, 1);
    };
    Boxes boxes(IDOK);
    const int before = Units();
    Command(2261);
    MgrDriver() = nullptr;
    // Also proves that the dialog came up, since `title` is empty until the driver sees it.
    EXPECT_EQ(title, "Open Lens Preset File or Image Map");
    EXPECT_EQ(boxes.texts, c.notice ? std::vector<std::string>{kNotLens} : std::vector<std::string>{});
    EXPECT_EQ(Units(), before + c.units);
    EXPECT_EQ(LensPreset(), c.units ? good : "");
    if (c.units) {
      EXPECT_EQ(UndoName(), "Set lens preset to file");
      EXPECT_NEAR(FovAtStart(), 30 * kDegree, 1e-12);
    }
  }
  // The cache keeps the map it read, with its own reference alone.
  CaliMap* map = lenses.cache->Get(Str(good.c_str()));
  ASSERT_NE(map, nullptr);
  // Get adds a reference for its caller, so 2 is the cache's own plus this one. A reference leaked
  // by the command would make it 3.
  EXPECT_EQ(map->RefCount(), 2);
  map->Release();
}

TEST_F(PrepCommandTest, ReloadingALensPresetReadsItsFileAgainOnlyWhenAccepted) {
  SetPopupsOff(0);
  const std::string path = std::string(UserFolder) + "/zoom.lni";
  WriteLensFile(path, "Zoom", " <FLEN>24</FLEN>\n <SETTINGS>\n  <fov>30</fov>\n </SETTINGS>\n");
  LensCacheScope lenses({{Str("Zoom"), Str(path.c_str())}});
  // Rewritten after the scope has been set up with the first version, so the cache still answers
  // 24 and 50 can appear only through a real reload.
  WriteLensFile(path, "Zoom", " <FLEN>50</FLEN>\n <SETTINGS>\n  <fov>40</fov>\n </SETTINGS>\n");
  // Looks at the cached map rather than the shot, releasing the reference Get added; -1 means that
  // no map was found. The number comes from the file's FLEN entry, 24 or 50.
  auto nominal = [&] {
    CaliMap* map = lenses.cache->Get(Str("Zoom"));
    const double v = map ? map->nominalFov : -1;
    if (map) map->Release();
    return v;
  };
  HWND box = List(1884, 2, 0);
  const double fov = FovAtStart();
  // Item 0 names no lens, so nothing is asked. Cancel leaves both cache and shot as they were;
  // only the accepted reload changes the two together, in one unit.
  struct Case {
    int item, answer;
    bool asked;
    double focal, fov;
  } cases[] = {{0, IDOK, false, 24, fov}, {1, IDCANCEL, true, 24, fov}, {1, IDOK, true, 50, 40 * kDegree}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " answer " << c.answer);
    SendMessage(box, CB_SETCURSEL, c.item, 0);
    Boxes boxes(c.answer);
    const int before = Units();
    Command(1885);
    EXPECT_EQ(boxes.texts, c.asked ? std::vector<std::string>{kM5} : std::vector<std::string>{});
    EXPECT_EQ(nominal(), c.focal);
    EXPECT_NEAR(FovAtStart(), c.fov, 1e-12);
    EXPECT_EQ(Units(), before + (c.fov != fov ? 1 : 0));
  }
  EXPECT_EQ(UndoName(), "Reload lens preset");
}

// A map the scan found is listed by its title; once picked, the shot keeps
// that name.
TEST_F(PrepCommandTest, PickingATitledColourMapKeepsItsTitle) {
  ColorMapScope scope;
  // Starts from an empty file list so that the map found next is the first one, matching item 1.
  ColorMapFileList.clear();
  scope.Found("warm.cube", "TITLE \"Warm look\"\n");
  // Runs after the file has been added, so that the manager takes it in.
  scope.maps.Refresh();
  // The item's own text is just "item", so the title expected below has to come from the map at
  // that position.
  HWND box = List(1916, 2, 1);
  SendMessage(box, CB_SETCURSEL, 1, 0);
  Command(1916, CBN_SELCHANGE);
  Str name;
  scene.GetString(&name, A_SHOT, 0, ShotF::ColormapName);
  EXPECT_STREQ(name, "Warm look");
}

TEST_F(PrepCommandTest, AColourMapFileThatDoesNotLoadChangesNothing) {
  ColorMapMgr maps;
  ColorMapMgr* previous = TheColorMapMgr;
  TheColorMapMgr = &maps;
  const std::string good = std::string(UserFolder) + "/good.cube", bad = std::string(UserFolder) + "/bad.cube";
  std::ofstream(good) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  // Cubed, this size is about 10 to the 21st, beyond what a 64-bit count can hold, so a loader
  // cannot simply multiply it out and allocate.
  std::ofstream(bad) << "LUT_3D_SIZE 9999999\n";  // far more rows than the file holds
  struct Case {
    const std::string& path;
    const char* notice;
    int units;
  } cases[] = {{bad, "Couldn't open this color map.", 0}, {good, nullptr, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MgrDriver() = [&](HWND, int id) {
      if (id != kOpenFileDialogId) return;
      const char* paths[] = {c.path.c_str()};
      AcceptFileDialog(paths, 1);
    };
    Boxes boxes(IDOK);
    const int before = Units();
    Command(2262);
    MgrDriver() = nullptr;
    EXPECT_EQ(Units(), before + c.units);
    if (c.notice) {
      // Searches among the texts instead of comparing the whole list, so further boxes raised
      // during loading do not fail the test.
      EXPECT_TRUE(std::find(boxes.texts.begin(), boxes.texts.end(), c.notice) != boxes.texts.end());
    }
    Str name;
    scene.GetString(&name, A_SHOT, 0, ShotF::ColormapName);
    EXPECT_EQ(std::string(name.Text() ? name.Text() : ""), c.units ? good : "");
  }
  TheColorMapMgr = previous;
}

TEST_F(PrepSaveCubeTest, WithoutAFileNameProposesColormapInTheUsersLensPresets) {
  Change([&] { scene.SetString("", A_SHOT, 0, ShotF::Name); });
  const std::string folder = std::string(UserFolder) + "/scripts/LensPresets";
  Boxes boxes(IDOK);
  EXPECT_EQ(Save(folder + "/colormap.cube"), folder + "|colormap.cube");
  struct stat st;
  // Checks the disk too, because the test itself creates no folder for the file.
  EXPECT_EQ(stat((folder + "/colormap.cube").c_str(), &st), 0);
  EXPECT_TRUE(boxes.texts.empty());
}

// The resolution preference is held to the 8 to 256 the preferences offer,
// whatever a preference file holds; the default chain writes a 1-D table of
// eight entries a side.
TEST_F(PrepSaveCubeTest, TheResolutionIsHeldToThePreferencesRange) {
  // Kept so that the preference can be put back at the end, as SetPreference does not do so.
  const int saved = TheWFPrefs->GetInt(kPrefColorMapSides);
  // The table has eight entries for each side: 64 gives 512, while 2 and 0 are both raised to 8
  // and give 64, and 100000 is cut to 256 and gives 2048.
  struct Case {
    int preference;
    const char* size;
  } cases[] = {{64, "LUT_1D_SIZE 512"}, {2, "LUT_1D_SIZE 64"}, {0, "LUT_1D_SIZE 64"}, {100000, "LUT_1D_SIZE 2048"}};
  const std::string path = std::string(UserFolder) + "/sides.cube";
  for (const Case& c : cases) {
    SetPreference(kPrefColorMapSides, c.preference);
    Save(path);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, c.size) << c.preference;
  }
  SetPreference(kPrefColorMapSides, saved);
}

// The folder is missing, so the file cannot be opened. One message must appear, and no file may be
// left at the path.
TEST_F(PrepSaveCubeTest, AFileThatCannotBeWrittenIsReported) {
  Boxes boxes(IDOK);
  const std::string missing = std::string(UserFolder) + "/no such folder/out.cube";
  Save(missing);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"couldn't finish writing the output file"});
  struct stat st;
  EXPECT_NE(stat(missing.c_str(), &st), 0);
}

}  // namespace

namespace {

// Runs the configuration dialog; `act` drives it once it is up.
int RunConfig(PrepConfigParams* p, const std::function<void(HWND)>& act) {
  // Capturing `act` by reference is sound because DialogBoxParam is modal: the driver runs before
  // it returns and is cleared right after.
  MgrDriver() = [&](HWND dlg, int id) {
    if (id == kPrepSetConfigDialog) act(dlg);
  };
  const int result = static_cast<int>(
      DialogBoxParam(AppInstance, kPrepSetConfigDialog, MainWindow, PrepSetConfigProc, reinterpret_cast<LPARAM>(p)));
  MgrDriver() = nullptr;
  return result;
}

// The id alone as wParam leaves the notification code at 0, which is BN_CLICKED, so the dialog
// sees an ordinary button press.
void Press(HWND dlg, int id) { SendMessage(dlg, WM_COMMAND, id, 0); }

TEST_F(PrepCommandTest, TheConfigurationRefusesAnEmptyOrATakenName) {
  int night = -1;
  Change([&] {
    night = scene.NewPrepSet(0, "night");
    scene.NewPrepSet(0, "day");
  });
  PrepConfigParams p;
  p.scene = &scene;
  p.shot = 0;
  p.name = "night";
  // Tells the dialog which set is being edited, so that "night" does not clash with itself while
  // "day" does.
  p.row = night;
  Boxes boxes(IDOK);
  std::vector<int> running;
  const int result = RunConfig(&p, [&](HWND dlg) {
    for (const char* name : {"", "day", "night"}) {
      SetDlgItemText(dlg, 1426, name);
      Press(dlg, IDOK);
      // Noted after each press: a refused name keeps the dialog up for the next try, and the
      // accepted one ends it.
      running.push_back(IsDialogRunning(dlg));
    }
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(running, (std::vector<int>{1, 1, 0})) << "its own name is the edited set's";
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Please enter a prepset name.",
                                                    "Name already exists, please enter a unique prepset name."}));
  EXPECT_STREQ(p.name.Text(), "night");
}

// Button 2349 clears all six boxes and 2348 checks them. Only the low six bits follow: -1 becomes
// -64, 0 becomes 63, and 0x45 becomes 0x40 because that bit lies above the six.
TEST_F(PrepCommandTest, TheSixBoxesReplaceOnlyTheSixGroupBits) {
  struct Case {
    int groups, button, after;
  } cases[] = {
      {-1, 0, -1},  // all six shown checked keep -1
      {-1, 2349, -64},
      {0, 2348, 63},
      {0x45, 0, 0x45},
      {0x45, 2349, 0x40},
  };
  for (const Case& c : cases) {
    PrepConfigParams p;
    p.scene = &scene;
    p.shot = 0;
    p.name = "set";
    p.groups = c.groups;
    const int result = RunConfig(&p, [&](HWND dlg) {
      if (c.button) Press(dlg, c.button);
      Press(dlg, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(p.groups, c.after) << "groups " << c.groups << " button " << c.button;
  }
}

TEST_F(PrepCommandTest, NewPrepsetStoresTheActiveSetFirstAndBecomesActive) {
  // Item 3 is the entry that makes a new set.
  List(kPrepSetList, 8, 3);
  int night = -1;
  Change([&] {
    night = scene.NewPrepSet(0, "night");
    scene.SelectPrepSet(0, night);
    scene.SetInt(2, A_SHOT, 0, ShotF::Channel);
  });
  MgrDriver() = [&](HWND dlg, int id) {
    if (id != kPrepSetConfigDialog) return;
    SetDlgItemText(dlg, 1426, "day");
    // The edit control is given a bare \n, but the notes are expected in the scene with \r\n.
    SetDlgItemText(dlg, 2384, "one\ntwo");
    Press(dlg, IDOK);
  };
  const int before = Units();
  Command(kPrepSetList, 1);
  MgrDriver() = nullptr;
  // Creating the set, filling it and making it active must together undo as one step.
  EXPECT_EQ(Units(), before + 1);
  EXPECT_EQ(UndoName(), "New image preprocessor prepset");
  const int day = scene.FindPrepSetByName(0, "day", -1);
  // Stops here if the set was not found, since `day` is used as a row index below.
  ASSERT_GE(day, 0);
  EXPECT_EQ(scene.GetActivePrepSet(0), day);
  Str notes;
  scene.GetString(&notes, A_PREPSET, day, PrepSetF::Notes);
  EXPECT_STREQ(notes.Text(), "one\r\ntwo");
  // All bits set, so a set accepted with untouched boxes covers every group.
  EXPECT_EQ(scene.GetInt(A_PREPSET, day, PrepSetF::Flags), -1);
}

}  // namespace

namespace {

// "Get Solver Distort": the camera's solved distortion becomes the shot's
// in one unit; Yes also clears the camera's, No keeps it, Cancel does nothing.
TEST_F(PrepCommandTest, SolverDistortionComesOverAndYesClearsTheCamerasOwn) {
  const int cam = scene.GetShotCamera(0);
  ASSERT_GE(cam, 0);
  struct Case {
    int answer;
    bool imported, cleared;
  } cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.answer);
    // Restores the camera's values and zeroes the shot's distortion key before each answer,
    // because the preceding case may have imported or cleared them.
    Change([&] {
      scene.SetDouble(0.04, A_OBJ, cam, ObjF::Distortion);
      scene.SetDouble(-0.01, A_OBJ, cam, ObjF::Cubic);
      scene.SetDouble(0.002, A_OBJ, cam, ObjF::Quartic);
      scene.SetInt(5, A_OBJ, cam, ObjF::CalcBits);
      scene.SetShotDistortKey(0, 0, 0);
    });
    const int before = Units();
    Boxes boxes(c.answer);
    Command(1554);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Clear the distortion from the camera's lens panel,\rto avoid double-undistortion?");
    // Yes imports and clears within the same single unit, so one undo takes back both.
    EXPECT_EQ(Units(), before + (c.imported ? 1 : 0));
    if (c.imported) {
      EXPECT_EQ(UndoName(), "import distortion");
    }
    // Read at frame 7 although the key was set at frame 0, so the imported value has to hold
    // beyond the first frame.
    EXPECT_DOUBLE_EQ(scene.GetShotDistort(0, 7), c.imported ? 0.04 : 0.0);
    EXPECT_DOUBLE_EQ(scene.GetShotCubic(0, 7), c.imported ? -0.01 : scene.GetShotCubic(0, 7));
    EXPECT_DOUBLE_EQ(scene.GetShotQuartic(0, 0), c.imported ? 0.002 : scene.GetShotQuartic(0, 0));
    EXPECT_DOUBLE_EQ(scene.GetDouble(A_OBJ, cam, ObjF::Distortion), c.cleared ? 0.0 : 0.04);
    // Clearing drops the calculation bits along with the value: 5 becomes 0 only on Yes.
    EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::CalcBits), c.cleared ? 0 : 5);
  }
}

}  // namespace
