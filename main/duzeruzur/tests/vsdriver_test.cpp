/*
 * Drives DuzeRuzurRun over a small scene and checks what a run leaves behind: the files on disk,
 * the messages and openings it reports, its return value and the undo steps it adds. The fixture
 * installs hooks that feed the run one fixed picture and record its reports. The hooks capture
 * nothing, so the picture and the records live in globals that SetUp sets or clears. A test
 * changes the settings before it builds the run, since the run receives them in its constructor.
 */
#include "duzeruzur/vsdriver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "duzeruzur/tests/wallscene.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "testing/testutil.h"

namespace {

ImgBuffer* gPicture = nullptr;
// Raised when the picture has been asked for gCancelAfter times (0 never).
std::atomic<int>* gCancel = nullptr;
int gCancelAfter = 0, gAsked = 0;
ImgBuffer* PictureOf(QilI*, int, int) {
  // The count is 1 on the first call, so a gCancelAfter of 0 does not match. The call that raises
  // the flag still hands out the picture, which lets the frame in progress be completed.
  if (++gAsked == gCancelAfter && gCancel) gCancel->store(1);
  gPicture->AddRef();
  return gPicture;
}
void SizeOf(QilI*, int, int* w, int* h) { *w = gPicture->Wid(), *h = gPicture->Hei(); }

std::vector<std::string> gMessages, gOpened;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class RunTest : public WallSceneTest {
protected:
  void SetUp() override {
    WallSceneTest::SetUp();
    gPicture = picture;
    SetDuzeRuzurImageSource(DuzeRuzurImageSource{PictureOf, SizeOf});
    gMessages.clear();
    gOpened.clear();
    // The comma drops what emplace_back returns, and the hook answers 1.
    InstallDuzeRuzurReport(DuzeRuzurReportHook{[](const char* t) { gMessages.emplace_back(t); },
                                               [](const char* uri) { return gOpened.emplace_back(uri), 1; }});
    settings.viewId = camId;
    settings.sourceId = settings.viewId;
    // Both ends count: frames 4, 5 and 6 make the three files or failures expected below.
    settings.firstFrame = 4, settings.lastFrame = 6;
    settings.edgeAA = 0;
    dir = MakeTempDir("duzeruzur");
  }
  void TearDown() override {
    InstallDuzeRuzurReport(DuzeRuzurReportHook{});
    WallSceneTest::TearDown();
  }
  int RunTo(const std::string& name) {
    DuzeRuzurRun run(&scene, settings, name.c_str(), "");
    return run.Run(nullptr);
  }
  DuzeRuzurSettings settings;
  std::string dir;
};

TEST_F(RunTest, ASequenceWritesOneNumberedFilePerFrame) {
  EXPECT_EQ(RunTo(dir + "/out.png"), 1);
  EXPECT_TRUE(gMessages.empty());
  // The first file keeps the name as given and the later ones get 1 and 2, so the numbers follow
  // the place in the run and not the scene frames 4 to 6.
  for (const char* name : {"/out.png", "/out1.png", "/out2.png"}) EXPECT_TRUE(Exists(dir + name)) << name;
  EXPECT_FALSE(Exists(dir + "/out3.png"));
  EXPECT_TRUE(gOpened.empty());  // play-when-done opens movies only
}

TEST_F(RunTest, AnUnknownExtensionWritesNothing) {
  EXPECT_EQ(RunTo(dir + "/out.xyz"), 0);
  EXPECT_EQ(RunTo(dir + "/out"), 0);
  EXPECT_FALSE(Exists(dir + "/out.xyz"));
}

TEST_F(RunTest, FramesThatCannotBeWrittenFailTheRunNamingTheFirst) {
  const std::string folder = dir + "/missing";  // no such folder: every write fails
  EXPECT_EQ(RunTo(folder + "/out0007.png"), 0);
  ASSERT_EQ(gMessages.size(), 1u);
  // The run goes on after a failed write and reports once, so the count is 3 while the name is the
  // first frame's.
  EXPECT_EQ(gMessages[0], "3 frame(s) could not be written, the first " + folder + "/out0007.png.\n");
}

TEST_F(RunTest, AnUnknownTimeModeFailsBeforeAnyFrame) {
  settings.timeMode = 12;
  EXPECT_EQ(RunTo(dir + "/out.png"), 0);
  EXPECT_FALSE(Exists(dir + "/out.png"));
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "DuzeRuzur time mode 12 is unknown; nothing was rendered.\n");
}

TEST_F(RunTest, ARenderProblemStopsAfterItsFrame) {
  settings.outMode = 2;  // a texture map needs one mesh with coordinates
  settings.texWidth = settings.texHeight = 64;
  EXPECT_EQ(RunTo(dir + "/tex.png"), 0);
  // The frame that met the problem is still written; the run stops before the second one, so
  // tex1.png is missing.
  EXPECT_TRUE(Exists(dir + "/tex.png"));
  EXPECT_FALSE(Exists(dir + "/tex1.png"));
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "Mesh does not have required texture coordinates.");
}

