// The perspective view's tip texts: a toolbar button first, then a note
// (with its shot's frames and camera, or all cameras), then a picked item.
#include "persp/panels/perttip.h"

#include <gtest/gtest.h>

#include <memory>

#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/oglmovable.h"

namespace {

// The note and item hit tests are global function pointers; the fixture swaps in fakes, so a test
// chooses the note under the mouse through gNote and no item is ever hit. TearDown puts the saved
// functions back.
class PerspTips : public ::testing::Test {
protected:
  PerspTips() : scene(1) {}
  void SetUp() override {
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&cam, &scene);
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->clientWidth = 200, view->clientHeight = 100;
    savedNote = HitPerspectNote;
    savedPick = PickPerspectThing;
    HitPerspectNote = [](Perspect*, int, int, int) { return gNote; };
    PickPerspectThing = [](Perspect*, int, int, int) -> Thing* { return nullptr; };
    SetFirst1(1);
  }
  void TearDown() override {
    HitPerspectNote = savedNote;
    PickPerspectThing = savedPick;
    SetFirst1(0);
    view.reset();
  }
  static void SetFirst1(int on) {
    // The preference is changed between Begin and Accept, as one step of the preference store.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, kPrefFirst1);
    TheWFPStore->Accept("Tip test preference");
  }
  // Appends a note tied to a shot by the shot's unique ID, not by its row.
  int Note(int number, int64_t shotId) {
    scene.mondoDepth++;
    const int n = scene.GetSafeCount(A_NOTE);
    scene.NewNodeTab(A_NOTE, n);
    scene.SetInt(number, A_NOTE, n, NoteF::Number);
    scene.Set(DT_LONG, &shotId, 8, A_NOTE, n, NoteF::Shot);
    scene.SetInt(10, A_NOTE, n, NoteF::FirstFrame);
    scene.SetInt(20, A_NOTE, n, NoteF::LastFrame);
    scene.mondoDepth--;
    return n;
  }
  int64_t ShotId() {
    int64_t id = 0;
    scene.Get(DT_LONG, &id, 8, A_SHOT, 0, ShotF::UniqueId);
    return id;
  }
  std::string Tip(int x = 50, int y = 50) {
    Str text;
    return PerspectTipText(view.get(), x, y, &text) ? text.Text() : "(none)";
  }
  // Static, because the fake hit test captures nothing and cannot reach the fixture.
  static inline int gNote = -1;
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
  int (*savedNote)(Perspect*, int, int, int) = nullptr;
  Thing* (*savedPick)(Perspect*, int, int, int) = nullptr;
};

TEST_F(PerspTips, NotesNameTheirShotsFramesAndCameraOrAllCameras) {
  scene.mondoDepth++;
  scene.SetString("Camera01", A_OBJ, cam.row, ObjF::Name);
  scene.mondoDepth--;
  gNote = Note(3, ShotId());
  // Stored frames count from 0 and the tip counts from 1: 10 to 20 reads 11 to 21.
  EXPECT_EQ(Tip(), "Note3, frames 11 to 21, Camera01");
  // An ID that is not this shot's gives the text without frames or camera.
  gNote = Note(3, ShotId() + 12345);
  EXPECT_EQ(Tip(), "Note3, all cameras");
  gNote = -1;
  EXPECT_EQ(Tip(), "(none)");
}

TEST_F(PerspTips, AToolbarButtonsTipWinsOverANote) {
  gNote = Note(3, ShotId());
  view->toolbars = new OGLMovableBars;
  OGLMovableBar* bar = view->toolbars->NewBar("Nav", nullptr, nullptr, 24, "Per");
  OGLMovableBar::AddButton(bar, 40369, "40369", "Orbit", "Orbit the view", "");
  OGLMovableBar::Layout(bar);
  // The rectangle is read after Layout, which places the buttons.
  const RECT r = bar->buttons[0]->rect;
  EXPECT_EQ(Tip((r.left + r.right) / 2, (r.top + r.bottom) / 2), "Orbit the view");
  // Only the beginning is compared, since this test gives the camera no name of its own.
  EXPECT_EQ(Tip(190, 90).rfind("Note3, frames 11 to 21", 0), 0u) << "off the bar the note answers";
}

}  // namespace
