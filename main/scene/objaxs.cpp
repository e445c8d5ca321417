/*
 * Reads and edits rows of the object table: it makes, names and copies objects and cameras, and
 * handles their lens, soft-lock, weight, filter and stereo fields. An ObjRef is just a row number,
 * and values are read from and written to the scene database rather than cached. Animated values
 * are key lists, reached mostly through ChanEval, ChanKey and ChanDelete. NewObject lays down the
 * lists and channels that the other methods expect, and NewCamera builds on it. DuplicateObject
 * calls itself for children and stereo partners, sharing two file-level vectors between the nested
 * calls.
 */
#include "scene/objaxs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "scene/lens/advlens.h"
#include "prefs/wfprefs.h"
#include "prep/config/configtab.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace {
constexpr int kKeyLen = static_cast<int>(sizeof(GenKey));
constexpr double kPi = 3.14159265358979323846;

// Makes the field an empty key list with the given default element. Callers that want a key at
// frame 0 add it afterwards.
void NewObjChannel(Scene* db, int row, int field, double x) {
  GenKey def{x, 0, 0, -1, 1};
  db->NewList(DT_GENKEY, &def, kKeyLen, A_OBJ, row, field);
}

// The soft-weight channel of weight i (0-6 fields 42-48, 7 field 52).
int SoftWeightField(int i) { return i < 7 ? ObjF::SoftWeightFirst + i : ObjF::DistanceWeight; }
}  // namespace

// The downcast is valid only while this ObjectAccess is the base part of a QilI; on a standalone
// object it would be undefined behaviour.
QilI* ObjectAccess::Q() { return static_cast<QilI*>(this); }
Scene* ObjectAccess::Db() { return static_cast<QilI*>(this); }

// --- rows ---

bool ObjectAccess::IsObjNameUsed(const char* name) {
  Scene* db = Db();
  int n = db->GetCount(A_OBJ);
  Str s;
  for (int i = 0; i < n; ++i) {
    // Rows without a name string are skipped, which matters in NewObject: its new row is already
    // in the table but has no name yet.
    if (db->GetSafeType(A_OBJ, i, ObjF::Name) != DT_STR) continue;
    db->GetString(&s, A_OBJ, i, ObjF::Name);
    if (std::strcmp(s.Text(), name) == 0) return true;
  }
  return false;
}

void ObjectAccess::SetObjName(ObjRef o, const char* name) { Db()->SetString(name, A_OBJ, o.row, ObjF::Name); }

// Appends a row and fills in its defaults. The order matters: the row must exist before its
// fields, and the helpers called on the way read fields set above them.
ObjRef ObjectAccess::NewObject(int asMoving) {
  QilI* q = Q();
  Scene* db = Db();
  int r = db->GetCount(A_OBJ);
  db->NewNodeTab(A_OBJ, r);
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_OBJ, r, ObjF::UniqueId);
  Str name;
  for (int k = 1;; ++k) {
    // %02d sets a minimum width, not a limit, so Object99 is followed by Object100. The lowest
    // free number is taken, which can reuse the name of a deleted object.
    name.Printf("Object%02d", k);
    if (!IsObjNameUsed(name.Text())) break;
  }
  db->SetString(name.Text(), A_OBJ, r, ObjF::Name);
  db->SetInt(q->activeShot, A_OBJ, r, ObjF::Shot);
  db->SetInt(1, A_OBJ, r, ObjF::Show);
  db->SetInt(PrefColor(PrefColorId::ObjectMesh), A_OBJ, r, ObjF::Color);
  // The first object takes the preferred world size; later ones take over the size of the row
  // before them.
  db->SetDouble(r == 0 ? PrefDouble(PrefId::WorldSize) : db->GetDouble(A_OBJ, r - 1, ObjF::WorldSize), A_OBJ, r,
                ObjF::WorldSize);
  HexKey pathDef{};
  pathDef.keyTypes = DefaultPathKeyTypes;
  db->NewList(DT_HEXKEY, &pathDef, sizeof pathDef, A_OBJ, r, ObjF::SolvedPath);
  db->NewList(DT_HEXKEY, &pathDef, sizeof pathDef, A_OBJ, r, ObjF::SeedPath);
  int minusOne = -1;
  db->NewList(DT_INT, &minusOne, 4, A_OBJ, r, ObjF::Trackers);
  FOVKey fovDef{0.0, 0, 1};
  db->NewList(DT_FOVKEY, &fovDef, sizeof fovDef, A_OBJ, r, ObjF::SolvedFov);
  db->NewList(DT_FOVKEY, &fovDef, sizeof fovDef, A_OBJ, r, ObjF::SeedFov);
  db->SetInt(1, A_OBJ, r, ObjF::LensMode);
  // The type must be stored before InitObjAdvLensParams below, which reads it back to choose the
  // channels.
  db->SetInt(1, A_OBJ, r, ObjF::AdvLensType);
  char zeroByte = 0;
  db->NewList(DT_CHAR, &zeroByte, 1, A_OBJ, r, ObjF::AdvLensModes);
  ObjRef o{r};
  // A mask of -1 has every bit set, so each term that ClearObjLensTerms knows gets its default.
  ClearObjLensTerms(o, -1);
  InitObjAdvLensParams(o, 1);
  Point mid{0.5, 0.5};
  db->NewList(DT_POINT, &mid, sizeof mid, A_OBJ, r, ObjF::CheckPoints);
  db->SetInt(0, A_OBJ, r, ObjF::SolverMode);
  db->SetInt(0, A_OBJ, r, ObjF::SlowSure);
  db->SetInt(3, A_OBJ, r, ObjF::TransitionFrames);
  db->SetDouble(0.0, A_OBJ, r, ObjF::RmsErr);
  db->SetInt(0, A_OBJ, r, ObjF::SolveDirection);
  db->SetInt(1, A_OBJ, r, ObjF::SolveBeginAuto);
  db->SetInt(1, A_OBJ, r, ObjF::SolveEndAuto);
  db->SetInt(0, A_OBJ, r, ObjF::SolveBegin);
  db->SetInt(30, A_OBJ, r, ObjF::SolveEnd);
  db->SetInt(0, A_OBJ, r, ObjF::SolveFilter);
  db->SetInt(PrefInt(PrefId::NoFarConvert), A_OBJ, r, ObjF::NoFarConvert);
  db->SetInt(1, A_OBJ, r, ObjF::IsExported);
  db->SetInt(0, A_OBJ, r, ObjF::IsIndependent);
  db->NewNodeTab(A_OBJ, r, ObjF::AutoTrackLimits);
  CoarseCoef coarse{};
  db->NewList(DT_COARSECOEF, &coarse, sizeof coarse, A_OBJ, r, ObjF::CoarseCoefs);
  db->SetInt(12, A_OBJ, r, ObjF::AutoTrackLimits, AutoTrkF::MinTrackLength);
  db->SetInt(12, A_OBJ, r, ObjF::AutoTrackLimits, AutoTrkF::MinTrackersPerFrame);
  db->SetInt(120, A_OBJ, r, ObjF::AutoTrackLimits, AutoTrkF::MaxTrackerCount);
  db->SetInt(ConfigInUse(), A_OBJ, r, ObjF::AutoTrackConfig);
  db->SetDouble(0.0, A_OBJ, r, ObjF::RotoAlpha);
  db->SetInt(7, A_OBJ, r, ObjF::FinalizeFilter);
  db->SetInt(4, A_OBJ, r, ObjF::FinalizeGap);
  db->SetInt(4, A_OBJ, r, ObjF::FinalizeWindow);
  db->SetDouble(1.0, A_OBJ, r, ObjF::FinalizeStrength);
  db->SetDouble(1.0, A_OBJ, r, ObjF::Weight);
  db->SetDouble(0.0, A_OBJ, r, ObjF::IdentiFovWeight);
  // -1 means no partner; DuplicateObject follows only links of 0 or more.
  db->SetInt(-1, A_OBJ, r, ObjF::StereoPartner);
  db->SetDouble(PrefDouble(PrefId::StartingNormalThres), A_OBJ, r, ObjF::StartingNormalThres);
  db->SetDouble(PrefDouble(PrefId::StartingTripodThres), A_OBJ, r, ObjF::StartingTripodThres);
  db->SetDouble(PrefDouble(PrefId::Starting360VrThres), A_OBJ, r, ObjF::Starting360VrThres);
  // The two are crossed: "maxifrm" holds preference 343, "maxipnt" 28.
  db->SetInt(PrefInt(PrefId::MaxIPnt), A_OBJ, r, ObjF::MaxIFrm);
  db->SetInt(PrefInt(PrefId::MaxIFrm), A_OBJ, r, ObjF::MaxIPnt);
  db->SetDouble(PrefDouble(PrefId::PntJiggle), A_OBJ, r, ObjF::PntJiggle);
  db->SetDouble(PrefDouble(PrefId::FpathJiggle), A_OBJ, r, ObjF::FpathJiggle);
  db->SetDouble(PrefDouble(PrefId::TripodJiggle), A_OBJ, r, ObjF::TripodJiggle);
  db->SetDouble(PrefDouble(PrefId::RpathJiggle), A_OBJ, r, ObjF::RpathJiggle);
  db->SetDouble(PrefDouble(PrefId::PntpathJiggle), A_OBJ, r, ObjF::PntpathJiggle);
  db->SetDouble(PrefDouble(PrefId::RefineJiggle), A_OBJ, r, ObjF::RefineJiggle);
  db->SetInt(PrefInt(PrefId::GlitchMode), A_OBJ, r, ObjF::GlitchMode);
  int zero = 0;
  db->NewList(DT_INT, &zero, 4, A_OBJ, r, ObjF::SoftLocks);
  InitObjSoftWeights(o);
  ResetObjFilter(o);
  db->SetInt(-1, A_OBJ, r, ObjF::CheckFrame);
  db->NewList(DT_INT, &zero, 4, A_OBJ, r, ObjF::CheckWords);
  db->SetDouble(10.0, A_OBJ, r, ObjF::CheckLength);
  db->NewNodeTab(A_OBJ, r, ObjF::Attributes);
  db->SetInt(PrefInt(PrefId::PsMode), A_OBJ, r, ObjF::PscnMode);
  db->SetInt(PrefInt(PrefId::PsHGrid), A_OBJ, r, ObjF::PscnHGrid);
  db->SetInt(PrefInt(PrefId::PsVGrid), A_OBJ, r, ObjF::PscnVGrid);
  // Stored negative, because GetObjScreenDistance reads a negative value as a multiple of the
  // world size. A preference of 2 with world size 100 gives a distance of 200.
  db->SetDouble(-PrefDouble(PrefId::PsSDist), A_OBJ, r, ObjF::PscnSDist);
  int64_t none = 0;
  db->Set(DT_LONG, &none, 8, A_OBJ, r, ObjF::PscnTarget);
  InitObjGeoHFields(o, -1);
  // A moving object is hosted by the active object's camera and gets a first seed key at frame 0.
  // Without asMoving, Host is not written here; NewCamera sets it itself.
  if (asMoving) {
    ObjRef cam = GetObjCamera(q->activeObject);
    db->SetInt(cam.row, A_OBJ, r, ObjF::Host);
    HexKey first{};
    first.state = 2;
    first.keyTypes = DefaultPathKeyTypes;
    db->Set(DT_HEXKEY, &first, sizeof first, A_OBJ, r, ObjF::SeedPath, 0);
    InterpolateObjPath(o, 1, 0);
  }
  NewObjChannel(db, r, ObjF::AnamorphicDistance, 0);
  NewObjChannel(db, r, ObjF::Focus, 0);
  db->SetInt(0, A_OBJ, r, ObjF::AnamorphicDistanceMode);
  return o;
}

