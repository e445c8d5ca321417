// Camera views following the active object: a view that shows it already
// keeps every view as it is; otherwise the focused view of its shot, else
// the first, turns to it and takes its stereo partners along; without a
// view of its shot a docked view turns to it before a floating one.
#include "camview/camfollow.h"

#include <memory>
#include <vector>

#include "camview/camview.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kDocked = 0, kFloating = kFirstFloatingCamView;

class CamFollowTest : public WindowTest {
 protected:
  CamFollowTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    moving = scene.NewObject(1);  // on the camera's shot
    other = scene.NewCamera();     // on a shot of its own
  }
  void TearDown() override {
    views.clear();
    scene.mondoDepth--;
    WindowTest::TearDown();
  }
  // A view of the object; `focused` puts the keyboard focus in its window.
  void AddView(int instance, ObjRef object, bool focused = false) {
    views.push_back(std::make_unique<CamView>(&scene, focused ? Top() : nullptr, instance));
    views.back()->SetObject(&object.row);
    if (focused) SetFocus(views.back()->hwnd);
  }
  enum Who { kCam, kMoving, kOther };
  ObjRef Of(Who w) const { return w == kCam ? cam : w == kMoving ? moving : other; }
  // What each view shows once `o` became active.
  std::vector<int> ShownAfterActivating(ObjRef o) {
    scene.activeObject = o;
    scene.activeShot = scene.GetInt(A_OBJ, o.row, ObjF::Shot);
    CamViewsFollowActiveObject(&scene);
    std::vector<int> shown;
    for (const auto& view : views) shown.push_back(view->objRow);
    return shown;
  }

  QilI scene;
  ObjRef cam, moving, other;
  std::vector<std::unique_ptr<CamView>> views;
};

TEST_F(CamFollowTest, OneViewTurnsToTheNewActiveObject) {
  struct View {
    int instance;
    Who object;
    bool focused;
  };
  struct Case {
    const char* what;
    std::vector<View> views;
    std::vector<Who> want;
  };
  const Case cases[] = {
      {"a view shows it already", {{kDocked, kCam, false}, {kFloating, kMoving, false}}, {kCam, kMoving}},
      {"the first view of its shot",
       {{kFloating, kOther, false}, {kDocked, kCam, false}, {kDocked + 1, kCam, false}},
       {kOther, kMoving, kCam}},
      {"the focused view of its shot", {{kDocked, kCam, false}, {kFloating, kCam, true}}, {kCam, kMoving}},
      {"no view of its shot: the docked one", {{kFloating, kOther, false}, {kDocked, kOther, false}},
       {kOther, kMoving}},
      {"no view of its shot, none docked", {{kFloating, kOther, false}, {kFloating + 1, kOther, false}},
       {kMoving, kOther}},
  };
  for (const Case& c : cases) {
    views.clear();
    scene.activeObject = cam;
    for (const View& v : c.views) AddView(v.instance, Of(v.object), v.focused);
    std::vector<int> want;
    for (Who w : c.want) want.push_back(Of(w).row);
    EXPECT_EQ(ShownAfterActivating(moving), want) << c.what;
  }
}

// The view of the left camera turns to the left eye's moving object and the
// view of the right camera to its partner, on the partner's shot.
TEST_F(CamFollowTest, TheStereoPartnersViewsTurnToTheNewPartner) {
  const int leftShot = scene.GetInt(A_OBJ, cam.row, ObjF::Shot), rightShot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
  scene.SetInt(1, A_SHOT, leftShot, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
  const ObjRef movingRight = scene.NewObject(1);
  scene.SetInt(other.row, A_OBJ, movingRight.row, ObjF::Host);
  scene.SetInt(rightShot, A_OBJ, movingRight.row, ObjF::Shot);
  scene.SetInt(movingRight.row, A_OBJ, moving.row, ObjF::StereoPartner);
  scene.SetInt(moving.row, A_OBJ, movingRight.row, ObjF::StereoPartner);
  ASSERT_EQ(scene.GetStereoPartnerObj(cam).row, other.row);
  ASSERT_EQ(scene.GetStereoPartnerObj(moving).row, movingRight.row);
  scene.activeObject = cam;
  AddView(kDocked, cam);
  AddView(kDocked + 1, other);
  AddView(kFloating, cam);
  EXPECT_EQ(ShownAfterActivating(moving), (std::vector<int>{moving.row, movingRight.row, cam.row}));
  EXPECT_EQ(views[1]->shotRow, rightShot);
}

// An object made active while the scene has no camera view (a room without
// a camera pane): the next view made, whatever its saved state shows,
// turns to it; once it has, a later view keeps what it was made showing.
TEST_F(CamFollowTest, AViewMadeAfterAnUnfollowedChangeTurnsToTheActiveObject) {
  scene.activeObject = cam;
  ShownAfterActivating(moving);
  AddView(kDocked, cam);  // restored as it was saved, on the camera
  CamViewMade(views.back().get());
  EXPECT_EQ(views.back()->objRow, moving.row);
  AddView(kFloating, cam);
  CamViewMade(views.back().get());
  EXPECT_EQ(views.back()->objRow, cam.row);
}

}  // namespace
