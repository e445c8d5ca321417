// "new" on the scene's lists: which row each makes, which object comes back
// (its class and the list's own source line), that the run's hold takes the
// rows, and what is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/sceneitems.h"
#include "script/tests/scenescript.h"
#include "script/tmsref.h"

namespace {

class ListNewTest : public SceneScriptTest {
 protected:
  // The script's "r", and what it reported.
  void Expect(const char* script, const char* value, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  int Rows(int table) { return scene.GetSafeCount(table); }
};

// Each list's new row: its table grows by one, the object names the last
// row and carries the list's line, and the row has the kind's first name.
TEST_F(ListNewTest, EachListMakesItsKindsRow) {
  ScriptRun run(0, &scene);
  Tamsel* in = &run.interp;
  const struct {
    std::function<TmsRef*()> list;
    const char* type;
    int table, nameField;
    const char* name;
  } cases[] = {
      {[&] { return new QilMeshListThing(in, 7); }, "QilMesh", A_MESH, MeshF::Name, "Unknown"},
      {[&] { return new QilExtraPtListThing(in, 7); }, "QilExtraPt", A_HELPER, HelpF::Name,
       "Helper01"},
      {[&] { return new QilLiteListThing(in, 7); }, "QilLite", A_LIGHT, LightF::Name, "Light01"},
      {[&] { return new QilFlexListThing(in, 7); }, "QilFlex", A_FLEX, FlexF::Name, "Flex1"},
      {[&] { return new QilCurveListThing(in, 7); }, "QilCurve", A_CURVE, CurveF::Name, "Curve1"},
      {[&] { return new QilNoteListThing(in, 7); }, "QilNote", A_NOTE, NoteF::Text,
       "Double-click to enter text"},
      {[&] { return new QilObjTrkListThing(in, 7, 0); }, "QilTrk", A_TRACKER, TrkF::Name,
       "Tracker1"},
      {[&] { return new QilShotSplineListThing(in, 7, 0); }, "QilSpline", A_SPLINE, SplF::Name,
       nullptr},
  };
  for (const auto& c : cases) {
    const int before = Rows(c.table);
    TmsHold list(c.list());
    TmsHold made(list.get()->OperatorNew());
    ASSERT_NE(made.get(), nullptr) << c.type;
    EXPECT_STREQ(made.get()->TypeName(), c.type);
    EXPECT_EQ(made.get()->line, 7) << c.type;
    EXPECT_EQ(Rows(c.table), before + 1) << c.type;
    auto* item = dynamic_cast<QilItemThing*>(made.get());
    ASSERT_NE(item, nullptr) << c.type;
    EXPECT_EQ(item->row, before) << c.type;
    if (c.name) {
      EXPECT_EQ(Name(c.table, before, c.nameField), c.name) << c.type;
    }
  }
  EXPECT_EQ(scene.GetInt(A_CURVE, 0, CurveF::Flex), -1);  // a curve of no flex
  EXPECT_EQ(Reports(run), "");
}

TEST_F(ListNewTest, ANewItemIsCountedWhereItBelongs) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      // The object's own list and Trk both count the tracker.
      {"o = Obj[1]; t = new o.trk; n = #o.trk; m = #Trk; a = (o.trk[n] == t); b = (Trk[m] == t); c "
       "= (t.obj == o); "
       "r = (n m a b c)",
       "11111"},
      {"n = #Mesh; m = new Mesh; r = ((#Mesh - n) (Mesh[#Mesh] == m) typeof(m))", "11QilMesh"},
      {"a = new Note; b = new Note; r = ((Note[#Note] == b) (a == b) (a < b))", "101"},
      {"e = new Extra; f = new Extra; r = (Extra[\"Helper02\"] == f)", "1"},
      {"l = new Lite; r = (Lite[\"Light01\"] == l)", "1"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// A shot's spline list counts its new splines last, each with a name of
// its own.
TEST_F(ListNewTest, NewSplinesJoinTheirShotsList) {
  ScriptRun run(0, &scene);
  TmsHold list(new QilShotSplineListThing(&run.interp, 0, 0));
  const int before = list->ObjectCount();
  TmsHold first(list->OperatorNew());
  TmsHold second(list->OperatorNew());
  ASSERT_NE(first.get(), nullptr);
  ASSERT_NE(second.get(), nullptr);
  ASSERT_EQ(list->ObjectCount(), before + 2);
  TmsHold last(list->ObjectAt(before + 2, 0));
  EXPECT_EQ(last->Compare(second.get()), 0);
  const int a = dynamic_cast<QilItemThing*>(first.get())->row,
            b = dynamic_cast<QilItemThing*>(second.get())->row;
  EXPECT_EQ(scene.GetInt(A_SPLINE, a, SplF::Shot), 0);
  EXPECT_NE(Name(A_SPLINE, a, SplF::Name), Name(A_SPLINE, b, SplF::Name));
  EXPECT_EQ(Reports(run), "");
}

// Two notes take consecutive numbers from the scene's counter.
TEST_F(ListNewTest, NotesTakeTheNextNumbers) {
  const int next = scene.GetSafeType(A_SCENE, ScnF::NextNoteNumber) == DT_INT
                       ? scene.GetInt(A_SCENE, ScnF::NextNoteNumber)
                       : 0;
  auto run = Run("a = new Note; b = new Note");
  EXPECT_EQ(Reports(*run), "");
  ASSERT_EQ(Rows(A_NOTE), 2);
  EXPECT_EQ(scene.GetInt(A_NOTE, 0, NoteF::Number), next);
  EXPECT_EQ(scene.GetInt(A_NOTE, 1, NoteF::Number), next + 1);
}

// The rows belong to the run's hold: one undo takes back all it made.
TEST_F(ListNewTest, OneUndoTakesBackWhatTheRunMade) {
  scene.mondoDepth--;
  const int meshes = Rows(A_MESH), lights = Rows(A_LIGHT), trackers = Rows(A_TRACKER);
  scene.Begin(QM_BEGIN_TAG);
  auto run = Run("m = new Mesh; l = new Lite; t = new Obj[1].trk");
  scene.Accept("script");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Rows(A_MESH), meshes + 1);
  EXPECT_EQ(Rows(A_LIGHT), lights + 1);
  EXPECT_EQ(Rows(A_TRACKER), trackers + 1);
  scene.Undo(1);
  EXPECT_EQ(Rows(A_MESH), meshes);
  EXPECT_EQ(Rows(A_LIGHT), lights);
  EXPECT_EQ(Rows(A_TRACKER), trackers);
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, 0, ObjF::Trackers), 0);
  scene.mondoDepth++;
}

