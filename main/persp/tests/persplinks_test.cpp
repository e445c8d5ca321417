// "Add links to selected": which link operation runs for the edit mesh's
// vertex selection and the tracker selection, with the view's lock and
// frame, under which step name; what it says when something is missing.
#include "persp/persplinks.h"

#include <string>
#include <vector>

#include "mesh/tests/meshfixture.h"
#include "persp/perspmeshops.h"
#include "platform/dlghook.h"
#include "ui/analytics.h"

namespace {

// Runs AddLinksToSelected against link operations that only write down their arguments. SetUp
// installs those operations and a dialog hook, Select fills the two selections, and Run closes the
// preparation as its own undo step before calling the command. A test then compares four traces:
// the calls gathered here, the name of the newest undo step, the message shown and the number of
// usage records. Run has to come before LastStep and Records are compared, because it takes the
// counts they are measured against.
std::vector<std::string> gCalls;

// Each call leaves a change of its own, so that its hold makes a step.
void Record(QilI* s, int mesh, const std::string& call) {
  gCalls.push_back(call);
  // The counter is never reset, so no two calls write the same name, even across tests.
  static int made = 0;
  s->SetString(("linked " + std::to_string(++made)).c_str(), A_MESH, mesh, MeshF::Name);
}
std::string gCaption, gText;

// Keeps the last message and answers at once, so no dialog waits for a user. A null caption or
// text is stored as empty, which the tests also read as "nothing was shown".
int Answer(int, const char* caption, const char* text) {
  gCaption = caption ? caption : "";
  gText = text ? text : "";
  return IDOK;
}

class PerspLinksTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    gCalls.clear();
    gCaption.clear();
    gText.clear();
    SetDialogAnswerHook(Answer);
    PerspMeshOps ops;
    ops.linkVertexToTracker = [](QilI* s, int mesh, int vertex, int tracker) {
      Record(s, mesh, "pair " + std::to_string(mesh) + " " + std::to_string(vertex) + " " + std::to_string(tracker));
    };
    ops.linkSelectedVertices = [](QilI* s, int mesh, ObjRef o, int frame) {
      Record(s, mesh, "vertices " + std::to_string(mesh) + " " + std::to_string(o.row) + " " + std::to_string(frame));
      return 1;
    };
    ops.linkSelectedTrackers = [](QilI* s, int mesh, ObjRef o, int frame) {
      Record(s, mesh, "trackers " + std::to_string(mesh) + " " + std::to_string(o.row) + " " + std::to_string(frame));
      return 1;
    };
    InstallPerspMeshOps(ops);
    // Made first so that the edit mesh is not the first mesh: the expected calls name mesh 1, and
    // an operation run on the wrong mesh would show.
    other = MeshWith({{0, 0, 0}});
    mesh = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    for (int i = 0; i < 3; ++i) trackers[i] = scene.CreateTracker(cam.row);
  }
  // The operations and the hook are global and would outlive the test, so both are reset before
  // the base fixture goes.
  void TearDown() override {
    InstallPerspMeshOps(PerspMeshOps{});
    SetDialogAnswerHook(nullptr);
    MeshTest::TearDown();
  }
  // The test's own changes become a step of their own, so that the command
  // runs with no hold open and its step (if any) comes last.
  void Run(int lockObject, int frame) {
    scene.Accept("set-up");
    // Both counts are taken after the set-up step is accepted and before the command, so a
    // difference is the command's doing.
    steps = scene.undoable.Count();
    records = Records();
    AddLinksToSelected(&scene, lockObject, frame);
    // Opens a hold again for the changes a test makes after the command, such as clearing the
    // selections.
    scene.Begin(QM_BEGIN_TAG);
  }
  int Records() {
    int n = 0;
    for (const Analytics::Record& r : TheAnalytics.records) n += r.name == "PerspectMenu";
    return n;
  }
  std::string LastStep() {
    // Without this check a command that made no step would be reported as "set-up", the step below
    // it.
    if (scene.undoable.Count() == steps) return "";
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Writes each vertex both to the selection list and to its flag. The list keeps the given order,
  // which is why {3, 0, 2} is expected to give pairs for 3, 0 and 2 in turn. It only adds, so a
  // caller that loops must clear the selections itself.
  void Select(const std::vector<int>& vertices, const std::vector<int>& selectedTrackers) {
    for (size_t i = 0; i < vertices.size(); ++i) {
      scene.SetInt(vertices[i], A_MESH, mesh, MeshF::SelVertices, static_cast<int>(i));
      scene.SetInt(1, A_MESH, mesh, MeshF::VertexFlags, vertices[i]);
    }
    for (int t : selectedTrackers) scene.SetSelected(trackers[t], 1);
  }

  int other = -1, mesh = -1, trackers[3] = {};
  int steps = 0, records = 0;
};

