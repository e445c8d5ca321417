// The lidar import through its settings dialog, driven through the dialog
// hook: the reading thread runs for real and closes the dialog.
#include "mesh/dialogs/lidardlg.h"

#include <string>
#include <vector>

#include "core/base/globals.h"
#include "mesh/lidarread.h"
#include "mesh/tests/filefixture.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"

namespace {

std::string TextOf(HWND dlg, int id) {
  char buffer[256] = {};
  GetDlgItemText(dlg, id, buffer, sizeof buffer);
  return buffer;
}

class LidarImportTest : public ModalDialogTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    if (!TheWFPrefs) WFPStore::Create();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
    RegisterSpinner();
    RegisterBoxer();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    cam = NewScene(&scene);
    scene.mainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    scene.Begin(QM_BEGIN_TAG);
    RememberedLidarChoices() = LidarChoices{0, 1, 1};
  }
  void TearDown() override {
    if (scene.holding) scene.Cancel();
    ModalDialogTest::TearDown();
  }
  // Presses Start once the dialog is up, after noting what it shows.
  void StartWhenUp() {
    ModalDriver() = [this](HWND d, int id) {
      EXPECT_EQ(id, IDD_LIDAR);
      estimate = TextOf(d, IDC_LIDAR_ESTIMATE);
      budgetMax = SpinnerOf(GetDlgItem(d, IDC_LIDAR_BUDGET))->maximum;
      SendMessage(d, WM_COMMAND, 1, 0);
      SendMessage(d, WM_CLOSE, 0, 0);  // ignored while the thread reads
    };
  }
  QilI scene{1};
  ObjRef cam;
  FileAndBoxes files;
  std::string estimate;
  double budgetMax = 0;
};

TEST_F(LidarImportTest, FarScanIsReadMovedAndReported) {
  scene.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  std::string text;
  for (int i = 0; i < 100; ++i) text += "4950.3 -2050.7 7.7 10 20 30\n5050.3 -1950.7 12.7 40 50 60\n";
  const std::string path = files.Write("scan.xyz", text);
  StartWhenUp();
  const int notes = UIEventNotes::posted;
  int row = -1;
  ASSERT_EQ(ReadLidar(&scene, path.c_str(), &row), 1);
  EXPECT_EQ(estimate, "0.0M");
  EXPECT_EQ(budgetMax, 2000);
  EXPECT_GE(UIEventNotes::posted - notes, 4);  // opened, start command, done, closed
  ASSERT_EQ(files.boxes().size(), 1u);
  EXPECT_EQ(files.boxes()[0].caption, "Quillmere");
  EXPECT_EQ(files.boxes()[0].text, "Read 200 points.  Offset by 5000,-2001,10.2 (Z-Up). Includes color data.");
  EXPECT_EQ(scene.GetCount(A_MESH, row, MeshF::Vertices), 200);
  EXPECT_EQ(scene.GetCount(A_MESH, row, MeshF::VertexColors), 200);
  Str name, kind;
  scene.GetString(&name, A_MESH, row, MeshF::Name);
  scene.GetString(&kind, A_MESH, row, MeshF::Kind);
  EXPECT_STREQ(name.Text(), "scan");
  EXPECT_STREQ(kind.Text(), "Lidar");
  EXPECT_EQ(scene.GetInt(A_MESH, row, MeshF::ShowVertices), 1);
  Vector high;
  scene.Get(DT_VECTOR, &high, sizeof high, A_MESH, row, MeshF::BoxHigh);
  EXPECT_NEAR(high.x, 50.3, 1e-9);
}

TEST_F(LidarImportTest, CancelBeforeStartImportsNothing) {
  const std::string path = files.Write("points.001", "1 2 3\n4 5 6\n");
  ModalDriver() = [](HWND d, int) { SendMessage(d, WM_COMMAND, 2, 0); };
  int row = -1;
  EXPECT_EQ(ReadLidar(&scene, path.c_str(), &row), 0);
  EXPECT_TRUE(files.boxes().empty());
  const int made = scene.GetCount(A_MESH) - 1;
  Str name;
  scene.GetString(&name, A_MESH, made, MeshF::Name);
  EXPECT_STREQ(name.Text(), "points.001");  // a name of digits keeps its extension
  EXPECT_EQ(scene.GetSafeCount(A_MESH, made, MeshF::Vertices), 0);
}

TEST_F(LidarImportTest, ThinnedReadsSayBy) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "1 2 3\n";
  const std::string path = files.Write("X:\\data\\a.b.pts", text);
  ModalDriver() = [](HWND d, int) {
    SpinnerSetValue(SpinnerOf(GetDlgItem(d, IDC_LIDAR_BUDGET)), 0.0005);  // 500 points of about 2000
    SendMessage(d, WM_COMMAND, 1, 0);
  };
  int row = -1;
  ASSERT_EQ(ReadLidar(&scene, path.c_str(), &row), 1);
  Str name;
  scene.GetString(&name, A_MESH, row, MeshF::Name);
  EXPECT_STREQ(name.Text(), "a.b");
  ASSERT_EQ(files.boxes().size(), 1u);
  EXPECT_NE(files.boxes()[0].text.find(" Decimated ~4 : 1."), std::string::npos) << files.boxes()[0].text;
}

TEST_F(LidarImportTest, TipsTableIsRegistered) {
  int rows = -1;
  for (ToolTipTable* t = TheToolTipTables; t; t = t->next)
    if (std::string(t->name) == "rdadvlidar")
      for (rows = 0; t->rows[rows].id; ++rows) {
      }
  EXPECT_EQ(rows, 5);
}

// The timer's progress while the thread reads, shown as the thread's
// position in the file; the reading is stood in for by the state itself.
TEST_F(LidarImportTest, ProgressShowsThePartOfTheFileRead) {
  const std::string path = files.Write("half.xyz", "1 2 3\n4 5 6\n7 8 9\n1 1 1\n");
  std::string shown;
  ModalDriver() = [&shown](HWND d, int) {
    auto* s = reinterpret_cast<LidarReadState*>(GetWindowLongPtr(d, GWLP_USERDATA));
    s->dialog = d;
    s->position = s->fileSize / 4;
    SendMessage(d, WM_TIMER, 0, 0);
    shown = TextOf(d, IDC_LIDAR_PROGRESS_TEXT);
    s->dialog = nullptr;
    SendMessage(d, WM_COMMAND, 2, 0);
  };
  int row = -1;
  EXPECT_EQ(ReadLidar(&scene, path.c_str(), &row), 0);
  EXPECT_EQ(shown, "Completed 25.0%");
  EXPECT_FLOAT_EQ(scene.progressFraction.load(), 25.0f);
}

}  // namespace
