// Stand in for the machine-learning operators' script objects until the
// operators are built: each names the camera or moving object and its shot
// it was made for, and holds no model, so it answers as the base does.
#pragma once

#include "script/tmsref.h"

class QilMLOperatorThing : public TmsRef {
public:
  QilMLOperatorThing(Tamsel* interp, int line, int object, int shot, int threads)
      : TmsRef(interp, line), object(object), shot(shot), threads(threads) {}
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  void Describe(char* buf) override;
  // Equal only to itself: each holds an operator of its own.
  double Compare(TmsRef* other) override { return other == this ? 0 : 1; }
  int object, shot, threads;
};

class QilMLObjectSegmentationThing : public QilMLOperatorThing {
public:
  using QilMLOperatorThing::QilMLOperatorThing;
  TmsRef* Clone() override { return new QilMLObjectSegmentationThing(interp, line, object, shot, threads); }
  const char* TypeName() override { return "QilMLObjectSegmentation"; }
};

class QilMLMaskPropagationThing : public QilMLOperatorThing {
public:
  using QilMLOperatorThing::QilMLOperatorThing;
  TmsRef* Clone() override { return new QilMLMaskPropagationThing(interp, line, object, shot, threads); }
  const char* TypeName() override { return "QilMLMaskPropagation"; }
};
