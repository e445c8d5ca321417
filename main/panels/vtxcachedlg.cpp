/*
 * Runs the vertex cache dialog and holds the rules that give a newly chosen file its axis mode and
 * frame offset. A shared floating-window procedure is given a table of functions from here for
 * setup, buttons, spinner and refresh. Edits go through SetMeshVertexCache between the scene's
 * Begin and Accept, while a declined file choice or a cancelled drag ends in Cancel. Refreshing
 * works the other way and fills the controls from the mesh's fields. The one value kept here
 * between messages is gOffsetApplied, which belongs to the spinner drag in progress.
 */
#include "panels/vtxcachedlg.h"

#include <strings.h>

#include <climits>
#include <cmath>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "duzeruzur/vtxcache.h"
#include "mesh/data/gmcache.h"
#include "panels/floatwin.h"
#include "panels/meshpanelhooks.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/shortcut.h"
#include "ui/panels/translate.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kVertexCacheMenu = 40751;  // the view state's window kind
constexpr double kOffsetLimit = 10000000;
constexpr int kCacheFileKind = 4;
// Enable walks this list, so a control missing from it would stay usable with no mesh selected.
constexpr int kControls[] = {IDC_VTXC_FILE, IDC_VTXC_CLEAR, IDC_VTXC_SHOW,
                             IDC_VTXC_ZUP, IDC_VTXC_YUP,   IDC_VTXC_OFFSET};

const ToolTipRow kVertexCacheTips[] = {
    {IDC_VTXC_FILE, "Set a vertex cache file name."},
    {IDC_VTXC_CLEAR, "Clear the vertex cache from the mesh."},
    {IDC_VTXC_SHOW, "Open the folder containing the selected mesh's vertex cache. "},
    {IDC_VTXC_ZUP, "The vertex cache is built for Z-Up display."},
    {IDC_VTXC_YUP, "The vertex cache is built for Y-Up display."},
    {IDC_VTXC_OFFSET,
     "Create an offset between the Quillmere frame number (with match-frames off, ie from the beginning of the shot "
     "media, to the frame number of the vertex cache, sliding the vertex cache in time."},
    {0, nullptr},
};

// Pairs of label and pattern, each ended by a null. The literal's own terminator after the last \0
// gives the double null that ends the list.
const char kCacheFilter[] =
    "Vertex Cache Files\0*.abc;*.mcx;*.mdd;*.pc2\0"
    "3dsmax .pc2 Files\0*.pc2\0"
    "Alembic .abc Files\0*.abc\0"
    "Lightwave .mdd Files\0*.mdd\0"
    "Maya .mcx Files\0*.mcx\0";

// Whether the drag under way has written an offset: its end names the step
// after it even when the end comes as a message of its own.
bool gOffsetApplied = false;

int SelectedCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }
int SelectedAt(QilI* s, int i) { return s->GetInt(A_SCENE, ScnF::MultiSelection, i); }

// The single selected mesh, or -1 when there is none, several, or the row
// is not a mesh.
int SingleMesh(QilI* s) {
  if (SelectedCount(s) != 1) return -1;
  const int m = SelectedAt(s, 0);
  return m >= 0 && m < s->GetSafeCount(A_MESH) ? m : -1;
}

// Gives an empty string when the field holds no text, so callers need only test for empty.
void CacheFile(QilI* s, int mesh, Str* out) {
  out->Set("");
  if (s->GetSafeType(A_MESH, mesh, MeshF::VertexCache) == DT_STR) s->GetString(out, A_MESH, mesh, MeshF::VertexCache);
}

// Gives 0 when there is no valid active shot or the field is unset, so the offset arithmetic can
// go ahead without checks.
int ShotInt(QilI* s, int field) {
  const int shot = s->activeShot;
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT) || s->GetSafeType(A_SHOT, shot, field) == DT_NUL) return 0;
  return s->GetInt(A_SHOT, shot, field);
}

void SetFile(QilI* s, HWND hwnd) {
  const int mesh = SingleMesh(s);
  if (mesh < 0) return;
  // The edit opens before the file chooser, so every way out from here on must reach either Accept
  // or Cancel.
  s->Begin(QM_BEGIN_TAG);
  Str path;
  CacheFile(s, mesh, &path);
  if (!TheMeshPanelHooks().chooseFile(0, &path, 260, kCacheFilter, "Select Vertex Cache File", hwnd,
                                      kCacheFileKind)) {
    s->Cancel();
    return;
  }
  // Without preferences -1 is passed, which lets the file's extension decide.
  const int axis = VertexCacheAxisModeFor(path.Text(), TheWFPrefs ? TheWFPrefs->GetInt(kPrefVertexCacheAxis) : -1);
  SetMeshVertexCache(s, mesh, path.Text(), axis, VertexCacheStartOffset(s, path.Text()));
  s->Accept("Set vertex cache");
}

