// The order the tracker lists show: by time, lifetime, name or error, and
// optionally grouped by colour, as the user chose from the sort menu items.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Records keep this value when grouping is off, so the colour tests in Before tie and the mode
// alone decides.
constexpr int kDefaultColourKey = 0x818283;

// SortForDisplay fills only the key its mode needs; the other fields keep these defaults.
struct SortRecord {
  int row = 0;
  double error = 0;
  int first = 0, last = 0;
  std::string name;
  int colour = kDefaultColourKey;
};

// The name with every run of decimal digits printed as "%06d", so that
// Tracker9 sorts before Tracker10.
std::string NumericKey(const char* name) {
  std::string out;
  for (const char* p = name; *p;) {
    if (*p >= '0' && *p <= '9') {
      long long v = 0;
      while (*p >= '0' && *p <= '9') {
        // Digits past this bound are skipped, so v stays below 10^13 and a very long run cannot
        // overflow it.
        if (v < 1000000000000LL) v = v * 10 + (*p - '0');
        ++p;
      }
      char digits[32];
      // Leading zeros do not count: a7 and a007 both become a000007 and so tie.
      std::snprintf(digits, sizeof digits, "%06lld", v);
      out += digits;
    } else {
      out += *p++;
    }
  }
  return out;
}

bool Before(const SortRecord& a, const SortRecord& b, int mode) {
  const bool ad = a.colour == kDefaultColourKey, bd = b.colour == kDefaultColourKey;
  // Trackers with a colour of their own come first, those with the default key after them.
  if (ad != bd) return bd;
  if (a.colour != b.colour) return a.colour < b.colour;
  switch (mode) {
    case -1:
      return a.last != b.last ? a.last < b.last : a.first < b.first;
    case 0:
      return a.first != b.first ? a.first < b.first : a.last < b.last;
    case 1: {
      const int la = a.last - a.first, lb = b.last - b.first;
      return la != lb ? la < lb : a.first < b.first;
    }
    case 3:
      // Largest error first; the other modes sort upwards.
      return a.error > b.error;
    default:
      return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  }
}

}  // namespace

void TrackerAccess::SortForDisplay(Tab<int>* out, int* object, int sortMode, int source) {
  QilI* q = Q();
  Scene* db = Db();
  // The resolved object is written back, so the caller learns which one was listed.
  if (*object < 0) *object = q->activeObject.row;
  if (sortMode < 0) sortMode = q->ui.sortAlpha;
  if (source < 0) source = q->ui.onlySelected;
  // Must follow the replacement above, where a negative argument means the user's choice; here -1
  // tells Before to order by last frame instead of first.
  if (sortMode == 0 && q->ui.pbRate < 0) sortMode = -1;

  Tab<int> rows;
  // For this source out is also the input, so its rows are copied before Clear empties it.
  if (source == 9999) {
    for (int i = 0; i < out->Count(); ++i) rows.Add((*out)[i]);
  } else if (source == 0) {
    const int n = db->GetSafeCount(A_OBJ, *object, ObjF::Trackers);
    for (int i = 0; i < n; ++i) rows.Add(db->GetInt(A_OBJ, *object, ObjF::Trackers, i));
  } else {
    GetSelectedOfObject(*object, &rows);
  }
  out->Clear();
  if (rows.Count() == 0) return;

  // Time keys run over the frame range of the first listed tracker's shot.
  const int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, rows[0], TrkF::Owner), ObjF::Shot);
  const int a = db->GetInt(A_SHOT, shot, ShotF::Start), b = db->GetInt(A_SHOT, shot, ShotF::Stop);
  std::vector<SortRecord> recs(rows.Count());
  Tab<int> ranges;
  Str name;
  for (int i = 0; i < rows.Count(); ++i) {
    SortRecord& r = recs[i];
    r.row = rows[i];
    if (q->groupByColor)
      r.colour = db->GetInt(A_TRACKER, r.row, q->useAlternateColors ? TrkF::AltColor : TrkF::Color);
    if (sortMode == 2) {
      db->GetString(&name, A_TRACKER, r.row, TrkF::Name);
      r.name = NumericKey(name.Text());
    } else if (sortMode == 3) {
      r.error = db->GetDouble(A_TRACKER, r.row, TrkF::Error);
    } else {
      GetEnabledRanges(r.row, a, b, &ranges);
      // A tracker with no enabled range spans the whole shot. Ranges 10-20 and 40-55 give first 10
      // and last 55, so the lifetime key is 45, gap included.
      r.first = a, r.last = b;
      if (ranges.Count() >= 2) {
        r.first = r.last = ranges[0];
        for (int k = 0; k < ranges.Count(); ++k)
          r.first = std::min(r.first, ranges[k]), r.last = std::max(r.last, ranges[k]);
      }
    }
  }
  // Stable, so records with equal keys stay in the order they were listed.
  std::stable_sort(recs.begin(), recs.end(),
                   [sortMode](const SortRecord& x, const SortRecord& y) { return Before(x, y, sortMode); });
  for (const SortRecord& r : recs) out->Add(r.row);
}
