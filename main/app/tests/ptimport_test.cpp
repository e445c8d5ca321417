// Points and tracker locations from text files.
#include "app/ptimport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/base/globals.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/dialog.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/loglines.h"
#include "testing/testutil.h"
#include "tracker/panels/trackvu.h"
#include "tracker/panels/trkpanel.h"
#include "tracker/panels/trkpanel_pvt.h"
#include "tracker/tests/trkpanelclasses.h"
#include "ui/panels/butt.h"
#include "ui/panels/redit.h"

namespace {

// The table covers both orders the parser takes: three coordinates with the rest of the line as
// the name, or one name and then three coordinates. Spaces, tabs and a closing carriage return
// only separate fields, and fewer than three fields is a refusal. Exactly three fields are
// coordinates even when none is a number.
TEST(PointsLine, Readings) {
  struct Case {
    const char* line;
    bool ok;
    Vector pt;
    const char* name;
  } cases[] = {
      {"1 2 3", true, {1, 2, 3}, ""},
      {"Corner1 0.5 -2 7", true, {0.5, -2, 7}, "Corner1"},
      {"0.5 -2 7 left roof", true, {0.5, -2, 7}, "left roof"},
      {"  4\t5  6  \r", true, {4, 5, 6}, ""},
      {"a b c", true, {0, 0, 0}, ""},  // atof of a non-number is 0
      {"1 2", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    // The starting -9 differs from every expected coordinate, so a coordinate the parser left
    // unwritten fails the comparisons, the zeros of "a b c" included.
    Vector pt{-9, -9, -9};
    char name[260];
    EXPECT_EQ(c.ok, ParsePointsLine(c.line, &pt, name)) << c.line;
    // A refused line has no expected point or name, so neither is looked at.
    if (!c.ok) continue;
    EXPECT_EQ(c.pt.x, pt.x) << c.line;
    EXPECT_EQ(c.pt.y, pt.y) << c.line;
    EXPECT_EQ(c.pt.z, pt.z) << c.line;
    EXPECT_STREQ(c.name, name) << c.line;
  }
}

// The limit for one field lies between 127 and 128 characters: with 128 the whole line is refused,
// and with 127 the name comes back complete. A split field would show up as a wrong name or
// shifted coordinates.
TEST(PointsLine, OverlongFieldIsSkippedNotSplit) {
  const std::string line = std::string(128, 'n') + " 1 2 3";
  Vector pt;
  char name[260];
  EXPECT_FALSE(ParsePointsLine(line.c_str(), &pt, name));
  EXPECT_TRUE(ParsePointsLine((std::string(127, 'n') + " 1 2 3").c_str(), &pt, name));
  EXPECT_EQ(std::string(127, 'n'), name);
}

// Unlike a points line, a location line must have a name, so "1 2 3" is refused here. Coordinates
// may use an exponent: 2e1 reads as 20.
TEST(LocationLine, Readings) {
  struct Case {
    const char* line;
    bool ok;
    Vector pt;
    const char* name;
  } cases[] = {
      {"1 2 3 Tracker 7", true, {1, 2, 3}, "Tracker 7"},
      {"tracker01 -1.5 2e1 0", true, {-1.5, 20, 0}, "tracker01"},
      {"1 2 3", false, {}, ""},
      {"name 1 2", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    Vector pt{};
    char name[260];
    EXPECT_EQ(c.ok, ParseLocationLine(c.line, &pt, name)) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(c.pt.x, pt.x);
    EXPECT_EQ(c.pt.y, pt.y);
    EXPECT_EQ(c.pt.z, pt.z);
    EXPECT_STREQ(c.name, name) << c.line;
  }
}

// The file's point is always (1, 2, 3). Mode 0 keeps it, mode 1 stores (x, -z, y) = (1, -3, 2),
// and mode 2 stores (x, z, y) = (1, 3, 2), so the three differing values show which axis went
// where and with which sign.
TEST(AxisModes, FilePointsStoredZUp) {
  struct Case {
    int mode;
    Vector stored;
  } cases[] = {{0, {1, 2, 3}}, {1, {1, -3, 2}}, {2, {1, 3, 2}}};
  for (const Case& c : cases) {
    Vector v = ScenePointFromFile(c.mode, 1, 2, 3);
    EXPECT_EQ(c.stored.x, v.x);
    EXPECT_EQ(c.stored.y, v.y);
    EXPECT_EQ(c.stored.z, v.z);
  }
}

class PointsFileTest : public ::testing::Test {
 protected:
  PointsFileTest() : scene(1) {}
  void SetUp() override {
    // The private user folder comes first, so that the new scene is made with it already in place.
    UsePrivateUserFolder();
    NewScene(&scene);
    folder = MakeTempDir("ptimport");
  }
  // Gives the position as the scene stores it, which is after the axis mode's conversion and not
  // as the file had it.
  Vector HelperPos(int h) {
    Vector v{};
    scene.Get(DT_VECTOR, &v, sizeof v, A_HELPER, h, HelpF::Pos);
    return v;
  }
  std::string HelperName(int h) {
    Str s;
    scene.GetString(&s, A_HELPER, h, HelpF::Name);
    return s.Text();
  }
  QilI scene;
  std::string folder;
};

TEST_F(PointsFileTest, HelpersFromAYUpFileWithNamesAndSkippedLines) {
  // The edits and the import run with mondoDepth one higher. Every raise needs its matching
  // decrement, here before the checks.
  scene.mondoDepth++;
  // Axis mode 1 turns the file's first point (1, 2, 3) into the stored (1, -3, 2) checked below.
  scene.SetInt(1, A_SCENE, ScnF::AxisMode);
  const std::string path = folder + "/points.txt";
  // Six lines give three helpers: the empty line, the single word and the line that starts with
  // 400 digits are passed over, and reading goes on after each of them.
  WriteTextFile(path, "1 2 3\n\nnonsense\n0.5 -2 7 left roof\n" + std::string(400, '9') + " 1 2\nCorner1 1 1 1\n");
  // Imported helpers are appended, so the count from before the import is also the row of the
  // first new one, and the next two rows follow in the file's order.
  const int before = scene.GetCount(A_HELPER);
  ImportExtraPoints(&scene, path.c_str());
  scene.mondoDepth--;
  ASSERT_EQ(before + 3, scene.GetCount(A_HELPER));
  Vector p = HelperPos(before);
  EXPECT_EQ(1, p.x);
  EXPECT_EQ(-3, p.y);
  EXPECT_EQ(2, p.z);
  EXPECT_EQ("left roof", HelperName(before + 1));
  EXPECT_EQ("Corner1", HelperName(before + 2));
}

TEST_F(PointsFileTest, MissingFileDoesNothing) {
  const int before = scene.GetCount(A_HELPER);
  ImportExtraPoints(&scene, (folder + "/none.txt").c_str());
  ImportTrackerLocations(&scene, (folder + "/none.txt").c_str());
  EXPECT_EQ(before, scene.GetCount(A_HELPER));
  EXPECT_EQ(0, scene.GetCount(A_TRACKER));
}

// What a file's lines cannot give is said once for the file, by line
// numbers, in what the import returns for the box and in the error log:
// both imports.
TEST_F(PointsFileTest, LinesPastTheBoundOrWithANulAndUtf16FilesAreSaid) {
  // Builds little-endian UTF-16 by hand: the byte order mark, then a zero byte after each ASCII
  // character. The lengths are given explicitly because a C string would end at the first zero.
  const std::string utf16 = [] {
    std::string t("\xFF\xFE", 2);
    for (char c : std::string("1 2 3 A\n")) t += std::string(1, c) + std::string(1, '\0');
    return t;
  }();
  // 300 characters pass the bound of 259 by themselves, whatever stands before them on the line.
  const std::string longName(300, 'n');
  std::string twelveCut;
  // Twelve long lines are two more than the ten whose numbers the message lists, which gives its
  // "and 2 more". The number after the L keeps the names distinct within the first 259 bytes.
  for (int i = 0; i < 12; ++i) twelveCut += std::to_string(i) + " 0 0 L" + std::to_string(i) + longName + "\n";
  const struct {
    const char* what;
    // Held as a std::string because two of the texts contain zero bytes. The last one is given its
    // length of 17: 8 bytes for the first line and 9 for the second, zero included.
    std::string text;
    // Rows added, the same number for helpers and for trackers: a line with a cut name still
    // counts, one without a readable point does not.
    int imported;
    const char* said;
  } kCases[] = {
      {"a UTF-16 file", utf16, 0, " is UTF-16 text, which is not read: nothing was imported. Save it as UTF-8 text."},
      {"a name past the bound", "1 2 3 A\n7 8 9 B" + longName + "\n", 2,
       ": Line 2 is longer than 259 characters: its name was cut to fit the first 259."},
      {"coordinates past the bound",
       "1 2 3 C\n" + std::string(400, '9') + " 1 2\n4 5 6 D\n" + std::string(300, 'x') + "\n", 2,
       ": Lines 2 and 4 are longer than 259 characters and do not read as a point in the first 259: they were not "
       "imported."},
      {"twelve names past the bound", twelveCut, 12,
       ": Lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more are longer than 259 characters: their names were cut to fit "
       "the first 259."},
      {"a NUL", std::string("1 2 3 E\n4 5\0 6 F\n", 17), 1, ": Line 2 holds a NUL byte: it was not imported."},
  };
  // Each case's names are new: a tracker of an earlier case's name is
  // moved, not made.
  for (const auto& c : kCases)
    for (const bool locations : {false, true}) {
      // A fresh log for every run, so a message from an earlier case cannot satisfy the search.
      LogLines log;
      // The case's index, taken from its address in the array, keeps the file names apart. The
      // path matters beyond that, since the expected message begins with it.
      const std::string path = folder + "/" + (locations ? "locs" : "points") + std::to_string(&c - kCases) + ".txt";
      WriteTextFile(path, c.text);
      // The scene is shared by all the cases and its rows add up, so only the growth of the table
      // is compared.
      const int table = locations ? A_TRACKER : A_HELPER, before = scene.GetCount(table);
      scene.mondoDepth++;
      const std::string said =
          locations ? ImportTrackerLocations(&scene, path.c_str()) : ImportExtraPoints(&scene, path.c_str());
      scene.mondoDepth--;
      EXPECT_EQ(scene.GetCount(table) - before, c.imported) << c.what << locations;
      EXPECT_EQ(said, path + c.said) << c.what << locations;
      EXPECT_NE(log.Text().find(path + c.said), std::string::npos) << c.what << locations << "\n" << log.Text();
    }
}

// A line past the bound whose coordinates come first keeps them and its
// first 259 bytes, less the start of a UTF-8 character the cut would split;
// bytes that are no UTF-8 are kept as they stand. The line's tail is no
// line of its own.
TEST_F(PointsFileTest, ALongLineKeepsItsPointAndTheStartOfItsName) {
  // Appends whole units, so the result may overshoot the size asked for by part of a unit. 300
  // divides by 1, 2, 3 and 4, so the repeated names are exactly 300 bytes.
  const auto repeated = [](const char* unit, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
  };
  // "7 8 9 " takes 6 of the 259 bytes: 253 are left for the name.
  const struct {
    const char* what;
    std::string name;
    // Of the 253 bytes left, two-byte characters fill 126 × 2 = 252, three-byte ones 84 × 3 = 252
    // and four-byte ones 63 × 4 = 252; the odd byte would begin a split character and is dropped.
    // ASCII and Latin-1 keep all 253. In the last case the cut falls between E9 and A9, and E9
    // stays.
    size_t kept;
  } kCases[] = {
      {"ASCII", repeated("n", 300), 253},
      {"two-byte characters", repeated("\xC3\xA9", 300), 252},
      {"three-byte characters", repeated("\xE2\x82\xAC", 300), 252},
      {"four-byte characters", repeated("\xF0\x9F\x98\x80", 300), 252},
      {"Latin-1 bytes", repeated("\xE9", 300), 253},
      // E9 A9 could begin a three-byte character; the "n" after them says
      // they do not.
      {"Latin-1 bytes that look like a character's start", repeated("n", 252) + "\xE9\xA9" + repeated("n", 40), 253},
  };
  for (const auto& c : kCases)
    for (const bool locations : {false, true}) {
      const std::string path = folder + (locations ? "/longlocs" : "/longpoints") + std::to_string(&c - kCases);
      // The tail would read as a valid point with a name, so taking it for a line of its own would
      // add a second row and fail the count below.
      WriteTextFile(path, "7 8 9 " + c.name + " 4 5 6 tail\n");
      const int table = locations ? A_TRACKER : A_HELPER, before = scene.GetCount(table);
      scene.mondoDepth++;
      const std::string said =
          locations ? ImportTrackerLocations(&scene, path.c_str()) : ImportExtraPoints(&scene, path.c_str());
      scene.mondoDepth--;
      // This has to stop the test on failure, because the row number in "before" is read next and
      // exists only if the import made it.
      ASSERT_EQ(scene.GetCount(table), before + 1) << c.what << locations << said;
      Str got;
      Vector pt{};
      // The two imports keep the point in different fields: a tracker's in LockPos, a helper's in
      // Pos.
      if (locations) {
        scene.GetString(&got, A_TRACKER, before, TrkF::Name);
        scene.Get(DT_VECTOR, &pt, sizeof pt, A_TRACKER, before, TrkF::LockPos);
      } else {
        scene.GetString(&got, A_HELPER, before, HelpF::Name);
        pt = HelperPos(before);
      }
      EXPECT_EQ(std::string(got.Text()), c.name.substr(0, c.kept)) << c.what << locations;
      EXPECT_EQ(pt.x, 7) << c.what << locations;
      EXPECT_EQ(pt.y, 8) << c.what << locations;
      EXPECT_EQ(pt.z, 9) << c.what << locations;
      EXPECT_NE(said.find("Line 1 is longer than 259 characters"), std::string::npos) << said;
    }
}

// A FIFO in the file's place is never waited on (it would wait for a
// writer for ever): the import does nothing, the selection included.
TEST_F(PointsFileTest, AFifoIsNotWaitedOn) {
  const std::string fifo = folder + "/locs.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  scene.mondoDepth++;
  const int t = scene.CreateTracker(scene.activeObject.row);
  // A selected tracker is set up because a location import that does read its file changes the
  // selection; here it must stay.
  scene.SetSelected(t, 1);
  // Empties the stdio buffers before the fork, so that the child does not inherit a copy of output
  // still waiting to be written.
  std::fflush(nullptr);
  // The imports run in a child process: if one blocked, only the child would hang, and the parent
  // gives up after its time limit.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ImportTrackerLocations(&scene, fifo.c_str());
    ImportExtraPoints(&scene, fifo.c_str());
    // The child works on its own copy of the scene, so the parent cannot inspect the result and
    // gets it as the exit status. _exit ends the child without running the test program's exit
    // handlers.
    _exit(scene.GetInt(A_TRACKER, t, TrkF::Selected) == 1 && scene.GetCount(A_TRACKER) == 1 ? 0 : 1);
  }
  scene.mondoDepth--;
  EXPECT_EQ(WaitForChild(child, 10), 0) << "-1: the import waited on the FIFO";
}

TEST_F(PointsFileTest, LocationsMatchCaseFreeOrCreateAndSelectOnlyImported) {
  scene.mondoDepth++;
  const int a = scene.CreateTracker(scene.activeObject.row);
  scene.SetName(a, "TRACKER01");
  const int b = scene.CreateTracker(scene.activeObject.row);
  scene.SetName(b, "Other");
  // The tracker the file does not name starts out selected, to show that the import deselects it.
  scene.SetSelected(b, 1);
  const std::string path = folder + "/locs.txt";
  // One line has its name first and matches an existing tracker in another case; the other has its
  // name last and matches none, so it becomes row 2.
  WriteTextFile(path, "tracker01 1 2 3\n4 5 6 Brand new\n");
  ImportTrackerLocations(&scene, path.c_str());
  scene.mondoDepth--;
  ASSERT_EQ(3, scene.GetCount(A_TRACKER));
  Vector seed{};
  scene.Get(DT_VECTOR, &seed, sizeof seed, A_TRACKER, a, TrkF::LockPos);
  EXPECT_EQ(1, seed.x);
  EXPECT_EQ(2, seed.y);
  EXPECT_EQ(3, seed.z);
  EXPECT_EQ(1, scene.GetInt(A_TRACKER, a, TrkF::IsSeed));
  Str name;
  scene.GetString(&name, A_TRACKER, 2, TrkF::Name);
  EXPECT_STREQ("Brand new", name.Text());
  EXPECT_EQ(1, scene.GetInt(A_TRACKER, a, TrkF::Selected));
  EXPECT_EQ(0, scene.GetInt(A_TRACKER, b, TrkF::Selected));
  EXPECT_EQ(1, scene.GetInt(A_TRACKER, 2, TrkF::Selected));
}

// A tracker the location import makes takes the open tracker panel's
// settings: type, size and aspect, search size, gain, brightness, auto-key
// and key smoothing.
class LocationsWithTrackerPanelTest : public WindowTest {
 protected:
  LocationsWithTrackerPanelTest() : scene(1) {}
  // The panel's window classes are registered once for the suite, after the base class has set up
  // and before any test creates the dialog.
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterTrackerPanelClasses();
  }
  void SetUp() override {
    WindowTest::SetUp();
    UsePrivateUserFolder();
    // The preferences are global and may already exist from an earlier test, so they are created
    // only when there are none.
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    folder = MakeTempDir("ptpanel");
    top = Top(50, 50, 260, 700);
    panel = Make(CreateDialogParam(AppInstance, IDD_TRACKER_PANEL, top, TrackerPanelEntry,
                                   reinterpret_cast<LPARAM>(&scene)));
    ASSERT_NE(panel, nullptr);
    // The dialog got the scene through its creation parameter; this slot is the way back, from the
    // scene to its open panel.
    scene.panelWindows[0] = panel;
  }
  void TearDown() override {
    // The slot is emptied before the base class's teardown, so the scene no longer refers to the
    // window by then.
    scene.panelWindows[0] = nullptr;
    WindowTest::TearDown();
  }
  // Writes the value straight into the spinner's state; no typing or message is simulated.
  void Set(int id, double v) { SpinnerOf(GetDlgItem(panel, id))->value = v; }
  QilI scene;
  std::string folder;
  HWND top = nullptr, panel = nullptr;
};

TEST_F(LocationsWithTrackerPanelTest, ANewTrackerTakesThePanelsSettings) {
  Set(IDC_TRK_SPNSZ, 0.05);
  Set(IDC_TRK_SPNASP, 2);
  Set(IDC_TRK_SPNSRX, 0.1);
  Set(IDC_TRK_SPNSRY, 0.2);
  Set(IDC_TRK_SPNGAIN, 2);
  Set(IDC_TRK_SPNBRITE, 0.25);
  // Key counts are whole numbers while spinners hold fractions: 11.6 is stored as 12 and 3.4 as 3,
  // which is rounding to the nearest. Truncation would give 11.
  Set(IDC_TRK_SPNAKEY, 11.6);
  Set(IDC_TRK_SPNMIX, 3.4);
  PanelButt(GetDlgItem(panel, IDC_TRK_TYPE))->choice = 2;
  const std::string path = folder + "/locs.txt";
  WriteTextFile(path, "4 5 6 Brand new\n");
  scene.mondoDepth++;
  ImportTrackerLocations(&scene, path.c_str());
  scene.mondoDepth--;
  ASSERT_EQ(1, scene.GetCount(A_TRACKER));
  // Size, aspect and search size are read for a frame, so they are asked for at the scene's
  // current one.
  const int f = scene.currentFrame;
  EXPECT_EQ(2, scene.GetInt(A_TRACKER, 0, TrkF::Kind));
  EXPECT_DOUBLE_EQ(0.05, scene.GetSize(0, f));
  EXPECT_DOUBLE_EQ(2, scene.GetAspect(0, f));
  double u = 0, v = 0;
  scene.GetSearchSize(0, f, &u, &v);
  EXPECT_DOUBLE_EQ(0.1, u);
  EXPECT_DOUBLE_EQ(0.2, v);
  EXPECT_DOUBLE_EQ(0.25, scene.GetDouble(A_TRACKER, 0, TrkF::Gain));
  EXPECT_DOUBLE_EQ(0.25, scene.GetDouble(A_TRACKER, 0, TrkF::Brightness));
  EXPECT_EQ(12, scene.GetInt(A_TRACKER, 0, TrkF::AutoKey));
  EXPECT_EQ(3, scene.GetInt(A_TRACKER, 0, TrkF::Smooth));
  EXPECT_EQ(1, scene.GetInt(A_TRACKER, 0, TrkF::IsSeed));
}

}  // namespace
