/*
 * Carries out the menu commands of a view that shows tiles by tracker and frame, and sets the
 * check marks and greying of that menu. RunVidudACommand picks the action by id and applies it to
 * the tile it is given or to the trackers shown. Edits of trackers and selection run between the
 * scene's Begin and Accept, while view switches are plain fields and strobe and expansion states
 * are tile bytes, set without opening a change here. A known command returns true even when the
 * tile lacks the tracker or frame it needs.
 */
#include "tracker/panels/vidudacmds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/base/crashtrail.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/vidudaedit.h"
#include "tracker/panels/vidudawnd.h"
#include "tracker/zwtupdate.h"

int VidudAMenuGhost = 0;

namespace {

constexpr UINT kRedrawNow = 385;  // RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW

UINT Checked(bool on) { return on ? MFS_CHECKED : MFS_UNCHECKED; }

bool IsZwt(QilI* s, int t) { return s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted) != 0; }

// Every frame of the shown shot.
void FillTileBytes(VidudA* view, int32_t id, int t, int value) {
  // The stop frame is included.
  for (int f = view->show.start; f <= view->show.stop; ++f) SetTileByte(view->scene, id, t, f, value);
}

void FillAll(VidudA* view, int32_t id, int value) {
  for (int t : view->show.trackers) FillTileBytes(view, id, t, value);
}

void SetOnFrame(VidudA* view, int32_t id, int f, int value) {
  if (f < 0) return;
  for (int t : view->show.trackers) SetTileByte(view->scene, id, t, f, value);
}

// The modes exclude one another and picking the active one turns it off: mode 2 sets 2 from 0 or
// 1, and goes back to 0 from 2.
void ToggleStereo(VidudA* view, int mode) { view->stereo = view->stereo == mode ? 0 : mode; }

void SelectOnlyValid(VidudA* view, const TileRef& tile) {
  QilI* s = view->scene;
  const int f = tile.frame >= 0 ? tile.frame : s->currentFrame;
  s->Begin(QM_BEGIN_TAG);
  s->DeselectAll();
  for (int t : view->show.trackers) {
    const int flags = TileFlags(s, t, f);
    // A valid position is required in either case, but a done tracker counts even where it is not
    // enabled. The frame is the tile's, or the current one when the tile has none.
    if ((flags & kTrkValid) && (s->IsDone(t) || (flags & kTrkEnabled))) SelectShownTracker(s, t);
  }
  s->Accept("Select only valid");
}

void SelectSameColour(VidudA* view, const TileRef& tile) {
  QilI* s = view->scene;
  s->Begin(QM_BEGIN_TAG);
  // Without a tracker there is no colour to match, so the change stays empty and the selection is
  // kept.
  if (tile.tracker >= 0) {
    const int colour = s->GetNetColor(tile.tracker);
    s->DeselectAll();
    for (int t : view->show.trackers)
      if (s->GetNetColor(t) == colour) SelectShownTracker(s, t);
  }
  s->Accept("Select by color");
}

void SetLocks(VidudA* view, const char* label, int on) {
  QilI* s = view->scene;
  s->Begin(QM_BEGIN_TAG);
  for (int t : view->show.trackers) s->SetDone(t, on);
  s->Accept(label);
}

// Keys t at its solved projection at f; for a zero-weighted tracker,
// whose solved position follows its track, again until it settles.
void Exactify(QilI* s, int t, int f) {
  double u, v;
  if (!s->ProjectSolved(t, f, &u, &v)) return;
  s->SetEnable(t, f, true);
  s->SetKey(t, f, u, v, false);
  s->TrackFrame(t, f);
  s->UpdateMixing(t, f);
  // A regular tracker's solved point does not follow this edit, so one key is enough.
  if (!IsZwt(s, t)) return;
  // Moving the key moves the solved point, which moves its projection, so the key chases it until
  // a step is at most 1e-6 in image units. The limit of 50 rounds ends the loop if it does not
  // settle; the last key set then stays.
  for (int round = 0; round < 50; ++round) {
    UpdateZWT(s, t);
    double nu, nv;
    if (!s->ProjectSolved(t, f, &nu, &nv)) return;
    if (std::hypot(nu - u, nv - v) <= 1e-6) return;
    u = nu;
    v = nv;
    s->SetKey(t, f, u, v, false);
    s->TrackFrame(t, f);
    s->UpdateMixing(t, f);
  }
}

void ToggleMenuGhost() {
  VidudAMenuGhost = !VidudAMenuGhost;
  // The switch has already flipped, so it takes effect even when the preference cannot be written
  // now; it is then simply not stored.
  if (!TheWFPrefs || !TheWFPStore || TheWFPStore->holding) return;
  AddBreadcrumb("log info: Menu ghosting setting", 0);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(VidudAMenuGhost, kPrefMenuGhost);
  TheWFPStore->Accept("Menu ghosting setting");
}

