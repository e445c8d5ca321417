// JeoVarMet: the bounded variable-metric (BFGS) minimiser of GeoH tracking.
// A subclass gives each parameter's bounds, turns the real values x into
// match records (Apply) and a set of records into a cost (Evaluate, cached
// in the set). Parameters are searched in normalised form p, x = halfRange
// · p + centre; the bounds only scale, the search does not clamp. Because
// probes may drop out from one evaluation to the next, the records of two
// evaluations are matched (probes one side lacks are dropped on the other)
// before their costs are compared.
//
// Use: Setup(n), fill x with the start values (and `nodes` with the solved
// nodes, one record each), Minimize any number of times. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geoh/jeofom.h"

class JeoVarMet {
 public:
  JeoVarMet() = default;
  virtual ~JeoVarMet();
  JeoVarMet(const JeoVarMet&) = delete;
  JeoVarMet& operator=(const JeoVarMet&) = delete;

  virtual double ParamLow(int i) = 0;
  virtual double ParamHigh(int i) = 0;
  // Fills the set's records for the current x.
  virtual void Apply(JeoFOMSet* set) = 0;
  // Fills sets[j] for the parameters xs[j * n .. j * n + n - 1], j < count,
  // as Apply with x set to each in turn would; x is left at the last. The
  // default does just that; a subclass may evaluate them together.
  virtual void ApplyBatch(JeoFOMSet* const* sets, const double* xs, int count);
  // Puts the model at the current x as Apply would, without filling any
  // records, and returns true; the default cannot and returns false. A
  // minimisation that ends where the records are at hand only places the
  // model there.
  virtual bool Place() { return false; }
  // The cost of a set; returns the cached total while the set is summed.
  virtual double Evaluate(JeoFOMSet* set) = 0;
  virtual int MaxIters() { return 60; }
  virtual int Restarts() { return 3; }
  virtual double UpdateEps() { return 3e-8; }
  virtual double StepTol() { return 4 * UpdateEps(); }
  virtual double MaxStep() { return 0.01; }
  virtual double DecreaseTol() { return 1e-4; }
  virtual double MinStepTol() { return 1e-7; }
  virtual double GradTol() { return 1e-5; }
  // The least cost the gradient test measures against (1 unless the
  // subclass knows what a just-noticeable error costs): below it the
  // gradient is judged absolutely, so a cost in small units is not taken
  // for converged while it can still fall a long way.
  virtual double CostScale() { return 1; }
  // Convergence on the cost (0: none): a step that lowers it by no more
  // than this fraction ends the search, and a line search stops once a
  // step's whole first-order gain is below it.
  virtual double CostTol() { return 0; }
  virtual double DiffStep() { return 4e-5; }

  // (Re)allocates for n parameters; centre and halfRange from the bounds,
  // x = 0.
  void Setup(int n);
  // 1 converged, 0 budget exhausted; x then holds the point reached, cost
  // its cost and the trial set its records. A parameter whose bounds are
  // equal is held at its start value.
  int Minimize();
  // Drops from a and b the probes the other lacks; a's total is no longer
  // cached when anything changed, b keeps its own.
  static void MatchSets(JeoFOMSet* a, JeoFOMSet* b);
  // Drops from a the probes b lacks, both totals untouched: nonzero when
  // a changed.
  static int DropMissing(JeoFOMSet* a, JeoFOMSet* b);

  int32_t iteration = 0;
  int32_t restartCount = 0;
  double cost = 0;
  std::vector<double> x;
  int32_t n = 0;
  std::vector<double> hessInv;  // n x n, row-major
  std::vector<double> gradOld, grad, hdg, pNew, dir;
  double maxStep = 0;
  double searchStartCost = 0;  // the cost where the last line search began
  std::vector<double> halfRange, centre;
  JeoFOMSet atStart, startCopy, trial, trialPrev;
  // The gradient's evaluations: x + h e_i at 2i, x - h e_i at 2i + 1.
  std::vector<std::unique_ptr<JeoFOMSet>> diffSets;
  // The nodes being solved, in order: one record of each set per node.
  std::vector<JeoNode*> nodes;

 protected:
  // Gradient in normalised units by central differences (x left at p).
  // With `withStart` the records of p itself, which the line search from
  // p starts on, are applied into atStart in the same batch.
  void Gradient(const std::vector<double>& p, bool withStart = false);

 private:
  void XFromP(const std::vector<double>& p);
  int Search(std::vector<double>& p);
  // From p along dir into pNew, with cost the value there.
  void LineSearch(const std::vector<double>& p);

  std::vector<double> held;  // start values of parameters with equal bounds
  std::vector<double> diffX;  // the gradient's 2n parameter vectors
  std::vector<JeoFOMSet*> diffSetList;  // and their sets, as ApplyBatch takes them
  // The last trial as applied, before matching, and its point while it
  // was the end of a successful search.
  JeoFOMSet accepted;
  std::vector<double> acceptedP;
  bool acceptedValid = false;
  // While startValid, atStart holds the records of startP as applied: the
  // line search matches only copies of it.
  std::vector<double> startP;
  bool startValid = false;
  // The records of p as applied, where one of the two above holds them,
  // else null; the caller may take them, by swapping, where they are not
  // read again.
  JeoFOMSet* RecordsAt(const std::vector<double>& p);
};
