// A helper point's script object: its position in the script's axes, its
// selection, its projection into the active view or any object's, and
// copies. A negative frame reads the position as the origin; projections
// still use the stored position.
#include <cstring>
#include <memory>

#include "camview/map3d.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "script/attrtable.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

const TmsAttr kHelperAttrs[] = {
    {"nm", 0, HelpF::Name, -1, 0},         {"uniqueID", kAttrReadOnly, HelpF::UniqueId, -1, 0},
    {"color", 0, HelpF::Color, -1, 0},     {"show", 0, HelpF::Show, -1, 0},
    {"lock", 0, HelpF::Lock, -1, 0},       {"isExported", 0, HelpF::IsExported, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool Valid(QilI* s, int row) { return s && row >= 0 && row < s->GetSafeCount(A_HELPER); }

Vector StoredPos(QilI* s, int row) {
  Vector p{0, 0, 0};
  if (s->GetSafeType(A_HELPER, row, HelpF::Pos) == DT_VECTOR) s->Get(DT_VECTOR, &p, sizeof p, A_HELPER, row, HelpF::Pos);
  return p;
}

// The projection names seen from the object's camera at the frame; null
// for other names.
TmsRef* Projection(Tamsel* interp, QilI* s, int helper, int object, const char* name, int at) {
  const bool front = Is(name, "inFront"), u = Is(name, "pu") || Is(name, "u"), v = Is(name, "pv") || Is(name, "v");
  const bool uv = Is(name, "puv") || Is(name, "uv");
  if (!front && !u && !v && !uv) return nullptr;
  const int f = interp->CurrentFrame();
  const int cam = QilCameraRow(interp, object);
  double n[2] = {0, 0};
  int inFront = 0;
  // A negative frame still projects: only the position reads as the origin
  // there, and the camera's readers keep to their first frame.
  if (cam >= 0) {
    auto map = std::make_unique<Map3DUV>(s);
    ObjRef c{cam};
    map->Setup(nullptr, f, &c);
    const Vector p = StoredPos(s, helper);
    const double w[3] = {p.x, p.y, p.z};
    inFront = map->WorldToNormalized(w, n);
  }
  if (front) return NewDoubleThing(interp, 0, inFront);
  if (uv) return NewPointThing(interp, n, at);
  return NewDoubleThing(interp, 0, u ? n[0] : n[1]);
}

bool IsSelectedHelper(QilI* s, int row) {
  Thing* t = GetSelectionThing(s);
  const bool mine = t && t->GetKind() == KIND_EXTRA && t->GetCode() == row;
  delete t;
  return mine;
}

}  // namespace

const TmsAttr* QilExtraPtThing::Attributes() const { return kHelperAttrs; }

TmsRef* QilExtraPtThing::CodeAttr(const char* name, int at) {
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::CodeAttr(name, at);
  if (Is(name, "x") || Is(name, "y") || Is(name, "z") || Is(name, "vec")) {
    const Vector p = interp->CurrentFrame() < 0 ? Vector{0, 0, 0} : StoredPos(s, row);
    const double v[3] = {p.x, p.y, p.z};
    TmsRef* r = interp->GetVectorAttr(v, name, 2, "");
    if (r) r->line = at;
    return r;
  }
  if (Is(name, "isSelected")) return NewDoubleThing(interp, at, IsSelectedHelper(s, row));
  if (TmsRef* r = Projection(interp, s, row, s->activeObject.row, name, at)) return r;
  return QilItemThing::CodeAttr(name, at);
}

int QilExtraPtThing::SetCodeAttr(const char* name, TmsRef* v) {
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::SetCodeAttr(name, v);
  if (const int r = QilItemThing::SetCodeAttr(name, v); r >= 0) return r;
  if (Is(name, "isSelected") && v && v->Kind() == kTmsNumber) {
    ExtraThing me(s, row);
    if (TmsToInt(v->ToDouble()) != 0) SelectThing(s, &me);
    else if (IsSelectedHelper(s, row)) SelectThing(s, nullptr);
    return 1;
  }
  if (Is(name, "vec") && v && v->Kind() == kTmsVector) {
    double p[3] = {0, 0, 0};
    v->GetComponents(p);
    interp->VectorFromScript(p, 2);
    s->SetHelperPos(row, Vector{p[0], p[1], p[2]});  // refuses a locked helper
    return 1;
  }
  return -1;
}

TmsRef* QilExtraPtThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // A worker's call (a cancellable call) reaches the scene on its own thread.
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::Call(name, args, at);
  TmsRef* a0 = args.Count() == 1 && args[0] ? args[0]->Evaluate() : nullptr;
  if (a0 && std::strcmp(a0->TypeName(), "QilObj") == 0) {
    const int object = static_cast<QilItemThing*>(a0)->row;
    if (object >= 0 && object < s->GetSafeCount(A_OBJ))
      if (TmsRef* r = Projection(interp, s, row, object, name, at)) return r;
  }
  if (Is(name, "Clone") && args.Count() == 0) {
    const int copy = s->DuplicateHelper(row);
    return new QilExtraPtThing(interp, at, copy);
  }
  return QilItemThing::Call(name, args, at);
}
