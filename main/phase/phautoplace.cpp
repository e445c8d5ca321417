// Two solver kinds that run whole-scene tools inside a pipeline on the
// solution reaching them: the automatic coordinate system of one camera,
// and the recomputation of the zero-weighted trackers of one object or of
// every camera with its moving objects. Both read and write only through
// the phase.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/autoplace.h"

namespace {

constexpr const char* kAutoplaceGroup = "Autoplace Phase";
const ParamDef kAutoplaceDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Autoplace this camera and attached objects",
     kAutoplaceGroup},
    {7, 256, "onlysel", "", "Only selected", "0",
     "Autoplace using only the selected trackers as a guide", kAutoplaceGroup},
};

constexpr const char* kZwtGroup = "RunZWT Phase";
const ParamDef kRunZwtDefs[] = {
    {7, 256, "allobj", "", "All objects", "0",
     "Run ZWTs on ALL objects, or just the select one? If it is a camera, ZWTs will be "
     "recalculated "
     "for all attached moving objects.",
     kZwtGroup},
    {13, PhzF::Target, "object", "both", "Object", "0",
     "Run ZWT on this camera and attached objects", kZwtGroup},
};

class AutoplacePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 11; }
  int GetParamTable(const ParamDef** out, int) override {
    return HandOutTable(kAutoplaceDefs, out);
  }
  void InitParams() override {
    StartInit();
    const ObjRef c = ActiveCamera();
    SetTargetObject(&c);
    SetParamInt(0, 0);
  }
  int Compute() override {
    AutoCoordSys acs;
    acs.phase = this;
    ObjRef target = GetTargetObject();
    return AssignAutomaticCoords(acs, target, Qi()->mainWindow, ParamOr(0, 0));
  }
};

class RunZWTPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 23; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kRunZwtDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(0, 0);
  }
  // A camera's update carries on to every object it hosts.
  int Compute() override {
    if (ParamOr(0, 0) != 0) {
      for (int o = 0, n = scene->GetSafeCount(A_OBJ); o < n; ++o) {
        const ObjRef cam{o};
        if (scene->GetInt(A_OBJ, o, ObjF::Host) == o) UpdateObjectZWTs(&cam);
      }
      return 1;
    }
    const ObjRef o = GetTargetObject();
    if (o.Ok()) UpdateObjectZWTs(&o);
    return 1;
  }
};

}  // namespace

Phase* MakeAutoplacePhase(QilScene* scene, int row) { return new AutoplacePhase(scene, row); }
Phase* MakeRunZWTPhase(QilScene* scene, int row) { return new RunZWTPhase(scene, row); }

void AutoplaceKindTables(KindTablePush push) {
  push(KindTable{"autoplace_phase", kAutoplaceDefs, 2});
  push(KindTable{"runzwt_phase", kRunZwtDefs, 2});
}
