// Viewport layouts through the ViewLayouts cursor, and the safe areas.
#include "ui/vumgr.h"

#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"

namespace {

// Keeps one store step open around each test body, so the cursors can change layouts without
// opening steps themselves. The store has to be created before Begin, and the step accepted before
// the base fixture takes the store down.
class VuMgrTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
  }
  void TearDown() override {
    TheWFPStore->Accept("Layouts test");
    StoreTest::TearDown();
  }
  // A layout set outside the scene source (a saved collection).
  static WFPreset* UserSet() {
    WFPreset* set = new WFPreset;
    set->SetName("Saved");
    set->SetType("Viewport Layouts");
    // The source a set is inserted into is what a cursor attached to it later reports as its own.
    TheWFPStore->Source(WFSRC_USER)->InsertChild(set, -1);
    return set;
  }
};

TEST_F(VuMgrTest, PaneTypesAreMatchedIgnoringCase) {
  // An empty or null name gives type 0, the same as "cam", so 0 does not prove that the name was
  // recognised.
  const struct {
    const char* name;
    int type;
  } cases[] = {{"cam", 0},   {"CAM", 0},     {"Cam", 0},      {"camera", 0},
               {"", 0},      {nullptr, 0},   {"TOP", 1},      {"perspb", 14},
               {"camR", 21}, {"splash", 26}, {"hierview", 25}};
  for (const auto& c : cases)
    EXPECT_EQ(PaneTypeOfName(c.name), c.type) << (c.name ? c.name : "null");
}

TEST_F(VuMgrTest, SavedPlacementsAreTheirOwnOnlyInTheSceneSource) {
  // The two placements differ in the right edge alone, 0.5 against 0.25, so index 2 tells which
  // one was stored.
  const double place[4] = {0, 0, 0.5, 1}, saved[4] = {0, 0, 0.25, 1};
  ViewLayouts scene;
  ViewLayouts::Open(&scene);
  ASSERT_NE(scene.set, nullptr);
  EXPECT_EQ(scene.source, WFSRC_SCENE);
  // The added layout becomes the cursor's current one, and AppendPane puts its pane there.
  ViewLayouts::AddLayout(&scene, "Quad");
  ViewLayouts::AppendPane(&scene, 1, place, saved);
  ViewPane pane;
  ASSERT_TRUE(ViewLayouts::GetPane(&scene, 0, &pane));
  EXPECT_EQ(pane.saved[2], 0.25);

  ViewLayouts other;
  ViewLayouts::Attach(&other, UserSet());
  EXPECT_EQ(other.source, WFSRC_USER);
  ViewLayouts::AddLayout(&other, "Quad");
  ViewLayouts::AppendPane(&other, 1, place, saved);
  ASSERT_TRUE(ViewLayouts::GetPane(&other, 0, &pane));
  EXPECT_EQ(pane.saved[2], 0.5);
  // The array holds the placement in elements 0 to 3 and the saved one in 4 to 7, so 6 is the
  // saved right edge. Outside the scene source it repeats the placement's 0.5.
  EXPECT_EQ(other.layout->Value(0)->Array()[6], 0.5);  // stored twice
}

TEST_F(VuMgrTest, CopyFromReplacesTheSetAndEvensTheSavedPlacements) {
  const double place[4] = {0, 0, 0.5, 1}, saved[4] = {0, 0, 0.25, 1};
  ViewLayouts src;
  ViewLayouts::Open(&src);
  ViewLayouts::AddLayout(&src, "One");
  ViewLayouts::AppendPane(&src, 13, place, saved);
  ViewLayouts::AddLayout(&src, "One");  // the same name again
  ViewLayouts::AppendPane(&src, 2, place, saved);
  // With duplicate names the first layout wins, and upper and lower case are distinct.
  EXPECT_EQ(ViewLayouts::FindLayout(&src, "One"), 0);
  EXPECT_EQ(ViewLayouts::SelectLayout(&src, "One"), src.set->Child(0));
  EXPECT_EQ(ViewLayouts::FindLayout(&src, "one"), -1);

  ViewLayouts same = src;
  // Both cursors point at one set. Emptying the target before copying would destroy the source, so
  // this call has to leave the set alone.
  ViewLayouts::CopyFrom(&same, &src);
  EXPECT_EQ(src.set->ChildCount(), 2);  // one set: nothing deleted

  // Into a second scene-source cursor over a fresh set.
  WFPreset* target = new WFPreset;
  target->SetType("Viewport Layouts");
  TheWFPStore->Source(WFSRC_SCENE)->InsertChild(target, -1);
  ViewLayouts dst;
  ViewLayouts::Attach(&dst, target);
  EXPECT_EQ(dst.source, WFSRC_SCENE);
  ViewLayouts::AddLayout(&dst, "Old");
  ViewLayouts::CopyFrom(&dst, &src);
  ASSERT_EQ(ViewLayouts::LayoutCount(&dst), 2);
  EXPECT_STREQ(ViewLayouts::LayoutName(&dst, 0), "One");
  dst.layout = target->Child(0);
  ViewPane pane;
  ASSERT_TRUE(ViewLayouts::GetPane(&dst, 0, &pane));
  EXPECT_EQ(pane.type, 13);
  // The source pane has 0.25 here. The copy takes the placement for both halves, even though the
  // target is in the scene source.
  EXPECT_EQ(pane.saved[2], 0.5);

  ViewLayouts none;
  EXPECT_EQ(ViewLayouts::FindLayout(&none, "One"), -1);
  EXPECT_STREQ(ViewLayouts::LayoutName(&none, 0), "?");
}

TEST_F(VuMgrTest, SafeAreas) {
  double r[4];
  EXPECT_FALSE(GetSafeAreaRect(nullptr, 0, r));
  WFPreset* holder = new WFPreset;
  holder->SetName("Safe Areas");
  holder->SetType("Safe Areas");
  TheWFPStore->Source(WFSRC_SCENE)->InsertChild(holder, -1);
  WFPreset* area = new WFPreset;
  area->AppendValue(WFValue::NewDbl("x0", 10));
  area->AppendValue(WFValue::NewDbl("y0", 20));
  area->AppendValue(WFValue::NewStr("x1", "90"));  // another type: absent
  holder->InsertChild(area, -1);
  // A failed read still fills r with an inverted rectangle, minimum 1e30 and maximum -1e30.
  EXPECT_FALSE(GetSafeAreaRect(holder, -1, r));
  EXPECT_EQ(r[0], 1e30);
  EXPECT_EQ(r[1], 1e30);
  EXPECT_EQ(r[2], -1e30);
  EXPECT_EQ(r[3], -1e30);
  EXPECT_EQ(ReadSafeArea(holder, 1, r), 0);
  ASSERT_TRUE(GetSafeAreaRect(holder, 0, r));
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[1], 20);
  // "x1" is a string and is not converted, and "y1" was never added. Both keep their start value,
  // yet the area as a whole counts as found.
  EXPECT_EQ(r[2], -1e30);
  EXPECT_EQ(r[3], -1e30);
}

}  // namespace
