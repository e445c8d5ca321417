// The GeoH minimiser through small subclasses whose records hold one term
// per parameter: convergence on bounded quadratics, a parameter with equal
// bounds, the step cap, restarts after step convergence, a line search that
// never decreases, the rounds of evaluations a search takes and the ones it
// spares, and the matching of records whose probes dropped out.
#include "geoh/jeovarmet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "geoh/jeonode.h"

namespace {

// Cost = mean over parameters of term(i, x); bounds per parameter.
class Quad : public JeoVarMet {
 public:
  Quad(std::vector<double> lo, std::vector<double> hi, std::function<double(int, const std::vector<double>&)> term)
      : lo(lo), hi(hi), term(term), node(nullptr, -1, nullptr) {
    node.probeCount = (int)lo.size();
    nodes.push_back(&node);
    Setup((int)lo.size());
  }
  int MaxIters() override { return maxIters; }
  int Restarts() override { return restarts; }
  double CostScale() override { return costScale; }
  double CostTol() override { return costTol; }
  double ParamLow(int i) override { return lo[i]; }
  double ParamHigh(int i) override { return hi[i]; }
  // A batch is one round however many sets it holds, as on the pool.
  void ApplyBatch(JeoFOMSet* const* sets, const double* xs, int count) override {
    ++rounds;
    inBatch = true;
    JeoVarMet::ApplyBatch(sets, xs, count);
    inBatch = false;
  }
  void Apply(JeoFOMSet* set) override {
    ++applies;
    if (!inBatch) ++rounds;
    if (set == &atStart) ++starts, startX = x;
    if (set == &trial) trials.push_back(x);
    JeoFOM* f = set->records[0];
    for (int i = 0; i < n; ++i) f->terms[i] = JeoFOMTerm{term(i, x), 1};
    f->summed = 0;
    f->validCount = -1;
    set->summed = 0;
  }
  bool Place() override {
    if (!canPlace) return false;
    ++places;
    placedX = x;
    return true;
  }
  double Evaluate(JeoFOMSet* set) override {
    if (set->summed) return set->total;
    std::vector<JeoFOMTerm> scratch(n);
    double s[2];
    set->records[0]->Sum(s, scratch.data());
    set->total = s[0] / s[1];
    set->summed = 1;
    return set->total;
  }

