/*
 * Carries out the camera view's menu, toolbar and key commands. OnCommand tries the tracker and
 * burn-in items and the toolbar first, then fixed ids, then id ranges, and hands what is left to
 * DoAction. Commands on the selected trackers go through ForSelected, which makes one undo step
 * and refreshes the views; toggles first ask SelectedTrackersAttribute for the common state. Pan
 * and zoom commands change the view's own fields, so they need no hold, but they must update the
 * image geometry before redrawing.
 */
#include "camview/camcmd.h"

#include <cmath>

#include "camview/cammode.h"
#include "camview/camhooks.h"
#include "camview/camtoolbar.h"
#include "camview/camview.h"
#include "core/base/assert.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/actions.h"
#include "ui/oglmovable.h"
#include "ui/shortcut.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kDistanceBit = 0x200;
constexpr int kPeggedBit = 0x10;

// The high bit means the key is down now; the other bits are ignored.
bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// Yes-or-no attributes come back as 0 or 1, while the type and the coordinate locks come back as
// numbers. The caller compares these values for equality across the selection.
int AttributeOf(QilI* scene, int t, int attribute, int frame) {
  switch (attribute) {
    case kAttrEnabled: return scene->IsEnabled(t, frame) ? 1 : 0;
    case kAttrBackwards: return scene->IsBackward(t) ? 1 : 0;
    case kAttrKey: return scene->HasKeyAt(t, frame) ? 1 : 0;
    case kAttrType: return scene->GetInt(A_TRACKER, t, TrkF::Kind);
    case kAttrCliffhanger: return scene->GetInt(A_TRACKER, t, TrkF::Cliffhanger);
    case kAttrHandAnimated: return scene->IsHandAnimated(t, frame) ? 1 : 0;
    case kAttrLocked: return scene->GetInt(A_TRACKER, t, TrkF::IsDone);
    case kAttrSeed: return scene->GetInt(A_TRACKER, t, TrkF::IsSeed);
    case kAttrCoordLocks: return scene->GetInt(A_TRACKER, t, TrkF::AxisLocks) & 15;
    case kAttrFar: return scene->GetInt(A_TRACKER, t, TrkF::FarRequest);
    case kAttrExportable: return scene->GetInt(A_TRACKER, t, TrkF::IsExported);
    case kAttrZeroWeighted: return scene->GetInt(A_TRACKER, t, TrkF::ZeroWeighted);
    case kAttrPegged: return (scene->GetInt(A_TRACKER, t, TrkF::AxisLocks) & kPeggedBit) ? 1 : 0;
  }
  QM_ASSERT(0);
  return -2;
}

// For these attributes, locked trackers don't take part in the common state, so a locked tracker
// can't turn a uniform selection into a mixed one.
bool SkipsLocked(int attribute) {
  switch (attribute) {
    case kAttrEnabled:
    case kAttrBackwards:
    case kAttrKey:
    case kAttrType:
    case kAttrCliffhanger:
    case kAttrHandAnimated:
      return true;
  }
  return false;
}

// Runs `change` on each selected tracker inside one undo hold.
template <typename F>
void ForSelected(QilI* scene, const char* label, F change) {
  // Brings the selected list up to date before the loop walks it.
  scene->RefreshSelection();
  scene->Begin(QM_BEGIN_TAG);
  for (int k = 0; k < scene->selected.Count(); ++k) change(scene->selected[k]);
  scene->Accept(label);
  UpdateAllViews(scene, 0);
}

// A field toggled from the selection's common state: off when all have it.
void ToggleField(CamView* view, int attribute, int field, int bits, const char* label) {
  QilI* scene = view->scene;
  const int common = SelectedTrackersAttribute(scene, view->objRow, attribute, scene->currentFrame);
  // Only a common 1 turns the field off. A mixed selection (-1) is switched on for all, so a
  // second use then switches it off for all.
  const bool on = common != 1;
  ForSelected(scene, label, [&](int t) {
    // With bits 0 the whole field is the flag. Otherwise only the given bits change, because the
    // word also holds other settings.
    if (!bits) {
      scene->SetInt(on ? 1 : 0, A_TRACKER, t, field);
      return;
    }
    int word = scene->GetInt(A_TRACKER, t, field);
    scene->SetInt(on ? (word | bits) : (word & ~bits), A_TRACKER, t, field);
  });
}