TEST_F(ListNewTest, RefusalsMakeNothing) {
  const int trackers = Rows(A_TRACKER), objects = Rows(A_OBJ), splines = Rows(A_SPLINE);
  const struct {
    const char* script;
    const char* report;
  } cases[] = {
      {"r = new Trk", "Operator new not supported for this object\n"},
      {"r = new Obj", "Operator new not supported for this object\n"},
      {"r = new Phase", "Operator new not supported for this object\n"},
      {"r = new Shot", "Operator new not supported for this object\n"},
  };
  for (const auto& c : cases) Expect(c.script, "none", c.report);

  // An owner whose row has gone.
  ScriptRun run(0, &scene);
  TmsHold trk((new QilObjTrkListThing(&run.interp, 3, objects)));
  EXPECT_EQ(trk.get()->OperatorNew(), nullptr);
  TmsHold spl((new QilShotSplineListThing(&run.interp, 3, Rows(A_SHOT))));
  EXPECT_EQ(spl.get()->OperatorNew(), nullptr);
  EXPECT_EQ(Reports(run), "scene item no longer exists\nscene item no longer exists\n");

  // An interpreter without a scene makes nothing.
  ScriptRun bare(0, nullptr);
  TmsHold mesh((new QilMeshListThing(&bare.interp, 3)));
  EXPECT_EQ(mesh.get()->OperatorNew(), nullptr);
  EXPECT_EQ(Reports(bare), "Operator new not supported for this object\n");

  EXPECT_EQ(Rows(A_TRACKER), trackers);
  EXPECT_EQ(Rows(A_OBJ), objects);
  EXPECT_EQ(Rows(A_SPLINE), splines);
}

}  // namespace
