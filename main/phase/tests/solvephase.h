// A test phase for the coordinate kinds' tests: its own channels hold the
// hand-made solve the kind under test reads as its input. It takes the
// place of kind 47 in the tests that use it.
#pragma once

#include "phase/basephase.h"

constexpr int kTestSolveKind = 47;

class TestSolvePhase : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void GetTitle(Str* out) override { out->Set("Solve"); }
  void GetDescription(Str* out) override { out->Set("test"); }
  int GetKind() override { return kTestSolveKind; }
};
inline Phase* MakeTestSolve(QilScene* s, int r) { return new TestSolvePhase(s, r); }
