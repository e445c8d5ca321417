// Flex and curve rows: names, clones, deletion, seed points and the curves'
// on/off tracks. See flexaxs.h.
#include "curves/access/flexaxs.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "core/base/localefree.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {


// Says where a kind of row keeps its name, so that flexes and curves share the naming helpers
// below.
struct NamedTable {
  int table, field;
};
constexpr NamedTable kFlexNames{A_FLEX, FlexF::Name};
constexpr NamedTable kCurveNames{A_CURVE, CurveF::Name};

// A name field that holds no string reads as an empty name, so half-filled rows do not upset the
// scans.
std::string RowName(Scene* db, NamedTable nt, int row) {
  if (db->GetSafeType(nt.table, row, nt.field) != DT_STR) return {};
  Str name;
  db->GetString(&name, nt.table, row, nt.field);
  return name.Text();
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return s;
}

bool NameTaken(Scene* db, NamedTable nt, const std::string& name, bool ignoreCase) {
  const std::string want = ignoreCase ? Upper(name) : name;
  for (int r = 0, n = db->GetSafeCount(nt.table); r < n; ++r) {
    const std::string have = RowName(db, nt, r);
    if ((ignoreCase ? Upper(have) : have) == want) return true;
  }
  return false;
}

// "<prefix><n>" with the smallest n >= 1 no row has, letter case ignored.
std::string DefaultName(Scene* db, NamedTable nt, const char* prefix) {
  // Ignoring case means that a row called "flex1" makes the first free default "Flex2".
  for (int n = 1;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (!NameTaken(db, nt, name, true)) return name;
  }
}

// The source's name without a trailing "_<digits>", then "_<n>" with the
// first n no row has exactly; the base is cut so the name stays in bounds.
std::string CloneName(Scene* db, NamedTable nt, std::string base) {
  // "Nose_12" becomes "Nose" and so tries "Nose_1" first, which keeps clones of clones from piling
  // up suffixes. "Arm7" has no underscore before its digits and stays whole, giving "Arm7_1". A
  // bare trailing underscore goes too.
  size_t i = base.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(base[i - 1]))) --i;
  if (i > 0 && base[i - 1] == '_') base.resize(i - 1);
  for (int n = 1;; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The suffix is measured first and the base gives way to it, so a long name loses its own tail
    // and never the number that sets it apart.
    std::string name = base.substr(0, kMaxFlexNameLength - suffix.size()) + suffix;
    if (!NameTaken(db, nt, name, false)) return name;
  }
}

std::string Cut(const char* text) {
  std::string s(text ? text : "");
  if (s.size() > static_cast<size_t>(kMaxFlexNameLength)) s.resize(kMaxFlexNameLength);
  return s;
}

void StampUid(Scene* db, int table, int row, int field) {
  const int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, sizeof uid, table, row, field);
}

// One word holds both a frame number and, in kEnableOn, the state that starts there; callers mask
// the flag off to compare frames.
uint32_t EnableWord(Scene* db, int curve, int k) {
  uint32_t w = 0;
  db->Get(DT_ENABLE, &w, sizeof w, A_CURVE, curve, CurveF::Enables, k);
  return w;
}

}  // namespace

Scene* FlexAccess::FlexDb() { return Qil(); }

bool FlexAccess::ValidFlex(int flex) { return flex >= 0 && flex < FlexDb()->GetSafeCount(A_FLEX); }

// A curve is spread over two tables under the same row number, and counts as valid only when both
// reach that row.
bool FlexAccess::ValidCurve(int curve) {
  Scene* db = FlexDb();
  return curve >= 0 && curve < db->GetSafeCount(A_CURVE) && curve < db->GetSafeCount(A_CURVEVTX);
}

