// The GeoH minimiser: see the header.
#include "geoh/jeovarmet.h"

#include <algorithm>
#include <cmath>

namespace {

double MaxRelative(const std::vector<double>& d, const std::vector<double>& p) {
  double m = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    const double t = std::fabs(d[i]) / std::fmax(std::fabs(p[i]), 1.0);
    if (t > m) m = t;
  }
  return m;
}

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

JeoVarMet::~JeoVarMet() = default;

void JeoVarMet::Setup(int count) {
  n = count > 0 ? count : 0;
  x.assign(n, 0);
  gradOld.assign(n, 0);
  grad.assign(n, 0);
  hdg.assign(n, 0);
  pNew.assign(n, 0);
  dir.assign(n, 0);
  hessInv.assign((size_t)n * n, 0);
  halfRange.assign(n, 0);
  centre.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    centre[i] = (ParamLow(i) + ParamHigh(i)) / 2;
    halfRange[i] = (ParamHigh(i) - ParamLow(i)) / 2;
  }
}

void JeoVarMet::MatchSets(JeoFOMSet* a, JeoFOMSet* b) {
  int changed = 0;
  for (size_t i = 0; i < a->records.size() && i < b->records.size(); ++i)
    changed |= JeoFOM::MatchValidProbes(a->records[i], b->records[i]);
  if (changed) a->summed = 0;
}

int JeoVarMet::DropMissing(JeoFOMSet* a, JeoFOMSet* b) {
  int changed = 0;
  for (size_t i = 0; i < a->records.size() && i < b->records.size(); ++i)
    changed |= JeoFOM::DropMissingProbes(a->records[i], b->records[i]);
  return changed;
}

void JeoVarMet::XFromP(const std::vector<double>& p) {
  for (int i = 0; i < n; ++i) x[i] = halfRange[i] != 0 ? halfRange[i] * p[i] + centre[i] : held[i];
}

int JeoVarMet::Minimize() {
  diffSets.resize(2 * (size_t)n);
  for (auto& d : diffSets)
    if (!d) d = std::make_unique<JeoFOMSet>();
  acceptedValid = startValid = false;
  for (JeoFOMSet* s : {&atStart, &startCopy, &trial, &trialPrev, &accepted}) {
    JeoFOMSet::Free(s);
    JeoFOMSet::Make(s, nodes);
  }
  for (auto& d : diffSets) {
    JeoFOMSet::Free(d.get());
    JeoFOMSet::Make(d.get(), nodes);
  }
  // A parameter with equal bounds has no range to normalise by (p would be
  // NaN and every pose after it): it keeps its start value.
  held = x;
  std::vector<double> p(n);
  for (int i = 0; i < n; ++i) p[i] = halfRange[i] != 0 ? (x[i] - centre[i]) / halfRange[i] : 0;
  const int result = Search(p);
  XFromP(p);
  // Where the search has p's records at hand the model is only moved
  // there: one pool round fewer.
  JeoFOMSet* known = RecordsAt(p);
  if (known && Place()) {
    trial.Swap(*known);
    startValid = acceptedValid = false;
  } else {
    Apply(&trial);
  }
  cost = Evaluate(&trial);
  return result;
}

void JeoVarMet::ApplyBatch(JeoFOMSet* const* sets, const double* xs, int count) {
  for (int j = 0; j < count; ++j) {
    for (int i = 0; i < n; ++i) x[i] = xs[(size_t)j * n + i];
    Apply(sets[j]);
  }
}

void JeoVarMet::Gradient(const std::vector<double>& p, bool withStart) {
  XFromP(p);
  const double h = DiffStep();
  // Room for p itself after the 2n differences.
  diffX.resize((2 * (size_t)n + 1) * n);
  diffSetList.resize(2 * (size_t)n + 1);
  JeoFOMSet** sets = diffSetList.data();
  for (int i = 0; i < n; ++i) {
    double* plusX = &diffX[2 * (size_t)i * n];
    double* minusX = plusX + n;
    for (int k = 0; k < n; ++k) plusX[k] = minusX[k] = x[k];
    plusX[i] = x[i] + h * halfRange[i];
    minusX[i] = x[i] - h * halfRange[i];
    sets[2 * i] = diffSets[2 * i].get();
    sets[2 * i + 1] = diffSets[2 * i + 1].get();
  }
  if (withStart) {
    std::copy(x.begin(), x.end(), diffX.begin() + 2 * (size_t)n * n);
    sets[2 * n] = &atStart;
    startP = p;
    startValid = true;
  }
  ApplyBatch(sets, diffX.data(), 2 * n + (withStart ? 1 : 0));
  XFromP(p);
  for (int i = 0; i < n; ++i) {
    JeoFOMSet* plus = sets[2 * i];
    JeoFOMSet* minus = sets[2 * i + 1];
    MatchSets(minus, plus);
    grad[i] = (Evaluate(plus) - Evaluate(minus)) / (2 * h);
  }
}

