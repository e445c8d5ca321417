// Opening a shot's images over synthetic empty-shot readers: the defaults
// the probe writes, the two questions whose answers become preferences,
// and the right eye of a stereo pair.
#include "prefs/prefids.h"
#include "scene/shots/shotopen.h"
#include "scene/shots/shotfilters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/readerpool.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"

namespace {

// Answers every message box and records the texts.
struct Boxes {
  static inline int answer = IDNO;
  static inline std::vector<std::string> texts;
  static int Hook(int templateId, const char*, const char* text) {
    if (templateId != -1) return kNoAnswer;
    texts.push_back(text ? text : "");
    return answer;
  }
};

void SetPref(int id, double value) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  if (id == kPrefDefaultFPS)
    TheWFPrefs->SetDouble(id, value);
  else
    TheWFPrefs->SetInt(static_cast<int>(value), id);
  TheWFPStore->Accept("test preference");
}

class ShotOpenTest : public ::testing::Test {
 protected:
  ShotOpenTest() : scene(1) {}
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    previous = SetDialogAnswerHook(Boxes::Hook);
    Boxes::texts.clear();
    Boxes::answer = IDNO;
    SetPref(kPrefVr, -1);
    SetPref(kPrefSqueeze, -1);
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    ReaderPool::Flush();
  }
  bool Open(const char* name) {
    Str path(name);
    return OpenShot(&scene, 0, nullptr, &path, 1);
  }
  double D(int field) { return scene.GetDouble(A_SHOT, 0, field); }
  int I(int field) { return scene.GetInt(A_SHOT, 0, field); }
  bool Asked(const char* start) {
    for (const std::string& t : Boxes::texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }

  QilI scene;
  DialogAnswerHook previous = nullptr;
};

TEST_F(ShotOpenTest, AspectAndTheSqueezeQuestionBySize) {
  struct Case {
    const char* name;
    double aspect;
    bool asked;
  } cases[] = {
      {"empty_shot_1440_1080_1.333_10_24", 16.0 / 9, true},  // pixel aspect 1.333
      {"empty_shot_720_480_1.5_10_24", 4.0 / 3, false},      // 720 wide: 4:3, not over 1000
      {"empty_shot_1000_500_4_10_24", 4, false},             // pixel aspect 2 at 1000 pixels
      {"empty_shot_1001_500_4_10_24", 4, true},              // and at 1001
      {"empty_shot_1920_1080_1.77778_10_24", 1.77778, false},
  };
  for (const Case& c : cases) {
    Boxes::texts.clear();
    ASSERT_TRUE(Open(c.name)) << c.name;
    EXPECT_NEAR(D(ShotF::ReferenceAspect), c.aspect, 1e-4) << c.name;
    EXPECT_EQ(Asked("The pixel aspect ratio is"), c.asked) << c.name;
    SetPref(kPrefSqueeze, -1);
  }
  // A yes is kept as the preference and sets the squeeze.
  Boxes::answer = IDYES;
  ASSERT_TRUE(Open("empty_shot_1440_1080_1.333_10_24"));
  EXPECT_NEAR(D(ShotF::Squeeze), 4.0 / 3, 1e-3);
  EXPECT_EQ(PrefInt(kPrefSqueeze), 1);
  Boxes::texts.clear();
  ASSERT_TRUE(Open("empty_shot_1440_1080_1.333_10_24"));
  EXPECT_FALSE(Asked("The pixel aspect ratio is"));
}

TEST_F(ShotOpenTest, The360VrQuestionOnlyAtTwoToOne) {
  Boxes::answer = IDYES;
  ASSERT_TRUE(Open("empty_shot_4096_2049_2_10_24"));
  EXPECT_FALSE(Asked("Is this a 360VR shot?"));
  EXPECT_EQ(I(ShotF::VrMode), 0);
  ASSERT_TRUE(Open("empty_shot_4096_2048_2_10_24"));
  EXPECT_TRUE(Asked("Is this a 360VR shot?"));
  EXPECT_EQ(I(ShotF::VrMode), 1);
  EXPECT_EQ(PrefInt(kPrefVr), 1);
}