ObjRef ObjectAccess::NewCamera() {
  QilI* q = Q();
  Scene* db = Db();
  // NewObject stores the shot active at that moment, so the shot field is overwritten below once
  // the new shot exists.
  ObjRef c = NewObject(0);
  int s = q->NewShot();
  Str name;
  for (int k = 1;; ++k) {
    name.Printf("Camera%02d", k);
    if (!IsObjNameUsed(name.Text())) break;
  }
  SetObjName(c, name.Text());
  db->SetInt(s, A_OBJ, c.row, ObjF::Shot);
  // A row that hosts itself is what IsCamera tests for and where GetObjCamera stops.
  db->SetInt(c.row, A_OBJ, c.row, ObjF::Host);
  db->SetInt(1, A_OBJ, c.row, ObjF::Show);
  db->SetInt(PrefColor(PrefColorId::NewCamera), A_OBJ, c.row, ObjF::Color);
  ApplyAutoTrackPreset(db, c.row);
  HexKey seed{};
  seed.y = -100;
  seed.z = 10;
  seed.state = 2;
  seed.keyTypes = DefaultPathKeyTypes;
  db->Set(DT_HEXKEY, &seed, sizeof seed, A_OBJ, c.row, ObjF::SeedPath, 0);
  InterpolateObjPath(c, 1, 0);
  FOVKey fov;
  // The key is read first so that fields not set here keep their stored values.
  db->Get(DT_FOVKEY, &fov, sizeof fov, A_OBJ, c.row, ObjF::SeedFov, 0);
  // The value is pi / 4, a field of view of 45 degrees.
  fov.fovRad = 0.7853981633974483;
  fov.state = 2;
  db->Set(DT_FOVKEY, &fov, sizeof fov, A_OBJ, c.row, ObjF::SeedFov, 0);
  InterpolateObjFOV(c, 1, 0);
  NoteCameraMade(q, c, s);
  return c;
}

// Follows Host links up to a row that hosts itself. With row 7 hosted by 3 and 3 by itself, the
// result is 3. If a link is negative or past the table, the row reached so far is returned, so the
// result need not pass IsCamera.
ObjRef ObjectAccess::GetObjCamera(ObjRef o) {
  Scene* db = Db();
  int r = o.row;
  const int count = db->GetCount(A_OBJ);
  // At most one step per object, so a cyclic chain of a damaged file ends;
  // a link past the table ends it too.
  for (int guard = count; guard >= 0; --guard) {
    int h = db->GetInt(A_OBJ, r, ObjF::Host);
    if (h == r || h < 0 || h >= count) break;
    r = h;
  }
  return ObjRef{r};
}

bool ObjectAccess::IsCamera(ObjRef o) { return Db()->GetInt(A_OBJ, o.row, ObjF::Host) == o.row; }

void ObjectAccess::SetObjShot(ObjRef o, int shot) {
  Scene* db = Db();
  // A camera's shot is not changed through this call; the request is dropped without a message.
  if (IsCamera(o)) return;
  db->SetInt(shot, A_OBJ, o.row, ObjF::Shot);
  db->SetInt(Q()->GetShotCamera(shot), A_OBJ, o.row, ObjF::Host);
  // The GeoH descendants follow. The walk keeps the rows it has seen and
  // stops 200 levels down, so a cycle of child lists in a file ends.
  std::vector<char> seen(db->GetCount(A_OBJ), 0);
  std::vector<std::pair<int, int>> todo{{o.row, 0}};
  // Rows are marked when queued, not when visited, so a child named by two lists is queued once.
  // Marking the start row keeps a cycle from queuing it again.
  seen[o.row] = 1;
  while (!todo.empty()) {
    auto [r, depth] = todo.back();
    todo.pop_back();
    // The start row was already written above, so only descendants are set here.
    if (r != o.row) {
      db->SetInt(shot, A_OBJ, r, ObjF::Shot);
      db->SetInt(Q()->GetShotCamera(shot), A_OBJ, r, ObjF::Host);
    }
    // A row at the last allowed depth is still updated, but its children are not followed.
    if (depth + 1 >= kGeoHMaxDepth || db->GetSafeType(A_OBJ, r, ObjF::GeoHChildren) != DT_LIS) continue;
    for (int i = 0, n = db->GetCount(A_OBJ, r, ObjF::GeoHChildren); i < n; ++i) {
      int64_t uid;
      db->Get(DT_LONG, &uid, 8, A_OBJ, r, ObjF::GeoHChildren, i);
      int child = FindRowByRuid(db, uid, A_OBJ, ObjF::UniqueId);
      // Ids without a row and cameras are passed over; a camera's own children are therefore not
      // reached through it.
      if (child < 0 || seen[child] || IsCamera(ObjRef{child})) continue;
      seen[child] = 1;
      todo.emplace_back(child, depth + 1);
    }
  }
}

