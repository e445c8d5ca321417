/*
 * Describes each advanced lens model by a constant table of parameter names, radius powers and
 * special indices, and answers questions about a model from that table. A parameter's index is at
 * once its place in the table, in a parameter array and in the run of scene fields that starts at
 * firstField. InitAdvLensChannels and its helpers write those fields as channels holding neutral
 * defaults. AdvLensEval reads them back: Init must come first, after which Param and Fill evaluate
 * the channels at a frame.
 */
#include "scene/lens/advlens.h"

#include <cmath>

#include "core/base/errorlog.h"
#include "platform/controls.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/scene.h"
#include "scene/shotaxs.h"

namespace {

// Indexed by model number, so entry 0 must stay although the chooser does not offer it.
const char* const kModelNames[13] = {"Undefined",
                                     "Classic",
                                     "Radial 4th-order",
                                     "Anamorphic 6th-order",
                                     "Radial+Squash",
                                     "Anamorphic, Merged 6th-order",
                                     "Std. Radial 4th-order",
                                     "Std. Anamorphic 6th-order",
                                     "Std. Anamorphic, Merged 6th-order",
                                     "Fisheye, Stereographic",
                                     "Fisheye, Equidistant",
                                     "Fisheye, Equisolid",
                                     "Fisheye, Orthographic"};
// Model numbers in display order. A row of the list is therefore not a model number: row 1 holds
// model 4.
const int kChooserOrder[12] = {1, 4, 2, 6, 3, 5, 7, 8, 9, 10, 11, 12};

// In each model the order of names fixes the parameter index, and with it the scene field.
// Reordering a list would give stored values another meaning, and the powers below would no longer
// match.
const char* const kRadialNames[] = {"C2", "U2", "V2", "C4", "U4", "V4", "HCTR", "VCTR"};
const char* const kAnamorphicNames[] = {"CX02", "CX22", "CX04", "CX24", "CX44", "CX06", "CX26", "CX46",
                                        "CX66", "CY02", "CY22", "CY04", "CY24", "CY44", "CY06", "CY26",
                                        "CY46", "CY66", "HCTR", "VCTR", "HSCL", "VSCL", "ROT"};
const char* const kSquashNames[] = {"Quadratic", "Cubic", "Quartic", "Eccentricity", "VScale", "H Center",
                                    "V Center"};
const char* const kMergedNames[] = {"C02", "C22", "C04", "C24", "C44", "C06", "C26",
                                    "C46", "C66", "HCTR", "VCTR", "HSCL", "VSCL", "ROT"};
const char* const kFisheyeNames[] = {"C2", "C4", "C6", "C8", "Scale", "AngFac", "HCTR", "VCTR"};

// The radius powers: a coefficient Kkl goes with r^k, the centre with r.
const int kRadialPowers[] = {2, 1, 1, 4, 3, 3, 1, 1};
// Parallel to kAnamorphicNames: entry 3, CX24, goes with the fourth power. The scales and ROT have
// 0 because they do not depend on the size of the radius.
const int kAnamorphicPowers[] = {2, 2, 4, 4, 4, 6, 6, 6, 6, 2, 2, 4, 4, 4, 6, 6, 6, 6, 1, 1, 0, 0, 0};
const int kSquashPowers[] = {2, 3, 4, 0, 0, 1, 1};
const int kMergedPowers[] = {2, 2, 4, 4, 4, 6, 6, 6, 6, 1, 1, 0, 0, 0};
// The coefficients act on the ray's angle rather than the image radius, so only the centre pair
// changes with image size.
const int kFisheyePowers[] = {0, 0, 0, 0, 0, 0, 1, 1};

// The vertical centre has no entry of its own; code relies on it being at centre + 1.
struct ModelTable {
  const char* const* names;
  const int* powers;
  int count;
  int centre;  // index of the horizontal centre parameter
  int scaleA, scaleB;  // the parameters whose neutral value is 1, -1 none
  int rot;             // ROT, -1 none
};

// Models 2 to 12; null for the classic and unknown models.
const ModelTable* Table(int model) {
  // After names and powers come count, centre, the two scales and ROT. For the squash model the
  // parameters with neutral value 1 are Eccentricity (3) and VScale (4), for the fisheyes Scale
  // (4) and AngFac (5).
  static const ModelTable radial{kRadialNames, kRadialPowers, 8, 6, -1, -1, -1};
  static const ModelTable anamorphic{kAnamorphicNames, kAnamorphicPowers, 23, 18, 20, 21, 22};
  static const ModelTable squash{kSquashNames, kSquashPowers, 7, 5, 3, 4, -1};
  static const ModelTable merged{kMergedNames, kMergedPowers, 14, 9, 11, 12, 13};
  static const ModelTable fisheye{kFisheyeNames, kFisheyePowers, 8, 6, 4, 5, -1};
  switch (model) {
    case 2:
    case 6:
      return &radial;
    case 3:
    case 7:
      return &anamorphic;
    case 4:
      return &squash;
    case 5:
    case 8:
      return &merged;
    case 9:
    case 10:
    case 11:
    case 12:
      return &fisheye;
    default:
      return nullptr;
  }
}

// Null for model 1 and (with a debug line) for unknown models.
const ModelTable* KnownTable(int model, const char* what) {
  const ModelTable* t = Table(model);
  if (!t && model != 1) DebugLog("%s: lens model %d is unknown\n", what, model);
  return t;
}

// The answer 0 for the classic and unknown models makes the loops over parameters do nothing, with
// no separate test.
int ParamCount(int model) {
  const ModelTable* t = Table(model);
  return t ? t->count : 0;
}

}  // namespace

