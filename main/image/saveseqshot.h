// Save Sequence over a shot: the process-wide job, its output prepset
// applied for the run under an undo hold, and the entry for scripts and
// batch processing without the dialog.
#pragma once

#include "image/saveseqjob.h"
#include "prefs/prefids.h"

class QilI;

// The job of the Save Sequence and preview-movie dialogs.
extern SaveSeqJob TheSaveSeqJob;

// How the image preprocessor applies a prep set to its shot for the run:
// copies its parameter groups into the shot, makes it the active set, syncs
// the aspects and reopens the shot, with revalidation records for undo and
// redo. Installed by the preprocessor; without it a named set changes
// nothing.
struct OutputPrepSetHook {
  void (*apply)(QilI* scene, int shot, int prepSet) = nullptr;
};
void InstallOutputPrepSetHook(const OutputPrepSetHook& hook);

// The first prep set (table 10, row order) of the job's shot named as the
// job's prepset and not active, or -1.
int FindOutputPrepSet(QilI* scene, const SaveSeqJob* job);
// Applies that set inside the caller's hold and takes the job's size and
// pixel aspect anew from the shot. A set already active, or none, changes
// nothing.
void ApplyOutputPrepSet(QilI* scene, SaveSeqJob* job);
// Opens the run's hold: marks the sub-start in the caller's open hold, or
// begins one. Returns whether it marked.
bool OpenSaveSeqHold(QilI* scene);
// Undoes everything of the run: back to the mark, or cancels the hold.
void CloseSaveSeqHold(QilI* scene, bool marked);
// Scripts and batch: the prepset applied under the hold, the job written on
// this thread, everything of the run undone; the writer's result.
int SaveSequenceDirect(QilI* scene, SaveSeqJob* job);
