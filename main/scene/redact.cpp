/*
 * Clones a scene, overwrites the names, texts, file references and geometry in the clone, and
 * writes the clone out. RedactTree does the work on the whole tree; text is written only where a
 * slot already holds text, so absent rows and fields are skipped. Rows keep their positions, and
 * the neutral names are numbered from those positions, so references by row index still point at
 * the same row.
 */
#include "scene/redact.h"

#include <ctime>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/scenefile.h"
#include "scene/scenefiles_pvt.h"
#include "scene/sceneaxs.h"

namespace {

// Numbered names: table, name field, format (given the row number + 1).
struct RowName {
  int table;
  int field;
  const char* format;
};
const RowName kRowNames[] = {
    {A_TRACKER, TrkF::Name, "Tracker%d"},   {A_MESH, MeshF::Name, "Mesh%d"},
    {A_HELPER, HelpF::Name, "Helper%d"},    {A_LIGHT, LightF::Name, "Light%d"},
    {A_PREPSET, 1, "PrepSet%d"},            {A_FLEX, 0, "Flex%d"},
    {A_CURVE, CurveF::Name, "Curve%d"},     {A_PHASE, PhzF::Name, "Phase%d"},
};
// Field index, within an A_PREPSET row, of the text that RedactTree empties. The row's name is
// field 1, handled through kRowNames.
constexpr int kPrepSetText = 6;
constexpr int kNoteText = 2;

bool IsText(Scene* db, int a0, int a1, int a2 = -1) { return db->GetSafeType(a0, a1, a2) == DT_STR; }

bool IsRow(Scene* db, int table, int row) { return db->GetSafeType(table, row) == DT_NOD; }

// Leaves a field alone when it holds no text. A second pass over the same field changes nothing,
// since "redacted.mov" maps to itself, so a path may be reached both directly and through
// kSceneFileRefs.
void RedactField(Scene* db, int a0, int a1, int a2 = -1) {
  if (!IsText(db, a0, a1, a2)) return;
  Str name, out;
  db->GetString(&name, a0, a1, a2);
  RedactedFileName(name.Text(), &out);
  db->SetString(out.Text(), a0, a1, a2);
}

// The number comes from the row position, not from a running count: if the third mesh row is
// skipped, the names run Mesh1, Mesh2, Mesh4.
void NameRows(Scene* db, const RowName& r) {
  const int n = db->GetSafeCount(r.table);
  for (int i = 0; i < n; i++) {
    if (!IsRow(db, r.table, i) || !IsText(db, r.table, i, r.field)) continue;
    Str s;
    s.Printf(r.format, i + 1);
    db->SetString(s.Text(), r.table, i, r.field);
  }
}

void NowText(Str* out) { FormatSceneDate(static_cast<int64_t>(std::time(nullptr)), out); }

}  // namespace

void RedactedFileName(const char* name, Str* out) {
  // A field that named no file must not start to name one.
  if (!name || !*name) {
    out->Empty();
    return;
  }
  Str ext;
  PathExtension(name, &ext);
  out->Printf("redacted%s", ext.Text());
}

