// An unchangeable list of integers handed to scripts: counted with the count
// operator, read by number subscripts from 1 and in for-each loops.
#pragma once

#include "script/tmsref.h"

class QilIntListThing : public TmsRef {
public:
  QilIntListThing(Tamsel* interp, int line, int count);
  ~QilIntListThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  const char* TypeName() override { return "QilIntList"; }
  void Describe(char* buf) override;
  // 0 only for the list itself.
  double Compare(TmsRef* other) override { return other == this ? 0 : 1; }
  int ObjectCount() override { return count; }
  // A new number for 1 <= index <= count, else "object index out of range".
  TmsRef* ObjectAt(int index, int line) override;

  int count;
  int* values;
};

// A list of the 0-based integers as the 1-based numbers scripts see; count 0
// reference holds.
QilIntListThing* NewQilIntListThing(Tamsel* interp, const int* zeroBased, int count, int line);