void JeoVarMet::LineSearch(const std::vector<double>& p) {
  double big = 0;
  for (double d : dir) big = std::fmax(big, std::fabs(d));
  if (big > maxStep)
    for (double& d : dir) d *= maxStep / big;
  double slope = Dot(grad, dir);
  if (slope > 0) {
    for (double& d : dir) d = -d;
    slope = -slope;
  }
  const double lambdaMin = MinStepTol() / MaxRelative(dir, p);
  XFromP(p);
  // The start's records come with the gradient at p, or from the last
  // search (its accepted trial, or its own start where it gave up).
  JeoFOMSet* known = RecordsAt(p);
  if (known != &atStart) {
    // The accepted trial is not read again.
    if (known)
      atStart.Swap(*known);
    else
      Apply(&atStart);
    startP = p;
    startValid = true;
  }
  acceptedValid = false;
  double f0 = Evaluate(&atStart);
  searchStartCost = f0;
  double lambda = 1, lambda2 = 0, f2 = 0;
  for (;;) {
    // Below the smallest step the search gives up, and where even the
    // full first-order gain of this step is within the cost tolerance no
    // trial can do measurable good: neither needs the trial evaluated.
    if (lambda < lambdaMin || (CostTol() > 0 && -lambda * slope <= CostTol() * f0)) {
      pNew = p;
      cost = f0;
      return;
    }
    for (int i = 0; i < n; ++i) pNew[i] = p[i] + lambda * dir[i];
    XFromP(pNew);
    Apply(&trial);
    accepted.CopyFrom(trial);
    // The start's probes the trial lacks matter only to a second trial:
    // its matched copy is made there.
    if (DropMissing(&trial, &atStart)) trial.summed = 0;
    double f = Evaluate(&trial);
    if (f <= f0 + DecreaseTol() * lambda * slope) {
      cost = f;
      acceptedP = pNew;
      acceptedValid = true;
      return;
    }
    double next;
    if (lambda == 1) {
      next = -slope / (2 * (f - f0 - slope));
    } else {
      // As the other side of a match, the copy keeps the start's total.
      startCopy.CopyFrom(atStart);
      DropMissing(&startCopy, &trial);
      MatchSets(&trialPrev, &trial);
      f0 = Evaluate(&startCopy);
      f = Evaluate(&trial);
      f2 = Evaluate(&trialPrev);
      const double r1 = f - f0 - lambda * slope, r2 = f2 - f0 - lambda2 * slope;
      const double a = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const double b = (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      if (a == 0) {
        next = -slope / (2 * b);
      } else {
        const double disc = b * b - 3 * a * slope;
        if (disc < 0) {
          cost = f;
          acceptedP = pNew;
          acceptedValid = true;
          return;
        }
        next = (std::sqrt(disc) - b) / (3 * a);
      }
    }
    // A backtrack at least halves the step, the first one included: the
    // quadratic's minimum can lie just past half of a full step.
    if (next > lambda / 2) next = lambda / 2;
    trialPrev.CopyFrom(trial);
    lambda2 = lambda;
    f2 = f;
    lambda = std::fmax(next, 0.1 * lambda);
  }
}

JeoFOMSet* JeoVarMet::RecordsAt(const std::vector<double>& p) {
  if (startValid && startP == p) return &atStart;
  if (acceptedValid && acceptedP == p) return &accepted;
  return nullptr;
}

int JeoVarMet::Search(std::vector<double>& p) {
  const int R = Restarts(), M = MaxIters();
  restartCount = 0;
  if (R < 0) return 0;
  for (;;) {
    // The first line search starts at p: unless the last search left p's
    // records, they come with the gradient, one pool round fewer.
    Gradient(p, !RecordsAt(p));
    bool restart = false;
    while (!restart) {
      // A fresh metric.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) hessInv[(size_t)i * n + j] = i == j;
      for (int i = 0; i < n; ++i) dir[i] = -grad[i];
      maxStep = MaxStep();
      iteration = 1;
      for (;;) {
        LineSearch(p);
        for (int i = 0; i < n; ++i) {
          dir[i] = pNew[i] - p[i];
          p[i] = pNew[i];
        }
        if (MaxRelative(dir, p) < StepTol()) {
          // Stuck on the first search of a fresh metric: a restart would
          // search from the same point along the same gradient and end the
          // same way, so the remaining restarts are taken as spent.
          if (iteration == 1) restartCount = R;
          if (++restartCount > R) return 1;
          break;  // back to a fresh metric, same gradient
        }
        // The step did no measurable good: the cost has settled (a cost with
        // a noise floor never meets the gradient test), no new gradient.
        const double gain = searchStartCost - cost;
        if (CostTol() > 0 && gain >= 0 && gain <= CostTol() * cost) return 1;
        gradOld = grad;
        Gradient(p);
        double g = 0;
        for (int i = 0; i < n; ++i) g = std::fmax(g, std::fabs(grad[i]) * std::fmax(std::fabs(p[i]), 1.0));
        if (g / std::fmax(cost, CostScale()) < GradTol()) return 1;
        for (int i = 0; i < n; ++i) gradOld[i] = grad[i] - gradOld[i];
        const std::vector<double>& dg = gradOld;
        for (int i = 0; i < n; ++i) {
          double s = 0;
          for (int j = 0; j < n; ++j) s += hessInv[(size_t)i * n + j] * dg[j];
          hdg[i] = s;
        }
        const double fac = Dot(dg, dir), fae = Dot(dg, hdg);
        const double sumdg = Dot(dg, dg), sumdir = Dot(dir, dir);
        if (fac * fac > UpdateEps() * sumdg * sumdir) {
          for (int i = 0; i < n; ++i) {
            const double ui = dir[i] / fac - hdg[i] / fae;
            for (int j = 0; j < n; ++j) {
              const double uj = dir[j] / fac - hdg[j] / fae;
              hessInv[(size_t)i * n + j] += dir[i] * dir[j] / fac - hdg[i] * hdg[j] / fae + fae * ui * uj;
            }
          }
        }
        for (int i = 0; i < n; ++i) {
          double s = 0;
          for (int j = 0; j < n; ++j) s += hessInv[(size_t)i * n + j] * grad[j];
          dir[i] = -s;
        }
        if (iteration++ >= M) {
          restart = true;
          break;
        }
      }
    }
    if (++restartCount > R) return 0;
  }
}