// Tests whether the shot's file name, without folder and extension, starts with empty_shot_. For
// "C:/work/empty_shot_3.jpg" the part compared is "empty_shot_3", which passes.
bool ObjectAccess::IsRenderCamera(ObjRef o) {
  if (!IsCamera(o)) return false;
  Str name;
  Db()->GetString(&name, A_SHOT, Db()->GetInt(A_OBJ, o.row, ObjF::Shot), ShotF::Name);
  const char* t = name.Text();
  int len = name.Len();
  // Skips a drive prefix such as "C:", so that a name like "C:empty_shot_1" without a separator
  // also works.
  int b = len >= 2 && t[1] == ':' ? 2 : 0;
  int start = b, dot = -1;
  // Scanning from the end finds the last separator and, after it, the last dot. Dots in folder
  // names are not reached, because the loop stops at the separator.
  for (int i = len - 1; i >= b; --i) {
    if (t[i] == '/' || t[i] == '\\') {
      start = i + 1;
      break;
    }
    if (t[i] == '.' && dot < 0) dot = i;
  }
  int end = len;
  if (dot >= 0) {
    // An ending made only of digits is not treated as an extension: "empty_shot_1.0005" is kept
    // whole, while a bare trailing dot is cut.
    bool digits = dot + 1 < len;
    for (int i = dot + 1; i < len; ++i)
      if (t[i] < '0' || t[i] > '9') digits = false;
    if (!digits) end = dot;
  }
  // 11 is the length of "empty_shot_". The length test keeps a prefix that spans the cut extension
  // from matching.
  return end - start >= 11 && std::strncmp(t + start, "empty_shot_", 11) == 0;
}

int ObjectAccess::AddCheckLine(ObjRef o) {
  Scene* db = Db();
  int n = db->GetCount(A_OBJ, o.row, ObjF::CheckPoints) / 2;
  Point a{-0.2, 0.5}, b{0.2, 0.5};
  db->Set(DT_POINT, &a, sizeof a, A_OBJ, o.row, ObjF::CheckPoints, 2 * n);
  db->Set(DT_POINT, &b, sizeof b, A_OBJ, o.row, ObjF::CheckPoints, 2 * n + 1);
  db->SetInt(0, A_OBJ, o.row, ObjF::CheckWords, n);
  return n;
}

void ObjectAccess::DeleteCheckLine(ObjRef o, int i) {
  // Both points go in one call, so the points that follow stay paired, and removing the word keeps
  // its index equal to the line's.
  Db()->Delete(2, A_OBJ, o.row, ObjF::CheckPoints, 2 * i);
  Db()->Delete(1, A_OBJ, o.row, ObjF::CheckWords, i);
}

// Replaces the coefficients of frames first to last, both included, with newly inserted elements
// in each object of the shot. Later elements keep their positions when the list already reached
// past last.
void ObjectAccess::ResetShotCoarseCoefs(int shot, int first, int last) {
  Scene* db = Db();
  int k = last - first + 1;
  int n = db->GetCount(A_OBJ);
  for (int i = 0; i < n; ++i) {
    if (db->GetInt(A_OBJ, i, ObjF::Shot) != shot) continue;
    int d = db->GetCount(A_OBJ, i, ObjF::CoarseCoefs);
    // Only elements that exist are deleted. With 5 elements, first 4 and last 6, one is deleted
    // and three are inserted, leaving 7.
    if (first < d) db->Delete(d - first < k ? d - first : k, A_OBJ, i, ObjF::CoarseCoefs, first);
    // A list that ends before first is padded up to it. With 2 elements and first 4, two go in at
    // index 2 so the insert below lands at 4.
    if (d < first) db->Insert(first - d, A_OBJ, i, ObjF::CoarseCoefs, d);
    db->Insert(k, A_OBJ, i, ObjF::CoarseCoefs, first);
  }
}

void ObjectAccess::ResetObjFOVKeyTypes(int row, int field) {
  Scene* db = Db();
  int n = db->GetCount(A_OBJ, row, field);
  Tab<FOVKey> keys;
  keys.SetCount(n);
  // The keys are copied out first because NewList replaces the list that holds them.
  for (int i = 0; i < n; ++i) db->Get(DT_FOVKEY, &keys[i], sizeof(FOVKey), A_OBJ, row, field, i);
  FOVKey def{0.0, 0, 1};
  db->NewList(DT_FOVKEY, &def, sizeof def, A_OBJ, row, field);
  for (int i = 0; i < n; ++i) {
    // Only the key type changes; the other fields return as they were read, at the same index.
    keys[i].keyType = 0;
    db->Set(DT_FOVKEY, &keys[i], sizeof(FOVKey), A_OBJ, row, field, i);
  }
}

int ObjectAccess::GetObjFrameCount(ObjRef o) { return Q()->GetShotFrameCount(Db()->GetInt(A_OBJ, o.row, ObjF::Shot)); }

// --- lens ---

void ObjectAccess::GetObjLens(ObjRef o, int frame, LensParams* out) {
  Scene* db = Db();
  *out = LensParams();
  int type = db->GetInt(A_OBJ, o.row, ObjF::AdvLensType);
  out->type = type;
  // Type and squeeze are filled in before the range check, so they are set even for an unknown
  // lens model.
  out->squeeze = db->GetDouble(A_SHOT, db->GetInt(A_OBJ, o.row, ObjF::Shot), ShotF::Squeeze);
  if (type < 1 || type > 12) {
    // An odd scene file: the engine passes such a lens's points unchanged.
    DebugLog("Lens model %d of object %d is unknown\n", type, o.row);
    return;
  }
  // Type 1 keeps its terms in plain fields, so they do not depend on frame. The other types
  // evaluate a key channel for each parameter.
  if (type == 1) {
    // Bit 8 of CalcBits is the same bit that IsObjLensAnimated tests as 0x100.
    out->zoomAffects = (db->GetInt(A_OBJ, o.row, ObjF::CalcBits) >> 8) & 1;
    out->quadratic = db->GetDouble(A_OBJ, o.row, ObjF::Distortion);
    out->cubic = db->GetDouble(A_OBJ, o.row, ObjF::Cubic);
    out->quartic = db->GetDouble(A_OBJ, o.row, ObjF::Quartic);
    db->Get(DT_POINT, &out->center, sizeof(Point), A_OBJ, o.row, ObjF::LensCenter);
    double e = db->GetDouble(A_OBJ, o.row, ObjF::Eccentricity);
    // Squares the value but keeps its sign: -0.5 gives -0.25, where a plain square would give
    // 0.25.
    out->eccentricityTerm = e * std::fabs(e);
    // With the default angle of pi / 3 this is 1 / tan(pi / 6), about 1.732. An angle of 0 would
    // divide by zero.
    out->squashTerm = 1 / std::tan(db->GetDouble(A_OBJ, o.row, ObjF::ZoomSquashFov) / 2);
    out->squashSlope = db->GetDouble(A_OBJ, o.row, ObjF::ZoomSquashSlope);
    return;
  }
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) out->params[i] = ChanEval(ObjF::AdvLensParamFirst + i, o, frame);
}