void RedactTree(Scene* db) {
  // Lowered again on the last line. There is no return in between, and an early exit added here
  // would have to lower it too.
  db->mondoDepth++;
  if (db->GetSafeType(A_SCENE) == DT_NOD) {
    Str info(kSceneInfoTag);
    if (IsText(db, A_SCENE, ScnF::Info)) db->SetString(info.Text(), A_SCENE, ScnF::Info);
    for (int f : {ScnF::JsonPresets, ScnF::VuvaRiTemplate, ScnF::BatchOriginalSource})
      if (IsText(db, A_SCENE, f)) db->SetString("", A_SCENE, f);
    // The path the scene was saved under is the user's too.
    RedactField(db, A_SCENE, ScnF::LastSavedFileName);
  }
  // Every file reference the open sequence knows, in every row.
  for (int r = 0; r < kSceneFileRefCount; r++) {
    const SceneFileRef& ref = kSceneFileRefs[r];
    // Scene-level references have no row index, so their path is just table and field.
    if (ref.table == A_SCENE) {
      RedactField(db, A_SCENE, ref.field);
      continue;
    }
    const int n = db->GetSafeCount(ref.table);
    for (int i = 0; i < n; i++)
      if (RefApplies(db, ref, i)) RedactField(db, ref.table, i, ref.field);
  }
  const int shots = db->GetSafeCount(A_SHOT);
  // A shot's blips are replaced by a fresh NodeTab instead of dropping the slot, which keeps
  // A_BLIP indexed by shot. If A_BLIP has fewer entries than there are shots, it is not extended.
  for (int i = 0; i < shots && db->GetSafeType(A_BLIP) == DT_NOD; i++)
    if (i < db->GetCount(A_BLIP)) db->PutNode(new NodeTab, A_BLIP, i);
  const int objs = db->GetSafeCount(A_OBJ);
  Str now;
  NowText(&now);
  for (int i = 0; i < objs; i++) {
    if (!IsRow(db, A_OBJ, i)) continue;
    // An object that is its own host counts as a camera: row 2 with Host 2 becomes "Camera03",
    // with Host 0 "Object03". The type test comes first so that GetInt runs only on an integer.
    const bool camera = db->GetSafeType(A_OBJ, i, ObjF::Host) == DT_INT && db->GetInt(A_OBJ, i, ObjF::Host) == i;
    Str s;
    s.Printf(camera ? "Camera%02d" : "Object%02d", i + 1);
    if (IsText(db, A_OBJ, i, ObjF::Name)) db->SetString(s.Text(), A_OBJ, i, ObjF::Name);
    // A redacted file name names no file: its time is now.
    if (IsText(db, A_OBJ, i, ObjF::GeoVertexWeightStamp)) db->SetString(now.Text(), A_OBJ, i, ObjF::GeoVertexWeightStamp);
  }
  for (const RowName& r : kRowNames) NameRows(db, r);
  const int meshes = db->GetSafeCount(A_MESH);
  for (int i = 0; i < meshes; i++)
    if (IsRow(db, A_MESH, i)) ClearMeshGeometry(db, i);
  const int sets = db->GetSafeCount(A_PREPSET);
  for (int i = 0; i < sets; i++)
    if (IsRow(db, A_PREPSET, i) && IsText(db, A_PREPSET, i, kPrepSetText)) db->SetString("", A_PREPSET, i, kPrepSetText);
  const int phases = db->GetSafeCount(A_PHASE);
  for (int i = 0; i < phases; i++)
    if (IsRow(db, A_PHASE, i) && IsText(db, A_PHASE, i, PhzF::Note)) db->SetString("", A_PHASE, i, PhzF::Note);
  const int notes = db->GetSafeCount(A_NOTE);
  for (int i = 0; i < notes; i++) {
    if (!IsRow(db, A_NOTE, i) || !IsText(db, A_NOTE, i, kNoteText)) continue;
    Str s;
    s.Printf("redacted note text %d", i + 1);
    db->SetString(s.Text(), A_NOTE, i, kNoteText);
  }
  db->mondoDepth--;
}

void RedactScene(QilI* scene, const char* path) {
  // A copy of the tree in a scene of its own: the live scene, its undo
  // history and its change count are not touched.
  Scene copy;
  // The clone only carries the slots over to copy.root; what is left of it belongs to this
  // function and is deleted once they are taken.
  NodeTab* tree = static_cast<NodeTab*>(scene->root->Clone());
  copy.root->TakeSlots(tree);
  delete tree;
  RedactTree(&copy);
  WriteSceneTree(copy.root, path, "wb9");
}

int WriteRedactedScene(QilI* scene, const char* path) {
  RedactScene(scene, path);
  return *IoErrorText() ? 0 : 1;
}
