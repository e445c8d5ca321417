// A new scene (one camera, record suppression on) with constrained trackers
// made field by field, for the Constrained Points View's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

// Builds small scenes for the tests and reads back what a command did to them. AddAxisTracker
// turns a spec into one tracker, and members left out of the spec mean unconstrained, unsolved and
// at the origin. The helpers wrap their writes in a step named "Test rows", so a test that then
// sees another name from NextUndoName knows that the command under test recorded it. The free
// functions take any scene, and AxisFixture binds them to one scene and its camera.
struct AxisTrackerSpec {
  const char* name;
  int locks = 0;
  double lock[3] = {0, 0, 0};
  int solved = 0;
  double at[3] = {0, 0, 0};
  int seed = 0;
  int polarity = 0;
};

// Writes go through the scene's hold, so each test writes its rows inside
// one step of their own.
inline int AddAxisTracker(QilI* s, int owner, const AxisTrackerSpec& spec) {
  s->Begin(QM_BEGIN_TAG);
  const int t = s->CreateTracker(owner);
  s->SetString(spec.name, A_TRACKER, t, TrkF::Name);
  s->SetInt(spec.locks, A_TRACKER, t, TrkF::AxisLocks);
  Vector l{spec.lock[0], spec.lock[1], spec.lock[2]};
  s->Set(DT_VECTOR, &l, sizeof l, A_TRACKER, t, TrkF::LockPos);
  Vector p{spec.at[0], spec.at[1], spec.at[2]};
  s->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  s->SetInt(spec.solved, A_TRACKER, t, TrkF::SolveState);
  s->SetInt(spec.seed, A_TRACKER, t, TrkF::IsSeed);
  s->SetInt(spec.polarity, A_TRACKER, t, TrkF::Polarity);
  s->Accept("Test rows");
  return t;
}

inline void SetTrackerInt(QilI* s, int t, int field, int v) {
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(v, A_TRACKER, t, field);
  s->Accept("Test rows");
}

inline void SetTrackerDouble(QilI* s, int t, int field, double v) {
  s->Begin(QM_BEGIN_TAG);
  s->SetDouble(v, A_TRACKER, t, field);
  s->Accept("Test rows");
}

// Walks the trackers by row number, so the result is ascending whatever the order of selection.
inline std::vector<int> SelectedTrackers(QilI* s) {
  std::vector<int> out;
  for (int t = 0; t < s->GetSafeCount(A_TRACKER); ++t)
    if (s->GetInt(A_TRACKER, t, TrkF::Selected)) out.push_back(t);
  return out;
}

// Asks for the step at depth 0, the one undone next, and gives an empty string when there is none.
inline std::string NextUndoName(QilI* s) {
  Str text;
  return s->DescribeUndo(&text, 0) ? std::string(text.Text()) : std::string();
}

class AxisFixture : public ::testing::Test {
 protected:
  AxisFixture() : scene(1) {}
  void SetUp() override { cam = NewScene(&scene).row; }

  // A negative owner stands for the fixture's camera.
  int Add(const AxisTrackerSpec& spec, int owner = -1) { return AddAxisTracker(&scene, owner < 0 ? cam : owner, spec); }
  int AddObject(const char* name, int host) {
    scene.Begin(QM_BEGIN_TAG);
    const int o = scene.NewObject(0).row;
    scene.SetInt(host, A_OBJ, o, ObjF::Host);
    scene.SetString(name, A_OBJ, o, ObjF::Name);
    scene.Accept("Test rows");
    return o;
  }
  void Link(int t, int target, double dist = 0) {
    SetTrackerInt(&scene, t, TrkF::Opposite, target);
    // A distance of 0 means no distance constraint, so the field is then not written at all.
    if (dist != 0) SetTrackerDouble(&scene, t, TrkF::Dist, dist);
  }
  void SetAxisMode(int mode) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(mode, A_SCENE, ScnF::AxisMode);
    scene.Accept("Test rows");
  }
  void Select(std::vector<int> rows) {
    scene.Begin(QM_BEGIN_TAG);
    // Clearing first makes the list the whole selection, so an empty list deselects everything.
    scene.DeselectAll();
    for (int t : rows) scene.SetSelected(t, 1);
    scene.Accept("Test rows");
  }
  std::vector<int> Selected() { return SelectedTrackers(&scene); }
  std::string LastStep() { return NextUndoName(&scene); }

  QilI scene;
  int cam = 0;
};