// Each mask bit resets one field, so a mask of 3 clears Distortion and Cubic only. Not every
// default is zero: eccentricity and squash slope go to 1 and the squash angle to pi / 3.
void ObjectAccess::ClearObjLensTerms(ObjRef o, int mask) {
  Scene* db = Db();
  int r = o.row;
  // The shift is done on an unsigned value so that a negative mask brings in no copies of its sign
  // bit.
  auto bit = [&](int b) { return (static_cast<unsigned>(mask) >> b) & 1u; };
  if (bit(31)) db->SetInt(0, A_OBJ, r, ObjF::CalcBits);
  if (bit(0)) db->SetDouble(0.0, A_OBJ, r, ObjF::Distortion);
  if (bit(1)) db->SetDouble(0.0, A_OBJ, r, ObjF::Cubic);
  if (bit(2)) db->SetDouble(0.0, A_OBJ, r, ObjF::Quartic);
  if (bit(3)) {
    Point zero{0, 0};
    db->Set(DT_POINT, &zero, sizeof zero, A_OBJ, r, ObjF::LensCenter);
  }
  if (bit(4)) db->SetDouble(1.0, A_OBJ, r, ObjF::Eccentricity);
  // IsObjLensAtDefaults compares with exactly this expression, so the two must stay identical or a
  // freshly reset lens will not count as default.
  if (bit(6)) db->SetDouble(kPi / 3, A_OBJ, r, ObjF::ZoomSquashFov);
  if (bit(5)) db->SetDouble(1.0, A_OBJ, r, ObjF::ZoomSquashSlope);
  if (bit(7)) db->SetDouble(0.0, A_OBJ, r, ObjF::SolvedRolling);
  if (bit(30)) db->SetInt(0, A_OBJ, r, ObjF::SolveWorkflow);
}

int ObjectAccess::GetObjAdvLensType(ObjRef o) { return Db()->GetInt(A_OBJ, o.row, ObjF::AdvLensType); }

int ObjectAccess::GetObjAdvLensParamCount(ObjRef o) { return AdvLensParamCount(GetObjAdvLensType(o)); }

// Mode 1 clears the per-parameter mode bytes and sets up the channels. Mode 3 resets the existing
// channels according to those bytes and returns how many kept their keys. Other modes go straight
// to InitAdvLensChannels.
int ObjectAccess::InitObjAdvLensParams(ObjRef o, int mode) {
  Scene* db = Db();
  int type = GetObjAdvLensType(o);
  int n = AdvLensParamCount(type);
  if (mode == 1) {
    char zero = 0;
    db->NewList(DT_CHAR, &zero, 1, A_OBJ, o.row, ObjF::AdvLensModes);
    // Type 1 has no use for mode bytes, so its list stays empty; other types get one zero byte for
    // each parameter.
    if (type >= 2)
      for (int i = 0; i < n; ++i) db->Set(DT_CHAR, &zero, 1, A_OBJ, o.row, ObjF::AdvLensModes, i);
    return InitAdvLensChannels(Q(), type, A_OBJ, o.row, ObjF::AdvLensParamFirst, mode);
  }
  if (mode != 3) return InitAdvLensChannels(Q(), type, A_OBJ, o.row, ObjF::AdvLensParamFirst, mode);
  if (type == 1) return 0;
  int animated = 0;
  for (int i = 0; i < n; ++i) {
    char m = 0;
    db->Get(DT_CHAR, &m, 1, A_OBJ, o.row, ObjF::AdvLensModes, i);
    int field = ObjF::AdvLensParamFirst + i;
    // Byte 1 sends the channel to ChanDelete. Bytes 2 and 3 keep the keys and their frames but
    // give them the model's default value. A channel with another byte is left as it is.
    if (m == 1) {
      ChanDelete(field, o, 0, 8, 0);
    } else if (m == 2 || m == 3) {
      int keys = db->GetCount(A_OBJ, o.row, field);
      if (keys > 0) ++animated;
      for (int k = 0; k < keys; ++k) {
        GenKey key;
        db->Get(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
        key.x = AdvLensParamDefault(type, i);
        db->Set(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
      }
    }
  }
  return animated;
}

// Types fall into groups: 2 and 6, 3 and 7, 5 and 8, 9 to 12, with 1 and 4 alone. A change within
// a group keeps the channels, and one across groups initialises them again. Going from 5 or 8 to 3
// or 7 rearranges the channels instead.
void ObjectAccess::SetObjAdvLensType(ObjRef o, int t) {
  Scene* db = Db();
  int b = GetObjAdvLensType(o);
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  bool reinit;
  bool convert = false;
  if (t == 2 || t == 6) {
    reinit = !(b == 2 || b == 6);
  } else if ((t == 3 || t == 7) && (b == 5 || b == 8)) {
    reinit = false;
    convert = true;
  } else if (t == 3 || t == 7) {
    reinit = !(b == 3 || b == 7);
  } else if (t == 5 || t == 8) {
    reinit = !(b == 5 || b == 8);
  } else if (in(t, 9, 12)) {
    reinit = !in(b, 9, 12);
  } else {
    // Only types outside 1 to 12 reach this assertion, as the other known types were handled
    // above.
    if (t != 1 && t != 4) QM_ASSERT(0);
    reinit = b != t;
  }
  if (convert) {
    NodeHdr* kept[5];
    char keptModes[5];
    for (int k = 0; k < 5; ++k) {
      // Parameters 9 to 13 must be saved before the next loop overwrites them. They are cloned
      // because a node can belong to only one parent slot.
      kept[k] = db->GetNode(A_OBJ, o.row, ObjF::AdvLensParamFirst + 9 + k)->Clone();
      db->Get(DT_CHAR, &keptModes[k], 1, A_OBJ, o.row, ObjF::AdvLensModes, 9 + k);
    }
    for (int k = 0; k < 9; ++k) {
      // Parameters 0 to 8 are copied to 9 to 17, leaving both blocks with the same keys and modes.
      // The five saved ones then go in at 18 to 22.
      db->PutNode(db->GetNode(A_OBJ, o.row, ObjF::AdvLensParamFirst + k)->Clone(), A_OBJ, o.row,
                  ObjF::AdvLensParamFirst + 9 + k);
      char m;
      db->Get(DT_CHAR, &m, 1, A_OBJ, o.row, ObjF::AdvLensModes, k);
      db->Set(DT_CHAR, &m, 1, A_OBJ, o.row, ObjF::AdvLensModes, 9 + k);
    }
    for (int k = 0; k < 5; ++k) {
      // The clones pass to the tree here, so nothing is left in kept to delete.
      db->PutNode(kept[k], A_OBJ, o.row, ObjF::AdvLensParamFirst + 18 + k);
      db->Set(DT_CHAR, &keptModes[k], 1, A_OBJ, o.row, ObjF::AdvLensModes, 18 + k);
    }
  }
  bool anamorphic = t == 3 || t == 5 || t == 7 || t == 8;
  // Types 3, 5, 7 and 8 use the anamorphic distance. For others a nonzero or animated channel is
  // emptied, or the anamorphic adjustments would still act on the object.
  if (!anamorphic && HasObjAnamorphicDistance(o) != 0) NewObjChannel(db, o.row, ObjF::AnamorphicDistance, 0);
  db->SetInt(t, A_OBJ, o.row, ObjF::AdvLensType);
  // This has to follow the SetInt above, since InitObjAdvLensParams reads the type from the scene.
  if (reinit) InitObjAdvLensParams(o, 1);
}

double ObjectAccess::ChanEval(int field, ObjRef o, int frame) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, field);
  return chan.Eval1(frame);
}

void ObjectAccess::ChanKey(int field, ObjRef o, int frame, double v) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, field);
  chan.SetKey1(frame, v);
}

