// The preview movie through its settings dialog: a tiny scene rendered off
// screen into an image sequence in a temporary folder and read back, the
// start refusals, a failed start, and Cancel during a render.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/png.h"
#include "image/writerchoice.h"
#include "panels/spinner.h"
#include "persp/perspect.h"
#include "persp/perspprvu.h"
#include "persp/panels/prvdlg.h"
#include "persp/prvrender.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "testing/testutil.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"

namespace {


bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Numbered(const std::string& dir, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "/prv_%04d.png", n);
  return dir + name;
}

class PreviewMovieTest : public ModalDialogTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    InstallShotImages(kShotImagesOfShots);
    if (!TheWFPrefs) WFPStore::Create();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
    RegisterSpinner();
    RegisterBoxer();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    char templ[] = "/tmp/qm_prvmovieXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    cam = NewScene(&scene);
    scene.activeObject = cam;
    scene.mainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    scene.Begin(QM_BEGIN_TAG);
    // A 24 x 16 still shot of frames 0 .. 2.
    ImgBuffer* image = NewGeneric24(24, 16, nullptr, 1);
    std::vector<uint8_t> row(3 * 24, 90);
    for (int y = 0; y < 16; ++y) image->PutRow8(0, y, 24, row.data());
    const std::string still = dir + "/still_0001.bmp";
    ASSERT_EQ(WriteImageFile(still.c_str(), image, nullptr, 1.0), 1);
    delete image;
    scene.SetString(still.c_str(), A_SHOT, 0, ShotF::Name);
    scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(2, A_SHOT, 0, ShotF::Stop);
    scene.ResyncShots();
    scene.Accept("set-up");
    scene.playStart = 0;
    scene.playStop = 2;
    view = new Perspect(nullptr, &scene, 13, nullptr);
    view->lockObject = -1;
    options = PreviewOptions{};
    options.rgb = 1;
    options.squarePixels = 1;
    opened.clear();
    said.clear();
    SetDialogAnswerHook(Answer);
    ThePreviewOpener = [](const char* target) {
      opened.push_back(target);
      return 1;
    };
  }
  void TearDown() override {
    ThePreviewOpener = nullptr;
    SetDialogAnswerHook(nullptr);
    delete view;
    if (scene.holding) scene.Cancel();
    ModalDialogTest::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
  }
  // Answers message boxes (noting their text) and presses the buttons of
  // the preview dialog once it is up.
  void PressWhenUp(std::vector<int> buttons) {
    ModalDriver() = [this, buttons](HWND d, int id) {
      if (id != IDD_PREVIEW) return;
      dialog = d;
      for (int b : buttons) PostMessage(d, WM_COMMAND, b, 0);
    };
  }
  static int Answer(int templateId, const char*, const char* text) {
    if (templateId != -1) return kNoAnswer;
    said.push_back(text ? text : "");
    return IDOK;
  }
  // The pixels of a written frame, blue, green, red per pixel.
  std::vector<uint8_t> Frame(const std::string& path, int* w, int* h) {
    ImgBuffer* image = ReadPNGFile(path.c_str(), nullptr);
    if (!image) return {};
    *w = image->Wid();
    *h = image->Hei();
    std::vector<uint8_t> px(3 * size_t(*w) * *h);
    for (int y = 0; y < *h; ++y) image->GetRow8(0, y, *w, &px[3 * size_t(y) * *w]);
    image->Release();
    return px;
  }

  QilI scene{1};
  ObjRef cam;
  std::string dir;
  Perspect* view = nullptr;
  PreviewOptions options;
  HWND dialog = nullptr;
  static std::vector<std::string> said, opened;
};
std::vector<std::string> PreviewMovieTest::said, PreviewMovieTest::opened;

TEST_F(PreviewMovieTest, RendersEveryFrameOfTheRangeAtTheShotsSquarePixelSize) {
  struct Case {
    int quality;
    int tolerance;  // averaging identical samples may lose one step
  } cases[] = {{0, 0}, {2, 1}};
  for (const Case& c : cases) {
    options.file = Numbered(dir, 1);
    options.quality = c.quality;
    PressWhenUp({1});
    RunPreviewMovieDialog(&scene, view, &options);
    EXPECT_TRUE(said.empty()) << said.front();
    for (int n = 1; n <= 3; ++n) {
      int w = 0, h = 0;
      const std::vector<uint8_t> px = Frame(Numbered(dir, n), &w, &h);
      ASSERT_FALSE(px.empty()) << "frame " << n << " quality " << c.quality;
      // 16 rows at image aspect 1.5 with square pixels: 24 x 16.
      EXPECT_EQ(w, 24);
      EXPECT_EQ(h, 16);
      // The background colour fills the corner far from the grid and label.
      const int bg = PrefColor(325);
      const int rgb[3] = {bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[2 - k], rgb[k], c.tolerance) << "channel " << k;
    }
    EXPECT_FALSE(Exists(Numbered(dir, 4)));
    EXPECT_TRUE(opened.empty()) << "an image sequence is not opened";
    unlink(Numbered(dir, 1).c_str()), unlink(Numbered(dir, 2).c_str()), unlink(Numbered(dir, 3).c_str());
  }
}

