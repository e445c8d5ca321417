// The Constrained Points View's context commands that change the scene,
// and the states of its context menu. A command acts on its targets: none
// without a context row, every selected tracker of the active object when
// the context row's tracker is selected, else that tracker alone (the
// selection then becomes the trackers acted on). Each runs in one undo step.
// Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

enum : int {
  IDM_AXC_CLEAR_LOCKS = 40695,
  IDM_AXC_CLEAR_TARGET = 40697,
  IDM_AXC_CLEAR_EXCEPT_SEED = 40685,
  IDM_AXC_CLEAR_SEED_TOO = 40686,
  IDM_AXC_CLEAR_ALL = 40687,
  IDM_AXC_SEED_FROM_SOLVED = 40698,
  IDM_AXC_LOCK_AT_SOLVED = 40707,
  IDM_AXC_SET_DISTANCE = 40701,
  IDM_AXC_SELECT_SEEDS = 40700,
  IDM_AXC_UPDATE_LOCKED = 40699,
  IDM_AXC_UNSOLVE = 40691,
  IDM_AXC_SEED_STATUS = 40692,
  IDM_AXC_PEG_STATUS = 40693,
  IDM_AXC_FAR_STATUS = 40694,
  IDM_AXC_ZWT_STATUS = 40696,
  IDM_AXC_SORT_NAME = 40683,
  IDM_AXC_SORT_ERROR = 40684,
  IDM_AXC_SHOW_SEEDS = 40708,
  IDM_AXC_RESCALE = 40688,
  IDM_AXC_HOME = 40689,
  IDM_AXC_END = 40690,
};

// Runs a scene command for the context tracker (-1 for none); false when
// `id` is not one. The seed commands turn `*showSeeds` on.
bool RunAxisCommand(QilI* scene, int id, int contextTracker, int* showSeeds);
// Ticks and greys the "Axis Control" popup for the context tracker.
void SetAxisMenuStates(QilI* scene, HMENU menu, int contextTracker, int sortMode, int showSeeds);
