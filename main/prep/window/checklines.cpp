/*
 * Edits the process-wide check-line table and snapshots it whole for undo, so that lines, flag,
 * frame and selection are put back together.
 */
#include "prep/window/checklines.h"

#include "core/base/str.h"

CheckLineTable TheCheckLines;

void CheckLineTable::Remove(int i) {
  if (i < 0 || i >= lines.Count()) return;
  lines.RemoveAt(i);
  selection = -1;
}

void CheckLineTable::DropStaleSelection() {
  if (selection < 0 || (selection >> 2) >= lines.Count() || (selection & 3) == 3) selection = -1;
}

PrepCheckUndo::PrepCheckUndo() { Take(&before); }

void PrepCheckUndo::Take(State* s) {
  s->modified = TheCheckLines.modified;
  s->checkFrame = TheCheckLines.checkFrame;
  s->selection = TheCheckLines.selection;
  s->lines = TheCheckLines.lines;
}

void PrepCheckUndo::Restore(const State& s) {
  TheCheckLines.modified = s.modified;
  TheCheckLines.checkFrame = s.checkFrame;
  TheCheckLines.selection = s.selection;
  TheCheckLines.lines = s.lines;
}

void PrepCheckUndo::Undo() {
  // -1000 marks a redo side not yet taken; later undos keep the first one.
  if (after.modified == -1000) Take(&after);
  Restore(before);
}

void PrepCheckUndo::Redo() { Restore(after); }

void PrepCheckUndo::GetName(Str* out) { out->Set("Prep Checkline"); }

int64_t PrepCheckUndo::Size() {
  return 56 + 40 * static_cast<int64_t>(before.lines.Count() + after.lines.Count());
}