const char* AdvLensTypeName(int model) { return model >= 0 && model <= 12 ? kModelNames[model] : nullptr; }

void FillAdvLensTypeChooser(HWND window, int id) {
  HWND box = id > 0 ? GetDlgItem(window, id) : window;
  if (!box) return;
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (int model : kChooserOrder) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kModelNames[model]));
}

const char* AdvLensParamName(int model, int i) {
  const ModelTable* t = KnownTable(model, "AdvLensParamName");
  return t && i >= 0 && i < t->count ? t->names[i] : nullptr;
}

double AdvLensParamDefault(int model, int i) {
  const ModelTable* t = KnownTable(model, "AdvLensParamDefault");
  // The test i >= 0 is needed because an absent scale is stored as -1, which an index of -1 would
  // otherwise match.
  return t && i >= 0 && (i == t->scaleA || i == t->scaleB) ? 1 : 0;
}

// For model 2, parameter 3 (C4) has power 4, so x = 2 gives 16, while the centre, with power 1,
// gives 2.
double AdvLensParamScale(int model, int i, double x) {
  const ModelTable* t = KnownTable(model, "AdvLensParamScale");
  if (!t || i < 0 || i >= t->count) return 1;
  const int k = t->powers[i];
  return k == 0 ? 1 : std::pow(x, k);
}

int AdvLensCenterParam(int model) {
  if (model == 1) return -1;
  const ModelTable* t = KnownTable(model, "AdvLensCenterParam");
  return t ? t->centre : 0;
}

bool AdvLensIgnoresFocal(int model) { return model >= 9 && model <= 12; }

bool IsAdvLensParamFixed(int model, int i) {
  const ModelTable* t = Table(model);
  if (!t) return true;
  // Without the test of rot, an index of -1 would match the -1 of models that have no ROT.
  return i == t->centre || i == t->centre + 1 || (t->rot >= 0 && i == t->rot);
}

bool AnamorphicParamsAreNeutral(const double* p) {
  for (int i = 0; i < 20; i++)
    if (p[i] != 0) return false;
  return p[20] == 1 && p[21] == 1 && p[22] == 0;
}

bool AdvLensParamsAreNeutral(int model, const double* params) {
  const ModelTable* t = KnownTable(model, "AdvLensParamsAreNeutral");
  if (!t) return false;
  // A count of 23 occurs in the anamorphic table alone, so it selects the direct test for models 3
  // and 7.
  if (t->count == 23) return AnamorphicParamsAreNeutral(params);
  for (int i = 0; i < t->count; i++)
    if (params[i] != AdvLensParamDefault(model, i)) return false;
  return true;
}

int AdvLensIsIdentity(int model, const double* params, int count) {
  // Tested before the table, since a fisheye bends the image even when its parameters are all
  // neutral.
  if (model >= 9 && model <= 12) return 0;
  const ModelTable* t = Table(model);
  if (!t) return 1;
  if (count < t->count) {
    // Missing parameters read as neutral.
    double full[23];
    // The longest table has 23 entries, the size of full. Absent scales must read as 1 here; zeros
    // would make a short array look like a changed lens.
    for (int i = 0; i < t->count; i++) full[i] = i < count ? params[i] : AdvLensParamDefault(model, i);
    return AdvLensParamsAreNeutral(model, full);
  }
  return AdvLensParamsAreNeutral(model, params);
}