int ObjectAccess::ChanDelete(int field, ObjRef o, int frame, int mode, int recreate) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, field);
  return chan.DeleteKeys(frame, mode, recreate);
}

double ObjectAccess::GetObjAdvLensParam(int i, ObjRef o, int frame) {
  return ChanEval(ObjF::AdvLensParamFirst + i, o, frame);
}
void ObjectAccess::SetObjAdvLensParamKey(int i, ObjRef o, int frame, double v) {
  ChanKey(ObjF::AdvLensParamFirst + i, o, frame, v);
}
int ObjectAccess::DeleteObjAdvLensParamKeys(int i, ObjRef o, int frame, int mode) {
  // The result tells whether the number of keys changed; what ChanDelete returns is not used.
  int before = ObjAdvLensParamKeyCount(i, o);
  ChanDelete(ObjF::AdvLensParamFirst + i, o, frame, mode, 0);
  return ObjAdvLensParamKeyCount(i, o) != before;
}
int ObjectAccess::ObjAdvLensParamKeyCount(int i, ObjRef o) {
  return Db()->GetCount(A_OBJ, o.row, ObjF::AdvLensParamFirst + i);
}

// Returns the index of the key exactly at the frame, or -1. The binary search relies on keys
// sorted by frame.
int ObjectAccess::FindObjAdvLensParamKey(int i, ObjRef o, int frame) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::AdvLensParamFirst + i);
  const GenKey* k = chan.Keys();
  // Both bounds lie outside the range still to search, so an empty channel (-1 and 0) skips the
  // loop. For frames 0, 10, 20, looking for 15 tries index 1, then 2, and ends with -1.
  int lo = -1, hi = chan.KeyCount();
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (k[mid].frame > frame)
      hi = mid;
    else if (k[mid].frame < frame)
      lo = mid;
    else
      return mid;
  }
  return -1;
}

// Several keys with the same value do not count as animation, and neither does a channel with one
// key or none.
bool ObjectAccess::IsObjAdvLensParamAnimated(int i, ObjRef o) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::AdvLensParamFirst + i);
  for (int k = 1; k < chan.KeyCount(); ++k)
    if (!(chan.Keys()[k].x == chan.Keys()[0].x)) return true;
  return false;
}

bool ObjectAccess::IsObjAdvLensAnimated(ObjRef o) {
  int type = GetObjAdvLensType(o);
  // Type 1 has no parameter channels; IsObjLensAnimated judges it by the field of view instead.
  if (type == 1) return false;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i)
    if (IsObjAdvLensParamAnimated(i, o)) return true;
  return false;
}

bool ObjectAccess::ObjAdvLensHasKeyAt(ObjRef o, int frame) {
  int type = GetObjAdvLensType(o);
  if (type == 1) return false;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i)
    if (FindObjAdvLensParamKey(i, o, frame) >= 0) return true;
  return false;
}

bool ObjectAccess::IsObjLensAtDefaults(ObjRef o) {
  Scene* db = Db();
  int type = GetObjAdvLensType(o);
  if (type < 1 || type > 12) {
    // An unknown type asserts and, if execution goes on, reports defaults. ObjLensHasDistortion
    // then answers false for it.
    QM_ASSERT(0);
    return true;
  }
  if (type == 1) {
    Point c;
    db->Get(DT_POINT, &c, sizeof c, A_OBJ, o.row, ObjF::LensCenter);
    return db->GetDouble(A_OBJ, o.row, ObjF::Distortion) == 0 && db->GetDouble(A_OBJ, o.row, ObjF::Cubic) == 0 &&
           db->GetDouble(A_OBJ, o.row, ObjF::Quartic) == 0 && c.x == 0 && c.y == 0 &&
           db->GetDouble(A_OBJ, o.row, ObjF::ZoomSquashFov) == kPi / 3 &&
           db->GetDouble(A_OBJ, o.row, ObjF::ZoomSquashSlope) == 1;
  }
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    // Animation is ruled out first, so the value at frame 0 can stand for the whole channel.
    if (IsObjAdvLensParamAnimated(i, o)) return false;
    if (GetObjAdvLensParam(i, o, 0) != AdvLensParamDefault(type, i)) return false;
  }
  return true;
}

bool ObjectAccess::ObjLensHasDistortion(ObjRef o) {
  int type = GetObjAdvLensType(o);
  // Types 9 to 12 count as distorting even with their parameters at the defaults.
  if (type >= 9 && type <= 12) return true;
  return !IsObjLensAtDefaults(o);
}

// Returns 0 for no distance, 1 for a constant one and 2 for an animated one. Keys of 0 and 0 give
// 0, 3 and 3 give 1, 0 and 3 give 2. SetObjAdvLensType treats any nonzero result as a distance to
// clear.
int ObjectAccess::HasObjAnamorphicDistance(ObjRef o) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::AnamorphicDistance);
  double v = chan.Eval1(0);
  if (chan.KeyCount() >= 2)
    for (int k = 0; k < chan.KeyCount(); ++k)
      if (chan.Eval1(chan.Keys()[k].frame) != v) return 2;
  return v != 0 ? 1 : 0;
}

double ObjectAccess::GetObjAnamorphicDistance(ObjRef o, int frame) {
  return ChanEval(ObjF::AnamorphicDistance, o, frame);
}
void ObjectAccess::SetObjAnamorphicDistanceKey(ObjRef o, int frame, double v) {
  ChanKey(ObjF::AnamorphicDistance, o, frame, v);
}
int ObjectAccess::DeleteObjAnamorphicDistanceKeys(ObjRef o, int frame, int mode) {
  return ChanDelete(ObjF::AnamorphicDistance, o, frame, mode, 1);
}

// --- soft locks ---

void ObjectAccess::SetObjSoftLockBits(ObjRef o, int f, int value, int mask) {
  // Each frame's word holds twelve lock states in bits 0 to 11 and, in bits 12 to 23, a flag for
  // each lock keyed at that frame. States are stored for every frame, so setting a key has to
  // carry its state forward.
  Scene* db = Db();
  int n = GetObjFrameCount(o);
  int len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  // Frames past the end of the list read as 0: no lock on and no key.
  auto word = [&](int g) { return g >= 0 && g < len ? db->GetInt(A_OBJ, o.row, ObjF::SoftLocks, g) : 0; };
  int cur = word(f);
  int prev = f > 0 ? word(f - 1) : 0;
  // Masked locks take the new value and the rest continue from the frame before. With prev 0x005,
  // value 0x002 and mask 0x003, the states are 0x006 and the word is 0x3006.
  int next = (mask << 12) | (((value & mask) | (prev & ~mask)) & 0xFFF);
  db->SetInt(next, A_OBJ, o.row, ObjF::SoftLocks, f);
  // Writing past the end can lengthen the list, so the length that word() checks against is read
  // again.
  len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  // Locks keyed here before are carried too: their old key is replaced above, so the frames that
  // relied on it must take the state just written.
  int carry = (mask | (cur >> 12)) & 0xFFF;
  int written = next;
  for (int g = f + 1; g < n && carry != 0; ++g) {
    int w = word(g);
    // A lock stops being carried at the next frame with its own key. Continuing the example, a
    // next word of 0x1001 leaves a carry of 0x002 and becomes 0x1003.
    carry &= ~(w >> 12);
    int result = (w & ~carry) | (written & carry & 0xFFF);
    db->SetInt(result, A_OBJ, o.row, ObjF::SoftLocks, g);
    len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
    written = result;
  }
}

