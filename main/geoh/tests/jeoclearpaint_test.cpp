// Clear GeoH Painting: Yes clears the object and its descendants, No the
// object alone, Cancel nothing but still offers the do-not-track list; a
// selection that is not a GeoH object is not asked about; a damaged child
// list changes nothing.
#include "geoh/jeoclearpaint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geoh/jeomodes.h"
#include "geoh/tests/brushfixture.h"
#include "persp/perbrush.h"
#include "platform/dlghook.h"

namespace {

// What the dialog hook saw and how it should reply. It is a global because the hook's lambda
// captures nothing and so cannot reach the fixture.
struct Asked {
  std::vector<std::string> texts;
  int paintAnswer = IDYES, listAnswer = IDYES;
} gAsked;

class ClearPaintTest : public BrushModeTest {
 protected:
  void SetUp() override {
    BrushModeTest::SetUp();
    gAsked = Asked();
    // Both questions pass through this one hook, which tells them apart by their text: one
    // containing "do-not-track" gets listAnswer, anything else gets paintAnswer. The previous hook
    // is kept so that TearDown can put it back.
    saved = SetDialogAnswerHook([](int, const char*, const char* text) {
      gAsked.texts.push_back(text ? text : "");
      return std::string(text ? text : "").find("do-not-track") != std::string::npos ? gAsked.listAnswer
                                                                                   : gAsked.paintAnswer;
    });
    scene.Begin(QM_BEGIN_TAG);
    grand = NewGeoH(child);
    scene.Accept("grandchild");
    GiveChild({{V(0, 0), 0.5f}, {V(1, 0), 1.0f}});
    scene.Begin(QM_BEGIN_TAG);
    std::vector<uint8_t> mask(VertexCount(), 0);
    mask[V(2, 2)] = 1;
    SetGeoHVertexWeights(&scene, grand, mesh, mask.data(), nullptr);
    SetInts(child, ObjF::GeoHDontTrack, {3, 7});
    // The table test undoes steps until it meets this name, so this must stay the last step of the
    // setup and keep its exact text.
    scene.Accept("grandchild weights");
  }
  void TearDown() override {
    SetDialogAnswerHook(saved);
    BrushModeTest::TearDown();
  }
  void Run() {
    JeoParamPMode button(kCmdClearGeoHPainting);
    EXPECT_EQ(button.ButtonDown(view.get(), 0, 0, 0), 0);
  }
  ObjRef grand;
  DialogAnswerHook saved = nullptr;
};

TEST_F(ClearPaintTest, TheAnswerChoosesWhatIsCleared) {
  InstallGeoHModes();
  // The list is declined in the rows that clear painting, so the painting step stays the last one.
  // The Cancel row accepts the list instead, which shows that cancelling the first question does
  // not suppress the second.
  const struct {
    int paint, list;
    bool childCleared, grandCleared, listCleared;
    const char* step;
  } kCases[] = {
      {IDYES, IDNO, true, true, false, "Clear GeoH weight painting"},
      {IDNO, IDNO, true, false, false, "Clear GeoH weight painting"},
      {IDCANCEL, IDYES, false, false, true, "Clear do-not-track vertices"},
  };
  for (const auto& c : kCases) {
    gAsked = Asked();
    gAsked.paintAnswer = c.paint, gAsked.listAnswer = c.list;
    const std::string before = LastStep();
    Run();
    EXPECT_EQ(gAsked.texts.size(), 2u) << "both questions are asked";
    EXPECT_EQ(Ints(child, ObjF::GeoHVertices).empty(), c.childCleared) << c.paint;
    EXPECT_EQ(Ints(grand, ObjF::GeoHVertices).empty(), c.grandCleared) << c.paint;
    EXPECT_EQ(Ints(child, ObjF::GeoHDontTrack).empty(), c.listCleared) << c.paint;
    EXPECT_EQ(LastStep(), c.step);
    if (c.childCleared) {
      EXPECT_EQ(scene.GetInt(A_OBJ, child.row, ObjF::GeoVertexWeightChannel), 1);
      EXPECT_EQ(scene.GetSafeCount(A_OBJ, child.row, ObjF::GeoHWeights), 0);
    }
    EXPECT_EQ(scene.holding, 0);
    // Back to the painted state for the next answer.
    while (LastStep() != "grandchild weights") scene.Undo(0);
  }
}

TEST_F(ClearPaintTest, ACameraIsNotAsked) {
  InstallGeoHModes();
  scene.Begin(QM_BEGIN_TAG);
  ObjThing camera(&scene, cam.row);
  SelectThing(&scene, &camera);
  scene.Accept("camera");
  Run();
  EXPECT_TRUE(gAsked.texts.empty());
  EXPECT_FALSE(Ints(child, ObjF::GeoHVertices).empty());
}

TEST_F(ClearPaintTest, ADamagedChildListChangesNothing) {
  InstallGeoHModes();
  scene.Begin(QM_BEGIN_TAG);
  const int64_t missing = 0x7fffffff12345LL;
  // Writing at the index equal to the current count appends, so the existing entries stay intact
  // ahead of the made-up id.
  scene.Set(DT_LONG, &missing, sizeof missing, A_OBJ, child.row, ObjF::GeoHChildren,
            scene.GetSafeCount(A_OBJ, child.row, ObjF::GeoHChildren));
  scene.Accept("damage");
  // paintAnswer is still IDYES from SetUp, so clearing the descendants is really asked for.
  // Declining the list keeps that question from adding a step, which would hide "damage" from the
  // LastStep check.
  gAsked.listAnswer = IDNO;
  Run();
  EXPECT_FALSE(Ints(child, ObjF::GeoHVertices).empty());
  EXPECT_FALSE(Ints(grand, ObjF::GeoHVertices).empty());
  EXPECT_EQ(LastStep(), "damage");
}

TEST_F(ClearPaintTest, AChildListThatLoopsChangesNothing) {
  InstallGeoHModes();
  // The grandchild lists itself as its own child: the walk must end.
  const int n = scene.GetSafeCount(A_OBJ, child.row, ObjF::GeoHChildren);
  ASSERT_GT(n, 0);
  int64_t uid = 0;
  // Index n - 1 is valid only because the assertion above ruled out an empty list. Storing this id
  // in the grandchild's own list closes a loop of one object.
  scene.Get(DT_LONG, &uid, sizeof uid, A_OBJ, child.row, ObjF::GeoHChildren, n - 1);
  scene.Begin(QM_BEGIN_TAG);
  scene.Set(DT_LONG, &uid, sizeof uid, A_OBJ, grand.row, ObjF::GeoHChildren,
            scene.GetSafeCount(A_OBJ, grand.row, ObjF::GeoHChildren));
  scene.Accept("loop");
  gAsked.listAnswer = IDNO;
  Run();
  EXPECT_FALSE(Ints(child, ObjF::GeoHVertices).empty());
  EXPECT_FALSE(Ints(grand, ObjF::GeoHVertices).empty());
  EXPECT_EQ(LastStep(), "loop");
}

}  // namespace