// "Expand all on this frame" (24 frames without a tile tracker, at most
// 120) and "Close all on this frame" (no limit, a short run counts as 1).
void AnimateOnFrame(VidudA* view, const TileRef& tile, bool open) {
  if (tile.frame < 0) return;
  // The run is the number of frames from the tile to the end of its run: a tile at frame 10 with a
  // run end of 30 gives 20.
  const int run = tile.tracker >= 0 ? TileRunEnd(view->scene, tile.tracker, tile.frame, view->show.stop) - tile.frame
                                    : 24;
  AnimateTileBytes(view, open ? ExpansionSteps(run, true) : CloseOnFrameSteps(run), view->show.trackers, tile.frame);
}

}  // namespace

void SelectShownTracker(QilI* scene, int t, bool on) {
  // A shown tracker may belong to another object than the active one, as in the stereo modes. Its
  // opposite is selected in its place, and a negative result means there is none to select.
  if (scene->GetInt(A_TRACKER, t, TrkF::Owner) != scene->activeObject.row) t = scene->GetOpposite(t);
  if (t >= 0) scene->SetSelected(t, on ? 1 : 0);
}

// Writes one step to the given trackers, shows it, and goes on to the next. This blocks the
// calling thread for 20 ms between steps, so ten steps take at least 180 ms; there is no wait
// after the last. A view with an animationPause hook calls that instead of redrawing and sleeping.
void AnimateTileBytes(VidudA* view, const std::vector<int>& steps, const std::vector<int>& trackers, int f) {
  for (size_t i = 0; i < steps.size(); ++i) {
    for (int t : trackers) SetTileByte(view->scene, kTileExpandId, t, f, steps[i]);
    if (i + 1 == steps.size()) break;
    if (view->animationPause) {
      view->animationPause(view);
      continue;
    }
    RedrawWindow(view->hwnd, nullptr, nullptr, kRedrawNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ToggleTileExpansion(VidudA* view, int t, int f) {
  const int run = TileRunEnd(view->scene, t, f, view->show.stop) - f;
  // Any nonzero byte counts as open, so a partly expanded tile closes.
  const bool open = GetTileByte(view->scene, kTileExpandId, t, f) == 0;
  AnimateTileBytes(view, ExpansionSteps(run, open), {t}, f);
}

void SetVidudAMenuStates(VidudA* view, HMENU menu, const TileRef& tile) {
  QilI* s = view->scene;
  const bool stereo = view->show.shot >= 0 && s->IsShotStereo(view->show.shot);
  // Outside a stereo shot the three stereo items are greyed but still show their check mark,
  // because the grey bit is combined with the checked state.
  const UINT grey = stereo ? 0 : MFS_GRAYED;
  const int t = tile.tracker, f = tile.frame;
  const bool frame = t >= 0 && f >= 0;
  SetMenuStateById(menu, IDM_VIDUDA_SHOW_FOM, Checked(view->showFom));
  SetMenuStateById(menu, IDM_VIDUDA_SHOW_ERR, Checked(view->showErr));
  SetMenuStateById(menu, IDM_VIDUDA_SPOUSES, grey | Checked(view->stereo == 1));
  SetMenuStateById(menu, IDM_VIDUDA_LEFTS, grey | Checked(view->stereo == 2));
  SetMenuStateById(menu, IDM_VIDUDA_RIGHTS, grey | Checked(view->stereo == 3));
  SetMenuStateById(menu, IDM_TRK_DONE, Checked(t >= 0 && s->IsDone(t)));
  SetMenuStateById(menu, IDM_VIDUDA_ISZWT, Checked(t >= 0 && IsZwt(s, t)));
  SetMenuStateById(menu, IDM_VIDUDA_STROBE_THIS, Checked(frame && GetTileByte(s, kTileStrobeId, t, f) != 0));
  SetMenuStateById(menu, IDM_VIDUDA_EXPAND_THIS, Checked(frame && GetTileByte(s, kTileExpandId, t, f) != 0));
  SetMenuStateById(menu, IDM_VIDUDA_BIGTILES, Checked(view->bigTiles));
  SetMenuStateById(menu, IDM_VIDUDA_FORCEROW, Checked(view->forceRow));
  SetMenuStateById(menu, IDM_GRH_KILLMENUGHOST, Checked(VidudAMenuGhost));
}

bool RunVidudACommand(VidudA* view, int id, const TileRef& tile) {
  QilI* s = view->scene;
  const int t = tile.tracker, f = tile.frame;
  const bool frame = t >= 0 && f >= 0;
  switch (id) {
    case IDM_VIDUDA_TOHOME: view->yOffset = 0; return true;
    case IDM_VIDUDA_TOEND:
      // Content shorter than the view stays at the top: a height of 300 in a view of 500 gives 0,
      // while 1200 gives an offset of 700.
      view->yOffset = std::max(0, TileContentHeight(s, view->show, view->g) - view->g.H);
      return true;
    case IDM_VIDUDA_SHOW_FOM: view->showFom = !view->showFom; return true;
    case IDM_VIDUDA_SHOW_ERR: view->showErr = !view->showErr; return true;
    case IDM_VIDUDA_SELVALI: SelectOnlyValid(view, tile); return true;
    case IDM_VIDUDA_SELCOLR: SelectSameColour(view, tile); return true;
    case IDM_VIDUDA_SPOUSES: ToggleStereo(view, 1); return true;
    case IDM_VIDUDA_LEFTS: ToggleStereo(view, 2); return true;
    case IDM_VIDUDA_RIGHTS: ToggleStereo(view, 3); return true;
    case IDM_TRK_DONE:
      s->Begin(QM_BEGIN_TAG);
      // The test sits inside the change so that Begin is matched by Accept on either path.
      if (t >= 0) s->SetDone(t, !s->IsDone(t));
      s->Accept("Toggle lock");
      return true;
    case IDM_VIDUDA_LOCKALL: SetLocks(view, "Lock all", 1); return true;
    case IDM_VIDUDA_UNLOCKALL: SetLocks(view, "Unlock all", 0); return true;
    case IDM_VIDUDA_ISZWT:
      s->Begin(QM_BEGIN_TAG);
      if (t >= 0) s->SetInt(!IsZwt(s, t), A_TRACKER, t, TrkF::ZeroWeighted);
      s->Accept("Toggle is ZWT");
      return true;
    case IDM_VIDUDA_EXACTIFY:
      s->Begin(QM_BEGIN_TAG);
      // The order matters: frame makes sure there is a tracker before RefuseLocked is asked about
      // it. A refusal skips the edit but still reaches Accept.
      if (frame && !s->RefuseLocked(t)) Exactify(s, t, f);
      s->Accept("Set exact key");
      return true;
    case IDM_VIDUDA_GENAUTO:
      if (!frame) return true;
      s->Begin(QM_BEGIN_TAG);
      if (!s->RefuseLocked(t)) s->GenerateKeys(t);
      s->Accept("Generate autokeys");
      return true;
    case IDM_VIDUDA_STROBE_THIS:
      if (frame) SetTileByte(s, kTileStrobeId, t, f, GetTileByte(s, kTileStrobeId, t, f) ? 0 : 1);
      return true;
    case IDM_VIDUDA_UNSTROBE_ALL: FillAll(view, kTileStrobeId, 0); return true;
    case IDM_VIDUDA_STROBE_ALL_FRMS:
      if (t >= 0) FillTileBytes(view, kTileStrobeId, t, 1);
      return true;
    case IDM_VIDUDA_UNSTROBE_ALL_FRMS:
      if (t >= 0) FillTileBytes(view, kTileStrobeId, t, 0);
      return true;
    case IDM_VIDUDA_STROBE_ALL_TRK: SetOnFrame(view, kTileStrobeId, f, 1); return true;
    case IDM_VIDUDA_UNSTROBE_ALL_TRK: SetOnFrame(view, kTileStrobeId, f, 0); return true;
    case IDM_VIDUDA_EXPAND_THIS:
      if (frame) ToggleTileExpansion(view, t, f);
      return true;
    case IDM_VIDUDA_CLOSE_ALL: FillAll(view, kTileExpandId, 0); return true;
    // Writes the full value at once, without the stepwise animation used for a single tile or
    // frame.
    case IDM_VIDUDA_EXPAND_ALL: FillAll(view, kTileExpandId, 127); return true;
    case IDM_VIDUDA_EXPAND_ALL_FRMS:
      if (t >= 0) FillTileBytes(view, kTileExpandId, t, 127);
      return true;
    case IDM_VIDUDA_CLOSE_ALL_FRMS:
      if (t >= 0) FillTileBytes(view, kTileExpandId, t, 0);
      return true;
    case IDM_VIDUDA_EXPAND_ALL_TRK: AnimateOnFrame(view, tile, true); return true;
    case IDM_VIDUDA_CLOSE_ALL_TRK: AnimateOnFrame(view, tile, false); return true;
    case IDM_VIDUDA_BIGTILES:
      // The flag flips first because the two calls take no arguments and work from the view's own
      // state.
      view->bigTiles = !view->bigTiles;
      view->LoadTileSizes();
      view->SetupViewport();
      return true;
    case IDM_VIDUDA_FORCEROW: view->forceRow = !view->forceRow; return true;
    case IDM_GRH_KILLMENUGHOST: ToggleMenuGhost(); return true;
    default: return false;
  }
}