// Removes the masked locks' keys from frame f to the end, not at f alone, and gives those frames
// the state of the frame before f, or 0 when f is 0.
void ObjectAccess::ClearObjSoftLockKeys(ObjRef o, int f, int mask) {
  Scene* db = Db();
  int len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  auto word = [&](int g) { return g >= 0 && g < len ? db->GetInt(A_OBJ, o.row, ObjF::SoftLocks, g) : 0; };
  int e = f > 0 ? word(f - 1) : 0;
  int n = GetObjFrameCount(o);
  // The list can be longer than the shot, so the frames beyond its end are cleared as well.
  int end = n > len ? n : len;
  for (int g = f; g < end; ++g) {
    int w = word(g);
    // With e 0x004, mask 0x006 and w 0x6002, both key flags and both states are removed and lock 2
    // is taken from e, giving 0x004.
    int result = (w & ~(mask | (mask << 12))) | (e & mask);
    // Unchanged words are not written, which avoids needless changes and does not lengthen the
    // list with zeros.
    if (result != w) {
      db->SetInt(result, A_OBJ, o.row, ObjF::SoftLocks, g);
      len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
    }
  }
}

int ObjectAccess::GetObjSoftAnyLock(ObjRef o) {
  Scene* db = Db();
  int len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  if (len == 0) return 0;
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  auto word = [&](int g) { return g >= 0 && g < len ? db->GetInt(A_OBJ, o.row, ObjF::SoftLocks, g) : 0; };
  // With a single frame no lock can vary, so the upper bits stay 0.
  if (start >= stop) return word(start) & 0xFFF;
  int orBits = 0, andBits = 0xFFF;
  for (int g = start; g <= stop; ++g) {
    orBits |= word(g) & 0xFFF;
    andBits &= word(g) & 0xFFF;
  }
  // The low twelve bits show locks on at some frame of the shot; the next twelve show those on at
  // some frames but not at others. States 0x3 and 0x1 give 0x2003.
  return orBits | ((orBits ^ andBits) << 12);
}

int ObjectAccess::GetObjSoftLockKeyBits(ObjRef o, int frame) {
  Scene* db = Db();
  int len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  return frame >= 0 && frame < len ? (db->GetInt(A_OBJ, o.row, ObjF::SoftLocks, frame) >> 12) & 0xFFF : 0;
}

// Fills runs with pairs of start and end frames, the end excluded, and flags with one entry per
// frame. runs must be empty on entry, since pairs and the odd-count test are counted from its
// beginning.
void ObjectAccess::GetObjHoldFrames(ObjRef o, int first, int last, Tab<int>* runs, Tab<int>* flags) {
  Scene* db = Db();
  int len = db->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  // flags is indexed by frame number, not from first; entries below first are not set here.
  flags->SetCount(last + 1);
  int state = 0;
  for (int f = first; f <= last; ++f) {
    int w = f >= 0 && f < len ? db->GetInt(A_OBJ, o.row, ObjF::SoftLocks, f) : 0;
    int h = (w >> 8) & 1;
    (*flags)[f] = h;
    if (h != state) {
      runs->Add(f);
      state = h;
    }
  }
  // An odd count means a run is still open at the last frame, so it is closed just past it.
  if (runs->Count() & 1) runs->Add(last + 1);
  int t = db->GetInt(A_OBJ, o.row, ObjF::TransitionFrames);
  for (int i = 0; i + 1 < runs->Count(); i += 2) {
    int s = (*runs)[i], e = (*runs)[i + 1];
    // Transition frames are taken off both ends of a run, except where it touches the range's own
    // edge. A run from 10 to 20 with t = 3 loses 10 to 12 and 17 to 19, keeping 13 to 16. Only
    // flags is trimmed; runs keeps the full extent.
    if (s != first) {
      int to = (s + t < e ? s + t : e) - 1;
      for (int f = s; f <= to; ++f) (*flags)[f] = 0;
    }
    if (e != last + 1) {
      int from = e - t;
      // A run shorter than the transition must not clear flags before its own start.
      if (from < s) from = s;
      if (from < 0) from = 0;
      for (int f = from; f <= e - 1; ++f) (*flags)[f] = 0;
    }
  }
}

void ObjectAccess::InitObjSoftWeights(ObjRef o) {
  Scene* db = Db();
  for (int i = 0; i < 8; ++i) {
    NewObjChannel(db, o.row, SoftWeightField(i), 0);
    ChanKey(SoftWeightField(i), o, 0, 0);
  }
  // The loop gave weight 7 a key of 0 at frame 0 like the others; this sets that same frame to 60.
  ChanKey(ObjF::DistanceWeight, o, 0, 60);
  NewObjChannel(db, o.row, ObjF::DistanceConstraint, 20);
  ChanKey(ObjF::DistanceConstraint, o, 0, 20);
}

double ObjectAccess::GetObjSoftWeight(int i, ObjRef o, int frame) { return ChanEval(SoftWeightField(i), o, frame); }
void ObjectAccess::SetObjSoftWeightKey(int i, ObjRef o, int frame, double v) {
  ChanKey(SoftWeightField(i), o, frame, v);
}
int ObjectAccess::DeleteObjSoftWeightKeys(int i, ObjRef o, int frame, int mode) {
  return ChanDelete(SoftWeightField(i), o, frame, mode, 1);
}
double ObjectAccess::GetObjDistanceConstraint(ObjRef o, int frame) {
  return ChanEval(ObjF::DistanceConstraint, o, frame);
}
void ObjectAccess::SetObjDistanceConstraintKey(ObjRef o, int frame, double v) {
  ChanKey(ObjF::DistanceConstraint, o, frame, v);
}
int ObjectAccess::DeleteObjDistanceConstraintKeys(ObjRef o, int frame, int mode) {
  return ChanDelete(ObjF::DistanceConstraint, o, frame, mode, 1);
}
double ObjectAccess::GetObjFilterFrequency(ObjRef o, int frame) { return ChanEval(ObjF::FilterFrequency, o, frame); }
void ObjectAccess::SetObjFilterFrequencyKey(ObjRef o, int frame, double v) {
  ChanKey(ObjF::FilterFrequency, o, frame, v);
}
int ObjectAccess::DeleteObjFilterFrequencyKeys(ObjRef o, int frame, int mode) {
  return ChanDelete(ObjF::FilterFrequency, o, frame, mode, 1);
}
double ObjectAccess::GetObjFilterStrength(ObjRef o, int frame) { return ChanEval(ObjF::FilterStrength, o, frame); }
void ObjectAccess::SetObjFilterStrengthKey(ObjRef o, int frame, double v) {
  ChanKey(ObjF::FilterStrength, o, frame, v);
}
int ObjectAccess::DeleteObjFilterStrengthKeys(ObjRef o, int frame, int mode) {
  return ChanDelete(ObjF::FilterStrength, o, frame, mode, 1);
}

// New channels are made first so that no earlier keys survive beside the ones set at frame 0.
void ObjectAccess::ResetObjFilter(ObjRef o) {
  Scene* db = Db();
  NewObjChannel(db, o.row, ObjF::FilterFrequency, 0);
  SetObjFilterFrequencyKey(o, 0, 5.0);
  NewObjChannel(db, o.row, ObjF::FilterStrength, 0);
  SetObjFilterStrengthKey(o, 0, 1.0);
  db->SetInt(0, A_OBJ, o.row, ObjF::FilterMode);
}
// Works for any key-list field, so the soft-weight and distance-constraint tests below share it.
// The scan is linear and does not depend on key order.
bool ObjectAccess::ObjFilterKeyedAt(ObjRef o, int field, int frame) {
  Scene* db = Db();
  if (!db->GetSafeType(A_OBJ, o.row, field)) return false;
  for (int i = 0, n = db->GetCount(A_OBJ, o.row, field); i < n; ++i) {
    GenKey k;
    db->Get(DT_GENKEY, &k, sizeof k, A_OBJ, o.row, field, i);
    if (k.frame == frame) return true;
  }
  return false;
}

bool ObjectAccess::ObjSoftWeightKeyedAt(int i, ObjRef o, int frame) {
  return ObjFilterKeyedAt(o, SoftWeightField(i), frame);
}
bool ObjectAccess::ObjDistanceConstraintKeyedAt(ObjRef o, int frame) {
  return ObjFilterKeyedAt(o, ObjF::DistanceConstraint, frame);
}

