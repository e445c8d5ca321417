/*
 * Picks out the trackers whose solve error is out of line with the rest of their object and
 * reports them in the solver output. LogFarOffTrackers collects names and errors in step, takes
 * the floor from the scene and hands them to FarOffLines, which words the indexes chosen by
 * FarAboveTheRest. Those two work on plain vectors and touch neither scene nor log. Names and
 * errors must keep the same order, since one index reads both.
 */
#include "solver/faroff.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/localefree.h"
#include "prefs/cleanup.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/solverlog.h"

namespace {

// Names listed on the line; a shot gone wrong everywhere would otherwise
// fill the output with them.
constexpr int kNamesShown = 10;

// Of the finite values; 0 when there are none.
double Median(const std::vector<double>& all) {
  std::vector<double> v;
  for (double e : all)
    if (std::isfinite(e)) v.push_back(e);
  if (v.empty()) return 0;
  const size_t h = v.size() / 2;
  // Only position h is in its sorted place afterwards, with nothing larger before it. An even
  // count therefore needs the maximum of the lower part: 1, 4, 2, 10 gives (2 + 4) / 2 = 3.
  std::nth_element(v.begin(), v.begin() + h, v.end());
  if (v.size() % 2) return v[h];
  const double upper = v[h];
  return 0.5 * (*std::max_element(v.begin(), v.begin() + h) + upper);
}

// The rule's default threshold serves when there is no scene or the field does not hold a double.
double FloorOfScene(QilScene* db) {
  if (db && db->GetSafeType(A_SCENE, ScnF::CleanupNetErr) == DT_DBL)
    return db->GetDouble(A_SCENE, ScnF::CleanupNetErr);
  return CleanupParams{}.totalErrThres;
}

}  // namespace

std::vector<int> FarAboveTheRest(const std::vector<double>& errorsHPix, const FarOffRule& rule) {
  // With the default rule a median of 0.3 gives 1.5, so the floor of 2 decides; a median of 1
  // raises the bar to 5.
  const double bar = std::max(rule.floorHPix, rule.timesMedian * Median(errorsHPix));
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(errorsHPix.size()); ++i)
    if (std::isfinite(errorsHPix[i]) && errorsHPix[i] >= bar) out.push_back(i);
  std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return errorsHPix[a] > errorsHPix[b]; });
  return out;
}

std::vector<std::string> FarOffLines(const char* object, const std::vector<std::string>& names,
                                     const std::vector<double>& errorsHPix, const FarOffRule& rule) {
  const std::vector<int> named = FarAboveTheRest(errorsHPix, rule);
  if (named.empty()) return {};
  std::string list;
  char item[160];
  for (size_t k = 0; k < named.size() && k < kNamesShown; ++k) {
    CFormat(item, sizeof item, "%s%s at %.2lf hpix", k ? ", " : "", names[named[k]].c_str(), errorsHPix[named[k]]);
    list += item;
  }
  // With 13 trackers named, the list ends in "and 3 more".
  if (named.size() > kNamesShown) {
    CFormat(item, sizeof item, ", and %d more", static_cast<int>(named.size()) - kNamesShown);
    list += item;
  }
  const bool one = named.size() == 1;
  char head[192];
  CFormat(head, sizeof head, "%s: %d tracker%s far above the rest (median %.2lf hpix): ", object,
          static_cast<int>(named.size()), one ? "" : "s", Median(errorsHPix));
  return {head + list + ".",
          std::string(object) + ": Track > Clean up trackers deletes " + (one ? "it" : "them") +
              " as high-error; then solve again."};
}

void LogFarOffTrackers(Crank* c, const CrankObject* o) {
  if (!o->lensTrack) return;
  // The trackers' errors are kept in units of half the image width.
  const double hpix = 0.5 * o->lensTrack->imgWidth;
  std::vector<std::string> names;
  std::vector<double> errors;
  for (const CrankTracker* t : o->trk) {
    // Skipped trackers stay out of the median as well as the list.
    if (!t->solved || t->filler) continue;
    names.push_back(t->name.Text());
    // At an image width of 2000 an error of 0.002 becomes 2 hpix, the unit of the floor.
    errors.push_back(t->error * hpix);
  }
  FarOffRule rule;
  rule.floorHPix = FloorOfScene(c->Scene());
  QilI* qi = QilOf(c->Scene());
  for (const std::string& line : FarOffLines(o->name.Text(), names, errors, rule)) SolverLogf(qi, "%s", line.c_str());
}