// Tracker commands of the menu that are keyboard actions: the action and
// its from-a-key flag.
struct ActionCommand {
  int id, action, fromKey;
};
constexpr ActionCommand kActionCommands[] = {
    {40188, 1054, 0},  {40189, 1049, 0}, {40190, 30050, 0}, {40191, 30052, 0},
    {40192, 1420, 0},  {40193, 1050, 1}, {40198, 1418, 1},  {40203, 30051, 0},
    {40605, 2264, 0},
};
constexpr int kDeleteSelected = 40186;
constexpr int kEditDelete = 40035;

void Redraw(CamView* view) {
  if (view->hwnd) RedrawWindow(view->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace

// Returns the value the selected trackers share, -1 when they differ, and -2 when there is nothing
// to compare: another object is active, the selection is empty, or every selected tracker was
// skipped as locked.
int SelectedTrackersAttribute(QilI* scene, int obj, int attribute, int frame) {
  if (obj != scene->activeObject.row) return -2;
  scene->RefreshSelection();
  if (scene->selected.Count() == 0) return -2;
  int common = -2;
  for (int k = 0; k < scene->selected.Count(); ++k) {
    const int t = scene->selected[k];
    if (SkipsLocked(attribute) && scene->GetInt(A_TRACKER, t, TrkF::IsDone)) continue;
    const int v = AttributeOf(scene, t, attribute, frame);
    // -2 doubles as "no value yet", so the first tracker that isn't skipped sets the value the
    // rest must match.
    if (common == -2)
      common = v;
    else if (common != v)
      return -1;
  }
  return common;
}

// Applies only when the selection is a checkline. The Thing is owned here, so its object and index
// are copied out before it is deleted, and the early return deletes it too.
void SetDistanceLineFromSelection(QilI* scene, int type) {
  Thing* item = GetSelectionThing(scene);
  if (!item) return;
  if (item->GetKind() != KIND_CHECKLINE) {
    delete item;
    return;
  }
  const int obj = item->GetOwnerObject().row;
  const int line = item->GetIndex();
  delete item;
  if (scene->GetInt(A_SCENE, ScnF::AxisMode) != 0) {
    const int axis = type & 3;
    // Swaps axis codes 2 and 3 and keeps the other bits: 770 has axis 2 and becomes 771, and 771
    // becomes 770. Codes 0 and 1 stay as they are.
    if (axis == 2 || axis == 3) type = (type & ~3) | (5 - axis);
  }
  scene->Begin(QM_BEGIN_TAG);
  if (type & kDistanceBit) {
    // Each line takes two entries in CheckPoints but one in CheckWords. The loop is bounded by
    // both, since the word list can be shorter than the line list.
    const int lines = scene->GetSafeCount(A_OBJ, obj, ObjF::CheckPoints) / 2;
    const int words = scene->GetSafeCount(A_OBJ, obj, ObjF::CheckWords);
    for (int i = 0; i < lines && i < words; ++i) {
      if (i == line) continue;
      const int other = scene->GetInt(A_OBJ, obj, ObjF::CheckWords, i);
      if (!(other & kDistanceBit)) continue;
      const int answer = MessageBox(scene->mainWindow,
                                    "There are already other lines with distances.\rMake this the "
                                    "only one (YES), leave the existing\rone as is (NO), or cancel?",
                                    "Quillmere", MB_YESNOCANCEL);
      if (answer == IDCANCEL) {
        // Cancel closes the hold opened above, so nothing is changed and no undo step is left.
        scene->Cancel();
        return;
      }
      if (answer == IDYES) scene->SetInt(other & ~kDistanceBit, A_OBJ, obj, ObjF::CheckWords, i);
      // One question is enough: the search ends at the first other line with a distance.
      break;
    }
  }
  scene->SetInt(type, A_OBJ, obj, ObjF::CheckWords, line);
  scene->Accept("Set checkline type");
  UpdateAllViews(scene, 0);
}

// The fractions are of the client size, so a step looks the same at any zoom: 0.15 in a view 1000
// pixels wide moves the image 150 pixels.
void CamView::PanByFraction(double dx, double dy) {
  panX += dx * clientW;
  panY += dy * clientH;
  UpdateImageGeometry(0, 0);
  Redraw(this);
}

void CamView::ZoomPreset(int mode) {
  if (mode > 5) mode = 1;
  // Mode 0 lets the modifier keys choose: Control gives 2, Shift gives 3 and neither gives 1.
  // Control wins when both are held.
  if (mode == 0) mode = Held(VK_CONTROL) ? 2 : Held(VK_SHIFT) ? 3 : 1;
  const ObjRef partner = scene->GetStereoPartnerObj(ObjRef{objRow});
  // Following would move the image away from the preset, so it is turned off when this view shows
  // the active object or its stereo partner.
  if (objRow == scene->activeObject.row || (partner.Ok() && partner.row == scene->activeObject.row))
    scene->ui.panToFollow = 0;
  // Brings the scales and image size up to date, because the code below reads them.
  UpdateImageGeometry(0, 0);
  const int W = clientW, H = clientH;
  if (W <= 0 || H <= 0 || imgW <= 0 || imgH <= 0) return;
  double a = shotRow >= 0 ? scene->GetDouble(A_SHOT, shotRow, ShotF::ImageAspect) : 0;
  // A missing, zero or negative aspect falls back to the pixel aspect. Written as a negated
  // comparison, the test catches NaN as well.
  if (!(a > 0)) a = static_cast<double>(imgW) / imgH;
  const bool byHeight = a <= static_cast<double>(W) / H;
  const double D = byHeight ? H : W;
  const double I = byHeight ? imgH : imgW;
  // The image point at the client centre.
  const double ex = (W / 2.0 - panX) / scaleX, ey = (H / 2.0 - panY) / scaleY;
  if (mode == 1) {
    zoom = 1;
    panX = panY = 0;
  } else if (mode == 2) {
    zoom = 1;
    // Half of the space left over beside the fitted image. With a 1000 x 500 client and aspect
    // 1.5, panX is (1000 - 750) / 2 = 125, while panY comes out negative and is set to 0 below.
    panX = std::nearbyint((W - H * a) / 2);
    panY = std::nearbyint((H - W / a) / 2);
    if (panX < 1) panX = 0;
    if (panY < 1) panY = 0;
  } else {
    const double f = mode == 3 ? 1 : mode == 4 ? 0.5 : 2;
    const double old = zoom;
    // Image pixels per client pixel on the fitted side, times the factor. For 1920 image pixels in
    // 1000 client pixels, mode 3 gives 1.92, mode 4 gives 0.96 and mode 5 gives 3.84.
    zoom = I * f / D;
    // Choosing a preset that is already in effect, with a zoom below 1, resets the pan instead of
    // keeping the centre point.
    if (zoom < 1 && std::fabs(zoom - old) < 1e-6 * std::fabs(zoom)) {
      panX = panY = 0;
    } else {
      // The new pan needs the scales of the new zoom, so the geometry is updated first. The pan is
      // then solved so that the earlier centre point stays at the client centre.
      UpdateImageGeometry(0, 0);
      panX = W / 2.0 - ex * scaleX;
      panY = H / 2.0 - ey * scaleY;
    }
  }
  UpdateImageGeometry(0, 0);
  Redraw(this);
}

namespace {

constexpr int kPanToSelected = 30023, kCreateTrackers = 40185, kCliffhanger = 40544;
constexpr int kBurnCamera = 40718, kFinalize = 40187;

// "Create trackers": the view's object becomes the active one first, and
// the tracker panel's Create mode turns on (after that change) or toggles.
void CreateTrackersCommand(CamView* view) {
  QilI* s = view->scene;
  // Read before MakeShotActive, which makes the comparison useless afterwards.
  const bool changed = view->objRow != s->activeObject.row;
  if (changed) {
    s->Continue("Change active object");
    view->MakeShotActive();
    s->Accept("Change active object");
    UpdateAllViews(s, 0);
  }
  if (!s->panelWindows[0]) CamChangeRoom(s, 0, 1);
  s->ui.createTrkMode = changed ? 1 : !s->ui.createTrkMode;
  s->ui.deleteTrkMode = 0;
  // The window is tested again because the room change above may or may not have created it.
  if (s->panelWindows[0]) SendMessage(s->panelWindows[0], WMU_PANELREFRESH, 0, 0);
}

// The Finalize Trackers dialog previews in a hold of its own: its OK keeps
// the result as one step, anything else undoes every preview.
void FinalizeCommand(QilI* s) {
  const auto& hooks = TheCamViewHooks();
  if (!hooks.finalizeTrackers) {
    if (TheAlertSound) TheAlertSound();
    return;
  }
  const int answer = hooks.finalizeTrackers(s);
  // Unless exactly one hold is open after the dialog, there is no preview hold to finish here.
  if (s->holding != 1) return;
  if (answer == 1) {
    s->Accept("Finalize Trackers");
  } else {
    s->Cancel();
    UpdateAllViews(s, 0);
  }
}

// The mean position of the selected trackers moves to the client centre.
void PanToSelected(CamView* view) {
  QilI* s = view->scene;
  if (view->objRow != s->activeObject.row) {
    if (TheAlertSound) TheAlertSound();
    return;
  }
  s->RefreshSelection();
  double su = 0, sv = 0;
  int n = 0;
  for (int k = 0; k < s->selected.Count(); ++k) {
    double u, v;
    // Trackers without a position on this frame stay out of both the sums and the count, so they
    // don't pull the mean.
    if (!TrackerPos2D(s, s->selected[k], s->currentFrame, &u, &v)) continue;
    su += u;
    sv += v;
    ++n;
  }
  // Covers an empty selection as well, and keeps the division below from dividing by zero.
  if (n == 0) return;
  const double mean[2] = {su / n, sv / n};
  view->PanToCentre(mean);
  Redraw(view);
}

// Tracker types, cliffhanger and the time burn-in; false for other ids.
bool TrackerAndBurnCommand(CamView* view, int id) {
  QilI* s = view->scene;
  // The index in the item table is itself the tracker type that gets stored.
  for (int type = 0; type < kTrackerTypeCount; ++type) {
    if (kTrackerTypeItems[type] != id) continue;
    ForSelected(s, "Tracker Type", [&](int t) {
      s->SetType(t, type);
      s->TrackFrame(t, s->currentFrame);
    });
    return true;
  }
  if (id == kCliffhanger) {
    const bool on =
        SelectedTrackersAttribute(s, view->objRow, kAttrCliffhanger, s->currentFrame) != 1;
    ForSelected(s, "Cliffhanger", [&](int t) { s->SetCliffhanger(t, on ? 1 : 0); });
    return true;
  }
  static const struct {
    int id, kind;
  } kBurn[] = {{40714, 0}, {40715, 2}, {40716, 3}, {40717, 1}};
  for (const auto& b : kBurn) {
    if (b.id != id) continue;
    s->burnWhat = b.kind;
    // Choosing what to burn in also turns the camera view's burn-in on, so the choice shows at
    // once; the separate item below flips the same bit.
    s->burnWhere |= 4;
    UpdateAllViews(s, 0);
    return true;
  }
  if (id == kBurnCamera) {
    s->burnWhere ^= 4;
    UpdateAllViews(s, 0);
    return true;
  }
  return false;
}

}  // namespace

// Order matters: the first handler that accepts the id ends the command, and ids that match
// nothing reach DoAction at the end.
void CamView::OnCommand(int id, int code) {
  if (TrackerAndBurnCommand(this, id) || CamViewToolbarCommand(this, id)) return;
  switch (id) {
    case kPanToSelected: return PanToSelected(this);
    case kCreateTrackers: return CreateTrackersCommand(this);
    case kFinalize: return FinalizeCommand(scene);
    case IDM_CAM_PANLEFT: return PanByFraction(0.15, 0);
    case IDM_CAM_PANRIGHT: return PanByFraction(-0.15, 0);
    case IDM_CAM_PANUP: return PanByFraction(0, 0.15);
    case IDM_CAM_PANDOWN: return PanByFraction(0, -0.15);
    case IDM_CAM_RESETZOOMKEY:
    case IDM_CAM_RESETZOOM: return ZoomPreset(1);
    case IDM_CAM_ZOOMIN:
    case IDM_CAM_ZOOMOUT:
      // Zooms about the middle of the client, as there is no pointer position to use; the sign of
      // 120 gives the direction.
      return ZoomAt(id == IDM_CAM_ZOOMIN ? 120 : -120, clientW / 2, clientH / 2);
    case IDM_CAM_FILL50: return ZoomPreset(4);
    case IDM_CAM_FILL100: return ZoomPreset(3);
    case IDM_CAM_FILL200: return ZoomPreset(5);
    case IDM_CAM_GAMMA:
    case IDM_CAM_EXPOSE:
    case IDM_CAM_VIEWROTO:
      // A right click on the button; its left clicks are the drag modes'.
      if (code == 1 && ResetDisplayValue(this, id)) Redraw(this);
      return;
    case IDM_CAM_VIEWRGB:
      channel = 0;
      return Redraw(this);
    case IDM_TRK_SEED:
      return ToggleField(this, kAttrSeed, TrkF::IsSeed, 0, "Seed tracker");
    case IDM_TRK_PEGGED:
      return ToggleField(this, kAttrPegged, TrkF::AxisLocks, kPeggedBit, "Pegged tracker");
    case IDM_TRK_ISFAR:
      return ToggleField(this, kAttrFar, TrkF::FarRequest, 0, "Far horizon point");
    case IDM_TRK_EXPORTABLE:
      return ToggleField(this, kAttrExportable, TrkF::IsExported, 0, "Exportable");
  }
  for (const ActionCommand& a : kActionCommands)
    if (a.id == id) return DoAction(scene, a.action, a.fromKey);
  if (id == kDeleteSelected) {
    // Sent to the main window as its own Delete command, so deletion takes one path from either
    // place.
    if (scene->mainWindow) SendMessage(scene->mainWindow, WM_COMMAND, kEditDelete, 0);
    return;
  }
  if (id >= IDM_CAM_VIEWR && id <= IDM_CAM_VIEWA) {
    // The first channel item gives 2, the next 3 and so on. Choosing the channel already shown
    // goes back to 0, the RGB display.
    const int code2 = id - IDM_CAM_VIEWR + 2;
    channel = channel == code2 ? 0 : code2;
    return Redraw(this);
  }
  if (id >= IDM_S3D_PT_UNCONSTRAINED && id <= IDM_S3D_PT_ALLLOCKED) {
    static const int kLocks[] = {0, 15, 12, 14, 13, 11};
    const bool bit = id >= IDM_S3D_PT_XLOCKED && id <= IDM_S3D_PT_ZLOCKED;
    // The low four bits hold the locks. Single-axis items flip one bit per tracker; the others
    // store a whole pattern, or clear it on a tracker that already has it.
    const int want = id == IDM_S3D_PT_ALLLOCKED ? 7 : bit ? 0 : kLocks[id - IDM_S3D_PT_UNCONSTRAINED];
    ForSelected(scene, "Tracker Axis Locks", [&](int t) {
      const int word = scene->GetInt(A_TRACKER, t, TrkF::AxisLocks);
      int low = word & 15;
      if (bit)
        low ^= 1 << (id - IDM_S3D_PT_XLOCKED);
      else
        low = low == want ? 0 : want;
      // Puts back the bits above the low four, which include the pegged bit: a word of 0x13 with
      // the X item becomes 0x12.
      scene->SetInt((word & ~15) | low, A_TRACKER, t, TrkF::AxisLocks);
    });
    return;
  }
  if (id >= IDM_CKL_PLAIN && id <= IDM_CKL_ONZSCL) {
    // Indexed by distance from the first checkline item, so the order must match the ids. The last
    // three entries include the distance bit 0x200, which leads to the question about other
    // distance lines.
    static const int kTypes[] = {0, 257, 258, 259, 1, 2, 3, 769, 770, 771};
    return SetDistanceLineFromSelection(scene, kTypes[id - IDM_CKL_PLAIN]);
  }
  if (id >= kObjectMenuFirst && id <= kObjectMenuLast) {
    const int row = id - kObjectMenuFirst;
    // The menu range can be longer than the object list, so a row past the end is ignored.
    if (row < scene->GetCount(A_OBJ)) {
      SetObject(&row);
      UpdateImageGeometry(0, 0);
      Redraw(this);
    }
    return;
  }
  if (id >= kToolbarMenuBase && id < kToolbarMenuBase + 100 && bars) {
    const int k = id - kToolbarMenuBase;
    // Guards against an id beyond the bars that exist.
    if (k < bars->barsInOrder.Count()) {
      bars->barsInOrder[k]->visible = !bars->barsInOrder[k]->visible;
      Redraw(this);
    }
  }
  // Ids not handled above are taken as action numbers and passed on with the from-a-key flag set.
  DoAction(scene, id, 1);
}
