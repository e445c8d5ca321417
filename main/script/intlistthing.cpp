/*
 * Keeps integers in an array of its own and hands them to scripts as numbers. NewQilIntListThing
 * fills the array, ObjectAt wraps a stored integer in a new number object, and Clone copies the
 * array so that each list frees its own.
 */
#include "script/intlistthing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "script/tamsel.h"
#include "script/values.h"

// The array's size is read from count, so count must stay declared before values.
QilIntListThing::QilIntListThing(Tamsel* interp, int line, int n)
    : TmsRef(interp, line), count(n > 0 ? n : 0), values(static_cast<int*>(RetryMalloc(sizeof(int) * (count ? count : 1)))) {}

QilIntListThing::~QilIntListThing() { std::free(values); }

TmsRef* QilIntListThing::Clone() {
  QilIntListThing* copy = new QilIntListThing(interp, line, count);
  if (count) std::memcpy(copy->values, values, sizeof(int) * count);
  return copy;
}

void QilIntListThing::Describe(char* buf) { std::snprintf(buf, 256, "QilIntList %p", static_cast<void*>(values)); }

TmsRef* QilIntListThing::ObjectAt(int index, int line) {
  if (index < 1 || index > count) {
    Tamsel::ExecError(interp, "object index out of range", line);
    return nullptr;
  }
  return NewDoubleThing(interp, line, values[index - 1]);
}

QilIntListThing* NewQilIntListThing(Tamsel* interp, const int* zeroBased, int count, int line) {
  QilIntListThing* list = new QilIntListThing(interp, line, count);
  // The loop uses the clamped count, so a negative one reads nothing; {0, 4} is stored as {1, 5}.
  for (int i = 0; i < list->count; ++i) list->values[i] = zeroBased[i] + 1;
  return list;
}