TEST_F(RunTest, AScriptRunOfASearchModeAddsNoUndoStep) {
  scene.Accept("fixture");
  // Counted after Accept, so that the fixture's own edits are not taken for steps of the run.
  const int steps = scene.undoable.Count();
  settings.timeMode = 4;
  EXPECT_EQ(RunTo(dir + "/d.png"), 1);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_FALSE(scene.holding);
  scene.Begin(QM_BEGIN_TAG);
}

TEST_F(RunTest, AKeyedPhaseRunIsOneUndoStepAndKeysTheChosenFrames) {
  scene.Accept("fixture");
  scene.mondoDepth++;
  const int row = NewPhase(&scene, 51);
  ASSERT_GE(row, 0);
  SetPhaseName(&scene, row, "Clean");
  scene.mondoDepth--;
  const int steps = scene.undoable.Count();
  settings.timeMode = 4;  // distance: search-based
  settings.phaseRow = row;
  EXPECT_EQ(RunTo(dir + "/k.png"), 1);
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  Str label;
  ASSERT_TRUE(scene.DescribeUndo(&label, 0));
  EXPECT_STREQ(label.Text(), "Ran DuzeRuzur Clean");
  std::unique_ptr<Phase> phase(CreatePhaseOfKind(51, &scene, row));
  for (int f = 4; f <= 6; ++f) EXPECT_EQ(phase->GetParamAt(15, f), f) << f;  // one shot: the frame itself
  Str title;
  DuzeRuzurRunTitle(&scene, row, &title);
  EXPECT_STREQ(title.Text(), "Running DuzeRuzur Clean");
  scene.Begin(QM_BEGIN_TAG);
}

// The number of video frames ffprobe counts in the file.
int FramesIn(const std::string& path) {
  // With -count_frames ffprobe decodes the stream and counts, instead of relying on a number in
  // the header. The quotes keep the path one shell word.
  const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int n = -1;
  // Without a number to read, the -1 differs from any count a test expects.
  if (fscanf(p, "%d", &n) != 1) n = -1;
  pclose(p);
  return n;
}

TEST_F(RunTest, ACancelledMovieIsFinishedWithItsFramesAndNotOpened) {
  settings.firstFrame = 0, settings.lastFrame = 9;
  std::atomic<double> progress{0};
  std::atomic<int> cancel{0};
  // gAsked goes back to 0 because earlier tests may already have asked for pictures.
  gCancel = &cancel, gCancelAfter = 3, gAsked = 0;
  const std::string movie = dir + "/take#1.mp4";
  {
    DuzeRuzurRun run(&scene, settings, movie.c_str(), "");
    ASSERT_EQ(run.failed, 0);
    EXPECT_EQ(run.Work(&progress, &cancel), 0);
  }
  // The flag is a local of this test, so the global pointer to it is dropped before it goes out of
  // scope.
  gCancel = nullptr, gCancelAfter = 0;
  EXPECT_EQ(FramesIn(movie), 3);
  EXPECT_TRUE(gOpened.empty());
  // Completed, it is opened by a file URI that keeps the "#".
  settings.lastFrame = 1;
  {
    DuzeRuzurRun run(&scene, settings, movie.c_str(), "");
    EXPECT_EQ(run.Run(nullptr), 1);
  }
  EXPECT_EQ(FramesIn(movie), 2);
  ASSERT_EQ(gOpened.size(), 1u);
  // Searching backwards from position 0 can match at index 0 only, which makes this a prefix test.
  EXPECT_EQ(gOpened[0].rfind("file:///", 0), 0u);
  // A bare # would start the fragment of the URI and cut the file name short, so it has to appear
  // as %23.
  EXPECT_NE(gOpened[0].find("take%231.mp4"), std::string::npos) << gOpened[0];
}

TEST_F(RunTest, AOneFrameRunShowsItsProgressComplete) {
  // First and last frame are equal, so last minus first is 0 and cannot serve as a divisor for the
  // percentage; the run must still end at exactly 100.
  settings.firstFrame = settings.lastFrame = 5;
  std::atomic<double> progress{0};
  std::atomic<int> cancel{0};
  const std::string name = dir + "/one.png";
  DuzeRuzurRun run(&scene, settings, name.c_str(), "");
  EXPECT_EQ(run.Work(&progress, &cancel), 1);
  EXPECT_EQ(progress.load(), 100.0);
}

TEST(RunTitleTest, WithoutAPhaseTheTitleNamesNone) {
  QilI scene(1);
  Str title;
  DuzeRuzurRunTitle(&scene, -1, &title);
  EXPECT_STREQ(title.Text(), "Running DuzeRuzur");
}

}  // namespace
