// The survey image-list editor: its edits on the list and the shot's
// length, and Cancel from the dialog putting both back.
#include "panels/ifledit.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/ifl.h"
#include "platform/controls.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"
#include "ui/panels/butt.h"
#include "ui/panels/lister.h"

namespace {

class IFLEditor : public ModalDialogTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterLister();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    dir = TestFolder();
    list = dir + "/survey.ifl";
    WriteTextFile(list, "a.jpg\nb.jpg\nc.jpg\n");
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(list.c_str(), A_SHOT, 0, ShotF::Name);
    scene->SetInt(1, A_SHOT, 0, ShotF::IsSurvey);
    scene->SetInt(2, A_SHOT, 0, ShotF::Stop);
    scene->SetInt(3, A_SHOT, 0, ShotF::FrameCount);
    scene->Accept("survey");
    scene->FlushUndo();
  }
  void TearDown() override {
    scene.reset();
    ModalDialogTest::TearDown();
  }
  // The file names of the list file, folders dropped.
  std::vector<std::string> Files() {
    IFLReader r;
    std::vector<std::string> out;
    if (!ReadIFLFile(&r, list.c_str())) return out;
    for (int i = 0; i < r.FileCount(); ++i) {
      std::string f = r.File(i);
      out.push_back(f.substr(f.find_last_of('/') + 1));
    }
    return out;
  }
  std::unique_ptr<QilI> scene;
  std::string dir, list;
};

using Names = std::vector<std::string>;

TEST_F(IFLEditor, EditsWriteTheListAndTheShotLength) {
  IFLReader r;
  ASSERT_EQ(ReadIFLFile(&r, list.c_str()), 1);
  r.editorScene = scene.get();
  r.editorShot = 0;
  const std::string x = dir + "/x.jpg", y = dir + "/y.jpg";
  const char* two[] = {x.c_str(), y.c_str()};
  EXPECT_EQ(IFLAddFiles(&r, -1, two, 2), 4);  // nothing selected: appended
  EXPECT_EQ(Files(), (Names{"a.jpg", "b.jpg", "c.jpg", "x.jpg", "y.jpg"}));
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Stop), 4);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::FrameCount), 5);
  const char* one[] = {x.c_str()};
  EXPECT_EQ(IFLAddFiles(&r, 0, one, 1), 1);  // after the first entry
  EXPECT_EQ(Files()[1], "x.jpg");
  struct {
    int selected, step, answer;
  } moves[] = {{0, -1, -1}, {5, 1, -1}, {0, 1, 1}, {9, -1, -1}};
  for (auto m : moves) EXPECT_EQ(IFLMoveEntry(&r, m.selected, m.step), m.answer) << m.selected << " " << m.step;
  EXPECT_EQ(Files(), (Names{"x.jpg", "a.jpg", "b.jpg", "c.jpg", "x.jpg", "y.jpg"}));
  EXPECT_EQ(IFLDeleteEntry(&r, 5), 4);  // the last: the new last is selected
  while (r.FileCount() > 1) IFLDeleteEntry(&r, 0);
  EXPECT_EQ(IFLDeleteEntry(&r, 0), -1);  // the last file stays
  EXPECT_EQ(Files(), (Names{"x.jpg"}));
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Stop), 0);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::FrameCount), 1);
}

// An edit on a full disk: the list on disk stays as it was, and the editor
// says that it could not be written.
std::string gSaid;
TEST_F(IFLEditor, AListThatCannotBeWrittenIsKeptAndSaid) {
  IFLReader r;
  ASSERT_EQ(ReadIFLFile(&r, list.c_str()), 1);
  r.editorScene = scene.get();
  r.editorShot = 0;
  const std::string x = dir + "/" + std::string(200, 'x') + ".jpg";
  const char* one[] = {x.c_str()};
  const std::string before = ReadTextFile(list);
  EXPECT_EQ(WriteUnderFileSizeLimit(before.size() + 8, [&] {
              SetDialogAnswerHook([](int, const char*, const char* text) {
                gSaid = text ? text : "";
                return IDOK;
              });
              IFLAddFiles(&r, -1, one, 1);
              return gSaid.find("Couldn't write the image list " + list) != 0;
            }),
            0);
  EXPECT_EQ(ReadTextFile(list), before);
  EXPECT_EQ(FolderNames(dir).size(), 1u);
}

TEST_F(IFLEditor, CancelPutsTheListAndTheShotBack) {
  for (int button : {IDCANCEL, IDOK}) {
    WriteTextFile(list, "a.jpg\nb.jpg\nc.jpg\n");
    ModalDriver() = [&](HWND dlg, int id) {
      ASSERT_EQ(id, kIFLEditorDialog);
      HWND files = GetDlgItem(dlg, kIFLFileList);
      EXPECT_EQ(ListerOf(files)->Count(), 3);
      for (int k = 0; k < 2; ++k) {
        SendMessage(files, LB_SETCURSEL, 0, 0);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kIFLFileList, 30), reinterpret_cast<LPARAM>(files));
      }
      EXPECT_EQ(ListerOf(files)->Count(), 1);
      EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::FrameCount), 1);
      SendMessage(dlg, WM_COMMAND, button, 0);
    };
    EXPECT_EQ(EditShotImageList(scene.get(), 0), button == IDOK ? 1 : 0);
    if (button == IDCANCEL) {
      EXPECT_EQ(Files(), (Names{"a.jpg", "b.jpg", "c.jpg"}));
      EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Stop), 2);
      EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::FrameCount), 3);
    } else {
      EXPECT_EQ(Files(), (Names{"c.jpg"}));
      EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::FrameCount), 1);
    }
    EXPECT_EQ(scene->holding, 0);
  }
}