// --- stereo ---

ObjRef ObjectAccess::GetStereoPartnerObj(ObjRef o) {
  QilI* q = Q();
  int s = Db()->GetInt(A_OBJ, o.row, ObjF::Shot);
  // A shot that is not stereo gives row -1, which callers must check before using the result as a
  // row.
  if (!q->IsShotStereo(s)) return ObjRef{-1};
  // A camera's partner is found through the shot pair, so it follows the shots. Other objects
  // store their partner's row, which may be -1.
  if (IsCamera(o)) {
    int left = q->GetStereoLeft(s);
    int other = s == left ? q->GetStereoRight(s) : left;
    return ObjRef{q->GetShotCamera(other)};
  }
  return ObjRef{Db()->GetInt(A_OBJ, o.row, ObjF::StereoPartner)};
}

ObjRef ObjectAccess::GetStereoLeftObj(ObjRef o) {
  ObjRef p = GetStereoPartnerObj(o);
  // Without a partner the failed reference is returned, not o itself. The right and dominant
  // lookups do the same.
  if (!p.Ok()) return p;
  int s = Db()->GetInt(A_OBJ, o.row, ObjF::Shot);
  return Db()->GetInt(A_SHOT, s, ShotF::StereoType) == 1 ? o : p;
}

ObjRef ObjectAccess::GetStereoRightObj(ObjRef o) {
  ObjRef p = GetStereoPartnerObj(o);
  if (!p.Ok()) return p;
  int s = Db()->GetInt(A_OBJ, o.row, ObjF::Shot);
  return Db()->GetInt(A_SHOT, s, ShotF::StereoType) == 2 ? o : p;
}

ObjRef ObjectAccess::GetStereoDominantObj(ObjRef o) {
  ObjRef p = GetStereoPartnerObj(o);
  if (!p.Ok()) return p;
  QilI* q = Q();
  int s = Db()->GetInt(A_OBJ, o.row, ObjF::Shot);
  // Dominance is read from the left shot whichever eye o belongs to, so both partners give the
  // same answer.
  int dominance = Db()->GetInt(A_SHOT, q->GetStereoLeft(s), ShotF::Dominance);
  // Values 1 and 3 choose the eye with StereoType 2, the right one; any other value chooses the
  // left.
  int dominantType = dominance == 1 || dominance == 3 ? 2 : 1;
  return Db()->GetInt(A_SHOT, s, ShotF::StereoType) == dominantType ? o : p;
}

// --- copies ---

namespace {
// The sources being copied with their GeoH children, outermost first: a
// child already on it belongs to a cycle in the file and is not copied
// again, and copies stop 200 levels down. Main thread only.
std::vector<int> gCopying;
std::vector<int> gCopies;  // rows made by the outermost copy so far
struct CopyingScope {
  explicit CopyingScope(int row) {
    // Only the outermost copy finds gCopying empty, so the rows made by nested calls build up in
    // one list.
    if (gCopying.empty()) gCopies.clear();
    gCopying.push_back(row);
  }
  // The destructor pops the source on every way out, including the early return for a copy made
  // alone.
  ~CopyingScope() { gCopying.pop_back(); }
};
bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }
}  // namespace

// Clones the row under a new name and id, attaches it to the source's parent and, unless alone is
// set, copies the children and the stereo partner too. A camera is not copied: the source itself
// comes back.
ObjRef ObjectAccess::DuplicateObject(ObjRef source, int alone) {
  Scene* db = Db();
  if (IsCamera(source)) return source;
  CopyingScope copying(source.row);
  Str base;
  db->GetString(&base, A_OBJ, source.row, ObjF::Name);
  const char* t = base.Text();
  int cut = -1;
  // Drops an ending of an underscore and digits, so copying Box_12 tries Box_1 first instead of
  // Box_12_1. Box12 has no underscore, so the loop stops at the x and the name is kept whole.
  for (int i = base.Len() - 1; i >= 0 && cut < 0; --i) {
    if (t[i] == '_') cut = i;
    else if (!std::isdigit(static_cast<unsigned char>(t[i]))) break;
  }
  if (cut >= 0) base.SetMidC(t, 0, cut);
  Str name;
  for (int n = 1;; ++n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "_%d", n);
    name.Set(base);
    name.Append(buf);
    if (!IsObjNameUsed(name.Text())) break;
  }
  const int d = db->GetCount(A_OBJ);
  db->PutNode(db->GetNode(A_OBJ, source.row)->Clone(), A_OBJ, d);
  int64_t uid = CurrentTimeStamp();
  // The clone carries the source's id, and links between objects are looked up by id, so the copy
  // needs its own before it is linked.
  db->Set(DT_LONG, &uid, 8, A_OBJ, d, ObjF::UniqueId);
  int64_t none = 0;
  // The parent link and the lists below came with the clone. They are emptied so that the copy
  // does not claim the source's children, meshes and trackers, and SetGeoHParent starts from an
  // unlinked row.
  db->Set(DT_LONG, &none, 8, A_OBJ, d, ObjF::GeoHParent);
  for (int field : {ObjF::GeoHChildren, ObjF::GeoHMeshes, ObjF::Trackers})
    if (db->GetSafeType(A_OBJ, d, field) == DT_LIS) db->Delete(db->GetCount(A_OBJ, d, field), A_OBJ, d, field, 0);
  int64_t parentUid = 0;
  if (db->GetSafeType(A_OBJ, source.row, ObjF::GeoHParent) == DT_LONG)
    db->Get(DT_LONG, &parentUid, 8, A_OBJ, source.row, ObjF::GeoHParent);
  // A parent id of 0, or no id at all, gives -1, meaning no parent.
  int parent = parentUid ? FindRowByRuid(db, parentUid, A_OBJ, ObjF::UniqueId) : -1;
  SetGeoHParent(ObjRef{d}, ObjRef{parent});
  db->SetString(name.Text(), A_OBJ, d, ObjF::Name);
  if (alone) return ObjRef{d};
  gCopies.push_back(d);
  if (db->GetSafeType(A_OBJ, source.row, ObjF::GeoHChildren) == DT_LIS) {
    // The list as it was: copies join their parents' lists while we go.
    std::vector<int64_t> children(db->GetCount(A_OBJ, source.row, ObjF::GeoHChildren));
    for (size_t i = 0; i < children.size(); ++i)
      db->Get(DT_LONG, &children[i], 8, A_OBJ, source.row, ObjF::GeoHChildren, static_cast<int>(i));
    for (int64_t childUid : children) {
      int child = FindRowByRuid(db, childUid, A_OBJ, ObjF::UniqueId);
      // Skips ids without a row, children below the depth limit, ancestors now being copied, and
      // rows this copy made itself.
      if (child < 0 || static_cast<int>(gCopying.size()) >= kGeoHMaxDepth || Contains(gCopying, child) ||
          Contains(gCopies, child))
        continue;
      ObjRef copy = DuplicateObject(ObjRef{child}, 0);
      // The nested call attached the copy to the original parent, whose id the child still names.
      // This moves it under the new one.
      SetGeoHParent(copy, ObjRef{d});
    }
  }
  const int p = db->GetInt(A_OBJ, source.row, ObjF::StereoPartner);
  // The partner is copied only when the two rows name each other; a link in one direction is not
  // followed.
  if (p >= 0 && p < db->GetCount(A_OBJ) && db->GetInt(A_OBJ, p, ObjF::StereoPartner) == source.row) {
    // The partner is copied without its link back, or it would copy the
    // source again.
    db->SetInt(-1, A_OBJ, p, ObjF::StereoPartner);
    ObjRef q = DuplicateObject(ObjRef{p}, 0);
    // The original pair is joined again before the two copies are linked to each other.
    db->SetInt(source.row, A_OBJ, p, ObjF::StereoPartner);
    db->SetInt(q.row, A_OBJ, d, ObjF::StereoPartner);
    db->SetInt(d, A_OBJ, q.row, ObjF::StereoPartner);
  }
  return ObjRef{d};
}

