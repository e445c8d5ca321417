/*
 * Holds one instance of each mouse mode and a fixed table that pairs it with up to two toolbar
 * commands. Modes are looked up by row number, by name and variant, or by command.
 * ReplacePerspectMode swaps the pointer in a row, and later lookups by any of these routes return
 * the new mode. The views share these instances, so each mouse call is handed the view it acts on.
 */
#include "persp/permodes.h"

#include <cstring>

#include "persp/perbrush.h"
#include "persp/permodeshell.h"
#include "persp/permodeassemble.h"
#include "persp/permodecard.h"
#include "persp/permodepins.h"
#include "persp/permoderuveve.h"
#include "persp/permodecreate.h"
#include "persp/permodelasso.h"
#include "persp/permodelassovtx.h"
#include "persp/permodemesh.h"
#include "persp/permodenav.h"
#include "persp/permodepaint.h"
#include "persp/permodepair.h"
#include "persp/permodeplace.h"

namespace {

NavPMode gNav;
FOVPMode gFov;
SelectPMode gSelect;
SelectMeshMode gSelectMesh;
PlacePMode gPlace;
LassoMshPMode gLassoMsh;
MoveMshPMode gMoveMsh;
GridPMode gGrid;
CreatePMode gCreate;
AddVertPMode gAddVert;
ScrubPMode gScrub;
ZoomPMode gZoom;
AssemblePMode gAssemble;
PaintPMode gPaintAlpha(0), gPaintLoop(1);
PenPMode gPenZ(1), gPenS(0);
// The id order must match rows 17, 18 and 19, which perspbars.cpp binds to 40382, 40381 and 40383.
PaintParamPMode gPaintParam[3] = {PaintParamPMode(40382), PaintParamPMode(40381), PaintParamPMode(40383)};
AddPlanePMode gAddPlane;
AddPairMode gAddPair;
// Built on the GeoH floor; start-up puts the real modes in their rows.
NamedPModeShell gJeoSurfLasso("GeoH Surface Lasso", 0);
NamedPModeShell gJeoPaintLasso("GeoH Paint", 0);
NamedPModeShell gJeoAirBrush("GeoH Airbrush", 0);
NamedPModeShell gRelax("Relax Mesh", 0);
JeoPaintParamPMode gJeoPaintParamA(40593);
NamedPModeShell gJeoThruLasso("GeoH Thru Lasso", 0);
NamedPModeShell gSmudge("Smudge Mesh", 0);
JeoPaintParamPMode gJeoPaintParam[4] = {JeoPaintParamPMode(40552), JeoPaintParamPMode(40564),
                                        JeoPaintParamPMode(40579), JeoPaintParamPMode(40590)};
RuvevePMode gRuveve;
// Rows 34 to 40 follow this order, and perspbars.cpp relies on it: 40571 stands at index 3, so its
// binding names row 37.
PinParamPMode gPinParam[7] = {PinParamPMode(40556), PinParamPMode(40557), PinParamPMode(40558),
                              PinParamPMode(40571), PinParamPMode(40559), PinParamPMode(40560),
                              PinParamPMode(40807)};
JeoParamPMode gJeoParam(40561);
NamedPModeShell gJeoCreate("GeoH Create", 0);
NamedPModeShell gLightsaber("Lightsaber deletion", 0);
NamedPModeShell gJeoDNTLasso("GeoH Lasso to Do Not Track", 0);
NamedPModeShell gJeoWeiBlur("GeoH Weight Blur", 0);

struct Row {
  // Not owned: a mode put in by ReplacePerspectMode must outlive the lookups that can return it.
  PerspectMode* mode;
  int commands[2];  // the commands the toolbar shows pressed for it; 0 none
};

// Positions are a contract: PerspectModeRow and the toolbar bindings address rows by number, so a
// row inserted in the middle shifts them all. A missing row would leave a null mode, which the
// name searches dereference.
Row kRegistry[kPerspectModeCount] = {
    {&gNav, {40090}},          {&gFov, {40096}},          {&gSelect, {40098}},       {&gSelectMesh, {40353}},
    {&gPlace, {40099}},        {&gLassoMsh, {40103}},     {&gMoveMsh, {40104}},      {&gGrid, {40122}},
    {&gCreate, {40123}},       {&gAddVert, {40128}},      {&gScrub, {40373, 40374}}, {&gZoom, {40372, 40375}},
    {&gAssemble, {40378}},     {&gPaintAlpha, {40380}},   {&gPaintLoop, {40386}},    {&gPenZ, {40387}},
    {&gPenS, {40388}},         {&gPaintParam[0], {}},     {&gPaintParam[1], {}},     {&gPaintParam[2], {}},
    {&gAddPlane, {40433}},     {&gAddPair, {40447}},      {&gJeoSurfLasso, {40549}}, {&gJeoPaintLasso, {40551}},
    {&gJeoAirBrush, {40578}},  {&gRelax, {40592}},        {&gJeoPaintParamA, {}},    {&gJeoThruLasso, {40550}},
    {&gSmudge, {40584}},       {&gJeoPaintParam[0], {}},  {&gJeoPaintParam[1], {}},  {&gJeoPaintParam[2], {}},
    {&gJeoPaintParam[3], {}},  {&gRuveve, {40555}},       {&gPinParam[0], {}},       {&gPinParam[1], {}},
    {&gPinParam[2], {}},       {&gPinParam[3], {}},       {&gPinParam[4], {}},       {&gPinParam[5], {}},
    {&gPinParam[6], {}},       {&gJeoParam, {}},          {&gJeoCreate, {40562}},    {&gLightsaber, {40569}},
    {&gJeoDNTLasso, {40670}},  {&gJeoWeiBlur, {40672}},
};

}  // namespace

PerspectMode* PerspectModeAt(int row) {
  return row >= 0 && row < kPerspectModeCount ? kRegistry[row].mode : nullptr;
}

PerspectMode* FindPerspectMode(const char* name, int which) {
  PerspectMode* found = nullptr;
  if (!name) return nullptr;
  // The scan doesn't stop at a match, so the last one wins, while ReplacePerspectMode changes the
  // first. Both reach the same row only while each name and variant pair is unique.
  for (const Row& r : kRegistry)
    if (std::strcmp(r.mode->GetName(), name) == 0 && r.mode->GetWhich() == which) found = r.mode;
  return found;
}

int PerspectModeRowOfCommand(int command) {
  // Unused command slots hold 0, so without this test command 0 would match the empty second slot
  // of row 0.
  if (command <= 0) return -1;
  for (int i = 0; i < kPerspectModeCount; ++i)
    for (int c : kRegistry[i].commands)
      if (c == command) return i;
  return -1;
}

bool ReplacePerspectMode(PerspectMode* mode) {
  if (!mode) return false;
  for (Row& r : kRegistry)
    if (std::strcmp(r.mode->GetName(), mode->GetName()) == 0 && r.mode->GetWhich() == mode->GetWhich()) {
      // Only the pointer changes; the commands stay with the row. A mode named "GeoH Paint" with
      // variant 0 lands in row 23 and is still found through 40551. Toolbar buttons keep the mode
      // they were given when loaded, so the swap must come before that.
      r.mode = mode;
      return true;
    }
  return false;
}