int SetLensParamChannel(int always, Scene* scene, int table, int row, int field, double value) {
  if (!always && scene->GetSafeType(table, row, field) == DT_LIS) {
    GenKey def{};
    scene->GetDefault(DT_GENKEY, &def, sizeof def, table, row, field);
    // Only the default is compared, exactly. A list with the right default is kept along with
    // whatever keys it holds.
    if (def.x == value) return 0;
  }
  const GenKey fresh{value, 0, 0, -1, 1};
  scene->NewList(DT_GENKEY, &fresh, sizeof fresh, table, row, field);
  return 1;
}

void ResetObjAdvLensParamChannel(Scene* scene, int i, ObjRef object) {
  // A model field that is not an integer counts as model 1, which has no parameters, so the next
  // line returns.
  const int model =
      scene->GetSafeType(A_OBJ, object.row, ObjF::AdvLensType) == DT_INT ? scene->GetInt(A_OBJ, object.row, ObjF::AdvLensType) : 1;
  if (i < 0 || i >= ParamCount(model)) return;
  SetLensParamChannel(1, scene, A_OBJ, object.row, ObjF::AdvLensParamFirst + i, AdvLensParamDefault(model, i));
}

int InitAdvLensChannels(Scene* scene, int model, int table, int row, int firstField, int mode) {
  KnownTable(model, "InitAdvLensChannels");
  const int n = ParamCount(model);
  // Mode 2 has its own branch for objects only; on another table it counts as always and replaces
  // every parameter like mode 1.
  const int always = mode != 0;
  int written = 0;
  if (table == A_OBJ && mode == 2) {
    const bool haveModes = scene->GetSafeType(table, row, ObjF::AdvLensModes) == DT_LIS;
    for (int i = 0; i < n; i++) {
      // Cleared for each parameter, so without a list of solve modes it stays 0 and the channel is
      // skipped.
      char solve = 0;
      if (haveModes) scene->Get(DT_CHAR, &solve, 1, table, row, ObjF::AdvLensModes, i);
      if (solve < 1 || solve > 3) continue;
      written += SetLensParamChannel(1, scene, table, row, firstField + i, AdvLensParamDefault(model, i));
    }
  } else {
    for (int i = 0; i < n; i++)
      written += SetLensParamChannel(always, scene, table, row, firstField + i, AdvLensParamDefault(model, i));
  }
  const int fields = scene->GetSafeCount(table, row);
  // Removes what a longer model left behind. For an object changed to model 2, fields 140 to 147
  // hold its eight parameters and 148 to 267 are emptied. Fields that are already empty are
  // neither written nor counted.
  for (int f = firstField + n; f < firstField + 128; f++) {
    if (f < fields && scene->GetSafeType(table, row, f) == DT_NUL) continue;
    scene->PutNode(nullptr, table, row, f);
    written++;
  }
  return written;
}

AdvLensEval::~AdvLensEval() { delete[] cursors; }

void AdvLensEval::Init(AdvLensEval* eval, Scene* scene, int model, int table, int row, int firstField) {
  // Allows Init on an evaluator already in use. The pointer is cleared as well, because a model
  // without parameters returns before a new array is made and the destructor would delete the old
  // one again.
  delete[] eval->cursors;
  eval->cursors = nullptr;
  eval->scene = scene;
  eval->model = model;
  KnownTable(model, "AdvLensEval");
  eval->count = ParamCount(model);
  if (eval->count == 0) return;
  eval->cursors = new GenKeyChan[eval->count];
  for (int i = 0; i < eval->count; i++) {
    eval->cursors[i].Attach(scene, 1, table, row, firstField + i);
    eval->cursors[i].BuildSplines();
  }
}

double AdvLensEval::Param(int i, int frame) {
  return i >= 0 && i < count ? cursors[i].Eval1(frame) : AdvLensParamDefault(model, i);
}

void AdvLensEval::Fill(int frame, LensParams* lens) {
  lens->type = model;
  // Entries past the model's count become 0, even those that are scales in other models, so
  // nothing of an earlier model stays in lens.
  for (int i = 0; i < 23; i++) lens->params[i] = i < count ? cursors[i].Eval1(frame) : 0;
}