void Clear(QilI* s) {
  const int n = SelectedCount(s);
  if (n < 1) return;
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0; i < n; ++i) {
    const int m = SelectedAt(s, i);
    // The empty path removes the file. A null path, as SetAxis passes, is the different case of an
    // edit that does not concern the file.
    if (m >= 0 && m < s->GetSafeCount(A_MESH)) SetMeshVertexCache(s, m, "", -1, INT_MIN);
  }
  s->Accept("Clear vertex cache");
  // Drawing data built from the old cache must go, and once after the loop serves all the meshes.
  FlushMeshGLCaches(s);
}

void Show(QilI* s) {
  const int mesh = SingleMesh(s);
  if (mesh < 0) return;
  Str path;
  CacheFile(s, mesh, &path);
  if (path.IsEmpty()) return;
  Str drive, folder, name, ext, where;
  path.SplitPath(&drive, &folder, &name, &ext);
  where.MakePathStrs(&drive, &folder, nullptr, nullptr);
  TheMeshPanelHooks().shellOpen(s->mainWindow, "open", where.Text(), nullptr, nullptr, 1);
}

void SetAxis(QilI* s, int axis) {
  const int n = SelectedCount(s);
  if (n < 1) return;
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0; i < n; ++i) {
    const int m = SelectedAt(s, i);
    // INT_MIN stands for "no offset given". Zero could not do that, being an ordinary offset.
    if (m >= 0 && m < s->GetSafeCount(A_MESH)) SetMeshVertexCache(s, m, nullptr, axis, INT_MIN);
  }
  s->Accept("Set axis-up mode");
  FlushMeshGLCaches(s);
}

void Command(QilI* s, HWND hwnd, int id, int code) {
  NoteCommandContext(hwnd, WM_COMMAND, MAKEWPARAM(id, code), 0);
  if (code != kButtClick) return;  // a right or double click is no choice
  switch (id) {
    case IDC_VTXC_FILE: SetFile(s, hwnd); break;
    case IDC_VTXC_CLEAR: Clear(s); break;
    case IDC_VTXC_SHOW: Show(s); break;
    case IDC_VTXC_ZUP: SetAxis(s, 0); break;
    case IDC_VTXC_YUP: SetAxis(s, 1); break;
    // An unknown id leaves here and so skips the view refresh below.
    default: return;
  }
  UpdateAllViews(s, 0);
}

// The low word of wParam is the control and the bits above it are the spinner's flags, several of
// which may come in one message. A drag from 0 through 5 to 8 writes 5, cancels back to 0, writes
// 8, and the drag's end accepts a single step from 0 to 8.
void OffsetSpinner(QilI* s, HWND hwnd, WPARAM wParam) {
  if (LOWORD(wParam) != IDC_VTXC_OFFSET) return;
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  // Compared as a whole, not as a bit, so this branch runs only when cancel is the sole flag.
  if (flags == SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    gOffsetApplied = false;
    FlushMeshGLCaches(s);
  } else {
    if (flags & SPN_DRAGBEGIN) {
      if (!s->holding) s->Begin(QM_BEGIN_TAG);
      gOffsetApplied = false;
    }
    if (flags & SPN_CHANGED) {
      // Each value applies to the mesh as it was before the drag.
      if (s->holding) s->Cancel();
      s->Begin(QM_BEGIN_TAG);
      gOffsetApplied = false;
      const int mesh = SingleMesh(s);
      Spinner* sp = SpinnerOf(GetDlgItem(hwnd, IDC_VTXC_OFFSET));
      if (mesh >= 0 && sp) {
        // The null path and the axis of -1 mark the parts this edit does not set. The spinner's
        // limits keep the rounded value well inside an int.
        SetMeshVertexCache(s, mesh, nullptr, -1, static_cast<int>(std::lround(sp->value)));
        gOffsetApplied = true;
      }
    }
    // Tested after the change, so a message carrying both flags writes its value before the step
    // is accepted.
    if ((flags & SPN_DRAGEND) && s->holding) {
      s->Accept(gOffsetApplied ? "Set vtxc cache offset" : "Unknown?");
      gOffsetApplied = false;
    }
  }
  UpdateAllViews(s, 0);
}

