#include "scene/scenecheck.h"

#include <cmath>
#include <memory>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/meshrowcheck.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

namespace {

const char* const kTableNames[kRootTableCount] = {
    "the scene settings", "shot",  "tracker",    "object",   "mesh",  "helper", "light", "blip list",
    "spline",             "spline vertex list", "prep set", "flex", "curve", "curve vertex list",
    "phase", "note"};

// Tables whose rows the accessors read as tables. The blip and vertex
// tables run parallel to their owners' tables and may hold empty rows.
bool RowsAreTables(int table) { return table != A_BLIP && table != A_SPLINEVTX && table != A_CURVEVTX; }

// The lens models of the advanced lens table (AdvLensParamCount).
constexpr int kFirstLensType = 1;
constexpr int kLastLensType = 12;
// A shot's per-frame lists hold an element for each frame up to its last:
// far more frames than any shot has would be lists of gigabytes, and frame
// loops that overflow at the top of the int range.
constexpr int kMaxFrame = 10000000;

// Rows of a fresh scene as the row makers build them: what each field of a
// current row holds.
struct Templates {
  QilI scene{1};
  Templates() {
    scene.mondoDepth++;
    ResetSceneDatabase(&scene);
    NewSceneSettings(&scene);
    scene.NewShot();
    scene.NewObject(0);
    scene.CreateTracker(0);
    scene.NewHelper();
    scene.mondoDepth--;
  }
  const NodeTab* Row(int table) const {
    NodeHdr* t = scene.root->Count() > table ? scene.root->Slot(table) : nullptr;
    if (!t || t->Type() != DT_NOD) return nullptr;
    if (table == A_SCENE) return static_cast<NodeTab*>(t);
    auto* rows = static_cast<NodeTab*>(t);
    NodeHdr* r = rows->Count() > 0 ? rows->Slot(0) : nullptr;
    return r && r->Type() == DT_NOD ? static_cast<NodeTab*>(r) : nullptr;
  }
};

bool IsNothing(const NodeHdr* n) { return !n || n->Type() == DT_NUL; }

class Checker {
public:
  Checker(QilI* scene, SceneCheckStage stage, Str* why) : s(scene), stage(stage), why(why) {}

  bool Run() {
    NodeTab* root = s->root;
    if (root->Count() < kRootTableCount && stage == SceneCheckStage::kUpgraded)
      return Fail("the scene has %d tables of %d", root->Count(), kRootTableCount);
    for (int t = 0; t < root->Count() && t < kRootTableCount; t++)
      if (!CheckTable(t)) return false;
    return CheckReferences();
  }

private:
  template <typename... A>
  bool Fail(const char* fmt, A... a) {
    why->Printf(fmt, a...);
    return false;
  }

  void Where(Str* out, int table, int row, int field) {
    if (table == A_SCENE)
      out->Printf("the scene settings, field %d", field);
    else if (field < 0)
      out->Printf("%s %d", kTableNames[table], row);
    else
      out->Printf("%s %d, field %d", kTableNames[table], row, field);
  }

  bool CheckTable(int t) {
    NodeHdr* table = s->root->Slot(t);
    if (!table || table->Type() != DT_NOD) {
      if (stage == SceneCheckStage::kAsRead && !table && t >= 10) return true;  // the upgrade makes it
      return Fail("the %s table is %s", t == A_SCENE ? "scene settings" : kTableNames[t],
                  table ? "not a table" : "an empty slot");
    }
    auto* rows = static_cast<NodeTab*>(table);
    if (t == A_SCENE) return CheckRow(t, -1, rows);
    for (int r = 0; r < rows->Count(); r++) {
      NodeHdr* row = rows->Slot(r);
      if (row && row->Type() == DT_NOD) {
        if (!CheckRow(t, r, static_cast<NodeTab*>(row))) return false;
        continue;
      }
      if (!RowsAreTables(t) && !row) continue;
      Str w;
      Where(&w, t, r, -1);
      return Fail("%s is %s", w.Text(), row ? "not a table" : "an empty slot");
    }
    return true;
  }

  // Each field the row makers fill holds the same kind of node in the file.
  // Before the upgrade, which converts values of older forms and writes
  // values over values, only a table or list against a value counts.
  bool CheckRow(int t, int r, NodeTab* row) {
    if (!templates) templates = std::make_unique<Templates>();
    const NodeTab* want = templates->Row(t);
    if (!want) return true;
    for (int f = 0; f < row->Count() && f < want->Count(); f++) {
      Str w;
      Where(&w, t, r, f);
      if (!SameKind(want->Slot(f), row, f, w.Text(), 0)) return false;
    }
    return true;
  }

