// The check lines of the open preprocessor window: a process-wide table of
// lines in source-image coordinates with three words (modified flag, check
// frame, selection code). The window loads it from its shot's camera when it
// opens and writes the moved and re-typed lines back when it is accepted;
// PrepCheckUndo swaps it under undo.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/undo.h"

struct CheckLine {
  double a[2];
  double b[2];
  int32_t mark;  // the camera's per-line word, carried unchanged
};
static_assert(sizeof(CheckLine) == 40);

struct CheckLineTable {
  Tab<CheckLine> lines;
  int32_t modified = 0;
  int32_t checkFrame = -1;
  int32_t selection = -1;  // 4 x line + part (0 whole, 1 end A, 2 end B); -1 none

  void Append(const CheckLine& line) { lines.Add(line); }
  // Removes line i, the later ones moving down; the selection goes to -1.
  void Remove(int i);
  // A selection that names no line of the table becomes -1.
  void DropStaleSelection();
};

// The one table; empty at start-up.
extern CheckLineTable TheCheckLines;

// Keeps the table as it was when made; undo takes the state then (once) as
// the redo side and restores the kept one.
class PrepCheckUndo : public IUndo {
 public:
  PrepCheckUndo();
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override;

 private:
  struct State {
    int32_t modified, checkFrame, selection;
    Tab<CheckLine> lines;
  };
  static void Take(State* s);
  static void Restore(const State& s);
  State before{};
  State after{-1000, -1, -1, {}};
};
