/*
 * Builds a view's movable toolbars, connects their buttons to the shared mouse modes, and routes
 * mouse messages, commands and drawing to them. LoadToolbars wraps each bound mode in an adapter
 * owned by the view's BarHost, and the buttons keep plain pointers to these adapters. A press on
 * such a button then reaches the mode together with its view. The preset commands copy definitions
 * between the factory, user and scene presets; the two restore commands then rebuild the bars from
 * the result.
 */
#include "persp/perspbars.h"

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "core/base/fileutil.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/dialog.h"
#include "platform/view.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "ui/oglmovable.h"

namespace {

constexpr int kSaveBars = 40377, kRestoreFactory = 40658, kRestoreDefaults = 40660;
constexpr char kFactoryBars[] = "/Built-in/Current/Perspective View Toolbars";
constexpr char kUserBars[] = "/User/Current/Perspective View Toolbars";
constexpr char kSceneBars[] = "/Scene/Current/Perspective View Toolbars";

// Registry rows of the modes the toolbar buttons drag.
struct Binding {
  // The row is a position in the registry of permodes.cpp, so the two tables must change together.
  int command, row, argument;
};
// Several commands may share a row: the first five all drag the navigation mode and differ only in
// the modifier.
constexpr Binding kBindings[] = {
    {40367, kNavRow, 0},  {40368, kNavRow, 1},  {40369, kNavRow, 4},  {40370, kNavRow, 5}, {40371, kNavRow, 16},
    {40372, kZoomRow, -1}, {40373, kScrubRow, -1},
    // Brush size, density and sharpness.
    {40382, 17, -1}, {40381, 18, -1}, {40383, 19, -1},
    // GeoH paint parameters.
    {40552, 29, -1}, {40564, 30, -1}, {40579, 31, -1}, {40590, 32, -1}, {40593, 26, -1},
    // Pin parameters and the GeoH parameter.
    {40556, 34, 0}, {40557, 35, 0}, {40558, 36, 0}, {40571, 37, 0}, {40559, 38, 0}, {40560, 39, 0}, {40807, 40, 0},
    {40561, 41, 0},
};

// A perspective mouse mode driven by a toolbar button of one view.
class BarMode final : public OGLToolbarDragMode {
public:
  // Neither pointer is owned; the view must outlive the adapter.
  BarMode(Perspect* v, PerspectMode* m) : view(v), mode(m) {}
  virtual ~BarMode() = default;
  int Press(int x, int y, WPARAM keys) override { return mode->ButtonDown(view, x, y, static_cast<int>(keys)); }
  int Release(int x, int y, WPARAM keys) override {
    // The mode's own result is dropped, as the return value here only tells how to treat the
    // pointer.
    mode->ButtonUp(view, x, y, static_cast<int>(keys));
    return mode->HidesCursor() ? 1 : 0;  // a hidden pointer comes back where it went down
  }
  int Move(int x, int y, WPARAM keys) override { return mode->Drag(view, x, y, static_cast<int>(keys)); }
  void Cancel() override { mode->Cancel(view); }
  int HidesPointer() override { return mode->HidesCursor(); }

  Perspect* view;
  PerspectMode* mode;
};

// What a drag-mode press does to the view: its mode and navigation
// modifier, through adapters made once per mode.
class BarHost final : public OGLToolbarPerspective {
public:
  explicit BarHost(Perspect* v) : view(v) {}
  virtual ~BarHost() = default;
  // Returns the same adapter for the same mode, so buttons that share a mode share its adapter,
  // and repeated loads add none. Null gives null.
  OGLToolbarDragMode* Wrap(PerspectMode* mode) {
    if (!mode) return nullptr;
    for (auto& a : adapters)
      if (a->mode == mode) return a.get();
    adapters.push_back(std::make_unique<BarMode>(view, mode));
    return adapters.back().get();
  }
  OGLToolbarDragMode* SetMode(OGLToolbarDragMode* mode) override {
    // The cast holds only for adapters made by Wrap. A null mode asks for the one already active.
    PerspectMode* next = mode ? static_cast<BarMode*>(mode)->mode : view->activeMode;
    return Wrap(view->SetMode(next));
  }
  int Navigation() override { return view->navModifier; }
  void SetNavigation(int modifier) override { view->navModifier = modifier; }
  void SetInDrag(int on) override { inDrag = on; }

  Perspect* view;
  // Held through pointers so that an adapter keeps its address when the vector grows; buttons
  // store that address.
  std::vector<std::unique_ptr<BarMode>> adapters;
  int inDrag = 0;
};

// Made on first use and kept until FreePerspectToolbarModes.
BarHost* HostOf(Perspect* view) {
  if (!view->barHost) view->barHost = new BarHost(view);
  return static_cast<BarHost*>(view->barHost);
}

void RebuildBars(Perspect* view) {
  // LoadToolbars overwrites the pointer without freeing the old bars, so they go first. The host
  // stays, and its adapters serve the new bars.
  delete view->toolbars;
  view->toolbars = nullptr;
  view->LoadToolbars();
  if (view->toolbars) OGLMovableBars::OnViewResize(view->toolbars, view->clientWidth, view->clientHeight);
}

}  // namespace

// The outputs are written only when the command is bound. A bound command still gives false if its
// row has no mode.
bool PerspectToolbarBinding(int command, PerspectMode** mode, int* argument) {
  for (const Binding& b : kBindings)
    if (b.command == command) {
      *mode = PerspectModeAt(b.row);
      *argument = b.argument;
      return *mode != nullptr;
    }
  return false;
}

