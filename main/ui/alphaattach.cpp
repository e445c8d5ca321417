// A shot's separate alpha: see the header.
#include "ui/alphaattach.h"

#include "core/base/str.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "ui/filedlg.h"
#include "ui/viewrefresh.h"

namespace {
constexpr char kAlphaFilter[] =
    "Alpha Images\0*.png;*.tif;*.tiff;*.tga;*.bmp;*.jpg;*.jpeg;*.exr;*.dpx;*.sgi\0All Files\0*.*\0";
}  // namespace

bool AttachAlphaSequence(QilI* s, HWND owner, int shot) {
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return false;
  Str path;
  if (s->GetSafeType(A_SHOT, shot, ShotF::AlphaName) == DT_STR) s->GetString(&path, A_SHOT, shot, ShotF::AlphaName);
  if (path.IsEmpty()) s->GetString(&path, A_SHOT, shot, ShotF::Name);
  if (!RunFileDialogStr(0, &path, 1024, kAlphaFilter, "Open an image of the alpha sequence", owner, 0)) return false;
  s->Begin(QM_BEGIN_TAG);
  s->SetString(path.Text(), A_SHOT, shot, ShotF::AlphaName);
  s->Accept("Add separate alpha");
  s->ReopenShot(shot);
  UpdateAllViews(s, 0);
  return true;
}