// --- lens, continued ---

bool ObjectAccess::IsObjLensAnimated(ObjRef o) {
  Scene* db = Db();
  if (GetObjAdvLensType(o) != 1) return IsObjAdvLensAnimated(o);
  // A type 1 lens can change over time only through the zoom. Without the zoom bit or a squash
  // slope it is constant and the frame scan is skipped.
  if (!(db->GetInt(A_OBJ, o.row, ObjF::CalcBits) & 0x100) && db->GetDouble(A_OBJ, o.row, ObjF::ZoomSquashSlope) == 0)
    return false;
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  if (start >= stop) return false;
  double first = 0;
  GetObjFOV(o, start, &first);
  // Each frame is compared with the first, and the scan ends at the first difference, so only a
  // constant field of view costs a pass over the whole shot.
  for (int f = start + 1; f <= stop; ++f) {
    double fov = 0;
    GetObjFOV(o, f, &fov);
    if (fov != first) return true;
  }
  return false;
}

void ObjectAccess::ResetObjAdvLensParamsKeepingKeys(ObjRef o) {
  Scene* db = Db();
  int type = GetObjAdvLensType(o);
  if (type == 1) return;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    char mode = 0;
    db->Get(DT_CHAR, &mode, 1, A_OBJ, o.row, ObjF::AdvLensModes, i);
    int field = ObjF::AdvLensParamFirst + i;
    // Only mode 2 keeps its keys, with their values set to the model's default. Mode 3 is cleared
    // here, unlike in InitObjAdvLensParams.
    if (mode != 2) {
      ChanDelete(field, o, 0, 8, 0);
      continue;
    }
    for (int k = 0; k < db->GetCount(A_OBJ, o.row, field); ++k) {
      GenKey key;
      db->Get(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
      key.x = AdvLensParamDefault(type, i);
      db->Set(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
    }
  }
}

void ObjectAccess::RescaleObjAdvLensParams(ObjRef o, double factor) {
  Scene* db = Db();
  int type = GetObjAdvLensType(o);
  if (type == 1) return;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    double s = AdvLensParamScale(type, i, factor);
    // Parameters that do not depend on the scale are skipped, so no needless writes are made to
    // the scene.
    if (s == 1) continue;
    int field = ObjF::AdvLensParamFirst + i;
    for (int k = 0; k < db->GetCount(A_OBJ, o.row, field); ++k) {
      GenKey key;
      db->Get(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
      key.x *= s;
      db->Set(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
    }
  }
}

void ObjectAccess::CopyShotPreLensToObjLens(ObjRef o, int shot) {
  Scene* db = Db();
  int lensty = db->GetInt(A_SHOT, shot, ShotF::PreLensType);
  // Parameters are matched by index alone, which is meaningful only when object and shot use the
  // same lens type.
  QM_ASSERT(GetObjAdvLensType(o) == lensty);
  if (lensty == 1) return;
  int n = AdvLensParamCount(lensty);
  for (int i = 0; i < n; ++i) {
    int field = ObjF::AdvLensParamFirst + i;
    // The object's own keys are cleared first, because the shot's keys are written from index 0
    // and longer old lists would leave keys behind.
    ChanDelete(field, o, 0, 8, 0);
    int keys = db->GetCount(A_SHOT, shot, ShotF::PreLensParamFirst + i);
    for (int k = 0; k < keys; ++k) {
      GenKey key;
      db->Get(DT_GENKEY, &key, kKeyLen, A_SHOT, shot, ShotF::PreLensParamFirst + i, k);
      db->Set(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, field, k);
    }
  }
}

void ObjectAccess::ScaleObjAnamorphicDistance(ObjRef o, double factor) {
  Scene* db = Db();
  int keys = db->GetCount(A_OBJ, o.row, ObjF::AnamorphicDistance);
  for (int k = 0; k < keys; ++k) {
    GenKey key;
    db->Get(DT_GENKEY, &key, kKeyLen, A_OBJ, o.row, ObjF::AnamorphicDistance, k);
    // Each key is set again at its own frame, so the number and order of keys stay the same while
    // the loop runs.
    ChanKey(ObjF::AnamorphicDistance, o, key.frame, ChanEval(ObjF::AnamorphicDistance, o, key.frame) * factor);
  }
}

// --- soft locks, continued ---

bool ObjectAccess::IsObjSoftLockKeyedAt(ObjRef o, int f) {
  Scene* db = Db();
  ObjRef c = GetObjCamera(o);
  auto word = [&](ObjRef r, int g) {
    int len = db->GetCount(A_OBJ, r.row, ObjF::SoftLocks);
    return g >= 0 && g < len ? db->GetInt(A_OBJ, r.row, ObjF::SoftLocks, g) : 0;
  };
  // 0xBF000 covers the key flags of locks 0 to 5 and 7, which belong to the object. Lock 6, flag
  // 0x40000, is read from its camera, and the weights below are split the same way.
  if (word(o, f) & 0xBF000) return true;
  if (word(c, f) & 0x40000) return true;
  auto keyedAt = [&](ObjRef r, int field) {
    // A field that is not a list has no keys, and testing it here avoids attaching a channel to
    // it.
    if (db->GetSafeType(A_OBJ, r.row, field) != DT_LIS) return false;
    GenKeyChan chan;
    chan.Attach(db, 1, A_OBJ, r.row, field);
    for (int k = 0; k < chan.KeyCount(); ++k)
      if (chan.Keys()[k].frame == f) return true;
    return false;
  };
  for (int i : {0, 1, 2, 3, 4, 5, 7})
    if (keyedAt(o, SoftWeightField(i))) return true;
  return keyedAt(c, SoftWeightField(6));
}

// Returns the distance to the target tracker or helper when one is set and lies in front, and
// otherwise the stored distance.
double ObjectAccess::GetObjScreenDistance(ObjRef o, int frame) {
  Scene* db = Db();
  int64_t target = 0;
  if (db->GetSafeType(A_OBJ, o.row, ObjF::PscnTarget) == DT_LONG)
    db->Get(DT_LONG, &target, 8, A_OBJ, o.row, ObjF::PscnTarget);
  Vector p{0, 0, 0};
  bool found = false;
  if (target != 0) {
    int trk = FindRowByRuid(db, target, A_TRACKER, TrkF::UniqueId);
    if (trk >= 0) {
      // A row found for the tracker is not enough: the target counts only if a world position is
      // available at this frame.
      found = Q()->GetWorldPos3D(trk, frame, &p);
    } else {
      int helper = FindRowByRuid(db, target, A_HELPER, HelpF::UniqueId);
      if (helper >= 0) {
        db->Get(DT_VECTOR, &p, sizeof p, A_HELPER, helper, HelpF::Pos);
        found = true;
      }
    }
  }
  if (found) {
    OldTransformKey pose;
    GetObjPose(o, frame, &pose, kPathSolvedElseSeed);
    const double* m = pose.xform.m;
    // Measures the offset along the pose's third axis, not the straight-line distance. With that
    // axis (0, 0, 1), the pose at height 10 and the target at height 4, d is 6.
    double d = (m[9] - p.x) * m[6] + (m[10] - p.y) * m[7] + (m[11] - p.z) * m[8];
    // A target behind the object gives a negative d and falls through to the stored distance.
    if (d >= 0) return d;
  }
  double s = db->GetDouble(A_OBJ, o.row, ObjF::PscnSDist);
  // A stored value of 0 or more is used directly. A negative one is relative: -2 with world size
  // 50 gives 100.
  return s >= 0 ? s : -s * db->GetDouble(A_OBJ, o.row, ObjF::WorldSize);
}