TEST_F(PerspLinksTest, TheSelectionsAndTheLockChooseTheOperation) {
  const struct {
    const char* name;
    std::vector<int> vertices, trackers;
    // The row of the locked object: 0 is the camera, -1 is no lock, and 7 names no object and must
    // act like no lock.
    int lock;
    std::vector<std::string> calls;
    const char* step;
    const char* caption;
  } cases[] = {
      // One tracker takes every selected vertex, locked or not.
      {"vertices and one tracker", {3, 0, 2}, {1}, -1, {"pair 1 3 T1", "pair 1 0 T1", "pair 1 2 T1"},
       "Add Links between selected vertex/tracker", ""},
      {"vertices, locked", {1, 2}, {}, 0, {"vertices 1 0 42"}, "Add links to selected vertices", ""},
      {"vertices and two trackers, locked", {1}, {0, 2}, 0, {"vertices 1 0 42"}, "Add links to selected vertices", ""},
      {"vertices, unlocked", {1, 2}, {}, -1, {}, "", "Add Link to selected vertices"},
      {"trackers, locked", {}, {0, 2}, 0, {"trackers 1 0 42"}, "Add links to selected trackers", ""},
      {"trackers, unlocked", {}, {0}, -1, {}, "", "Add Link to selected trackers"},
      {"a lock on no object", {}, {0}, 7, {}, "", "Add Link to selected trackers"},
      {"nothing selected", {}, {}, 0, {}, "", "Add links to selected vertices/trackers"},
  };
  for (const auto& c : cases) {
    Select(c.vertices, c.trackers);
    scene.SetInt(mesh, A_SCENE, ScnF::EditMesh);
    gCalls.clear();
    gCaption.clear();
    // Frame 42 matches no other number in the table, so its place in a recorded call proves that
    // the frame was passed on.
    Run(c.lock, 42);
    std::vector<std::string> expected;
    for (std::string call : c.calls) {
      // Tracker numbers are known only at run time, so the table writes T1 for the middle tracker.
      // If its number is 1, "pair 1 3 T1" becomes "pair 1 3 1".
      if (call.ends_with("T1")) call = call.substr(0, call.size() - 2) + std::to_string(trackers[1]);
      expected.push_back(call);
    }
    EXPECT_EQ(gCalls, expected) << c.name;
    EXPECT_EQ(LastStep(), c.step) << c.name;
    EXPECT_EQ(gCaption, c.caption) << c.name;
    EXPECT_EQ(Records(), records + 1) << c.name;  // written whatever follows
    // Back to no selection for the next case.
    scene.Delete(scene.GetSafeCount(A_MESH, mesh, MeshF::SelVertices), A_MESH, mesh, MeshF::SelVertices, 0);
    for (int t : trackers) scene.SetSelected(t, 0);
  }
}

TEST_F(PerspLinksTest, UsageRecordCountsBothSelections) {
  // Two trackers rather than one, so the locked vertex operation runs instead of the pairing, and
  // the record still has to count the trackers it leaves out.
  Select({0, 1, 2}, {0, 1});
  scene.SetInt(mesh, A_SCENE, ScnF::EditMesh);
  Run(0, 5);
  ASSERT_EQ(Records(), records + 1);
  const AnalyticsFields& f = TheAnalytics.records.back().fields;
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(std::string(f.Key(0)) + "=" + f.Value(0), "SelectedVertices=3");
  EXPECT_EQ(std::string(f.Key(1)) + "=" + f.Value(1), "SelectedTrackers=2");
  EXPECT_EQ(std::string(f.Key(2)) + "=" + f.Value(2), "Operation=Add links to selected vertices");
}

TEST_F(PerspLinksTest, WithoutAnEditMeshNothingHappens) {
  Select({0}, {0});
  // -1 is no mesh and 99 is past the two that exist; both must be refused alike. Vertices and a
  // tracker are selected, so only the edit mesh is missing.
  for (const int edit : {-1, 99}) {
    scene.SetInt(edit, A_SCENE, ScnF::EditMesh);
    Run(0, 5);
    EXPECT_EQ(gText, "Must have an edit mesh set") << edit;
    EXPECT_TRUE(gCalls.empty()) << edit;
    EXPECT_EQ(LastStep(), "") << edit;
    // Unlike the other refusals, this one writes no usage record, so the mesh has to be checked
    // before the record is made.
    EXPECT_EQ(Records(), records) << edit;
  }
}

}  // namespace
