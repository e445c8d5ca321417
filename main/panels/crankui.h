// The solver dialog ("Cranking away...", template 121) and the solver
// thread. RunSolveDialog opens the undo hold and runs the dialog modally;
// the dialog starts SolveThreadMain on a detached thread, shows the solve's
// output, its elapsed time and a progress bar, lets the user stop the solve
// (Cancel or the close box) and afterwards keep it (OK) or undo it
// (Cancel). The solve's changes are one undo unit "3-D solver".
//
// Main thread only, except SolveThreadMain. The solver thread reaches the
// dialog only through SendMessage, which the dialog's modal loop serves.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"
#include "solver/solveprogress.h"

class QilI;

constexpr int kSolverDialog = 121;
// The dialog's kind in the view cache (the "Go!" command's id).
constexpr int kSolverWindowKind = 1160;
constexpr int kSolverOutputList = 1182;
constexpr int kSolverCopyButton = 1251;
constexpr int kSolverProgressBar = kSolverProgressBarId;
// Command sent by the solver thread when the solve ends; lParam is its
// result (1 solved, 0 failed or stopped).
constexpr int kCmdSolveFinished = 7;
// Saves the dialog's window state.
constexpr UINT kMsgSaveSolverState = 3867;

// Runs a solve in the solver dialog and returns when it has closed.
// autoRun: the full-automatic start; keepRoom: stay in the current room
// (otherwise the solver room, the one showing the Solver panel, when
// switchSolve is on).
void RunSolveDialog(QilI* scene, int autoRun, int keepRoom);
// The rooms sit above the dialog: start-up installs the lookup of the room
// that shows a panel (the current room when it does, else the first that
// does; -1 none). Without it the solve keeps its room.
using RoomOfPanelFn = int (*)(QilI* scene, int panel);
void InstallSolverRoomLookup(RoomOfPanelFn lookup);
INT_PTR SolverDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The solver thread's body: SolveScene, then kCmdSolveFinished to the
// dialog with its result.
void SolveThreadMain(QilI* scene);

// Moves the scene's pending solver lines into the dialog's list (message
// 3856): a line that begins with a carriage return replaces the last one;
// the last line added is selected, so it is in view.
void MovePendingSolverLines(HWND list, QilI* scene);
// The elapsed time the dialog shows while solving: "HH:MM:SS", every part
// with its fraction dropped.
void FormatDialogElapsed(double seconds, Str* out);
// The program run after an accepted solve: postSolveScript from the user's
// or the facility's preferences only; a scene's own presets may not name a
// program to run. Empty when none.
void PostSolveScriptName(Str* out);