TEST_F(ShotOpenTest, InterlacedMovieDoublesRangeAndRate) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  scene.Accept("interlace");
  ASSERT_TRUE(Open("empty_shot_720_486_1.333_100_29.97"));
  EXPECT_EQ(I(ShotF::Start), 0);
  EXPECT_EQ(I(ShotF::Stop), 199);
  EXPECT_EQ(I(ShotF::FrameCount), 100);
  EXPECT_NEAR(D(ShotF::Rate), 59.94, 1e-9);
  Str name;
  scene.GetString(&name, A_SHOT, 0, ShotF::Name);
  EXPECT_STREQ(name.Text(), "empty_shot_720_486_1.333_100_29.97");
  EXPECT_EQ(scene.GetShotReaderType(0), kReaderEmpty);
}

TEST_F(ShotOpenTest, ProbeOfAShotWithoutAFileKeepsItsFrameCount) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(37, A_SHOT, 0, ShotF::FrameCount);
  ShotSettings r;
  r.scene = &scene;
  r.shot = 0;
  r.path.Set("");
  ASSERT_TRUE(ProbeShotImages(&r, true));
  scene.Accept("probe");
  EXPECT_EQ(r.typeCode, kReaderNull);
  EXPECT_EQ(r.frames, 37);
  EXPECT_EQ(I(ShotF::Stop), 36);
  EXPECT_EQ(r.srcWidth, 1920);
  EXPECT_GT(r.frameBytes, 0);
}

// Shot > Flush Shot Cache takes the clip's length and aspect whenever the
// shot's frame count is not the clip's, whatever the undo history holds:
// after the shape of a shot without a file (10 frames, 16:9) came back by
// an undo while the clip reads, and again after that flush is undone. A
// shot whose count is the clip's keeps the range the user chose.
TEST_F(ShotOpenTest, FlushTakesTheClipsShapeWhateverTheUndoHistoryHolds) {
  ASSERT_TRUE(Open("empty_shot_1440_1080_1.333_40_24"));
  const double clipAspect = D(ShotF::ReferenceAspect);
  ASSERT_EQ(I(ShotF::FrameCount), 40);
  // The shape the shot had before its clip read, as an undo brings it back.
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
  scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ReferenceAspect);
  scene.Accept("Shot without a file");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    FlushShotImages(&scene, 0);
    EXPECT_EQ(I(ShotF::FrameCount), 40);
    EXPECT_EQ(I(ShotF::Stop), 39);
    EXPECT_DOUBLE_EQ(D(ShotF::ReferenceAspect), clipAspect);
    scene.Undo(1);  // "Shot images read"
    EXPECT_EQ(I(ShotF::FrameCount), 10);
  }
  FlushShotImages(&scene, 0);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
  scene.Accept("The user's range");
  FlushShotImages(&scene, 0);
  EXPECT_EQ(I(ShotF::Stop), 20);
}

TEST_F(ShotOpenTest, StereoPartnerCountsAndCommonEnd) {
  struct Case {
    int right;
    bool asked;
    int answer, result, end;
  } cases[] = {{101, false, IDOK, 1, 99}, {100, false, IDOK, 1, 99}, {102, true, IDOK, 1, 99},
               {90, true, IDOK, 1, 89}, {102, true, IDCANCEL, -1, 99}};
  for (const Case& c : cases) {
    SetUp();
    ASSERT_TRUE(Open("empty_shot_64_48_1.333_100_24"));
    Boxes::texts.clear();
    Boxes::answer = c.answer;
    char name[64];
    std::snprintf(name, sizeof name, "empty_shot_64_48_1.333_%d_24", c.right);
    Str right(name);
    int added = -2;
    scene.Begin(QM_BEGIN_TAG);
    int result = AddStereoPartnerShot(&scene, nullptr, 0, &added, &right);
    scene.Accept("stereo");
    EXPECT_EQ(result, c.result) << c.right;
    EXPECT_EQ(Asked("Stereo frame counts are L:100"), c.asked) << c.right;
    if (result != 1) {
      EXPECT_EQ(added, -1);
      continue;
    }
    EXPECT_EQ(scene.GetInt(A_SHOT, added, ShotF::StereoType), 2);
    EXPECT_EQ(scene.GetInt(A_SHOT, added, ShotF::FrameCount), c.right);
    EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Stop), c.end) << c.right;
    EXPECT_EQ(scene.GetInt(A_SHOT, added, ShotF::Stop), c.end) << c.right;
    EXPECT_TRUE(scene.IsShotStereo(0));
    EXPECT_NE(scene.GetShotUniqueID(added), scene.GetShotUniqueID(0));
    Str cam;
    scene.GetString(&cam, A_OBJ, scene.GetShotCamera(added), ObjF::Name);
    EXPECT_STREQ(cam.Text(), "RightCam01");
  }
}

