/*
 * Reads and writes viewport layouts through a ViewLayouts cursor, which holds a layout set, the
 * current layout and the source the set belongs to. Open or Attach fills in the set and source;
 * SelectLayout or AddLayout then picks the layout whose values the pane functions index. A pane is
 * one value of eight doubles named by its pane type, and the cursor's source decides whether the
 * second four are used as they are or replaced by the first four. The safe-area readers at the end
 * are independent of the cursor.
 */
#include "ui/vumgr.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"

// The row index is the pane type, so type 2 is "bottom" and moving a row changes what a type
// number means. Layouts store the name in the first column, so changing one makes panes saved
// under it unrecognised.
const PaneType kPaneTypes[kPaneTypeCount] = {
    {"cam", "Camera", 1, "RadOr", 0},
    {"top", "Top", 0, "Viewport", 1},
    {"bottom", "Bottom", 0, "Viewport", 2},
    {"left", "Left", 0, "Viewport", 3},
    {"right", "Right", 0, "Viewport", 4},
    {"front", "Front", 0, "Viewport", 5},
    {"back", "Back", 0, "Viewport", 6},
    {"trkgrph", "Tracker Graph", 1, "TrackerGraph", 0},
    {"objgrph", "Object Graph", 1, "ObjectGraph", 0},
    {"bargrph", "Lifetimes", 1, "BarGraph", 0},
    {"axisctl", "Axis Control", 0, "AxisCtl", 0},
    {"gredit", "Graph Editor", 0, "Gredit", 0},
    {"simul", "RivadAduro", 0, "Simul", 0},
    {"perspect", "Perspective", 1, "Perspect", 13},
    {"perspB", "Perspective B", 1, "Perspect", 14},
    {"perspC", "Perspective C", 1, "Perspect", 15},
    {"perspD", "Perspective D", 1, "Perspect", 16},
    {"phase", "Phase View", 1, "PhaseView", 0},
    {"solveout", "Solve Out", 1, "SolverOut", 0},
    {"camB", "Camera B", 1, "RadOr", 1},
    {"camL", "LCamera", 1, "RadOr", 2},
    {"camR", "RCamera", 1, "RadOr", 3},
    {"simulO", "Other RivadAduro", 1, "Simul", 1},
    {"simulL", "LRivadAduro", 1, "Simul", 2},
    {"simulR", "RRivadAduro", 1, "Simul", 3},
    {"hierview", "Hierarchy View", 0, "HierView", 0},
    {"splash", "Splash", 0, "SplashPopup", 0},
};

// A result of 0 is ambiguous: "cam", "CAM", null and an unknown name all give it.
int PaneTypeOfName(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < kPaneTypeCount; ++i)
    if (AsciiCaseCompare(kPaneTypes[i].stored, name) == 0) return i;
  return 0;
}

namespace {
constexpr int kSceneSource = WFSRC_SCENE;

// Builds the stored form of a pane. With placement 0, 0, 0.5, 1 and saved 0, 0, 1, 1, the scene
// source stores both in that order, while any other source stores 0, 0, 0.5, 1 twice.
WFValue* PaneValue(int type, const double* placement, const double* saved, int source) {
  double eight[8];
  std::memcpy(eight, placement, 4 * sizeof(double));
  std::memcpy(eight + 4, source == kSceneSource ? saved : placement, 4 * sizeof(double));
  QM_ASSERT(type >= 0 && type < kPaneTypeCount);
  return WFValue::NewArray(WFVT_octet, kPaneTypes[type].stored, eight, 8);
}
}  // namespace

void ViewLayouts::Open(ViewLayouts* c) {
  c->source = kSceneSource;
  c->set = nullptr;
  c->layout = nullptr;
  if (!TheWFPStore || TheWFPStore->NSource() <= kSceneSource) return;
  // Where the store forbids creation this only looks, and set stays null if the layouts do not
  // exist yet.
  const int noCreate = TheWFPStore->MayCreate() ? 0 : 1;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(kSceneSource), "Current",
                                             "CompletePreset", noCreate);
  if (current)
    c->set =
        TheWFPStore->FindChildOfType(current, "Viewport Layouts", "Viewport Layouts", noCreate);
}

void ViewLayouts::Attach(ViewLayouts* c, WFPreset* preset) {
  c->set = preset;
  c->layout = nullptr;
  c->source = -1;
  if (!preset) return;
  if (preset->isStoreRoot) {
    c->source = 0;
    return;
  }
  const WFPreset* p = preset;
  // Climbs to the ancestor directly below the store root; its index there is the source, so a set
  // under child 3 counts as the scene's. A detached preset, or one nested deeper than the 100
  // steps, keeps source -1 and is treated as outside the scene.
  for (int steps = 0; steps < 100 && p->parent; ++steps) {
    if (p->parent->isStoreRoot) {
      c->source = p->parent->IndexOfChild(p);
      return;
    }
    p = p->parent;
  }
}

int ViewLayouts::FindLayout(const ViewLayouts* c, const char* name) {
  if (!c->set || !name) return -1;
  for (int i = 0; i < c->set->ChildCount(); ++i)
    if (std::strcmp(c->set->Child(i)->name.Text(), name) == 0) return i;
  return -1;
}