void SetUp(QilI*, HWND hwnd) {
  if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, IDC_VTXC_OFFSET))) {
    sp->kind = kSpinnerInteger;
    sp->decimals = 0;
    sp->minimum = sp->softMinimum = -kOffsetLimit;
    sp->maximum = sp->softMaximum = kOffsetLimit;
    sp->step = 1;
    sp->defaultValue = 0;
    SpinnerSetValue(sp, 0);
  }
}

void Enable(HWND hwnd, bool on) {
  for (int id : kControls) {
    HWND item = GetDlgItem(hwnd, id);
    if (!item) continue;
    if (Butt* b = ButtOf(item))
      Butt::Enable(b, on);
    else
      EnableWindow(item, on);
    // A spinner has a flag of its own besides the window's enabled state, and both must agree.
    if (Spinner* sp = SpinnerOf(item)) sp->enabled = on ? 1 : 0;
  }
}

void SetCaption(HWND hwnd, const char* text) {
  HWND item = GetDlgItem(hwnd, IDC_VTXC_FILE);
  if (Butt* b = ButtOf(item))
    Butt::SetText(b, text);
  else if (item)
    SetWindowText(item, text);
}

}  // namespace

const ToolTipRow* VertexCacheTips() { return kVertexCacheTips; }

int VertexCacheAxisModeFor(const char* path, int preference) {
  // A preference of 0 or 1 wins over the extension; only a negative one lets the file type decide.
  if (preference >= 0) return preference;
  Str p(path ? path : ""), drive, folder, name, ext;
  p.SplitPath(&drive, &folder, &name, &ext);
  return AsciiCaseCompare(ext.Text(), ".pc2") == 0 ? 0 : 1;
}

// With a cache of 100 frames starting at 1 and a 300-frame shot playing 10 to 109, the range is
// 100 frames long and holds the cache, so the offset is 1 - 10 = -9. Were the shot 100 frames long
// too, the offset would stay 1.
int VertexCacheStartOffset(QilI* s, const char* path) {
  VertexCache cache;
  if (!cache.Load(path) || !cache.Loaded()) return 0;
  const int start = ShotInt(s, ShotF::Start), stop = ShotInt(s, ShotF::Stop);
  int frames = ShotInt(s, ShotF::FrameCount);
  const int interlace = ShotInt(s, ShotF::Interlace);
  if (interlace == 1 || interlace == 2) frames *= 2;
  int offset = cache.firstFrame;
  if (frames != cache.frameCount && stop - start + 1 >= cache.frameCount) offset -= start;
  return offset;
}

void RefreshVertexCacheDialog(QilI* s, HWND hwnd) {
  if (!hwnd) return;
  const int mesh = SingleMesh(s);
  Enable(hwnd, mesh >= 0);
  // The axis buttons and the spinner keep their last values here, greyed out; only the caption is
  // reset.
  if (mesh < 0) {
    SetCaption(hwnd, "Set file");
    return;
  }
  Str path, drive, folder, name, ext;
  CacheFile(s, mesh, &path);
  path.SplitPath(&drive, &folder, &name, &ext);
  // Shows the bare name: "walk" for a file called walk.abc.
  SetCaption(hwnd, path.IsEmpty() ? "Set file" : name.Text());
  // A mesh with no axis stored shows as Z-up.
  const bool yUp = s->GetSafeType(A_MESH, mesh, MeshF::VertexCacheAxis) != DT_NUL &&
                   s->GetInt(A_MESH, mesh, MeshF::VertexCacheAxis) != 0;
  CheckDlgButton(hwnd, IDC_VTXC_YUP, yUp ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, IDC_VTXC_ZUP, yUp ? BST_UNCHECKED : BST_CHECKED);
  if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, IDC_VTXC_OFFSET))) {
    const int offset = s->GetSafeType(A_MESH, mesh, MeshF::VertexCacheOffset) != DT_NUL
                           ? s->GetInt(A_MESH, mesh, MeshF::VertexCacheOffset)
                           : 0;
    SpinnerSetValue(sp, offset);
  }
}

INT_PTR VertexCacheDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Static because the table is the same for every message and need be built only once.
  static const FloatingWindowKind kind{kVertexCacheTemplate, kVertexCacheMenu, &QilI::vertexCacheDialog,
                                       kVertexCacheTips,     SetUp,            Command,
                                       OffsetSpinner,        RefreshVertexCacheDialog};
  return FloatingWindowProc(kind, hwnd, msg, wParam, lParam);
}

void ToggleVertexCacheDialog(QilI* s) {
  ToggleFloatingWindow(s, s->vertexCacheDialog, kVertexCacheTemplate, VertexCacheDialogProc);
}