// Every reader made here for a chosen file is made under the indexing
// message: it goes to the status line (and the title) first and is
// withdrawn, the title rebuilt, once the reader is there.
TEST_F(ShotOpenTest, ReadersAreMadeUnderTheIndexingMessage) {
  static std::vector<std::string> shown;
  static int titles = 0;
  ErrorLog log;
  ErrorLog::InitAt(&log, (TestFolder() + "/log.txt").c_str(), false);
  ErrorLog* oldLog = TheErrorLog;
  TheErrorLog = &log;
  ErrorLog::SetStatusLine({[](const char* text) { shown.push_back(text); }});
  auto oldTitle = UpdateTitleHook;
  UpdateTitleHook = [](QilI*) { ++titles; };
  auto oldChoose = ChooseShotFileHook;
  ChooseShotFileHook = [](HWND, Str* path) {
    path->Set("empty_shot_64_48_1.333_100_24");
    return true;
  };
  const struct {
    const char* name;
    std::function<void()> step;
  } steps[] = {
      {"validating a chosen file",
       [&] {
         Str path;
         EXPECT_TRUE(OpenShot(&scene, -1, nullptr, &path, 1));
       }},
      {"the right eye's file",
       [&] {
         ASSERT_TRUE(Open("empty_shot_64_48_1.333_100_24"));
         Str right("empty_shot_64_48_1.333_100_24");
         int added = -1;
         shown.clear();
         titles = 0;
         scene.Begin(QM_BEGIN_TAG);
         EXPECT_EQ(AddStereoPartnerShot(&scene, nullptr, 0, &added, &right), 1);
         scene.Accept("stereo");
       }},
  };
  for (const auto& s : steps) {
    shown.clear();
    titles = 0;
    s.step();
    EXPECT_EQ(shown, (std::vector<std::string>{kIndexingMessage, ""})) << s.name;
    EXPECT_EQ(titles, 1) << s.name;
  }
  ChooseShotFileHook = oldChoose;
  UpdateTitleHook = oldTitle;
  ErrorLog::SetStatusLine({});
  TheErrorLog = oldLog;
}

}  // namespace

namespace {

// The rows of a Win32 filter list: names and patterns.
std::vector<std::pair<std::string, std::string>> FilterRows(const char* list) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const char* p = list; p && *p;) {
    std::string name = p;
    p += name.size() + 1;
    std::string patterns = p;
    p += patterns.size() + 1;
    rows.emplace_back(name, patterns);
  }
  return rows;
}

// The shot list starts with movies and images together, File > Open puts
// scene files before them, and the alpha list offers still images only.
TEST(ShotFilterLists, RowsOfTheShotOpenAndAlphaLists) {
  const std::string movies =
      "*.ifl;*.mov;*.mpg;*.mpeg;*.mp4;*.avi;*.mxf;*.braw;*.r3d;*.ts;*.dv;*.3g2;*.3gp;*.3gp2;*.3gpp;*.m2v;*.m4v;*.mp4v;"
      "*.wmv;*.asf;*.divx;*.mts;*.m2t;*.m2ts;*.baff";
  const std::string images = "*.ari;*.bmp;*.cin;*.dng;*.dpx;*.exr;*.jpg;*.jpeg;*.png;*.psd;*.rgb;*.sgi;*.tga;*.tif;*.tiff";
  const struct {
    const char* list;
    size_t rows;
    std::vector<std::pair<std::string, std::string>> first;
    const char* last;
  } cases[] = {
      {"Shot Files", 23, {{"Shot Files", movies + ";" + images}, {"Movie Files", movies}}, "TIFF Files"},
      {"Image or Quillmere Files",
       24,
       {{"Image or Quillmere Files", "*.qmf;" + movies + ";" + images}, {"Quillmere Files", "*.qmf"}},
       "TIFF Files"},
      {"Image Files", 14, {{"Image Files", images}, {"Just Open It", "*.*"}, {"ARRI Files", "*.ari"}}, "TIFF Files"},
  };
  for (const auto& c : cases) {
    const auto rows = FilterRows(ShotFilterList(c.list));
    ASSERT_EQ(rows.size(), c.rows) << c.list;
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(rows[i], c.first[i]) << c.list << " row " << i;
    EXPECT_EQ(rows.back().first, c.last) << c.list;
    for (const auto& r : rows) EXPECT_EQ(r.second.find('['), std::string::npos) << r.first;
  }
  EXPECT_EQ(ShotFilterList("Quillmere Files"), nullptr);
}

}  // namespace