// Creates a new set of bars and then connects their buttons. Any earlier set must already be
// deleted.
void Perspect::LoadToolbars() {
  auto* bars = new OGLMovableBars;
  bars->window = window;
  bars->nomwid = clientWidth;
  bars->nomhei = clientHeight;
  bars->view = this;
  bars->scene = scene;
  // Set before the definitions are loaded, and the same host that supplies the adapters below.
  bars->perspective = HostOf(this);
  toolbars = bars;
  const WFPreset* current = TheWFPStore ? TheWFPStore->GetCurrent(WFSRC_SCENE) : nullptr;
  OGLMovableBars::LoadDefinitions(bars, current, kPerspBarsName, kPerspBarsFile, font, icons, "Per");
  // The first button of each bound command in a bar drags its mode.
  for (int b = 0; b < bars->barsInOrder.Count(); ++b) {
    OGLMovableBar* bar = bars->barsInOrder[b];
    for (const Binding& binding : kBindings) {
      for (int i = 0; i < bar->buttons.Count(); ++i) {
        OGLMovableButton* button = bar->buttons[i];
        if (button->id != binding.command) continue;
        PerspectMode* mode = nullptr;
        int argument = -1;
        if (PerspectToolbarBinding(binding.command, &mode, &argument)) {
          button->perspectiveMode = HostOf(this)->Wrap(mode);
          button->modeArgument = argument;
        }
        // Stops at the first button with this command, so a duplicate in the same bar gets no mode
        // here; the other bars are still searched.
        break;
      }
    }
  }
}

void Perspect::SaveToolbarsAsDefaults() {
  if (!TheWFPStore) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // Copies the scene's bars over the user's; the bars on screen don't change, so no rebuild is
  // needed.
  TheWFPStore->CopyChildrenByPath(kSceneBars, kUserBars);
  TheWFPStore->Accept("Save perspective view toolbars to defaults");
}

void Perspect::RestoreFactoryToolbars() {
  if (TheWFPStore) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // Both copies are needed: the user's defaults and the scene's own bars each return to factory.
    TheWFPStore->CopyChildrenByPath(kFactoryBars, kUserBars);
    TheWFPStore->CopyChildrenByPath(kFactoryBars, kSceneBars);
    TheWFPStore->Accept("Restore perspective view toolbars to factory");
  }
  // Comes after the copies are accepted, so that loading finds the new definitions.
  RebuildBars(this);
}

bool PerspectToolbarCommand(Perspect* view, int id) {
  // A hundred ids are reserved, one per bar in barsInOrder: base + 2 toggles the third. An id
  // beyond the last bar does nothing but still counts as handled.
  if (id >= kToolbarMenuBase && id < kToolbarMenuBase + 100) {
    const int n = id - kToolbarMenuBase;
    if (view->toolbars && n < view->toolbars->barsInOrder.Count()) {
      OGLMovableBar* bar = view->toolbars->barsInOrder[n];
      bar->visible = !bar->visible;
      Analytics::Event(&TheAnalytics, "PerspectToolbar", "ToolbarName", bar->name.Text());
    }
    return true;
  }
  switch (id) {
    case kSaveBars:
      view->SaveToolbarsAsDefaults();
      return true;
    case kRestoreDefaults:
      if (TheWFPStore) {
        TheWFPStore->Begin(WFP_BEGIN_TAG);
        TheWFPStore->CopyChildrenByPath(kUserBars, kSceneBars);
        TheWFPStore->Accept("Restore perspective view toolbars to defaults");
      }
      RebuildBars(view);
      return true;
    case kRestoreFactory:
      // Cancelling also returns true, because the command was recognised.
      if (MessageBox(view->scene->mainWindow,
                     "Delete your personal perspective toolbar preferences, and use the factory perspective "
                     "toolbars instead (which you can then customize and save if you desire)?",
                     "Quillmere Perspective View", MB_OKCANCEL) != IDOK)
        return true;
      view->RestoreFactoryToolbars();
      return true;
    default:
      return false;
  }
}

bool PerspectToolbarMouse(Perspect* view, unsigned msg, unsigned long wParam, long lParam) {
  if (!view->toolbars) return false;
  LRESULT result = 0;
  Tab<OGLMovableBar*>& bars = view->toolbars->bars;
  // Index 0 is the top-most bar, so it gets the first chance where bars overlap. Hidden bars are
  // skipped, and the search ends at the first bar that takes the message.
  for (int i = 0; i < bars.Count(); ++i)
    if (bars[i]->visible && OGLMovableBar::HandlePerspMouse(bars[i], view->window, msg, wParam, lParam, &result))
      return true;
  return false;
}

void DrawPerspectToolbars(Perspect* view) {
  if (!view->toolbars) return;
  // Refreshes the buttons before they are drawn, so they show the current mode and settings.
  view->UpdateToolbarStates();
  // Client pixels, y down, over the finished scene.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one client point. Bottom is clientHeight - 1 and top is -1, so y grows downwards
  // over a span of clientHeight.
  glOrtho(0, view->clientWidth, view->clientHeight - 1, -1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  Tab<OGLMovableBar*>& bars = view->toolbars->bars;
  // Runs against the order of the mouse search, so the bar that is hit first is also the one seen
  // on top.
  for (int i = bars.Count() - 1; i >= 0; --i)  // the top-most last
    if (bars[i]->visible) OGLMovableBar::DrawGL(bars[i], view->pixelScaleF);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Depth testing is left on, whatever it was before the call.
  glEnable(GL_DEPTH_TEST);
}

// Deletes the adapters too, so buttons that still point to them must not be used afterwards. Safe
// to repeat: the pointer is cleared, deleting null does nothing, and HostOf makes a new host when
// asked.
void FreePerspectToolbarModes(Perspect* view) {
  delete static_cast<BarHost*>(view->barHost);
  view->barHost = nullptr;
}
