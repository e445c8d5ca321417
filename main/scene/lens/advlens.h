// What every part of the program needs to know about the advanced lens
// models without running them: names, parameter counts and names, neutral
// values, radius powers, which parameters place the lens, the scene
// channels that hold the parameters, and an evaluator of those channels at
// any frame.
//
// Models: 1 Classic (no parameters, the classic fields) and 2 to 12. A model
// outside 1 to 12 (an odd scene file or script) gets a debug line and the
// neutral answer of each function, never an assertion.
#pragma once

#include "core/base/win32.h"
#include "scene/objaxs.h"

class GenKeyChan;
class Scene;

// "Undefined" for 0, the model's name for 1 to 12, null otherwise.
const char* AdvLensTypeName(int model);
// Empties the combo box (the item `id` of `window`, or `window` itself when
// id <= 0) and adds the twelve model names in display order, which is not
// the model order (item 1 is model 4, item 2 model 2, item 3 model 6, item 4
// model 3, item 5 model 5, items 6 to 11 models 7 to 12).
void FillAdvLensTypeChooser(HWND window, int id);

// Null for i < 0, i >= the parameter count and model 1.
const char* AdvLensParamName(int model, int i);
// The neutral value: 1 for the scale parameters, else 0.
double AdvLensParamDefault(int model, int i);
// x^k where parameter i changes by x^k when the image radius scales by x;
// 1 where it does not scale and for i outside the model.
double AdvLensParamScale(int model, int i, double x);
// Index of the horizontal centre parameter (the vertical one follows); -1
// for the classic model, 0 for an unknown one.
int AdvLensCenterParam(int model);
// The fisheyes (models 9 to 12) map the ray's angle from the axis, so their
// image does not change with the focal factor (their Scale takes its place).
bool AdvLensIgnoresFocal(int model);
// The centre parameters and ROT place the lens rather than shape it; every
// parameter of a model outside 2 to 12 counts as one.
bool IsAdvLensParamFixed(int model, int i);
// Every parameter of models 2 to 12 at its neutral value; false for model 1
// and unknown models.
bool AdvLensParamsAreNeutral(int model, const double* params);
// The 23 parameters of models 3 and 7: the 18 coefficients and the centre 0,
// HSCL = VSCL = 1, ROT = 0.
bool AnamorphicParamsAreNeutral(const double* params);
// The image fetch's test of a shot's pre-lens: 1 when it moves no pixel
// (classic and unknown types have no parameters; fisheyes always move).
int AdvLensIsIdentity(int model, const double* params, int count);

// Creates or resets the parameter channels at (table, row, firstField + i):
// objects use table 3 from field 140, a shot's pre-lens table 1 from field
// 160. Mode 0 keeps channels whose default already is the neutral value,
// mode 1 replaces every one, mode 2 on objects replaces only the solved
// ones (solve mode 1 to 3 in field 139). Fields firstField + n to
// firstField + 127 are emptied in every mode. Returns the number of
// channels written or cleared.
int InitAdvLensChannels(Scene* scene, int model, int table, int row, int firstField, int mode);
// Makes (table, row, field) a keyless channel whose default holds value;
// with always = 0 a list whose default already holds it is kept (result 0).
int SetLensParamChannel(int always, Scene* scene, int table, int row, int field, double value);
// A fresh channel at the neutral value for parameter i of the object.
void ResetObjAdvLensParamChannel(Scene* scene, int i, ObjRef object);

// One object's advanced-lens channels evaluated at any frame; the splines
// are built once. Owners keep one while they need per-frame lenses of an
// animated lens and build an engine per frame from it.
struct AdvLensEval {
  Scene* scene = nullptr;
  int model = 1;
  int count = 0;
  GenKeyChan* cursors = nullptr;

  AdvLensEval() = default;
  AdvLensEval(const AdvLensEval&) = delete;
  AdvLensEval& operator=(const AdvLensEval&) = delete;
  ~AdvLensEval();

  static void Init(AdvLensEval* eval, Scene* scene, int model, int table, int row, int firstField);
  double Param(int i, int frame);
  // The model and its parameters at the frame; the rest of `lens` is kept.
  void Fill(int frame, LensParams* lens);
};
