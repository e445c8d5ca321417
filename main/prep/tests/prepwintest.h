// Fixtures of the preprocessor window tests: a scene with one synthetic
// shot of ten frames, the window run modally under the dialog hooks, and a
// stand-in dialog of spinners for edits and commands without the modal loop.
#pragma once

#include "prep/window/prepui.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/dialogs/tabber.h"
#include "image/colormapmgr.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/readerpool.h"
#include "lens/calimapcache.h"
#include "lens/lenspresets.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "prefs/tests/mgrtest.h"
#include "prep/window/checklines.h"
#include "prep/window/prepuitabs.h"
#include "prep/warpmap.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/tooltip.h"
#include "ui/vucache.h"

inline constexpr int kShotFrames = 10;

// A colour-map list of its own, the program's one while it lives; files
// written into the user folder by Found are listed as the scan lists them.
struct ColorMapScope {
  ColorMapScope() { TheColorMapMgr = &maps; }
  ~ColorMapScope() {
    ColorMapFileList = found;
    TheColorMapMgr = previous;
  }
  // Writes a 2 x 2 x 2 cube file after the header lines and lists it; its path.
  std::string Found(const std::string& name, const std::string& header) {
    const std::string path = std::string(UserFolder) + "/" + name;
    std::ofstream(path) << header << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    ColorMapFile file;
    file.path = path.c_str();
    file.path.SplitPath(nullptr, nullptr, &file.name, nullptr);
    ColorMapFileList.push_back(file);
    return path;
  }
  ColorMapMgr maps;
  ColorMapMgr* previous = TheColorMapMgr;
  const std::vector<ColorMapFile> found = ColorMapFileList;
};

// A lens file of that title: a straight two-sample curve and `extra` (the
// SETTINGS, FLEN and BPW elements) in front of it.
inline void WriteLensFile(const std::string& path, const char* title, const std::string& extra) {
  std::ofstream(path) << "<Lens title=\"" << title << "\">\n" << extra
                      << " <DATA>\n  <sample rin=\"0\" rout=\"0\"/>\n  <sample rin=\"1\" rout=\"1\"/>\n </DATA>\n</Lens>\n";
}

// A map cache of its own over these presets (title, path), the program's
// one while it lives.
struct LensCacheScope {
  explicit LensCacheScope(std::vector<LensPreset> presets) {
    SetLensPresets(std::move(presets));
    cache = new CaliMapCache;
  }
  ~LensCacheScope() {
    delete cache;
    TheCaliMapCache = previous;
    SetLensPresets({});
  }
  CaliMapCache* previous = TheCaliMapCache;
  CaliMapCache* cache = nullptr;
};

class PrepWindowTest : public MgrTest {
 protected:
  PrepWindowTest() : scene(1) {}
  static void SetUpTestSuite() {
    MgrTest::SetUpTestSuite();
    RegisterSpinner();
    RegisterTabber();
    RegisterGroupAndTextControls();
    RegisterPrepWindowClasses();
  }
  void SetUp() override {
    MgrTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    previousScene = TheSceneInterface;
    TheSceneInterface = &scene;
    Change([&] {
      scene.SetString("empty_shot_64_48_1.333_10_24", A_SHOT, 0, ShotF::Name);
      scene.SetInt(0, A_SHOT, 0, ShotF::Start);
      scene.SetInt(kShotFrames - 1, A_SHOT, 0, ShotF::Stop);
    });
    scene.ResyncShots();
    TheCheckLines = CheckLineTable();
  }
  void TearDown() override {
    TheSceneInterface = previousScene;
    ReaderPool::Flush();
    MgrTest::TearDown();
  }

