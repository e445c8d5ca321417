// The one entry of every solve: through the phase graph when the scene has
// a root phase (or the caller names a phase), else over the whole scene
// through a PassThruPhase; with the automatic-run flag, first an initial
// solve and the tracker clean-up, each an undo unit of its own.
//
// Runs inside the undo hold its caller opened (the solver dialog's, the
// batch run's, a script's), on the thread that runs the solve. Reads the
// scene's solveTargetPhase, solveRunScope and solveAutoRun; the outcome
// lines go to the solver output.
#pragma once

class QilI;

// 1 when the scene (or the phase) was solved, else 0.
int SolveScene(QilI* scene);
