// The action dispatcher: the one place a numbered action (a key, a panel or
// toolbar button, a menu command) is carried out. Ids from 40000 up are main
// menu commands and go to the main window.
#pragma once

class QilI;

// `fromKey` is 1 when the action comes from a key: a mirrored check button
// has not flipped yet.
void DoAction(QilI* scene, int id, int fromKey);

// The viewport layout switch, until the layout manager provides it: the
// default only records the name in the scene interface.
using ChangeViewLayoutFn = void (*)(QilI* scene, const char* name);
extern ChangeViewLayoutFn TheChangeViewLayout;

// The tracker edit actions (enable, keys, nudges, ...), which live with the
// tracker: true when the id was one of them. Installed at start-up.
using TrackerActionFn = bool (*)(QilI* scene, int id, int fromKey);
extern TrackerActionFn TheTrackerActions;

// The solve, "Go!" (action 1160), which lives with the solver dialog.
// Installed at start-up.
constexpr int kActionSolve = 1160;
using SolveActionFn = void (*)(QilI* scene);
extern SolveActionFn TheSolveAction;

// The layout name of a layout action: its main-context registry name
// without a final " View"; false when the registry has none.
bool LayoutNameOfAction(int id, char* out, int size);