int FlexAccess::NewFlex() {
  Scene* db = FlexDb();
  const int row = db->GetCount(A_FLEX);
  if (row >= kMaxFlexRows) return -1;
  // Chosen before the row is made, so the scan covers existing rows only.
  const std::string name = DefaultName(db, kFlexNames, "Flex");
  const Vector zero{0, 0, 0};
  db->NewNodeTab(A_FLEX, row);
  StampUid(db, A_FLEX, row, FlexF::UniqueId);
  db->SetString(name.c_str(), A_FLEX, row, FlexF::Name);
  db->SetInt(1, A_FLEX, row, FlexF::Shown);
  db->SetInt(-1, A_FLEX, row, FlexF::Object);
  db->NewList(DT_VECTOR, &zero, sizeof zero, A_FLEX, row, FlexF::SeedPoints);
  db->NewList(DT_VECTOR, &zero, sizeof zero, A_FLEX, row, FlexF::SolvedPoints);
  db->Set(DT_VECTOR, &zero, sizeof zero, A_FLEX, row, FlexF::StartHandle);
  db->SetInt(0, A_FLEX, row, FlexF::ShowStart);
  db->SetInt(1, A_FLEX, row, FlexF::StartMode);
  db->Set(DT_VECTOR, &zero, sizeof zero, A_FLEX, row, FlexF::EndHandle);
  db->SetInt(0, A_FLEX, row, FlexF::ShowEnd);
  db->SetInt(1, A_FLEX, row, FlexF::EndMode);
  db->SetDouble(0.0, A_FLEX, row, FlexF::Error);
  db->SetInt(32, A_FLEX, row, FlexF::PointCount);
  db->SetDouble(1.0, A_FLEX, row, FlexF::Stiffness);
  db->SetDouble(1.0, A_FLEX, row, FlexF::Stretchiness);
  db->SetDouble(1.0, A_FLEX, row, FlexF::Endishness);
  db->SetInt(0x818283, A_FLEX, row, FlexF::Color);
  db->SetInt(1, A_FLEX, row, FlexF::Exported);
  db->SetInt(0, A_FLEX, row, FlexF::Lock);
  return row;
}

void FlexAccess::SetFlexName(int flex, const char* text) {
  if (ValidFlex(flex)) FlexDb()->SetString(Cut(text).c_str(), A_FLEX, flex, FlexF::Name);
}

bool FlexAccess::FlexNameExists(const char* text) { return NameTaken(FlexDb(), kFlexNames, text ? text : "", false); }

int FlexAccess::CloneFlex(int flex) {
  Scene* db = FlexDb();
  const int row = db->GetSafeCount(A_FLEX);
  NodeHdr* source = ValidFlex(flex) ? db->GetNode(A_FLEX, flex) : nullptr;
  if (!source || row >= kMaxFlexRows) return -1;
  const std::string name = CloneName(db, kFlexNames, RowName(db, kFlexNames, flex));
  // The copy arrives with the source's id and name; the two writes that follow replace them.
  db->PutNode(source->Clone(), A_FLEX, row);
  StampUid(db, A_FLEX, row, FlexF::UniqueId);
  db->SetString(name.c_str(), A_FLEX, row, FlexF::Name);
  return row;
}

// Deletes the flex with its curves and renumbers the rest, because curves refer to their flex by
// row. After deleting flex 2, a curve of flex 2 is gone, one of flex 5 now says 4, and one of flex
// 1 is unchanged.
void FlexAccess::DeleteFlex(int flex) {
  Scene* db = FlexDb();
  if (!ValidFlex(flex)) return;
  db->Delete(1, A_FLEX, flex);
  for (int c = 0; c < db->GetSafeCount(A_CURVE);) {
    // A parent that is not an integer reads as -1, which matches no valid flex, so such a curve is
    // left alone.
    const int parent = db->GetSafeType(A_CURVE, c, CurveF::Flex) == DT_INT ? db->GetInt(A_CURVE, c, CurveF::Flex) : -1;
    if (parent == flex) {
      db->Delete(1, A_CURVE, c);
      // The points row goes with its curve, or the later rows of the two tables would no longer
      // match. The loop then stays at c, where the next curve has moved in.
      if (c < db->GetSafeCount(A_CURVEVTX)) db->Delete(1, A_CURVEVTX, c);
      continue;
    }
    if (parent > flex) db->SetInt(parent - 1, A_CURVE, c, CurveF::Flex);
    ++c;
  }
}