  std::vector<double> lo, hi;
  std::function<double(int, const std::vector<double>&)> term;
  JeoNode node;
  int applies = 0, starts = 0, rounds = 0;
  bool inBatch = false;
  std::vector<double> startX;  // where atStart was last applied
  bool canPlace = false;
  int places = 0;
  std::vector<double> placedX;
  int maxIters = 60, restarts = 3;
  double costScale = 1, costTol = 0;
  std::vector<std::vector<double>> trials;
};

TEST(JeoVarMet, FindsTheMinimumOfBoundedQuadratics) {
  const struct {
    std::vector<double> lo, hi, min, start, scale;
  } cases[] = {
      {{-1, -1}, {1, 1}, {0.1, -0.15}, {0, 0}, {20, 5}},
      {{-2, 0, 5}, {2, 1, 7}, {0.3, 0.45, 6.2}, {0, 0.5, 6}, {4, 40, 10}},
      {{-0.5}, {0.5}, {-0.21}, {0.1}, {100}},
  };
  for (const auto& c : cases) {
    Quad q(c.lo, c.hi, [&](int i, const std::vector<double>& x) {
      double s = 0;
      for (size_t j = 0; j < x.size(); ++j) s += c.scale[j] * (x[j] - c.min[j]) * (x[j] - c.min[j]);
      return i == 0 ? s * x.size() : 0.0;  // all the cost on one term
    });
    q.x = c.start;
    EXPECT_EQ(q.Minimize(), 1);
    for (size_t j = 0; j < c.min.size(); ++j) EXPECT_NEAR(q.x[j], c.min[j], 1e-6) << "parameter " << j;
    EXPECT_NEAR(q.cost, 0, 1e-10);
  }
}

TEST(JeoVarMet, CostInSmallUnitsIsMinimisedToItsOwnScale) {
  // 1e-6 (x - 0.3)^2, as a pixel error over a shot width squared: against
  // a cost scale of 1 the gradient test stops as soon as the gradient
  // drops below 1e-5, i.e. anywhere within 5 of the minimum; told the
  // cost's unit, the minimiser goes on to the minimum.
  const double unit = 1e-6;
  Quad q({-1}, {1}, [&](int, const std::vector<double>& x) { return unit * (x[0] - 0.3) * (x[0] - 0.3); });
  q.costScale = unit;
  q.x = {0};
  EXPECT_EQ(q.Minimize(), 1);
  EXPECT_NEAR(q.x[0], 0.3, 1e-6);
}

TEST(JeoVarMet, SettledCostEndsTheSearch) {
  // A bowl with a ripple of 1e-8 (as interpolated samples give): near the
  // bottom the differences see the ripple's slope, never below the
  // gradient tolerance, and only the step test ends the search. A cost
  // tolerance ends it once a step gains less than that fraction.
  int applies[2] = {};
  for (int tol = 0; tol < 2; ++tol) {
    Quad q({-1}, {1}, [](int, const std::vector<double>& x) {
      return (x[0] - 0.3) * (x[0] - 0.3) + 1 + 1e-8 * std::sin(1e6 * x[0]);
    });
    q.costTol = tol ? 1e-9 : 0;
    q.x = {0};
    EXPECT_EQ(q.Minimize(), 1) << tol;
    EXPECT_NEAR(q.x[0], 0.3, 1e-4) << tol;
    applies[tol] = q.applies;
  }
  EXPECT_LT(applies[1], applies[0]);
}

TEST(JeoVarMet, SpentBudgetReportsFailure) {
  // Far from the minimum with steps of at most 0.01: the iterations run out.
  // Every search takes its first trial, and each begins where the last one
  // ended, so only the first applies its start point.
  const struct {
    int maxIters, restarts, result, lineSearches, gradients;
  } cases[] = {
      {5, 0, 0, 5, 1 + 5},        // one pass: a gradient at the start and after each step
      {5, 2, 0, 15, 3 * (1 + 5)},  // every restart recomputes the gradient
      {5, -1, 0, 0, 0},            // no pass at all
  };
  for (const auto& c : cases) {
    Quad q({-1}, {1}, [](int, const std::vector<double>& x) { return (x[0] - 0.9) * (x[0] - 0.9); });
    q.maxIters = c.maxIters;
    q.restarts = c.restarts;
    q.x = {0};
    EXPECT_EQ(q.Minimize(), c.result) << c.restarts;
    EXPECT_EQ((int)q.trials.size(), c.lineSearches + 1) << c.restarts << ": a trial per search, the final point";
    const int starts = c.lineSearches ? 1 : 0;
    EXPECT_EQ(q.starts, starts) << c.restarts;
    EXPECT_EQ(q.applies, c.lineSearches + starts + c.gradients * 2 + 1) << "a trial per search, the first start, "
                                                                          "two per gradient, the final point";
    EXPECT_EQ(q.rounds, c.gradients + c.lineSearches + 1) << c.restarts << ": the first start comes with the first "
                                                                            "gradient";
    if (starts) {
      EXPECT_EQ(q.startX, std::vector<double>{0}) << c.restarts << ": the start point itself";
    }
    if (c.restarts < 0) {
      EXPECT_EQ(q.x[0], 0) << "the start point";
    } else {
      EXPECT_GT(q.x[0], 0);
      EXPECT_LT(q.x[0], 0.9);
    }
  }
}

// A subclass that can place its model: where the search ends with the end
// point's records at hand (its accepted trial, or the start of a search
// that gave up), Minimize only places the model there, one apply fewer,
// and leaves the very point, cost and records of applying it.
TEST(JeoVarMet, EndWithRecordsAtHandOnlyPlaces) {
  const auto bowl = [](int i, const std::vector<double>& x) {
    return i == 0 ? 4 * (x[0] - 0.3) * (x[0] - 0.3) + 40 * (x[1] - 0.45) * (x[1] - 0.45) : 0.0;
  };
  // As in the line search that never decreases: a slope at 0, every trial
  // costs more.
  const double h = Quad({-1}, {1}, bowl).DiffStep();
  const auto uphill = [h](int, const std::vector<double>& x) {
    return x[0] == 0 ? 0.0 : x[0] == h ? 1e-3 : x[0] == -h ? -1e-3 : 1.0;
  };
  const struct {
    const char* name;
    std::function<double(int, const std::vector<double>&)> term;
    std::vector<double> start;
    int maxIters, restarts, places;
  } cases[] = {
      {"converges", bowl, {0, 0}, 60, 3, 1},
      {"spends its budget", bowl, {-1, 1}, 2, 0, 1},
      {"gives up at the start", uphill, {0}, 60, 3, 1},
      {"never searches", bowl, {0, 0}, 60, -1, 0},
  };
  for (const auto& c : cases) {
    std::vector<double> lo(c.start.size(), -1), hi(c.start.size(), 1);
    Quad plain(lo, hi, c.term), placed(lo, hi, c.term);
    placed.canPlace = true;
    for (Quad* q : {&plain, &placed}) {
      q->x = c.start;
      q->maxIters = c.maxIters;
      q->restarts = c.restarts;
      q->Minimize();
    }
    EXPECT_EQ(placed.places, c.places) << c.name;
    EXPECT_EQ(placed.applies, plain.applies - c.places) << c.name;
    EXPECT_EQ(placed.x, plain.x) << c.name;
    if (c.places) {
      EXPECT_EQ(placed.placedX, plain.x) << c.name;
    }
    EXPECT_EQ(std::memcmp(&placed.cost, &plain.cost, sizeof(double)), 0) << c.name;
    const JeoFOM *a = placed.trial.records[0], *b = plain.trial.records[0];
    EXPECT_EQ(std::memcmp(a->terms, b->terms, sizeof(JeoFOMTerm) * a->probeCount), 0) << c.name;
  }
}

TEST(JeoVarMet, RestartAfterASearchGaveUpStartsOnTheStartItHas) {
  // The first trial gains; from there the differences see a slope but
  // every trial costs more. The second search gives up, the restart
  // searches again from the same point and gives up at once: both start on
  // the records of that point, applied neither time.
  Quad* self = nullptr;
  double reached = 0;  // the first trial, 0 until then
  Quad q({-1}, {1}, [&](int, const std::vector<double>& x) {
    const double h = self->DiffStep(), v = x[0];
    if (reached == 0 && v != 0 && v != h && v != -h) reached = v;
    for (double at : {0.0, reached}) {
      const double base = at == 0 ? 1 : 0.5;
      if (v == at) return base;
      if (v == at + h) return base - 1e-3;
      if (v == at - h) return base + 1e-3;
    }
    return 2.0;
  });
  self = &q;
  q.x = {0};
  EXPECT_EQ(q.Minimize(), 1);
  EXPECT_EQ(q.x[0], reached);
  EXPECT_GT(reached, 0);
  EXPECT_EQ(q.cost, 0.5);
  EXPECT_EQ(q.restartCount, 4) << "the search from the same point spends the restarts";
  EXPECT_EQ(q.starts, 1) << "only the first start is applied";
}

TEST(JeoVarMet, ParameterWithEqualBoundsKeepsItsStartValue) {
  // Parameter 1 cannot move (a channel whose minimum equals its maximum):
  // it holds its start value and the others are still minimised.
  Quad q({-1, 0.25, -1}, {1, 0.25, 1}, [](int i, const std::vector<double>& x) {
    return i == 0 ? 10 * (x[0] - 0.2) * (x[0] - 0.2) + 10 * (x[2] + 0.1) * (x[2] + 0.1) + x[1] * x[1] : 0.0;
  });
  q.x = {0, 0.25, 0};
  EXPECT_EQ(q.Minimize(), 1);
  EXPECT_EQ(q.x[1], 0.25);
  EXPECT_NEAR(q.x[0], 0.2, 1e-6);
  EXPECT_NEAR(q.x[2], -0.1, 1e-6);
  for (const auto& t : q.trials)
    for (double v : t) ASSERT_TRUE(std::isfinite(v));
}

TEST(JeoVarMet, StepIsCappedInTheLargestComponent) {
  // A linear cost whose normalised gradient is (0.05, 0.02): the first trial
  // step is scaled by 0.2 to (0.01, 0.004).
  Quad q({-1, 0}, {1, 4}, [](int i, const std::vector<double>& x) {
    return i == 0 ? 2 * (0.05 * x[0] + 0.01 * x[1]) : 0.0;
  });
  q.x = {0, 2};
  q.Minimize();
  ASSERT_FALSE(q.trials.empty());
  EXPECT_NEAR(q.trials[0][0], -0.01, 1e-9);
  EXPECT_NEAR(q.trials[0][1], 2 - 0.004 * 2, 1e-9);
}

TEST(JeoVarMet, FirstBacktrackIsAtMostHalfTheStep) {
  // The first trial (x = 0.49, slope -0.25) costs a hair below the start
  // but misses the sufficient decrease: the quadratic step would be
  // 0.50002 of the trial step; it is held to a half, so the second trial
  // lies at 0.495.
  Quad* self = nullptr;
  Quad q({-1}, {1}, [&](int, const std::vector<double>& x) {
    const double h = self->DiffStep();
    auto at = [&](double v) { return std::fabs(x[0] - v) < 1e-9; };
    if (at(0.5)) return 0.0;
    if (at(0.5 + h)) return 1e-3;
    if (at(0.5 - h)) return -1e-3;
    if (at(0.49)) return -1e-5;
    if (x[0] > 0.494 && x[0] < 0.496) return -1.0;
    return 1.0;
  });
  self = &q;
  q.x = {0.5};
  q.Minimize();
  ASSERT_GE(q.trials.size(), 2u);
  EXPECT_NEAR(q.trials[0][0], 0.49, 1e-12);
  EXPECT_NEAR(q.trials[1][0], 0.495, 1e-12);
}

TEST(JeoVarMet, LineSearchThatNeverDecreasesKeepsTheStartAndRestarts) {
  // The differences see a slope, every trial point costs more: the line
  // search ends below its smallest step with the start point kept. A
  // restart would repeat that very search (same point, same gradient, a
  // fresh metric), so the restarts count as spent and success is reported
  // after one search.
  Quad* self = nullptr;
  Quad q({-1}, {1}, [&](int, const std::vector<double>& x) {
    const double h = self->DiffStep();
    if (x[0] == 0.5) return 0.0;
    if (x[0] == 0.5 + h) return 1e-3;
    if (x[0] == 0.5 - h) return -1e-3;
    return 1.0;
  });
  self = &q;
  q.x = {0.5};
  EXPECT_EQ(q.Minimize(), 1);
  EXPECT_EQ(q.x[0], 0.5);
  EXPECT_EQ(q.cost, 0);
  EXPECT_EQ(q.starts, 1) << "one search";
  EXPECT_EQ(q.restartCount, 4);
}

TEST(JeoVarMet, SearchThatCannotGainTheToleranceStopsEarly) {
  // As above, every trial costs more. Backtracking halves the step and
  // more each time; with a cost tolerance the search stops once the full
  // first-order gain of the step (lambda times the slope) is within it,
  // long before the smallest step, and ends where it started.
  size_t trials[2] = {};
  for (int tol = 0; tol < 2; ++tol) {
    Quad* self = nullptr;
    Quad q({-1}, {1}, [&](int, const std::vector<double>& x) {
      const double h = self->DiffStep();
      if (x[0] == 0.5) return 1.0;
      if (x[0] == 0.5 + h) return 1 + 1e-3;
      if (x[0] == 0.5 - h) return 1 - 1e-3;
      return 2.0;
    });
    self = &q;
    q.costTol = tol ? 1e-2 : 0;  // a slope of -0.25: steps below 0.04 cannot gain it
    q.x = {0.5};
    EXPECT_EQ(q.Minimize(), 1);
    EXPECT_EQ(q.x[0], 0.5);
    EXPECT_EQ(q.cost, 1);
    trials[tol] = q.trials.size();
  }
  EXPECT_LT(trials[1] + 2, trials[0]);
}

TEST(JeoVarMet, MatchingDropsTrialProbesTheStartLacks) {
  Quad q({-1, -1}, {1, 1}, [](int, const std::vector<double>&) { return 1.0; });
  JeoFOMSet start, trial;
  JeoFOMSet::Make(&start, q.nodes);
  JeoFOMSet::Make(&trial, q.nodes);
  start.records[0]->terms[0] = {2, 1};
  start.records[0]->terms[1] = {0, 0};  // not valid at the start point
  trial.records[0]->terms[0] = {4, 1};
  trial.records[0]->terms[1] = {100, 1};
  EXPECT_EQ(q.Evaluate(&start), 2);
  EXPECT_EQ(q.Evaluate(&trial), 52);
  JeoVarMet::MatchSets(&trial, &start);
  EXPECT_EQ(q.Evaluate(&trial), 4) << "the probe the start lacks is left out";
  EXPECT_EQ(start.summed, 1) << "the start keeps its cached total";
  EXPECT_EQ(q.Evaluate(&start), 2);
}

}  // namespace
