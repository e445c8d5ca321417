/*
 * One undo step spans the gesture: ButtonDown opens it with Begin, ButtonUp closes it with Accept
 * and Cancel rolls it back. ButtonDown builds the paired tracker and then marks a sub-start; Drag
 * returns to that mark at each move and writes a single key, measured from the anchor in pos,
 * pressX and pressY. Those fields and newTracker carry the state between calls, so Drag relies on
 * a ButtonDown that was not refused.
 */
#include "persp/permodepair.h"

#include "persp/perspect.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

void (*ThePerspPairAlert)() = [] { MessageBeep(0); };

namespace {

// The image aspect of the partner camera's shot, read afresh at every move.
double PartnerAspect(QilI* s, int camera) {
  const int shot = s->GetInt(A_OBJ, camera, ObjF::Shot);
  const double a = shot >= 0 && shot < s->GetSafeCount(A_SHOT) ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 0;
  // A shot row out of range or an aspect of zero or less counts as 1, so the vertical scale never
  // becomes 0.
  return a > 0 ? a : 1;
}

void ClearList(QilI* s, int t, int field) {
  const int n = s->GetSafeCount(A_TRACKER, t, field);
  if (n > 0) s->Delete(n, A_TRACKER, t, field, 0);
}

}  // namespace

int AddPairMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const int partner = s->GetStereoPartnerObj(s->activeObject).row;
  int source = -1;
  if (partner >= 0 && view->ViewCameraObject() == partner) {
    s->RefreshSelection();
    if (s->SelectedCount() == 1) source = s->GetSelected(0);
  }
  // A source that already has an opposite is refused too. This comes before Begin, so a refusal
  // leaves no undo step open.
  if (source < 0 || s->GetOpposite(source) >= 0) {
    if (ThePerspPairAlert) ThePerspPairAlert();
    return 0;
  }
  s->Begin(QM_BEGIN_TAG);
  const int frame = view->ViewFrame();
  const double W = view->clientWidth > 0 ? view->clientWidth : 1, H = view->clientHeight > 0 ? view->clientHeight : 1;
  const double z = view->zoom2D, a = PartnerAspect(s, partner);
  // Pixel centre to image coordinates: with W 800, zoom 1 and no offset, x = 599 gives 599.5 * 2 /
  // 800 - 1 = 0.49875.
  const double u = ((x + 0.5) * 2 / W - 1) / z + view->offset2D[0];
  const double v = (((y + 0.5) * 2 / H - 1) / z - view->offset2D[1]) * a / (W / H);
  const int t = s->CloneTracker(source, nullptr, false);
  newTracker = t;
  // An automatic name for now: the pairing then names the two alike.
  s->SetName(t, "Tracker");
  s->SetInt(0, A_TRACKER, t, TrkF::Selected);
  s->SetInt(partner, A_TRACKER, t, TrkF::Owner);
  s->RebuildObjectTrackerLists();
  // A clone of a locked tracker is unlocked first: the pairing writes it.
  if (s->GetSafeType(A_TRACKER, t, TrkF::IsDone) == DT_INT && s->GetInt(A_TRACKER, t, TrkF::IsDone))
    s->SetInt(0, A_TRACKER, t, TrkF::IsDone);
  s->LinkStereoPair(t, 0);
  // The clone's own enables, keys and track go before the first key is set for the partner's view.
  for (int field : {TrkF::Enable, TrkF::HandKeys, TrkF::Track}) ClearList(s, t, field);
  s->SetEnable(t, frame, true);
  s->SetKey(t, frame, u, v, false);
  s->TrackFrame(t, frame);
  pressX = x, pressY = y;
  pos[0] = u, pos[1] = v;
  gain = 0.25;
  // The new tracker stays; each move redoes only its key.
  s->SetSubStart();
  s->SyncCache();
  UpdateAllViews(s, 0);
  return 2;
}

int AddPairMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  s->RevertToSubStart();
  const double g = GetAsyncKeyState(VK_CONTROL) < 0 ? double(0.02f) : GetAsyncKeyState(VK_SHIFT) < 0 ? 2.0 : 0.25;
  const double W = view->clientWidth > 0 ? view->clientWidth : 1, z = view->zoom2D;
  const double a = PartnerAspect(s, s->GetInt(A_TRACKER, newTracker, TrkF::Owner));
  // H cancels out of the vertical scale, so both axes divide by W. With W 800 and zoom 1, 40
  // pixels at gain 0.25 move the key by 0.025; at Control's 0.02 they move it by 0.002.
  const double p[2] = {pos[0] + gain * 2 * (x - pressX) / (z * W), pos[1] + gain * 2 * (y - pressY) * a / (z * W)};
  if (g != gain) {
    // A modifier change keeps the movement so far and goes on from here.
    pos[0] = p[0], pos[1] = p[1];
    pressX = x, pressY = y;
    gain = g;
  }
  const int frame = view->ViewFrame();
  s->SetKey(newTracker, frame, p[0], p[1], false);
  s->TrackFrame(newTracker, frame);
  return 2;
}

int AddPairMode::ButtonUp(Perspect* view, int, int, int) {
  view->scene->Accept("Add Stereo 2nd");
  UpdateAllViews(view->scene, 0);
  return 1;
}

void AddPairMode::Cancel(Perspect* view) {
  view->scene->Cancel();
  view->scene->SyncCache();
}