  // Slot i of `in` against the row maker's `want`.
  bool SameKind(const NodeHdr* want, NodeTab* in, int i, const char* where, int depth) {
    if (IsNothing(want)) return true;
    const bool asRead = stage == SceneCheckStage::kAsRead;
    NodeHdr* got = in->Slot(i);
    if (IsNothing(got)) {
      // A gap in a row is an empty slot (a field an upgrade step left
      // out): after the upgrade it gets what a new row holds there, as
      // the upgrade gives fields a row lacks at its end.
      if (!asRead) {
        delete got;
        in->Slot(i) = want->Clone();
      }
      return true;
    }
    const int wt = want->Type(), gt = got->Type();
    if (asRead) {
      const bool wantNode = wt == DT_NOD || wt == DT_LIS, gotNode = gt == DT_NOD || gt == DT_LIS;
      if (wantNode == gotNode) return true;
    }
    if (wt != gt) return Fail("%s holds a %s where a %s belongs", where, KindName(gt), KindName(wt));
    if (wt == DT_LIS) {
      auto* wl = static_cast<const ListHdr*>(want);
      auto* gl = static_cast<const ListHdr*>(got);
      if (wl->Elem_Type() != gl->Elem_Type() || wl->Elem_Len() != gl->Elem_Len())
        return Fail("%s is a list of type %d, %d bytes each, where type %d, %d bytes belong", where,
                    gl->Elem_Type(), gl->Elem_Len(), wl->Elem_Type(), wl->Elem_Len());
      return true;
    }
    if (wt == DT_NOD) {
      auto* wn = static_cast<const NodeTab*>(want);
      auto* gn = static_cast<NodeTab*>(got);
      for (int k = 0; k < wn->Count() && k < gn->Count() && depth < 4; k++) {
        Str w;
        w.Printf("%s.%d", where, k);
        if (!SameKind(wn->Slot(k), gn, k, w.Text(), depth + 1)) return false;
      }
      return true;
    }
    // Values: strings are of any size, every other type of its maker's.
    auto* wd = static_cast<const Datum*>(want);
    auto* gd = static_cast<const Datum*>(got);
    if (wt != DT_STR && wd->Elem_Len() != gd->Elem_Len())
      return Fail("%s has %d bytes where %d belong", where, gd->Elem_Len(), wd->Elem_Len());
    return true;
  }

  static const char* KindName(int type) {
    switch (type) {
      case DT_NOD: return "table";
      case DT_LIS: return "list";
      case DT_INT: return "whole number";
      case DT_DBL: return "number";
      case DT_STR: return "text";
      case DT_VECTOR: return "vector";
      case DT_LONG: return "long number";
      default: return "value of another type";
    }
  }

  int Rows(int t) { return s->GetSafeType(t) == DT_NOD ? s->GetCount(t) : 0; }

  // An int field when it is one; false when it is missing or of another type.
  bool Int(int* v, int t, int r, int f) {
    if (s->GetSafeType(t, r, f) != DT_INT || s->GetLen(t, r, f) != 4) return false;
    *v = s->GetInt(t, r, f);
    return true;
  }

  bool InRange(int t, int r, int f, int lo, int hi, const char* what) {
    int v;
    if (!Int(&v, t, r, f) || (v >= lo && v <= hi)) return true;
    Str w;
    Where(&w, t, r, f);
    if (hi < lo) return Fail("%s names %s %d, and there is none", w.Text(), what, v);
    return Fail("%s names %s %d, outside %d to %d", w.Text(), what, v, lo, hi);
  }

  // Rows that name other rows, and numbers that pick a model or a count.
  bool CheckReferences() {
    const int shots = Rows(A_SHOT), objs = Rows(A_OBJ);
    for (int r = 0; r < shots; r++) {
      if (!InRange(A_SHOT, r, ShotF::PreLensType, kFirstLensType, kLastLensType, "lens type")) return false;
      int start = 0;
      if (!InRange(A_SHOT, r, ShotF::Start, 0, kMaxFrame, "first frame")) return false;
      Int(&start, A_SHOT, r, ShotF::Start);
      if (!InRange(A_SHOT, r, ShotF::Stop, start - 1, kMaxFrame, "last frame")) return false;
      // The field splitters know progressive, the two field orders, and
      // the two single-field modes, and stop the program at anything else.
      if (!InRange(A_SHOT, r, ShotF::Interlace, 0, 4, "interlace mode")) return false;
    }
    for (int r = 0; r < objs; r++) {
      if (!InRange(A_OBJ, r, ObjF::Host, 0, objs - 1, "object")) return false;
      if (!InRange(A_OBJ, r, ObjF::Shot, 0, shots - 1, "shot")) return false;
      if (!InRange(A_OBJ, r, ObjF::AdvLensType, kFirstLensType, kLastLensType, "lens type")) return false;
    }
    for (int r = 0, n = Rows(A_TRACKER); r < n; r++)
      if (!InRange(A_TRACKER, r, TrkF::Owner, 0, objs - 1, "object")) return false;
    for (int r = 0, n = Rows(A_MESH); r < n; r++) {
      if (!InRange(A_MESH, r, MeshF::Parent, -1, objs - 1, "object")) return false;
      if (!CheckMeshRow(s, r, why)) return false;
    }
    return true;
  }

  QilI* s;
  SceneCheckStage stage;
  Str* why;
  std::unique_ptr<Templates> templates;
};

}  // namespace

bool CheckSceneTree(QilI* scene, SceneCheckStage stage, Str* why) {
  why->Empty();
  return Checker(scene, stage, why).Run();
}
