// The Constrained Points View's scene commands and menu states.
#include "tools/axiscmds.h"

#include <cmath>
#include <vector>

#include "platform/menu.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tools/axisrows.h"
#include "tools/axistrk.h"

namespace {

struct Targets {
  std::vector<int> list;
  bool reselect = true;  // the selection becomes the trackers acted on
};

Targets GetTargets(QilI* s, int context) {
  Targets out;
  if (context < 0 || context >= s->GetSafeCount(A_TRACKER)) return out;
  if (AxisTrk(s, context).selected) {
    std::vector<int> all;
    AxisActiveTrackers(s, &all);
    for (int t : all)
      if (AxisTrk(s, t).selected) out.list.push_back(t);
    out.reselect = false;
  } else {
    out.list.push_back(context);
  }
  return out;
}

// The states over the targets that drive the toggles and the menu.
struct States {
  bool seed = false, peg = false, far = false, lock = false, zwt = false, solved = false, linked = false;
};

States StatesOf(QilI* s, const std::vector<int>& list) {
  States st;
  for (int t : list) {
    AxisTrk a(s, t);
    st.seed |= a.isSeed != 0;
    st.peg |= (a.locks & kAxisLockPeg) != 0;
    st.far |= a.isFar != 0;
    st.lock |= (a.locks & (kAxisLockAll | kAxisLockOrigin)) != 0;
    st.zwt |= a.isZWT != 0;
    st.solved |= a.isSolved != 0;
    st.linked |= a.link >= 0;
  }
  return st;
}

void SetLockBits(QilI* s, int t, int bits) {
  const int v = s->GetInt(A_TRACKER, t, TrkF::AxisLocks);
  if (v != bits) s->SetInt(bits, A_TRACKER, t, TrkF::AxisLocks);
}

void SetIntIfNew(QilI* s, int t, int field, int v) {
  if (s->GetSafeType(A_TRACKER, t, field) != DT_INT || s->GetInt(A_TRACKER, t, field) != v)
    s->SetInt(v, A_TRACKER, t, field);
}

void SetVector(QilI* s, int t, int field, const double* p) {
  Vector v{p[0], p[1], p[2]};
  s->Set(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
}

// Clears the constraints of "Clear except seed", and with `seedToo` the
// seed, its coordinates and the peg; each field written only where it
// differs, so an unconstrained tracker adds nothing to the step.
void ClearConstraints(QilI* s, int t, bool seedToo) {
  AxisTrk a(s, t);
  SetLockBits(s, t, a.locks & ~(kAxisLockAll | kAxisLockOrigin | (seedToo ? kAxisLockPeg : 0)));
  SetIntIfNew(s, t, TrkF::Polarity, 0);
  SetIntIfNew(s, t, TrkF::Opposite, -1);
  if (a.dist != 0) s->SetDouble(0, A_TRACKER, t, TrkF::Dist);
  if (!seedToo) return;
  if (a.lockPos[0] || a.lockPos[1] || a.lockPos[2]) {
    const double zero[3] = {0, 0, 0};
    SetVector(s, t, TrkF::LockPos, zero);
  }
  SetIntIfNew(s, t, TrkF::IsSeed, 0);
}

void Unsolve(QilI* s, int t) {
  const Vector zero{0, 0, 0};
  s->SetSolvedPos3D(t, zero, 0);
}

double Distance(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// One target's change; false when the target does not meet the command's
// condition (it is then left alone and not selected).
bool Apply(QilI* s, int id, int t, const States& st) {
  AxisTrk a(s, t);
  switch (id) {
    case IDM_AXC_CLEAR_LOCKS:
      SetLockBits(s, t, a.locks & ~(kAxisLockAll | kAxisLockOrigin));
      return true;
    case IDM_AXC_CLEAR_TARGET:
      SetIntIfNew(s, t, TrkF::Opposite, -1);
      return true;
    case IDM_AXC_CLEAR_EXCEPT_SEED:
    case IDM_AXC_CLEAR_SEED_TOO:
      ClearConstraints(s, t, id == IDM_AXC_CLEAR_SEED_TOO);
      return true;
    case IDM_AXC_SEED_FROM_SOLVED:
      if (!a.isSolved || a.link >= 0) return false;
      SetVector(s, t, TrkF::LockPos, a.solvedPos);
      SetIntIfNew(s, t, TrkF::IsSeed, 1);
      return true;
    case IDM_AXC_LOCK_AT_SOLVED:
      if (!a.isSolved || a.link >= 0) return false;
      SetVector(s, t, TrkF::LockPos, a.solvedPos);
      SetLockBits(s, t, (a.locks & ~kAxisLockOrigin) | kAxisLockAll);
      return true;
    case IDM_AXC_SET_DISTANCE: {
      if (a.link < 0 || !a.isSolved || a.dist == 0) return false;
      AxisTrk p(s, a.link);
      if (!p.isSolved) return false;
      s->SetDouble(Distance(a.solvedPos, p.solvedPos), A_TRACKER, t, TrkF::Dist);
      return true;
    }
    case IDM_AXC_UNSOLVE:
      Unsolve(s, t);
      return true;
    case IDM_AXC_SEED_STATUS:
      SetIntIfNew(s, t, TrkF::IsSeed, st.seed ? 0 : 1);
      return true;
    case IDM_AXC_PEG_STATUS:
      SetLockBits(s, t, st.peg ? (a.locks & ~kAxisLockPeg) : (a.locks | kAxisLockPeg));
      return true;
    case IDM_AXC_FAR_STATUS: {
      const int far = st.far ? 0 : 1;
      SetIntIfNew(s, t, TrkF::FarRequest, far);
      if (a.isSolved) Unsolve(s, t);
      const int o = s->GetOpposite(t);
      if (o >= 0) {
        SetIntIfNew(s, o, TrkF::FarRequest, far);
        if (AxisTrk(s, o).isSolved) Unsolve(s, o);
      }
      if (a.isZWT) s->UpdateZWT(t);
      return true;
    }
    case IDM_AXC_ZWT_STATUS: {
      const int on = st.zwt ? 0 : 1;
      if (a.isZWT == on) return true;
      SetIntIfNew(s, t, TrkF::ZeroWeighted, on);
      const int o = s->GetOpposite(t);
      if (o >= 0) SetIntIfNew(s, o, TrkF::ZeroWeighted, on);
      if (on) {
        // The position is wanted now, whatever the automatic switch says.
        ++s->zwtUpdateSwitch;
        s->UpdateZWT(t);
        --s->zwtUpdateSwitch;
      }
      return true;
    }
    default:
      return false;
  }
}

const char* StepName(int id) {
  switch (id) {
    case IDM_AXC_CLEAR_LOCKS: return "Clear axis locks";
    case IDM_AXC_CLEAR_TARGET: return "Clear target";
    case IDM_AXC_CLEAR_EXCEPT_SEED: return "Clear except seed";
    case IDM_AXC_CLEAR_SEED_TOO: return "Clear including seed";
    case IDM_AXC_CLEAR_ALL: return "Clear ALL constraints";
    case IDM_AXC_SEED_FROM_SOLVED: return "Set seed from solved";
    case IDM_AXC_LOCK_AT_SOLVED: return "Lock selected at solved";
    case IDM_AXC_SET_DISTANCE: return "Set distance";
    case IDM_AXC_SELECT_SEEDS: return "Select all seeds";
    case IDM_AXC_UPDATE_LOCKED: return "Update all locked";
    case IDM_AXC_UNSOLVE: return "Unsolve trackers";
    case IDM_AXC_SEED_STATUS: return "Change seed status";
    case IDM_AXC_PEG_STATUS: return "Change peg status";
    case IDM_AXC_FAR_STATUS: return "Change far status";
    case IDM_AXC_ZWT_STATUS: return "Change ZWT status";
    default: return nullptr;
  }
}

// The commands over the whole active object rather than the targets.
void RunObjectCommand(QilI* s, int id) {
  std::vector<int> all;
  AxisActiveTrackers(s, &all);
  s->DeselectAll();
  for (int t : all) {
    AxisTrk a(s, t);
    if (id == IDM_AXC_SELECT_SEEDS) {
      if (a.isSeed) s->SetSelected(t, 1);
    } else if (a.isDone) {
      // A done tracker refuses every change.
    } else if (id == IDM_AXC_CLEAR_ALL) {
      ClearConstraints(s, t, true);
    } else if ((a.locks & (kAxisLockAll | kAxisLockOrigin)) && a.link < 0 && a.isSolved) {
      SetVector(s, t, TrkF::LockPos, a.solvedPos);
      s->SetSelected(t, 1);
    }
  }
  if (id == IDM_AXC_CLEAR_ALL) s->DeselectAll();
}

}  // namespace

bool RunAxisCommand(QilI* s, int id, int context, int* showSeeds) {
  const char* name = StepName(id);
  if (!name) return false;
  s->Begin(QM_BEGIN_TAG);
  if (id == IDM_AXC_CLEAR_ALL || id == IDM_AXC_SELECT_SEEDS || id == IDM_AXC_UPDATE_LOCKED) {
    RunObjectCommand(s, id);
    if (id == IDM_AXC_SELECT_SEEDS) *showSeeds = 1;
    s->Accept(name);
    return true;
  }
  Targets targets = GetTargets(s, context);
  const bool none = targets.list.empty();
  if (none && id == IDM_AXC_LOCK_AT_SOLVED) {
    // By shortcut it acts on the selection, which it keeps where it acts.
    std::vector<int> all;
    AxisActiveTrackers(s, &all);
    for (int t : all)
      if (AxisTrk(s, t).selected) targets.list.push_back(t);
  }
  const States st = StatesOf(s, targets.list);
  if (targets.reselect) s->DeselectAll();
  for (int t : targets.list) {
    // A done tracker refuses every change.
    if (AxisTrk(s, t).isDone) continue;
    if (Apply(s, id, t, st) && targets.reselect) s->SetSelected(t, 1);
  }
  if (id == IDM_AXC_SEED_FROM_SOLVED) *showSeeds = 1;
  s->Accept(none && id != IDM_AXC_LOCK_AT_SOLVED ? "Clear selection" : name);
  return true;
}

void SetAxisMenuStates(QilI* s, HMENU menu, int context, int sortMode, int showSeeds) {
  auto set = [menu](UINT id, UINT state) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = state;
    SetMenuItemInfo(menu, id, FALSE, &info);
  };
  auto tick = [](bool on) -> UINT { return on ? MFS_CHECKED : MFS_UNCHECKED; };
  const Targets targets = GetTargets(s, context);
  const States st = StatesOf(s, targets.list);
  const UINT grey = targets.list.empty() ? MFS_GRAYED : MFS_ENABLED;
  set(IDM_AXC_SORT_NAME, tick(sortMode == 0));
  set(IDM_AXC_SORT_ERROR, tick(sortMode == 1));
  set(IDM_AXC_SHOW_SEEDS, tick(showSeeds != 0));
  set(IDM_AXC_CLEAR_LOCKS, grey | tick(st.lock));
  set(IDM_AXC_CLEAR_TARGET, grey | tick(st.linked));
  set(IDM_AXC_CLEAR_EXCEPT_SEED, grey);
  set(IDM_AXC_CLEAR_SEED_TOO, grey);
  set(IDM_AXC_UNSOLVE, grey | tick(st.solved));
  set(IDM_AXC_SET_DISTANCE, grey);
  set(IDM_AXC_SEED_STATUS, grey | tick(st.seed));
  set(IDM_AXC_SEED_FROM_SOLVED, grey | tick(st.seed));
  set(IDM_AXC_PEG_STATUS, grey | tick(st.peg));
  set(IDM_AXC_FAR_STATUS, grey | tick(st.far));
  set(IDM_AXC_ZWT_STATUS, grey | tick(st.zwt));
}
