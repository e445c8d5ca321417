// The Save Sequence dialog "Save Processed Image Sequence": the output file
// and its writer settings, the channels, an output prepset applied for the
// run, and the run itself on a writer thread with its progress. Main
// thread; the writer thread talks to the dialog only through the scene's
// progress fields and the message it posts at its end.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kSaveSeqDialog = 172;
// Controls of the dialog.
enum : int {
  kSaveSeqPath = 1333,
  kSaveSeqBrowse = 1334,
  kSaveSeqClear = 2236,
  kSaveSeqSettings = 1340,
  kSaveSeqRGB = 1346,
  kSaveSeqAlpha = 1570,
  kSaveSeqMeshes = 2250,
  kSaveSeqBurnIn = 2352,
  kSaveSeqPrepset = 1400,
  kSaveSeqProgress = 1338,
  kSaveSeqStatus = 1341,
};

// Fills the process-wide job from the shot, runs the modal dialog and
// answers the writer's result after a run (1 success, 0 failure or cancel),
// 0 when the dialog closed without one. The menu calls it with autoStart 0
// and openWhenDone 1; scripts with autoStart 1 (inside a hold of theirs).
int RunSaveSequence(QilI* scene, int shot, HWND parent, int autoStart, int openWhenDone);