Vector FlexAccess::GetFlexCentroid(int flex) {
  const std::vector<Vector> points = GetFlexPathPoints(flex);
  Vector sum{0, 0, 0};
  for (const Vector& p : points) {
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  // Without path points the answer is the origin, and the division by zero is avoided.
  if (points.empty()) return sum;
  const double n = static_cast<double>(points.size());
  return Vector{sum.x / n, sum.y / n, sum.z / n};
}

// Gate of the seed point edits. It is not a silent query: a locked flex raises the alert. True
// also promises that SeedPoints is a list, which the callers rely on when they count it.
bool FlexAccess::FlexUnlocked(int flex) {
  Scene* db = FlexDb();
  if (!ValidFlex(flex)) return false;
  if (db->GetSafeType(A_FLEX, flex, FlexF::Lock) == DT_INT && db->GetInt(A_FLEX, flex, FlexF::Lock) != 0) {
    LockedItemAlert(Qil());
    return false;
  }
  return db->GetSafeType(A_FLEX, flex, FlexF::SeedPoints) == DT_LIS;
}

int FlexAccess::InsertSeedPoint(int flex, int i) {
  if (!FlexUnlocked(flex)) return -1;
  Scene* db = FlexDb();
  const int n = db->GetCount(A_FLEX, flex, FlexF::SeedPoints);
  // i == n is allowed and appends. No position is written here; SetSeedPoint does that.
  if (i < 0 || i > n || n >= kMaxFlexRows) return -1;
  db->Insert(1, A_FLEX, flex, FlexF::SeedPoints, i);
  return i;
}

void FlexAccess::DeleteSeedPoint(int flex, int i) {
  if (!FlexUnlocked(flex)) return;
  Scene* db = FlexDb();
  if (i >= 0 && i < db->GetCount(A_FLEX, flex, FlexF::SeedPoints)) db->Delete(1, A_FLEX, flex, FlexF::SeedPoints, i);
}

void FlexAccess::SetSeedPoint(int flex, int i, const Vector& p) {
  // The lock is tested first, so a locked flex alerts even when the index is out of range. The
  // index is held against the row limit, not against the present count of points.
  if (!FlexUnlocked(flex) || i < 0 || i >= kMaxFlexRows) return;
  FlexDb()->Set(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::SeedPoints, i);
}

int FlexAccess::NewCurve(int parentFlex) {
  Scene* db = FlexDb();
  const int row = db->GetCount(A_CURVE);
  if (row >= kMaxFlexRows) return -1;
  const std::string name = DefaultName(db, kCurveNames, "Curve");
  db->NewNodeTab(A_CURVE, row);
  // Both tables get their row together, as ValidCurve expects.
  db->NewNodeTab(A_CURVEVTX, row);
  StampUid(db, A_CURVE, row, CurveF::UniqueId);
  db->SetInt(parentFlex, A_CURVE, row, CurveF::Flex);
  db->SetInt(1, A_CURVE, row, CurveF::Visible);
  db->SetInt(-1, A_CURVE, row, CurveF::Object);
  db->SetString(name.c_str(), A_CURVE, row, CurveF::Name);
  const uint32_t all = 0xFFFFFFFFu, on = kEnableOn;
  db->NewList(DT_ENABLE, &all, sizeof all, A_CURVE, row, CurveF::Enables);
  // The frame bits of this word are 0, so a new curve is on from frame 0 onwards.
  db->Set(DT_ENABLE, &on, sizeof on, A_CURVE, row, CurveF::Enables, 0);
  db->SetDouble(3.0, A_CURVE, row, CurveF::FilterSize);
  db->SetInt(5, A_CURVE, row, CurveF::SearchWidth);
  db->SetDouble(1.0, A_CURVE, row, CurveF::AdjSharpness);
  db->SetDouble(0.25, A_CURVE, row, CurveF::AdjRejection);
  return row;
}

void FlexAccess::SetCurveName(int curve, const char* text) {
  if (ValidCurve(curve)) FlexDb()->SetString(Cut(text).c_str(), A_CURVE, curve, CurveF::Name);
}

bool FlexAccess::CurveNameExists(const char* text) {
  return NameTaken(FlexDb(), kCurveNames, text ? text : "", false);
}

int FlexAccess::CloneCurve(int curve) {
  Scene* db = FlexDb();
  const int row = db->GetSafeCount(A_CURVE);
  NodeHdr* source = ValidCurve(curve) ? db->GetNode(A_CURVE, curve) : nullptr;
  if (!source || row >= kMaxFlexRows) return -1;
  const std::string name = CloneName(db, kCurveNames, RowName(db, kCurveNames, curve));
  db->PutNode(source->Clone(), A_CURVE, row);
  // A curve without a points node still gets an empty row, which keeps the two tables in step.
  if (NodeHdr* points = db->GetNode(A_CURVEVTX, curve))
    db->PutNode(points->Clone(), A_CURVEVTX, row);
  else
    db->NewNodeTab(A_CURVEVTX, row);
  StampUid(db, A_CURVE, row, CurveF::UniqueId);
  db->SetString(name.c_str(), A_CURVE, row, CurveF::Name);
  return row;
}

// Enables is a list of switches sorted by frame, each holding until the next one. From {0 on},
// switching off at 10 inserts a word and gives {0 on, 10 off}; switching on at 10 again deletes
// that word, since the curve is already on there.
void FlexAccess::SetCurveEnabled(int curve, int frame, bool on) {
  Scene* db = FlexDb();
  if (!ValidCurve(curve) || frame < 0 || db->GetSafeType(A_CURVE, curve, CurveF::Enables) != DT_LIS) return;
  const int n = db->GetCount(A_CURVE, curve, CurveF::Enables);
  // Clearing the flag bit keeps a huge frame number from being taken for an "on".
  const uint32_t f = static_cast<uint32_t>(frame) & ~kEnableOn;
  int k = 0;
  while (k < n && (EnableWord(db, curve, k) & ~kEnableOn) < f) ++k;
  // The state just before this frame; ahead of the first switch a curve is off.
  const bool prev = k > 0 && (EnableWord(db, curve, k - 1) & kEnableOn) != 0;
  const uint32_t word = f | (on ? kEnableOn : 0);
  if (k < n && (EnableWord(db, curve, k) & ~kEnableOn) == f) {
    if (prev == on) db->Delete(1, A_CURVE, curve, CurveF::Enables, k);
    else if (EnableWord(db, curve, k) != word) db->Set(DT_ENABLE, &word, sizeof word, A_CURVE, curve, CurveF::Enables, k);
    return;
  }
  // Nothing would change at this frame, so no switch is stored.
  if (prev == on) return;
  db->Insert(1, A_CURVE, curve, CurveF::Enables, k);
  db->Set(DT_ENABLE, &word, sizeof word, A_CURVE, curve, CurveF::Enables, k);
}

bool FlexAccess::IsCurveEnabled(int curve, int frame) {
  Scene* db = FlexDb();
  if (!ValidCurve(curve) || db->GetSafeType(A_CURVE, curve, CurveF::Enables) != DT_LIS) return false;
  bool on = false;
  for (int k = 0, n = db->GetCount(A_CURVE, curve, CurveF::Enables); k < n; ++k) {
    const uint32_t w = EnableWord(db, curve, k);
    // Relies on the ascending order to stop early. The comparison is made in 64 signed bits, so a
    // negative frame lies before every switch and reads as off.
    if (static_cast<int64_t>(w & ~kEnableOn) > frame) break;
    on = (w & kEnableOn) != 0;
  }
  return on;
}