TEST_F(PreviewMovieTest, StartRefusesWithoutAFileOrWithChannelsTheWriterCannotTake) {
  struct Case {
    std::string file;
    int depth;
    const char* says;
  } cases[] = {
      {"", 0, "No file name present"},
      {"/prv.xyz", 0, "Invalid RGB/Alpha/Depth channel selections"},
      {"/prv_0001.jpg", 1, "Invalid RGB/Alpha/Depth channel selections"},
  };
  for (const Case& c : cases) {
    said.clear();
    options.file = c.file.empty() ? "" : dir + c.file;
    options.depth = c.depth;
    // Start is refused; Cancel then closes the idle dialog.
    PressWhenUp({1, 2});
    RunPreviewMovieDialog(&scene, view, &options);
    ASSERT_EQ(said.size(), 1u) << c.file;
    EXPECT_EQ(said[0].rfind(c.says, 0), 0u) << said[0];
    EXPECT_FALSE(Exists(dir + "/prv_0001.jpg"));
  }
}

TEST_F(PreviewMovieTest, AFailedStartLeavesNoWriterContextOrFile) {
  // The writer cannot open a file in a folder that does not exist.
  options.file = dir + "/missing/prv.mp4";
  PreviewRender r;
  r.view = view;
  r.options = &options;
  EXPECT_EQ(StartPreviewMovie(&r), 0);
  EXPECT_EQ(r.writer, nullptr);
  EXPECT_EQ(r.glView, nullptr);
  EXPECT_EQ(r.fbo, 0u);
  EXPECT_EQ(r.nextFrame.load(), -1);
  EXPECT_FALSE(Exists(options.file));
  EXPECT_EQ(FinishPreviewMovie(&r), 0);
  EXPECT_TRUE(opened.empty());
}

// A movie over a file with other names is refused (the muxer would part
// it from them), and the user told which file and why; the file stays.
TEST_F(PreviewMovieTest, AMovieOverAFileWithOtherNamesIsRefusedAndSaid) {
  options.file = dir + "/prv.mp4";
  WriteTextFile(options.file, "an earlier movie");
  ASSERT_EQ(link(options.file.c_str(), (dir + "/shared.mp4").c_str()), 0);
  PreviewRender r;
  r.view = view;
  r.options = &options;
  EXPECT_EQ(StartPreviewMovie(&r), 0);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("The preview movie could not be written to " + options.file + ": it has other names", 0), 0u)
      << said[0];
  EXPECT_EQ(ReadTextFile(options.file), "an earlier movie");
}

TEST_F(PreviewMovieTest, AFinishedMovieIsOpenedOnce) {
  options.file = dir + "/prv.mp4";
  PressWhenUp({1});
  RunPreviewMovieDialog(&scene, view, &options);
  ASSERT_TRUE(Exists(options.file));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "file:" + options.file);
  const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" + options.file + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[64] = {};
  const bool got = fgets(out, sizeof out, p) != nullptr;
  pclose(p);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::atoi(out), 3);
}

TEST_F(PreviewMovieTest, CancelStopsBeforeTheNextFrameAndKeepsTheFramesWritten) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(100000, A_SHOT, 0, ShotF::Stop);
  scene.Accept("long shot");
  scene.playStop = 100000;
  options.file = Numbered(dir, 1);
  // Cancel reaches the dialog right after the first slice.
  PressWhenUp({1, 2});
  RunPreviewMovieDialog(&scene, view, &options);
  int written = 0;
  while (Exists(Numbered(dir, written + 1))) ++written;
  // Cancel may even land before the first slice; the render stops within
  // a slice or two, far short of the range, with no gap in the sequence.
  EXPECT_LT(written, 5000);
  EXPECT_FALSE(Exists(Numbered(dir, written + 2)));
  EXPECT_EQ(scene.stopFlag.load(), 1);
}

}  // namespace
