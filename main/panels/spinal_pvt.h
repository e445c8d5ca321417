// What spinal editing keeps per scene interface: the drag, the live solve
// and the panel, shared by the routines and the panel's window.
#pragma once

#include <memory>

#include "core/base/win32.h"

class QilI;
class PassThruPhase;
struct Crank;

struct SpinalState {
  SpinalState();
  ~SpinalState();
  int kind = 0;
  int stop = 0;  // the live solve's stop flag: its optimiser raises it when time runs out
  std::unique_ptr<PassThruPhase> phase;
  std::unique_ptr<Crank> crank;
  HWND panel = nullptr;
  HWND tips = nullptr;
  int tint = 0;          // colour preference of the mode selector's tint, 0 none
  int spinnerDrag = 0;   // the panel spinner being dragged, 0 none
};

// The state of the scene interface (made when first asked for).
SpinalState& SpinalOf(QilI* scene);
// Tints the mode selector with colour preference `colour` (0: none).
void SetSpinalTint(QilI* scene, int colour);
// Colours the field beside the mode selector: the tint while a live solve
// runs, else the highlight while spinal editing is on (spinalpanel.cpp).
void ShowSpinalTint(QilI* scene);
// Writes one of the panel's status texts when the panel is open.
void SetSpinalMessage(QilI* scene, int control, const char* text);

// The panel's controls.
enum : int {
  IDC_SPINAL_ENABLE = 3001,
  IDC_SPINAL_WEISPN = 3002,
  IDC_SPINAL_DRAGSPN = 3003,
  IDC_SPINAL_DONESPN = 3004,
  IDC_SPINAL_UPDATE = 3005,
  IDC_SPINAL_STORE = 3006,
  IDC_SPINAL_GETPREFS = 3007,
  IDC_SPINAL_DEFAULTS = 3008,
  IDC_SPINAL_MSG1 = 3009,
  IDC_SPINAL_MSG2 = 3010,
  IDC_SPINAL_SOLVE = 3011,
  IDC_SPINAL_TINT = 3012,  // the colour field beside the mode selector
};
