// The scene object's attributes: the names computed in code, then the
// scene settings' table (read-only rows refused on writes).
#include "script/scenething.h"

#include <cstring>

#include "scene/fields.h"
#include "script/argvthing.h"
#include "script/attrtable.h"
#include "script/sceneframe.h"
#include "script/tamsel.h"

namespace {

const TmsAttr kSceneAttrs[] = {
    {"onlySelected", 0, ScnF::OnlySelected, -1, 0},
    {"axisMode", 0, ScnF::AxisMode, -1, 0},
    {"cameraViewType", 0, ScnF::CameraViewType, -1, 0},
    {"constrain", 0, ScnF::Constrain, -1, 0},
    {"editMeshIndex", 0, ScnF::EditMesh, -1, 0},
    {"perspNear", 0, ScnF::PerspNear, -1, 0},
    {"perspFar", 0, ScnF::PerspFar, -1, 0},
    {"perspTrackerSize", 0, ScnF::PerspTrackerSize, -1, 0},
    {"perspKeyMarkSize", 0, ScnF::PerspKeyMarkSize, -1, 0},
    {"perspCameraSize", 0, ScnF::PerspCameraSize, -1, 0},
    {"perspObjectSize", 0, ScnF::PerspObjectSize, -1, 0},
    {"perspLightSize", 0, ScnF::PerspLightSize, -1, 0},
    {"perspOrbit", 0, ScnF::PerspOrbit, -1, 0},
    {"perspMeshVertexSize", 0, ScnF::PerspMeshVertexSize, -1, 0},
    {"perspBigVertexSize", 0, ScnF::PerspMeshVertexSize, -1, 0},
    {"perspSmallVertexSize", 0, ScnF::PerspSmallVertexSize, -1, 0},
    {"perspInterOcular", 0, ScnF::PerspInterOcular, -1, 0},
    {"perspVergeDistance", 0, ScnF::PerspVergeDistance, -1, 0},
    {"spinalLockWeight", 0, ScnF::SpinalLockWeight, -1, 0},
    {"spinalDragTime", 0, ScnF::SpinalDragTime, -1, 0},
    {"spinalReleaseTime", 0, ScnF::SpinalReleaseTime, -1, 0},
    {"spinalUpdateFlag", 0, ScnF::SpinalUpdateFlag, -1, 0},
    {"holdMode", 0, ScnF::HoldMode, -1, 0},
    {"holdAllTrackers", 0, ScnF::HoldAllTrackers, -1, 0},
    {"holdAllTransitions", 0, ScnF::HoldAllTransitions, -1, 0},
    {"holdMinimumLength", 0, ScnF::HoldMinimumLength, -1, 0},
    {"holdFarOverlap", 0, ScnF::HoldFarOverlap, -1, 0},
    {"holdCombineFar", 0, ScnF::HoldCombineFar, -1, 0},
    {"holdFraction", 0, ScnF::HoldFraction, -1, 0},
    {"ftuneAutomatic", 0, ScnF::FtuneAutomatic, -1, 0},
    {"ftuneKeySpacing", 0, ScnF::FtuneKeySpacing, -1, 0},
    {"ftuneTrackerSize", 0, ScnF::FtuneTrackerSize, -1, 0},
    {"ftuneTrackerAspect", 0, ScnF::FtuneTrackerAspect, -1, 0},
    {"ftuneUSearch", 0, ScnF::FtuneUSearch, -1, 0},
    {"ftuneVSearch", 0, ScnF::FtuneVSearch, -1, 0},
    {"runTextures", 0, ScnF::RunTextures, -1, 0},
    {"solverOutput", 0, ScnF::SolverOutput, -1, 0},
    {"ambientColor", 0, ScnF::AmbientColor, -1, 0},
    {"shadowColor", 0, ScnF::ShadowColor, -1, 0},
    {"meshDeDupeMode", 0, ScnF::MeshDeDupeMode, -1, 0},
    {"geoEffortReg", 0, ScnF::GeoEffortReg, -1, 0},
    {"geoEffortFine", 0, ScnF::GeoEffortFine, -1, 0},
    {"geoSlope", 0, ScnF::GeoSlope, -1, 0},
    {"autoClean", 0, ScnF::AutoClean, -1, 0},
    {"autoPlace", 0, ScnF::AutoPlace, -1, 0},
    {"cleanupBadF", 0, ScnF::CleanupBadF, -1, 0},
    {"cleanupHiErr", 0, ScnF::CleanupHiErr, -1, 0},
    {"cleanupNetErr", 0, ScnF::CleanupNetErr, -1, 0},
    {"cleanupShort", 0, ScnF::CleanupShort, -1, 0},
    {"cleanupFarish", 0, ScnF::CleanupFarish, -1, 0},
    {"cleanupFixes", 0, ScnF::CleanupFixes, -1, 0},
    {"cleanupShowing", 0, ScnF::CleanupShowing, -1, 0},
    {"maxiters", 0, ScnF::MaxIters, -1, 0},
    {"stopOnIters", 0, ScnF::StopOnIters, -1, 0},
    {"stopOnHPix", 0, ScnF::StopOnHPix, -1, 0},
    {"troubleMode", 0, ScnF::TroubleMode, -1, 0},
    {"lastSavedFileName", 0, ScnF::LastSavedFileName, -1, 0},
    {"keepWorldSize", 0, ScnF::KeepWorldSize, -1, 0},
    {"JSONpresets", 0, ScnF::JsonPresets, -1, 0},
    {"vuvaRItemplate", 0, ScnF::VuvaRiTemplate, -1, 0},
    {"vuvaRIwriteGarbage", 0, ScnF::VuvaRiWriteGarbage, -1, 0},
    {"batchOriginalSource", 0, ScnF::BatchOriginalSource, -1, 0},
    {"uniqueID", kAttrReadOnly, ScnF::UniqueId, -1, 0},
    {"creatorID", kAttrReadOnly, ScnF::CreatorId, -1, 0},
    {"writerID", kAttrReadOnly, ScnF::WriterId, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

}  // namespace

TmsRef* QilSceneThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  if (std::strcmp(name, "ARGV") == 0) return new QilARGVListThing(interp, at);
  return interp ? interp->GetTableAttr(name, kSceneAttrs, at, A_SCENE, -1, -1) : nullptr;
}

int QilSceneThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  return interp ? interp->SetTableAttr(value, name, kSceneAttrs, line, A_SCENE, -1, -1) : 0;
}
