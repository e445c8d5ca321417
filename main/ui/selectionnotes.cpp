/*
 * Posts one selection note to the main window per accepted step, however often the serial moved
 * since the last report.
 */
#include "ui/selectionnotes.h"

#include "core/base/globals.h"
#include "ui/uieventnotes.h"

namespace {
void NoteAcceptedSelection() {
  if (SelectionSerial != SelectionSerialReported) UIEventNotes::Post(0, MainWindow, 10);
  SelectionSerialReported = SelectionSerial;
}

// Catching up silently keeps the next accept from reporting the cancelled change.
void ForgetCancelledSelection() { SelectionSerialReported = SelectionSerial; }
}  // namespace

const HoldNotesHook kSelectionHoldNotes = {NoteAcceptedSelection, ForgetCancelledSelection};
