// Reads that fail as a failing disk's do, through the read seam
// (core/base/fileutil.h gReadFaultHook): while one lives, every read of a
// file the program opens for reading is counted and, from call `failFrom`
// on (1 is the first; 0: never) to call `failTo` (0: every one after),
// fails with `error`. The seam hands out
// kSeamReadBytes a read, so a file of a few lines takes many reads.
#pragma once

#include <cerrno>

#include "core/base/fileutil.h"

class ReadFaults {
 public:
  explicit ReadFaults(int failFrom, int error = EIO, int failTo = 0) : previous(gReadFaultHook) {
    State() = {0, failFrom, failTo, error};
    gReadFaultHook = Hook;
  }
  ~ReadFaults() { gReadFaultHook = previous; }
  ReadFaults(const ReadFaults&) = delete;
  ReadFaults& operator=(const ReadFaults&) = delete;
  // The reads asked for so far, the failed ones included.
  int Calls() const { return State().calls; }

 private:
  struct Counts {
    int calls, failFrom, failTo, error;
  };
  static Counts& State() {
    static Counts counts;
    return counts;
  }
  static int Hook() {
    Counts& c = State();
    ++c.calls;
    return c.failFrom > 0 && c.calls >= c.failFrom && (c.failTo == 0 || c.calls <= c.failTo) ? c.error : 0;
  }
  int (*previous)();
};