// Each edit reopens the shot on the changed list, so its reader has the
// list's frames in the list's order; a changed length rescales the time bar.
// Cancel reopens it on the list as it was.
TEST_F(IFLEditor, EditsReopenTheShotOnTheChangedList) {
  std::string text;
  for (const char* name : {"a", "b", "c"}) {
    const std::string file = dir + "/" + name + ".png";
    ASSERT_EQ(std::system(("convert -size 20x10 xc:gray " + file + " 2>/dev/null").c_str()), 0);
    text += file + "\n";
  }
  WriteTextFile(list, text);
  scene->ReopenShot(0);
  scene->tbarWidth = 600;
  auto frames = [&] { return scene->GetShotImages(0)->reader->FrameCount(); };
  auto first = [&] {
    char* f = scene->GetShotImages(0)->reader->GetFrameFileName(0);
    std::string name = f ? f : "";
    std::free(f);
    return name.substr(name.find_last_of('/') + 1);
  };
  ASSERT_EQ(frames(), 3);
  ModalDriver() = [&](HWND dlg, int) {
    HWND files = GetDlgItem(dlg, kIFLFileList);
    SendMessage(files, LB_SETCURSEL, 0, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kIFLFileList, 30), reinterpret_cast<LPARAM>(files));
    EXPECT_EQ(frames(), 2);
    EXPECT_EQ(first(), "b.png");
    EXPECT_DOUBLE_EQ(scene->tbarPixelsPerFrame, 300.0);
    SendMessage(files, LB_SETCURSEL, 0, 0);
    SendMessage(dlg, WM_COMMAND, kIFLMoveDown, 0);
    EXPECT_EQ(first(), "c.png");
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(EditShotImageList(scene.get(), 0), 0);
  EXPECT_EQ(frames(), 3);
  EXPECT_EQ(first(), "a.png");
}

// The buttons keep to the right edge and the bottom as the dialog grows;
// the list grows with it.
TEST_F(IFLEditor, ResizingKeepsTheButtonsAtTheirEdges) {
  ModalDriver() = [&](HWND dlg, int) {
    auto at = [&](int id) {
      RECT r;
      GetWindowRect(GetDlgItem(dlg, id), &r);
      return r;
    };
    auto client = [&] {
      RECT c;
      GetClientRect(dlg, &c);
      return c;
    };
    RECT box;
    GetWindowRect(dlg, &box);
    const RECT c0 = client(), ok0 = at(IDOK), list0 = at(kIFLFileList), add0 = at(kIFLAdd);
    MoveWindow(dlg, box.left, box.top, box.right - box.left + 100, box.bottom - box.top + 60, TRUE);
    const RECT c1 = client(), ok = at(IDOK), files = at(kIFLFileList), add = at(kIFLAdd);
    const int dw = c1.right - c0.right, dh = c1.bottom - c0.bottom;
    ASSERT_GT(dw, 0);
    ASSERT_GT(dh, 0);
    EXPECT_EQ(ok.left - ok0.left, dw);
    EXPECT_EQ(ok.top, ok0.top);
    // The list's own vertical bar is laid out again inside it, so only
    // its growth is asked for here, not its exact width.
    EXPECT_GT(files.right - files.left, list0.right - list0.left);
    EXPECT_EQ((files.bottom - files.top) - (list0.bottom - list0.top), dh);
    EXPECT_EQ(add.left - add0.left, dw >> 1);
    EXPECT_EQ(add.top - add0.top, dh);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(EditShotImageList(scene.get(), 0), 1);
}

// OK takes the measured aspect of the list as the shot's reference aspect:
// a changed one brings the padded image aspect in line and stretches the roto
// splines with it; a list of no readable image keeps the shot's aspects and
// splines as they were.
TEST_F(IFLEditor, OkFixesUpTheAspectsAndTheSplines) {
  const double before = 16.0 / 9.0, pad = 0.1, padRatio = 1 + 2 * pad;
  const struct {
    const char* what;
    bool images;     // the list names 200 x 100 images; else missing files
    double aspect;   // the image aspect after OK
  } kCases[] = {{"two to one images", true, 2.0 * padRatio}, {"no readable image", false, before}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (const char* name : {"a", "b", "c"}) {
      const std::string file = dir + "/" + name + ".png";
      std::remove(file.c_str());
      if (c.images) {
        ASSERT_EQ(std::system(("convert -size 200x100 xc:gray " + file + " 2>/dev/null").c_str()), 0);
      }
      text += file + "\n";
    }
    WriteTextFile(list, text);
    scene->Begin(QM_BEGIN_TAG);
    scene->SetDouble(before, A_SHOT, 0, ShotF::ImageAspect);
    scene->SetDouble(before, A_SHOT, 0, ShotF::ReferenceAspect);
    scene->SetDouble(pad, A_SHOT, 0, ShotF::PadLeft);
    scene->SetDouble(pad, A_SHOT, 0, ShotF::PadRight);
    scene->SetInt(0, A_SHOT, 0, ShotF::Apply);
    const int sp = scene->CreateSpline(0, SplineShape::Box(0, -0.5, 1, 0.5));
    scene->Accept("padded");
    auto corner = [&] {
      double u, v;
      scene->GetSplineVertexUV(sp, 3, 0, false, &u, &v);
      return u;
    };
    const double u0 = corner();
    ModalDriver() = [&](HWND dlg, int) { SendMessage(dlg, WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(EditShotImageList(scene.get(), 0), 1);
    EXPECT_NEAR(scene->GetDouble(A_SHOT, 0, ShotF::ImageAspect), c.aspect, 1e-9);
    EXPECT_NEAR(corner(), u0 * c.aspect / before, 1e-5);
    EXPECT_EQ(scene->holding, 0);
  }
}

}  // namespace
