/*
 * Feeds the tooltips of the perspective views. InstallPerspectTips fills ThePerspTipHook with
 * three functions that create, message and delete a PerttipHolder, passed around as a void
 * pointer. The holder's GetTipText hands the mouse point to PerspectTipText, which stops at the
 * first source that answers. A note's text comes from NoteTip, which looks up the shot's camera by
 * scanning the objects.
 */
#include "persp/panels/perttip.h"

#include <cstring>
#include <memory>

#include "camview/camlayers.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspoverlay.h"
#include "persp/persptiphook.h"
#include "platform/view.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/thing.h"
#include "ui/oglmovable.h"

namespace {

// Reads the field only if it holds an integer; another type gives the fallback.
int IntOr(QilI* s, int table, int row, int field, int fallback) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : fallback;
}

// The camera of a shot: the first object that hosts itself on that shot.
int CameraOfShot(QilI* s, int shot) {
  // A Host that is not an integer reads as -1 and so never equals a row number: row 4 matches only
  // when its Host is 4.
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n; ++o)
    if (IntOr(s, A_OBJ, o, ObjF::Host, -1) == o && IntOr(s, A_OBJ, o, ObjF::Shot, -1) == shot) return o;
  return -1;
}

void NoteTip(QilI* s, int note, Str* out) {
  Str name;
  name.Printf("Note%d", IntOr(s, A_NOTE, note, NoteF::Number, 0));
  const int shot = NoteShotRow(s, note);
  if (shot < 0) {
    out->Printf("%s, %s", name.Text(), "all cameras");
    return;
  }
  const int camera = CameraOfShot(s, shot);
  Str cameraName;
  if (camera >= 0 && s->GetSafeType(A_OBJ, camera, ObjF::Name) == DT_STR) s->GetString(&cameraName, A_OBJ, camera, ObjF::Name);
  // The offset turns stored frames into the numbers shown: 0 to 9 with an offset of 1 reads
  // "frames 1 to 10".
  const int g = s->GetShotFrameUIOffset(shot);
  out->Printf("%s, frames %d to %d, %s", name.Text(), IntOr(s, A_NOTE, note, NoteF::FirstFrame, 0) + g,
              IntOr(s, A_NOTE, note, NoteF::LastFrame, 0) + g, cameraName.Text());
}

}  // namespace

bool PerspectTipText(Perspect* view, int x, int y, Str* out) {
  QilI* s = view->scene;
  // Emptied first, so a miss leaves no text from an earlier call.
  out->Empty();
  if (view->toolbars) {
    // The returned Str belongs to this function, and the unique_ptr frees it after the copy.
    if (std::unique_ptr<Str> tip{OGLMovableBars::GetTipText(view->toolbars, x, y)}) {
      *out = *tip;
      return true;
    }
  }
  const int frame = view->ViewFrame();
  const int note = HitPerspectNote(view, x, y, frame);
  if (note >= 0) {
    NoteTip(s, note, out);
  } else {
    std::unique_ptr<Thing> item(PickPerspectThing(view, x, y, 0));
    if (!item) return false;
    if (item->GetKind() == KIND_TRACKER)
      s->GetInfoText(item->GetTracker(), frame, out);
    else
      item->GetName(*out);
  }
  if (out->Len() > kPerspTipMax) {
    Str cut;
    cut.SetMid(*out, 0, kPerspTipMax);
    out->Move(cut);
  }
  // An item whose name is empty counts as no tip.
  return !out->IsEmpty();
}

// The local text ends with the call, so the result is a heap copy from strdup, to be released with
// free.
char* PerttipHolder::GetTipText(HWND, POINT pt) {
  Str text;
  return PerspectTipText(owner, pt.x, pt.y, &text) ? strdup(text.Text()) : nullptr;
}

void PerttipHolder::RedrawOwner() {
  if (owner->window) RedrawWindow(owner->window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void InstallPerspectTips() {
  PerspTipHook hook;
  hook.create = [](Perspect* view, HWND window) -> void* {
    auto* holder = new PerttipHolder(view);
    holder->HandleMessage(window, WM_CREATE, 0, 0);
    return holder;
  };
  hook.message = [](void* holder, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    static_cast<PerttipHolder*>(holder)->HandleMessage(window, msg, wParam, lParam);
  };
  // The cast must name the type that create allocated, since a void pointer carries no destructor.
  hook.destroy = [](void* holder) { delete static_cast<PerttipHolder*>(holder); };
  ThePerspTipHook = hook;
}
