// The start window: its pictures (halving, cross-fades, the custom pictures'
// order and what happens to pictures it cannot show), its layout and tile
// texts, and the window's clicks, keys and size message.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "panels/splashimages.h"
#include "panels/splashpopup.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

namespace {

// Writes a JPEG whose samples are all 128, so callers vary only size and channel count. A failed
// open is a fatal assertion in a helper, which ends this function but not the test that called it.
void WriteJpeg(const std::string& path, int w, int h, int components) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * components, 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Finishing flushes the last compressed data through the stdio destination, so the file may be
  // closed only afterwards.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

SplashBitmap Filled(int w, int h, int bits, uint8_t value) {
  SplashBitmap b = NewSplashBitmap(w, h, bits);
  // Filling starts at byte 54, which leaves what NewSplashBitmap wrote before it untouched. Every
  // byte after it gets the value, alpha included in a 32-bit picture.
  std::fill(b.bytes.begin() + 54, b.bytes.end(), value);
  return b;
}

TEST(SplashImages, HalvingAveragesBlocksAndKeepsTheBitCount) {
  SplashBitmap b = Filled(4, 2, 24, 0);
  // The first block's blue values 1, 2 (row 0) and 2, 2 (row 1): mean 1.
  b.Pixels()[0] = 1, b.Pixels()[3] = 2, b.Pixels()[b.RowBytes()] = 2, b.Pixels()[b.RowBytes() + 3] = 2;
  const SplashBitmap half = HalveSplashBitmap(b);
  ASSERT_EQ(half.Width(), 2);
  ASSERT_EQ(half.Height(), 1);
  EXPECT_EQ(half.Bits(), 24);
  // The block sums to 1 + 2 + 2 + 2 = 7, and 7 / 4 = 1.75 is cut to 1. Rounding would give 2, so
  // this pins the truncation.
  EXPECT_EQ(half.Pixels()[0], 1);
  const SplashBitmap big = HalveSplashBitmap(BuiltInSplash(0));
  EXPECT_EQ(big.Width(), 1920);
  EXPECT_EQ(big.Height(), 1080);
  // All four channels of the input are 9, so averaging alone would give an alpha of 9. The 255
  // expected below shows that alpha is set, not averaged.
  const SplashBitmap four = HalveSplashBitmap(Filled(4, 4, 32, 9));
  EXPECT_EQ(four.Pixels()[3], 255) << "alpha of a halved 32-bit picture";
  EXPECT_EQ(four.Pixels()[0], 9);
}

TEST(SplashImages, CrossFadesWeighTo255AndAgreeOnThePoolAndOneThread) {
  // The height of 8 meets the multiple-of-4 rule checked at the end, while the width of 6 shows
  // that widths are not bound by it.
  const SplashBitmap white = Filled(6, 8, 24, 255), black = Filled(6, 8, 24, 0);
  const SplashBitmap start = MixSplashBitmaps(nullptr, white, black, 0, false);
  ASSERT_EQ(start.Bits(), 32);
  // At weight 0 the first picture counts 255 / 255, but the sum is shifted by 8: 255 * 255 =
  // 65025, and 65025 >> 8 = 254. Pure white therefore loses one step.
  EXPECT_EQ(start.Pixels()[0], 254) << "the weights sum to 255, not 256";
  EXPECT_EQ(start.Pixels()[3], 255);
  SplashBitmap a = NewSplashBitmap(640, 480, 24), b = NewSplashBitmap(640, 480, 24);
  // The two multipliers wrap at 256 and make neighbouring bytes differ, so a swapped row, channel
  // or picture would change the result.
  for (size_t i = 54; i < a.bytes.size(); ++i) a.bytes[i] = static_cast<uint8_t>(i * 7), b.bytes[i] = static_cast<uint8_t>(i * 13);
  // Pool workers run for the rest of the program: the pool is never freed.
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  for (bool gl : {false, true}) {
    // The null pool takes the single-threaded path. Both paths must give identical bytes, so
    // splitting the work may not alter rounding or leave rows out.
    const SplashBitmap one = MixSplashBitmaps(nullptr, a, b, 77, gl), many = MixSplashBitmaps(pool, a, b, 77, gl);
    EXPECT_EQ(one.bytes, many.bytes) << "glOrder " << gl;
    const uint8_t* p0 = a.Pixels();
    const uint8_t* p1 = b.Pixels();
    // The weights are 255 - 77 = 178 for the first picture and 77 for the second. With pixels from
    // byte 54 the blues are 122 and 190: (21716 + 14630) >> 8 = 141. In GL order blue is the third
    // byte instead of the first.
    EXPECT_EQ(one.Pixels()[gl ? 2 : 0], (p0[0] * 178 + p1[0] * 77) >> 8) << "blue lands where the order puts it";
  }
  EXPECT_TRUE(MixSplashBitmaps(nullptr, Filled(6, 6, 24, 1), Filled(6, 6, 24, 1), 9, false).Empty())
      << "a height that is not a multiple of 4";
  // Both heights, 8 and 8, are multiples of 4, so only the differing widths can cause the empty
  // result.
  EXPECT_TRUE(MixSplashBitmaps(nullptr, white, Filled(8, 8, 24, 1), 9, false).Empty()) << "sizes differ";
}

// An empty result apart, the set is ordered by file name alone: A.jpg from the user's folder comes
// before b.jpg from the program's, whatever the letter case or folder. Dot files and other endings
// are left out.
TEST(SplashImages, CustomPicturesSortByNameAcrossBothFolders) {
  const std::string root = TestFolder(), app = root + "/app", user = root + "/user";
  std::filesystem::create_directories(app + "/Custom Splash");
  std::filesystem::create_directories(user);
  for (const std::string& p : {app + "/Custom Splash/b.jpg", user + "/Custom Splash/A.jpg", app + "/Custom Splash/c.jpg",
                               app + "/Custom Splash/.hidden.jpg", app + "/Custom Splash/d.png"}) {
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The content is no JPEG, yet the files are gathered: names decide here, and a bad picture is
    // found only when it is loaded.
    WriteTextFile(p, "x");
  }
  SplashImageSet set;
  GatherSplashImages(&set, app, user);
  ASSERT_EQ(set.paths.size(), 3u);
  EXPECT_EQ(std::filesystem::path(set.paths[0]).filename(), "A.jpg");
  EXPECT_EQ(std::filesystem::path(set.paths[1]).filename(), "b.jpg");
  EXPECT_EQ(std::filesystem::path(set.paths[2]).filename(), "c.jpg");
  EXPECT_TRUE(set.custom);
  EXPECT_EQ(set.count, 3);

  SplashImageSet none;
  const std::string empty = root + "/empty";
  std::filesystem::create_directories(empty);
  // With no program folder and no pictures in the user's, the set falls back to the built-in
  // pictures.
  GatherSplashImages(&none, "", empty);
  EXPECT_TRUE(std::filesystem::is_directory(empty + "/Custom Splash")) << "made on first use";
  EXPECT_FALSE(none.custom);
  EXPECT_EQ(none.count, kBuiltInSplashCount);

  // The cases pin the order. Digits compare as characters, so 2 does not come before 10, and
  // folders do not count, or x would put the first pair the other way. The lead byte of the
  // accented letter sorts before A. A backslash ends a folder just as a slash does: b comes before
  // c although k follows a. Names equal but for case are not less than each other, which a sort
  // needs.
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {{"x/2.jpg", "y/10.jpg", false},   {"pic.9", "pic.10", false}, {"a/\xC3\xA9.jpg", "a/A.jpg", true},
               {"C:zed.jpg", "C:Abc.jpg", false}, {"k\\b.jpg", "a/c.jpg", true}, {"same.jpg", "SAME.JPG", false}};
  for (const Case& c : cases) EXPECT_EQ(SplashPathLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Dropping a picture moves the later ones down one place, so repeated loads of index 1 try b, c, d
// and e in turn. The first picture loaded, a.jpg at 64 x 48, sets the size the others must match.
TEST(SplashImages, PicturesThatCannotBeShownLeaveTheSet) {
  const std::string dir = TestFolder() + "/pics";
  std::filesystem::create_directories(dir);
  WriteJpeg(dir + "/a.jpg", 64, 48, 3);
  WriteTextFile(dir + "/b.jpg", std::string("\xFF\xD8\xFF\xE0 not a picture", 20));
  WriteJpeg(dir + "/c.jpg", 32, 24, 3);
  WriteJpeg(dir + "/d.jpg", 64, 44, 1);
  WriteJpeg(dir + "/e.jpg", 64, 48, 3);
  WriteJpeg(dir + "/f.jpg", 66, 46, 3);
  SplashImageSet set;
  set.custom = true;
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) set.paths.push_back(dir + "/" + n + ".jpg");
  set.count = 6;
  // This set is filled by hand, not by GatherSplashImages, so the full and half lists must be
  // sized here to match the paths.
  set.full.resize(6);
  set.half.resize(6);
  EXPECT_EQ(LoadSplashImage(&set, 0), kSplashLoaded);
  EXPECT_EQ(set.half[0].Width(), 32);
  EXPECT_EQ(LoadSplashImage(&set, 1), kSplashDropped) << "a corrupt file";
  EXPECT_EQ(LoadSplashImage(&set, 1), kSplashDroppedSize) << "another size";
  // 44 is a multiple of 4, but its half, 22, is not, and a cross-fade refuses such a height. The
  // picture also differs in size from a.jpg, yet the plain drop is reported, so the height rule
  // wins over the size rule.
  EXPECT_EQ(LoadSplashImage(&set, 1), kSplashDropped) << "a height not a multiple of 8 (a grey picture)";
  EXPECT_EQ(LoadSplashImage(&set, 1), kSplashLoaded);
  // After three drops the set is a, e, f, so f.jpg now stands at index 2. Its height, 46, is no
  // multiple of 8.
  EXPECT_EQ(LoadSplashImage(&set, 2), kSplashDropped) << "odd sizes";
  ASSERT_EQ(set.count, 2);
  EXPECT_EQ(std::filesystem::path(set.paths[1]).filename(), "e.jpg");

  SplashImageSet lone;
  lone.custom = true;
  lone.paths = {dir + "/b.jpg"};
  lone.count = 1;
  lone.full.resize(1);
  lone.half.resize(1);
  EXPECT_EQ(LoadSplashImage(&lone, 0), kSplashDropped);
  EXPECT_FALSE(lone.custom) << "with no custom picture left the built-in ones show";
  EXPECT_EQ(lone.count, kBuiltInSplashCount);
}

// Tiles repeat every 50 points, and one is kept only if its bottom lies more than 40 points above
// the window's edge. At height 300 the third leaves 56 points, while a fourth would leave 6.
TEST(SplashLayout, ButtonsTilesAndTheirHits) {
  const SplashLayout l = LayOutSplash(1600, 300, 10);
  ASSERT_EQ(l.tiles.size(), 3u) << "bottoms 144, 194, 244 clear the bottom edge; 294 does not";
  EXPECT_EQ(LayOutSplash(1600, 184, 3).tiles.size(), 0u) << "a bottom exactly 40 points from the edge is too close";
  EXPECT_EQ(LayOutSplash(1600, 185, 3).tiles.size(), 1u);
  // Here g = 1000 / 3 = 333, so the first button starts at 1600 - 1020 + 8 = 588 and the third
  // ends at 580 + 999 - 8 = 1571.
  const int d = 1020, g = (d - 20) / 3;
  EXPECT_EQ(l.buttons[0].left, 1600 - d + 8);
  EXPECT_EQ(l.buttons[2].right, 1600 - d + 3 * g - 8);
  EXPECT_EQ(l.tiles[2].top, 206);
  EXPECT_EQ(SplashHitTest(l, l.buttons[1].left, 30), kSplashHoverOpen);
  EXPECT_EQ(SplashHitTest(l, l.buttons[1].right, 30), kSplashHoverNone) << "right edges are outside";
  // A hit on a tile returns its index: the second tile spans 156 to 194, so y = 160 gives 1.
  EXPECT_EQ(SplashHitTest(l, 1500, 160), 1);
  // 570 points cannot hold the 1020-point block, and no sampled point may then react.
  const SplashLayout narrow = LayOutSplash(570, 600, 4);
  for (int x = 0; x < 570; x += 3)
    for (int y = 0; y < 600; y += 3) ASSERT_EQ(SplashHitTest(narrow, x, y), kSplashHoverNone) << x << "," << y;
}

TEST(SplashLayout, TileTextsAndTheFormForForeignNames) {
  // Each byte counts as 10 points, so the expected texts can be worked out by hand.
  auto measure = [](const std::string& t) { return 10.0 * t.size(); };
  EXPECT_EQ(SplashTileText("/a/shot.qmf", 400, measure), "/a/shot");
  EXPECT_EQ(SplashTileText("/a/shot.QMF", 400, measure), "/a/shot.QMF");
  EXPECT_EQ(SplashTileText(".qmf", 400, measure), "") << "a name of the ending alone loses it too";
  // Eleven characters would measure 110 and stay under 112, yet ten are expected: part of the
  // given width is held back. The dots count towards the ten.
  EXPECT_EQ(SplashTileText("/long/folder/shot.qmf", 112, measure), "...er/shot") << "100 points: 10 characters";
  EXPECT_EQ(SplashTileText("/x/abcdefgh.qmf", 10, measure), "...h") << "nothing fits: the last character";
  // One non-ASCII character in each of two names does not call for the form, while two in a single
  // name do.
  EXPECT_FALSE(SplashNeedsGdiForm({"/a/caf\xC3\xA9.qmf", "/b/\xE6\x97\xA5.qmf"}));
  EXPECT_TRUE(SplashNeedsGdiForm({"/a/plain.qmf", "/b/\xE6\x97\xA5\xE6\x9C\xAC.qmf"}));
  EXPECT_NE(SplashCopyrightLine().find("Quillmere"), std::string::npos);
}

// The window procedure and the dialog hook are plain functions with no access to the fixture, so
// they record here. SetUp empties both lists before each test.
std::vector<WPARAM> gCommands;
std::vector<std::string> gMessages;
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) gCommands.push_back(wParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
// Takes the place of a dialog: it records caption and text joined by a bar and answers OK at once,
// so no test waits for a user. Null strings are recorded as empty.
int Answer(int, const char* caption, const char* text) {
  gMessages.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
  return IDOK;
}

// Gives each test a main window, a custom picture folder of its own and recorded commands and
// messages. The program globals it replaces are saved first and put back in TearDown.
class SplashWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "SplashTestMain";
    RegisterClass(&wc);
    RegisterSplashPopup();
    previousMain = MainWindow;
    previousScene = TheSceneInterface;
    main = CreateWindowEx(0, "SplashTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 1600, 900, nullptr, nullptr, nullptr,
                          nullptr);
    MainWindow = main;
    // The pointer leads to a single char, not to a scene object, so code reached from these tests
    // may compare it but must not call through it.
    TheSceneInterface = reinterpret_cast<QilI*>(&sceneStandIn);
    previousHook = SetDialogAnswerHook(Answer);
    previousUser = UserFolder;
    user = TestFolder() + "/user";
    std::filesystem::create_directories(user);
    // UserFolder points into the string's own buffer, so user must not be changed until TearDown
    // has restored the old pointer.
    UserFolder = user.data();
    gCommands.clear();
    gMessages.clear();
  }
  void TearDown() override {
    // The pane is null in a test that never got as far as creating it. It goes before its parent,
    // because destroying main would destroy the child too and leave a stale handle.
    if (pane) DestroyWindow(pane);
    DestroyWindow(main);
    MainWindow = previousMain;
    TheSceneInterface = previousScene;
    SetDialogAnswerHook(previousHook);
    // Pictures and recent files outlive the windows, and leftovers could change what a later test
    // shows.
    std::filesystem::remove_all(user + "/Custom Splash");
    UserFolder = previousUser;
    ClearMRUList("MRU Quillmere Files", "MRUQuillmereFiles");
    WindowTest::TearDown();
  }
  void Open() {
    pane = CreateWindowEx(0, "SplashPopup", "", WS_CHILD | WS_VISIBLE, 0, 0, 1600, 900, main, nullptr, nullptr, nullptr);
    ASSERT_NE(pane, nullptr);
    // UpdateWindow paints before it returns, so callers can check the effects of the first paint
    // right after Open.
    UpdateWindow(pane);
  }
  // The user's folder of custom pictures, made.
  std::string CustomFolder() {
    const std::string folder = user + "/Custom Splash";
    std::filesystem::create_directories(folder);
    return folder;
  }
  void Click(int x, int y) {
    SendMessage(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(pane, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  HWND main = nullptr, pane = nullptr, previousMain = nullptr;
  QilI* previousScene = nullptr;
  DialogAnswerHook previousHook = nullptr;
  char sceneStandIn = 0;
  std::string user;
  char* previousUser = nullptr;
};

TEST_F(SplashWindow, ButtonsAndTilesSendTheMenuCommandsUntilReturnHidesThem) {
  const std::string dir = TestFolder();
  for (const char* name : {"/one.qmf", "/two.qmf"}) {
    WriteTextFile(dir + name, "scene");
    AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", (dir + name).c_str(), kPrefMRUFileCount);
  }
  Open();
  // The same size and number of files as the open pane, so these rectangles match what it shows.
  const SplashLayout l = LayOutSplash(1600, 900, 2);
  Click(l.buttons[0].left + 5, 40);
  Click(l.buttons[1].left + 5, 40);
  Click(l.tiles[1].left + 5, l.tiles[1].top + 5);
  // This point lies left of the 1020-point block, which starts at 580, so it must add no command.
  Click(10, 500);
  EXPECT_EQ(gCommands, (std::vector<WPARAM>{40001, 40002, 51001}));
  SendMessage(pane, WM_KEYDOWN, VK_RETURN, 0);
  Click(l.buttons[0].left + 5, 40);
  EXPECT_EQ(gCommands.size(), 3u) << "hidden buttons do not react";
  SendMessage(pane, WM_KEYDOWN, VK_RETURN, 0);
  Click(l.buttons[0].left + 5, 40);
  EXPECT_EQ(gCommands.size(), 4u);
}

// Each slide timer starts a cross-fade while the show runs; Space stops a
// running show and starts a stopped one for 15 more.
TEST_F(SplashWindow, SpaceStopsTheSlideShowAndASecondSpaceRestartsIt) {
  const std::string folder = CustomFolder();
  WriteJpeg(folder + "/a.jpg", 64, 48, 3);
  WriteJpeg(folder + "/b.jpg", 64, 48, 3);
  // A slide only advances while main is the active window, so it is shown and activated before the
  // pane opens.
  ShowWindow(main, SW_SHOW);
  SetActiveWindow(main);
  Open();  // its first paint loads the next picture
  // Each step may press Space, then sends the given number of slide timers and counts the fades.
  // The third restarts the show: 15 of 16 timers fade, and the last finds it stopped. Hence the
  // fourth press starts it again, and the fifth stops it.
  struct Step {
    bool space;
    int slides, fades;
  } const steps[] = {
      {false, 1, 1},  // the show runs
      {true, 3, 0},
      {true, 16, 15},
      {true, 1, 1},  // after the 15
      {true, 1, 0},
  };
  for (const Step& step : steps) {
    if (step.space) SendMessage(pane, WM_KEYDOWN, VK_SPACE, 0);
    int fades = 0;
    for (int i = 0; i < step.slides; ++i) {
      ASSERT_EQ(GetActiveWindow(), main) << "a covered main window holds the picture";
      // The timer message is sent directly, so the test does not depend on real time passing.
      SendMessage(pane, WM_TIMER, kSplashSlideTimer, 0);
      // A cross-fade runs on its own timer, stopped here before it fires.
      if (KillTimer(pane, kSplashFadeTimer)) ++fades;
    }
    EXPECT_EQ(fades, step.fades) << "of " << step.slides << " slides after " << (step.space ? "Space" : "opening");
  }
}

// Both b.jpg and c.jpg differ in size from a.jpg and are dropped in one search for the next
// picture, but only one message may appear.
TEST_F(SplashWindow, CustomPicturesOfAnotherSizeAreSaidOnceAndLeftOut) {
  const std::string folder = CustomFolder();
  WriteJpeg(folder + "/a.jpg", 64, 48, 3);
  WriteJpeg(folder + "/b.jpg", 32, 24, 3);
  WriteJpeg(folder + "/c.jpg", 32, 24, 3);
  WriteJpeg(folder + "/d.jpg", 64, 48, 3);
  Open();
  // The first paint showed a.jpg and then loaded the next one shown.
  ASSERT_EQ(gMessages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(gMessages[0].rfind("Quillmere Splash Screen|All Custom Splash images must be the same size!", 0), 0u)
      << gMessages[0];
  ASSERT_TRUE(IsWindow(pane)) << "the program goes on";
  // UpdateWindow paints only if part of the window is invalid, so the pane is invalidated first.
  // The second paint must not repeat the message.
  InvalidateRect(pane, nullptr, FALSE);
  UpdateWindow(pane);
  EXPECT_EQ(gMessages.size(), 1u);
}

}  // namespace