WFPreset* ViewLayouts::SelectLayout(ViewLayouts* c, const char* name) {
  // An unknown name clears the current layout. Check the result before using the pane functions:
  // PaneCount accepts a null layout, but GetPane, SetPane and AppendPane dereference it.
  const int at = FindLayout(c, name);
  c->layout = at < 0 ? nullptr : c->set->Child(at);
  return c->layout;
}

void ViewLayouts::GetLayoutName(const ViewLayouts* c, int index, Str* out) {
  if (c->set) out->Set(c->set->Child(index)->name);
}

const char* ViewLayouts::LayoutName(const ViewLayouts* c, int index) {
  return c->set ? c->set->Child(index)->name.Text() : "?";
}

int ViewLayouts::LayoutCount(const ViewLayouts* c) { return c->set ? c->set->ChildCount() : 0; }

int ViewLayouts::AddLayout(ViewLayouts* c, const char* name) {
  QM_ASSERT(c->set != nullptr);
  WFPreset* layout = new WFPreset;
  layout->SetName(name);
  layout->SetType("ViewLayout");
  // Taken before the insertion, the count is the index the appended layout gets.
  const int index = c->set->ChildCount();
  c->set->InsertChild(layout, -1);
  c->layout = layout;
  return index;
}

bool ViewLayouts::GetPane(const ViewLayouts* c, int index, ViewPane* out) {
  const WFValue* v = c->layout->Value(index);
  // Set before the type test, so a false return has still changed out->type but neither placement.
  out->type = PaneTypeOfName(v->name);
  if (v->valuetype != WFVT_octet) return false;
  const double* d = v->Array();
  std::memcpy(out->placement, d, 4 * sizeof(double));
  std::memcpy(out->saved, c->source == kSceneSource ? d + 4 : d, 4 * sizeof(double));
  return true;
}

int ViewLayouts::GetPaneType(const ViewLayouts* c, int index) {
  return PaneTypeOfName(c->layout->Value(index)->name);
}

int ViewLayouts::PaneCount(const ViewLayouts* c) { return c->layout ? c->layout->ValueCount() : 0; }

void ViewLayouts::SetPane(ViewLayouts* c, int index, const ViewPane& pane) {
  c->layout->ReplaceValue(index, PaneValue(pane.type, pane.placement, pane.saved, c->source));
}

int ViewLayouts::AppendPane(ViewLayouts* c, int type, const double* placement,
                            const double* saved) {
  const int index = c->layout->ValueCount();
  c->layout->AppendValue(PaneValue(type, placement, saved, c->source));
  return index;
}

void ViewLayouts::CopyPanes(ViewLayouts* dst, const ViewLayouts* src) {
  QM_ASSERT(dst->layout != nullptr);
  // Deletes from the end so that the indices still to come stay valid.
  for (int i = dst->layout->ValueCount() - 1; i >= 0; --i) dst->layout->DeleteValue(i);
  if (!src->layout) return;
  for (int i = 0; i < src->layout->ValueCount(); ++i) {
    ViewPane pane;
    GetPane(src, i, &pane);
    // Reading goes by the source of src and writing by that of dst. A saved placement therefore
    // survives only from scene to scene; in every other combination the copy gets its placement in
    // both halves.
    AppendPane(dst, pane.type, pane.placement, pane.saved);
  }
}

void ViewLayouts::CopyFrom(ViewLayouts* dst, const ViewLayouts* src) {
  // With the same set on both sides, the deletion below would destroy what is to be copied.
  if (!dst->set || dst->set == src->set) return;
  for (int i = dst->set->ChildCount() - 1; i >= 0; --i) dst->set->DeleteChild(i);
  // The old current layout may be one of the presets just deleted.
  dst->layout = nullptr;
  if (!src->set) return;
  for (int i = 0; i < src->set->ChildCount(); ++i) {
    WFPreset* copy = src->set->Child(i)->Copy(1);
    dst->set->InsertChild(copy, -1);
    // A second cursor with dst's set and source lets the pane functions work on the copy while dst
    // itself stays without a current layout.
    ViewLayouts at = *dst;
    at.layout = copy;
    for (int k = 0; k < copy->ValueCount(); ++k) {
      ViewPane pane;
      if (!GetPane(&at, k, &pane)) continue;  // not a pane value: kept as it is
      // Needed when dst is the scene source, where SetPane would otherwise write back the second
      // half as it was copied.
      std::memcpy(pane.saved, pane.placement, sizeof pane.saved);
      SetPane(&at, k, pane);
    }
  }
}

bool GetSafeAreaRect(const WFPreset* holder, int index, double* out) {
  // The box starts inside out, so a missing edge can be told from a real one. An area with only x0
  // = 5 and y0 = 5 gives 5, 5, -1e30, -1e30 and still returns true, so true does not mean that the
  // box is complete.
  out[0] = out[1] = 1e30;
  out[2] = out[3] = -1e30;
  if (!holder || index < 0 || index >= holder->ChildCount()) return false;
  const WFPreset* area = holder->Child(index);
  const char* const names[4] = {"x0", "y0", "x1", "y1"};
  for (int k = 0; k < 4; ++k) {
    const WFValue* v = area->FindValuePtr(names[k]);
    // A number that is not finite is as good as absent.
    if (v && v->valuetype == WFVT_dbl && std::isfinite(v->dval)) out[k] = v->dval;
  }
  return true;
}

int ReadSafeArea(const WFPreset* holder, int index, double* out) {
  return GetSafeAreaRect(holder, index, out) ? 1 : 0;
}
