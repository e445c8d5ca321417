// A shot's separate alpha: see the header.
#include "ui/alphaattach.h"

#include "core/base/str.h"
#include "mesh/data/gmcache.h"
#include "platform/dialog.h"
#include "scene/shots/shotfilters.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/types/fields.h"
#include "ui/filedlg.h"
#include "ui/viewrefresh.h"

namespace {

// One change between two validation records, so undo and redo reopen the
// shot's images with the alpha they name.
template <typename F>
void AlphaChange(QilI* s, int shot, const char* label, F body) {
  // The body's writes must fall between the two records and before Accept, so that they form one
  // undo step with them.
  s->Begin(QM_BEGIN_TAG);
  s->Put(new UndoValidateShot(s, shot, 0, 1, 1));
  body();
  s->Put(new UndoValidateShot(s, shot, 1, 1, 1));
  s->Accept(label);
  // The records serve undo and redo; the change itself reopens the images here. The caches are
  // flushed before the views redraw, so old images are not shown again.
  s->ReopenShot(shot);
  FlushMeshGLCaches(s);
  UpdateAllViews(s, 0);
}

// The default spline ignored, so the matte alone decides what is tracked.
void ConfigureForMatte(QilI* s, int shot) {
  s->SetInt(2, A_SHOT, shot, ShotF::AlphaLevels);
  const int camera = s->GetShotCamera(shot);
  if (camera >= 0) s->SetDouble(1.0, A_OBJ, camera, ObjF::RotoAlpha);
  if (s->GetSafeCount(A_SHOT, shot, ShotF::Splines) > 0) {
    const int spline = s->GetInt(A_SHOT, shot, ShotF::Splines, 0);
    // The listed spline index is checked against the spline table before it is written to.
    if (spline >= 0 && spline < s->GetSafeCount(A_SPLINE)) s->SetInt(1, A_SPLINE, spline, SplF::Ignored);
  }
}
}  // namespace

bool SetAlphaSequence(QilI* s, HWND owner, int shot) {
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return false;
  Str current;
  if (s->GetSafeType(A_SHOT, shot, ShotF::AlphaName) == DT_STR) s->GetString(&current, A_SHOT, shot, ShotF::AlphaName);
  Str path(current);
  // The dialog starts at the present alpha or, when there is none, at the shot's own images.
  if (path.IsEmpty()) s->GetString(&path, A_SHOT, shot, ShotF::Name);
  if (!RunFileDialogStr(0, &path, 1024, ShotFilterList("Image Files"), "Select Alpha Image Sequence", owner, 0)) {
    // Cancelling the dialog doubles as the way to remove an alpha, so the question is asked only
    // if one is set. False means nothing was changed.
    if (current.IsEmpty() ||
        MessageBox(owner, "Remove the existing separate alpha sequence?", "Quillmere", MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
    AlphaChange(s, shot, "Clear separate alpha sequence", [&] {
      s->SetString("", A_SHOT, shot, ShotF::AlphaName);
      s->SetInt(0, A_SHOT, shot, ShotF::KeepAlpha);
    });
    return true;
  }
  // Stays IDNO when the question is not asked, so the splines are left alone.
  int answer = IDNO;
  if (s->IsShotRotoFullFrame(shot)) {
    answer = MessageBox(owner, "Configure for camera auto-tracking with a binary matte by ignoring the default spline?",
                        "Quillmere", MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancel here drops the chosen file too, before anything is written.
    if (answer == IDCANCEL) return false;
  }
  AlphaChange(s, shot, "Set separate alpha sequence", [&] {
    s->SetString(path.Text(), A_SHOT, shot, ShotF::AlphaName);
    s->SetInt(1, A_SHOT, shot, ShotF::KeepAlpha);
    // Runs inside the same change, so one undo takes back the alpha and the matte setup together.
    if (answer == IDYES) ConfigureForMatte(s, shot);
  });
  return true;
}