  // One undo unit of scene changes.
  void Change(const std::function<void()>& edit, const char* name = "test change") {
    scene.Begin(QM_BEGIN_TAG);
    edit();
    scene.Accept(name);
  }
  // Opens the window; `act` runs once its modal loop runs and ends it.
  void Run(const std::function<void(PrepUI*)>& act, int fixAspect = 1) {
    int opened = 0;
    MgrDriver() = [&](HWND, int id) {
      if (id != kPrepHolderDialog) return;
      ++opened;
      ASSERT_NE(CurrentPrepUI, nullptr);
      act(CurrentPrepUI);
    };
    OpenPreprocessor(&scene, MainWindow, 0, fixAspect);
    MgrDriver() = nullptr;
    EXPECT_EQ(opened, 1) << "the preprocessor window did not open";
    EXPECT_EQ(CurrentPrepUI, nullptr);
  }
  static void End(PrepUI* ui, int result) { EndDialog(ui->holder, result); }

  void SetPadLeft(double pad) { scene.SetDouble(pad, A_SHOT, 0, ShotF::PadLeft); }
  double PadLeft() { return scene.GetDouble(A_SHOT, 0, ShotF::PadLeft); }
  // Frames 0 to 3 fetched into the shot's cache with the present settings.
  void CacheFrames() {
    for (int f = 0; f < 4; ++f)
      if (ImgBuffer* img = scene.GetShotFrame(0, f, 1)) img->Release();
  }
  int Stale() { return scene.InvalidateShotFrames(0, 0); }
  std::string UndoName() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? name.Text() : "";
  }

  void AddCheckLine(double ax, double ay, double bx, double by, int mark) {
    Change([&] {
      const int i = scene.AddCheckLine(cam);
      const Point a{ax, ay}, b{bx, by};
      scene.Set(DT_POINT, &a, sizeof a, A_OBJ, cam.row, ObjF::CheckPoints, 2 * i);
      scene.Set(DT_POINT, &b, sizeof b, A_OBJ, cam.row, ObjF::CheckPoints, 2 * i + 1);
      scene.SetInt(mark, A_OBJ, cam.row, ObjF::CheckWords, i);
    });
  }
  std::vector<double> StoredCheckPoints() {
    std::vector<double> out;
    const int n = scene.GetCount(A_OBJ, cam.row, ObjF::CheckPoints);
    for (int i = 0; i < n; ++i) {
      Point p{0, 0};
      scene.Get(DT_POINT, &p, sizeof p, A_OBJ, cam.row, ObjF::CheckPoints, i);
      out.push_back(p.x);
      out.push_back(p.y);
    }
    return out;
  }

  QilI scene;
  ObjRef cam;
  QilI* previousScene = nullptr;
};

// The edits on a window of spinners standing in for the controls dialog and
// a tab, without the modal loop.
class PrepEditTest : public PrepWindowTest {
 protected:
  void SetUp() override {
    PrepWindowTest::SetUp();
    dialog = Top(10, 10, 600, 400, WS_OVERLAPPEDWINDOW, "tab");
    ui = new PrepUI(&scene, 0);
    ui->controls = dialog;
    for (int id : {kPrepFrameSpinner, 1027, 1358, 1360, 1362, 1364, 1366, 1368, 1370, 1372, 1382, 1384, 1386,
                   1388, 1524, 1536, 1544})
      Child(dialog, 0, 0, 40, 10, WS_CHILD, "Spinner", id);
    Set(1360, 1);
    Set(1366, 1);
  }
  void TearDown() override {
    delete ui;
    PrepWindowTest::TearDown();
  }
  void Set(int id, double v) { SpinnerOf(GetDlgItem(dialog, id))->value = v; }
  double Get(int id) { return SpinnerOf(GetDlgItem(dialog, id))->value; }
  void Typed(int id, double v) {
    Set(id, v);
    ui->SpinnerChanged(dialog, id, 7);
  }
  void Drag(int id, const std::vector<double>& steps) {
    ui->SpinnerChanged(dialog, id, 1);
    for (double v : steps) {
      Set(id, v);
      ui->SpinnerChanged(dialog, id, 2);
    }
    ui->SpinnerChanged(dialog, id, 4);
  }
  HWND dialog = nullptr;
  PrepUI* ui = nullptr;
};
