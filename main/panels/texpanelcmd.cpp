// The texture panel's commands and spinners.
#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "core/typednumber.h"
#include "image/writerchoice.h"
#include "mesh/data/gmcache.h"
#include "mesh/texextract.h"
#include "mesh/texstore.h"
#include "panels/meshpanelhooks.h"
#include "panels/spinner.h"
#include "panels/texpanel.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/prefscript.h"
#include "ui/panels/butt.h"
#include "ui/viewrefresh.h"

using texpanel::Creates;
using texpanel::FileName;
using texpanel::HasTextureData;
using texpanel::SelectedCount;
using texpanel::SelectedMesh;

namespace {

// Script tools are started by command numbers counted up from here: tool 3 is command 54003.
constexpr int kToolCommandBase = 54000;
constexpr int kTextureFileKind = 1;

// Labels and patterns alternate, each ended by a zero byte. The last written zero plus the
// literal's own terminator form the double zero that ends a Windows filter list, so the final one
// must stay.
const char kOpenFilter[] =
    "Image Files\0*.bmp;*.cin;*.dpx;*.jpg;*.exr;*.png;*.psd;*.sgi;*.tga;*.tif\0"
    "Bitmap Image\0*.bmp\0Cineon Image\0*.cin\0DPX Image\0*.dpx\0JPEG Image\0*.jpg\0OpenEXR Image\0*.exr\0"
    "PNG Image\0*.png\0Photoshop Image\0*.psd\0SGI Image\0*.sgi\0Targa Image\0*.tga\0TIFF Image\0*.tif\0";
// Used when the mesh creates its texture. Photoshop files are left out here, though the open
// filter accepts them.
const char kSaveFilter[] =
    "Bitmap Image\0*.bmp\0Cineon Image\0*.cin\0DPX Image\0*.dpx\0JPEG Image\0*.jpg\0OpenEXR Image\0*.exr\0"
    "PNG Image\0*.png\0SGI Image\0*.sgi\0Targa Image\0*.tga\0TIFF Image\0*.tif\0";

// The pointer leads to this call's own copy of the mesh number, so nothing written through it
// reaches the caller.
int DefaultExtract(QilI* s, HWND owner, int mesh) { return ComputeCancelableTexture(s, owner, &mesh); }

// The selected meshes, stale rows left out.
std::vector<int> Selection(QilI* s) {
  // A copy of the rows, so the callers loop over a fixed list while they write to the scene.
  std::vector<int> rows;
  for (int i = 0, n = SelectedCount(s); i < n; ++i)
    if (SelectedMesh(s, i) >= 0) rows.push_back(SelectedMesh(s, i));
  return rows;
}

int MeshInt(QilI* s, int mesh, int field) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_NUL ? 0 : s->GetInt(A_MESH, mesh, field);
}

void Refresh(QilI* s) { UpdateAllViews(s, 0); }

// The caches go before the redraw; in the other order the views would draw once more from the old
// textures.
void Flush(QilI* s) {
  FlushMeshGLCaches(s);
  Refresh(s);
}

// Sets an integer field of every selected mesh as one step.
void SetAll(QilI* s, int field, int value, const char* label) {
  // With nothing selected this returns before Begin, so no empty step lands in the undo list.
  // Otherwise the one Begin and Accept pair makes the change to all meshes a single undo.
  const std::vector<int> rows = Selection(s);
  if (rows.empty()) return;
  s->Begin(QM_BEGIN_TAG);
  for (int m : rows) s->SetInt(value, A_MESH, m, field);
  s->Accept(label);
}

// A two-state field: every mesh gets the opposite of the first one's state.
void FlipAll(QilI* s, int field, const char* label) {
  const std::vector<int> rows = Selection(s);
  if (rows.empty()) return;
  // Mixed meshes end up alike: with states 1, 0, 0 the first is on, so all three become 0, and the
  // next click sets all three to 1.
  SetAll(s, field, MeshInt(s, rows[0], field) ? 0 : 1, label);
}

void WriteCreatedTextures(QilI* s) {
  for (int m : Selection(s))
    if (HasTextureData(s, m) && Creates(s, m)) SaveTextureToFile(s, m);
}

void SetFile(QilI* s, HWND hwnd) {
  const std::vector<int> rows = Selection(s);
  if (rows.size() != 1) return;
  const int m = rows[0];
  // The same button names an output file for a mesh that creates its texture and an input file for
  // one that doesn't, which decides the dialog, its filter and its title.
  const bool create = Creates(s, m);
  Str path;
  FileName(s, m, &path);
  // The path goes in as the current name and comes back as the chosen one. Backing out returns
  // before Begin, so the scene is untouched.
  if (!TheMeshPanelHooks().chooseFile(create ? 1 : 0, &path, 260, create ? kSaveFilter : kOpenFilter,
                                      create ? "Save texture file name" : "Open texture file name", hwnd,
                                      kTextureFileKind))
    return;
  s->Begin(QM_BEGIN_TAG);
  s->SetString(path.Text(), A_MESH, m, MeshF::TextureFile);
  // For a created texture the name is only a destination, so nothing is read and the step counts
  // as successful. Otherwise the image is loaded inside the same step as the name, and one undo
  // takes back both.
  const bool read = create || ReadTextureFromFile(s, m, 1);
  // The name is accepted whether or not the read worked. The message box comes after Accept, so no
  // step is open while it waits for the user.
  s->Accept("Mesh Texture Filename");
  Flush(s);
  if (!read) MessageBox(s->mainWindow, "Could not read texture file", "Quillmere", MB_OK | MB_ICONERROR);
}

void Rotate(QilI* s, int value) {
  // Also catches the -1 that CB_GETCURSEL gives when nothing is selected. The upper bound follows
  // the eight entries of kFlips.
  if (value < 0 || value > 7) return;
  const std::vector<int> rows = Selection(s);
  if (rows.empty()) return;
  s->Begin(QM_BEGIN_TAG);
  for (int m : rows) {
    // Stored before the file work, so the read or save below sees the new orientation.
    s->SetInt(value, A_MESH, m, MeshF::TexFlip);
    Str file;
    FileName(s, m, &file);
    // A mesh with an input file has it read again, and a created texture that has data is written
    // out again. A mesh that fits neither case just keeps the new value for later.
    if (!Creates(s, m) && !file.IsEmpty())
      ReadTextureFromFile(s, m, 0);
    else if (Creates(s, m) && HasTextureData(s, m))
      SaveTextureToFile(s, m);
  }
  s->Accept("Texture Rotation");
  FlushMeshGLCaches(s);
}

void CreateTexture(QilI* s) {
  const std::vector<int> rows = Selection(s);
  if (rows.empty()) return;
  // The first mesh decides for all, as in FlipAll. This isn't done through FlipAll because
  // switching on must also record the shot in the same step.
  const int on = Creates(s, rows[0]) ? 0 : 1;
  s->Begin(QM_BEGIN_TAG);
  for (int m : rows) {
    s->SetInt(on, A_MESH, m, MeshF::TextureMode);
    // The active shot is stored as the source only when creation is switched on; switching off
    // leaves the stored shot as it was.
    if (on) s->SetInt(s->activeShot, A_MESH, m, MeshF::TexShot);
  }
  s->Accept("Create Texture");
}

int DeleteMode() {
  // The high bit means the key is down. Control is tested first, so it wins when both keys are
  // held.
  if (GetKeyState(VK_CONTROL) & 0x8000) return 8;
  if (GetKeyState(VK_SHIFT) & 0x8000) return 4;
  return 0;
}

void EnableKeys(QilI* s, HWND hwnd, int code) {
  const std::vector<int> rows = Selection(s);
  // Keys are set or deleted at the current frame, so a negative frame is refused before a step is
  // opened.
  if (rows.empty() || s->currentFrame < 0) return;
  s->Begin(QM_BEGIN_TAG);
  if (code == kButtRightClick) {
    const int mode = DeleteMode();
    for (int m : rows) {
      BinKeys keys;
      keys.Attach(s, A_MESH, m, MeshF::TexEnable);
      keys.DeleteKeys(s->currentFrame, mode, false);
    }
    s->Accept("Texture enable delete keys");
    return;
  }
  Butt* b = ButtOf(GetDlgItem(hwnd, IDC_TEX_ENABLE));
  // Only 1 counts as on; the mixed state of -1 gives off. If the button can't be found, the keys
  // are set to on.
  const bool on = b ? b->checked > 0 : true;
  for (int m : rows) {
    BinKeys keys;
    keys.Attach(s, A_MESH, m, MeshF::TexEnable);
    keys.SetState(s->currentFrame, on, false);
  }
  s->Accept("Mesh texture enable");
}

// A resolution from the list or, on an edit, the typed decimal integer. A
// typed value below 1 (or no number) is refused: no texture can have it.
void Resolution(QilI* s, HWND hwnd, int id, int code) {
  const int field = id == IDC_TEX_XRES ? MeshF::TexXRes : MeshF::TexYRes;
  const char* label = id == IDC_TEX_XRES ? "Texture XResolution" : "Texture YResolution";
  HWND box = GetDlgItem(hwnd, id);
  char text[64] = "";
  if (code == CBN_SELCHANGE) {
    // The list position is only used to fetch the entry's text; the number in that text is what
    // gets stored, so picking "1024" stores 1024.
    const int position = static_cast<int>(SendMessage(box, CB_GETCURSEL, 0, 0));
    if (position < 0) return;
    SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text));
    SetAll(s, field, std::atoi(text), label);
    return;
  }
  if (code != CBN_EDITCHANGE) return;
  GetWindowText(box, text, sizeof text);
  // Taken as it is typed: what is no whole number yet ("1,024" under en_US
  // as much as "1,") changes nothing, and no sound comes mid-word.
  double typed = 0;
  // The upper bound of 2147483647 is the largest int, so the cast further down can't overflow.
  if (!ReadTypedNumber(text, 0, UserNumberMarks(), TypedNumberForm::kWhole, &typed) || typed < 1 ||
      typed > 0x7FFFFFFF)
    return;
  // Only meshes whose value would change are collected. With meshes at 512 and 1024, typing 1024
  // writes just the first; if all match already, no undo step is made.
  std::vector<int> differing;
  for (int m : Selection(s))
    if (MeshInt(s, m, field) != typed) differing.push_back(m);
  if (differing.empty()) return;
  s->Begin(QM_BEGIN_TAG);
  for (int m : differing) s->SetInt(static_cast<int>(typed), A_MESH, m, field);
  s->Accept(label);
}

// Stores the list position itself, so it fits only the boxes whose entries are in stored order,
// not the resolutions. The count repeats the length given in kChoices and must change with it.
void Choice(QilI* s, HWND hwnd, int id, int field, int count, const char* label) {
  const int value = static_cast<int>(SendMessage(GetDlgItem(hwnd, id), CB_GETCURSEL, 0, 0));
  if (value < 0 || value >= count) return;
  SetAll(s, field, value, label);
}

void Run(QilI* s) {
  const std::vector<int> rows = Selection(s);
  if (rows.empty()) return;
  // All meshes are checked before any work starts. Each one needs creation switched on and at
  // least one texture coordinate; a single unsuitable mesh stops the whole run, and the names are
  // gathered so the user sees them all at once.
  std::string unsuitable;
  for (int m : rows) {
    if (Creates(s, m) && s->GetSafeCount(A_MESH, m, MeshF::TexCoords) > 0) continue;
    Str name;
    if (s->GetSafeType(A_MESH, m, MeshF::Name) == DT_STR) s->GetString(&name, A_MESH, m, MeshF::Name);
    if (!unsuitable.empty()) unsuitable += ", ";
    unsuitable += name.Text();
  }
  if (!unsuitable.empty()) {
    MessageBox(s->mainWindow,
               "Mesh(es) must be set to create a texture, and have texture coordinates for this operation, no "
               "action taken",
               unsuitable.c_str(), MB_OK);
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  bool ok = true;
  // Every run of the click is cancelled when one fails, so the rest would
  // be wasted: the first failure ends the loop.
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    ok = TheTexturePanelHooks().extract(s, s->mainWindow, rows[i]) != 0;
    // Flushed after each mesh, so its new texture shows in the views before the next extraction
    // begins.
    Flush(s);
  }
  if (ok) {
    s->Accept("Run selected textures");
    return;
  }
  // Cancel also takes back the meshes that had succeeded: if the second of three fails, the first
  // loses its new texture and the third is not run. The caches were rebuilt from those results in
  // between, so they are flushed again.
  s->Cancel();
  Flush(s);
  MessageBox(s->mainWindow, "One or more mesh texture calculations failed, all aborted", "Quillmere",
             MB_OK | MB_ICONERROR);
}

void ClearTextures(QilI* s) {
  const std::vector<int> rows = Selection(s);
  if (rows.empty()) return;
  s->Begin(QM_BEGIN_TAG);
  for (int m : rows) {
    s->SetString("", A_MESH, m, MeshF::TextureFile);
    // Removes the image and alpha data along with the name, skipping fields that are already
    // unset. The creation setting and resolution stay, so a later run can fill the texture again.
    for (int field : {MeshF::TexImage, MeshF::TexCompact, MeshF::TexAlpha})
      if (s->GetSafeType(A_MESH, m, field) != DT_NUL) s->Set(DT_NUL, nullptr, 0, A_MESH, m, field);
  }
  s->Accept("Clear texture");
  FlushMeshGLCaches(s);
}

void Options(QilI* s, HWND hwnd) {
  const std::vector<int> rows = Selection(s);
  if (rows.size() != 1) return;
  const int m = rows[0];
  Str file, drive, folder, name, ext;
  FileName(s, m, &file);
  file.SplitPath(&drive, &folder, &name, &ext);
  // The extension selects the writer, and the writer owns the settings dialog, so without one
  // there is nothing to edit.
  if (ext.IsEmpty()) {
    MessageBox(hwnd, "You must set the file name and type to be able to set the compression options for the correct type.",
               "Texture Panel", MB_OK);
    return;
  }
  std::unique_ptr<BaseMovieOutput> writer(CreateMovieOutput(ext.Text()));
  if (!writer || !writer->HasSettings()) {
    Str text("No compression settings for this file type: ");
    text.Append(ext.Text());
    MessageBox(hwnd, text.Text(), "Texture Panel", MB_OK);
    return;
  }
  // The original is kept for comparison, so closing the dialog with the same settings adds no undo
  // step.
  Str before, settings;
  if (s->GetSafeType(A_MESH, m, MeshF::TexCompression) == DT_STR) s->GetString(&before, A_MESH, m, MeshF::TexCompression);
  settings.Set(before.Text());
  writer->EditSettings(hwnd, &settings);
  if (settings != before.Text()) {
    s->Begin(QM_BEGIN_TAG);
    s->SetString(settings.Text(), A_MESH, m, MeshF::TexCompression);
    s->Accept("Texture compression");
  }
  // Outside the comparison above, so an existing created texture is written again even when the
  // settings came back unchanged.
  if (HasTextureData(s, m) && Creates(s, m)) SaveTextureToFile(s, m);
}

void ShowFile(QilI* s) {
  const std::vector<int> rows = Selection(s);
  if (rows.size() != 1) return;
  Str file;
  FileName(s, rows[0], &file);
  if (file.IsEmpty()) return;
  // With Control held, the name and extension are dropped and the folder is opened instead:
  // C:\tex\wall.png becomes C:\tex\.
  if (GetKeyState(VK_CONTROL) & 0x8000) {
    Str drive, folder, name, ext, where;
    file.SplitPath(&drive, &folder, &name, &ext);
    where.MakePathStrs(&drive, &folder, nullptr, nullptr);
    file.Set(where.Text());
  }
  TheMeshPanelHooks().shellOpen(s->mainWindow, "open", file.Text(), nullptr, nullptr, 1);
}

void ShadowMaker(QilI* s) {
  const int tool = FindScriptTool("Shadow Map Maker");
  // Posted rather than sent, so the tool starts only after this command has returned. A negative
  // index means no such tool was found, and nothing happens.
  if (tool >= 0) PostMessage(s->mainWindow, WM_COMMAND, kToolCommandBase + tool, 0);
}

void SetAlphaValue(QilI* s, int mesh, int which, double v) {
  // The whole vector is read, one component replaced and all three written back. From (0.1, 1, 5),
  // setting component 2 to 8 gives (0.1, 1, 8). A mesh without the vector starts from zeros.
  Vector adjust{0, 0, 0};
  if (s->GetSafeType(A_MESH, mesh, MeshF::TexAlphaAdjust) == DT_VECTOR)
    s->Get(DT_VECTOR, &adjust, sizeof adjust, A_MESH, mesh, MeshF::TexAlphaAdjust);
  (which == 0 ? adjust.x : which == 1 ? adjust.y : adjust.z) = v;
  s->Set(DT_VECTOR, &adjust, sizeof adjust, A_MESH, mesh, MeshF::TexAlphaAdjust);
  // Comes after the Set because it works from the mesh number alone and has to find the new limits
  // in the scene.
  UpdateMeshAlpha(s, mesh);
}

const char* SpinnerLabel(int id) {
  switch (id) {
    case IDC_TEX_LOW: return "Low alpha";
    case IDC_TEX_SHARPNESS: return "gamma alpha";
    case IDC_TEX_HIGH: return "High alpha";
    // Tilt is the only id left here, as TexturePanelSpinner has already turned away ids other than
    // the four spinners.
    default: return "Tilt Limit";
  }
}

}  // namespace

// Returns a reference to one shared object, so assigning to its member replaces the extraction for
// both Run and Run All.
TexturePanelHooks& TheTexturePanelHooks() {
  static TexturePanelHooks hooks{DefaultExtract};
  return hooks;
}

namespace {

// Combo boxes send their own notification codes rather than kButtClick, so they must get past the
// click test in TexturePanelCommand. A new list has to be added here or its changes are dropped.
bool IsList(int id) {
  for (int list : {IDC_TEX_FLIP, IDC_TEX_XRES, IDC_TEX_YRES, IDC_TEX_MODE, IDC_TEX_BLOCKING, IDC_TEX_FILTER,
                   IDC_TEX_DEPTH})
    if (id == list) return true;
  return false;
}

}  // namespace

void TexturePanelCommand(QilI* s, HWND hwnd, int id, int code) {
  // Buttons and boxes act on a click only (Enable on a right click too): a
  // double click must not run a texture extraction twice.
  if (!IsList(id) && code != kButtClick && !(id == IDC_TEX_ENABLE && code == kButtRightClick)) return;
  switch (id) {
    // Returns instead of breaking, because SetFile has done its own flush and redraw where one was
    // needed; the cases that break share the Refresh at the end.
    case IDC_TEX_FILE: return SetFile(s, hwnd);
    case IDC_TEX_FLIP:
      if (code == CBN_SELCHANGE) Rotate(s, static_cast<int>(SendMessage(GetDlgItem(hwnd, id), CB_GETCURSEL, 0, 0)));
      break;
    case IDC_TEX_CREATE: CreateTexture(s); break;
    case IDC_TEX_ENABLE: EnableKeys(s, hwnd, code); break;
    case IDC_TEX_XRES:
    case IDC_TEX_YRES: Resolution(s, hwnd, id, code); break;
    case IDC_TEX_MODE:
      if (code == CBN_SELCHANGE) Choice(s, hwnd, id, MeshF::TexWantAlpha, 3, "Texture Extraction Mode");
      break;
    case IDC_TEX_BLOCKING:
      if (code == CBN_SELCHANGE) Choice(s, hwnd, id, MeshF::TexBlockingMode, 2, "Texture Blocking Mode");
      break;
    case IDC_TEX_FILTER:
      if (code == CBN_SELCHANGE) Choice(s, hwnd, id, MeshF::TexFilter, 4, "Texture Filtering Mode");
      break;
    case IDC_TEX_DEPTH:
      if (code != CBN_SELCHANGE) break;
      // The format is stored first, so the files written next already have the new depth.
      Choice(s, hwnd, id, MeshF::TexFormat, 4, "Texture Output Format");
      WriteCreatedTextures(s);
      break;
    case IDC_TEX_LIT: FlipAll(s, MeshF::TexIsLit, "set Lit texture"); break;
    case IDC_TEX_GARBAGE: FlipAll(s, MeshF::TexIgnoreGarbage, "Use garbage masks"); break;
    case IDC_TEX_RUN: return Run(s);
    case IDC_TEX_RUNALL:
      TheTexturePanelHooks().extract(s, s->mainWindow, -1);
      return Flush(s);
    case IDC_TEX_AUTORUN: {
      const int on = s->GetSafeType(A_SCENE, ScnF::RunTextures) != DT_NUL && s->GetInt(A_SCENE, ScnF::RunTextures);
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(on ? 0 : 1, A_SCENE, ScnF::RunTextures);
      s->Accept("Change auto-run texture at solve setting");
      break;
    }
    case IDC_TEX_CLEAR: ClearTextures(s); break;
    case IDC_TEX_OPTIONS: Options(s, hwnd); break;
    case IDC_TEX_SAVE: WriteCreatedTextures(s); break;
    case IDC_TEX_SHOW: ShowFile(s); break;
    case IDC_TEX_ALPHAONLY:
      // This flag changes what the mesh textures themselves show, so the cached ones are dropped
      // as well. Hiding the selection colour below needs only the redraw.
      s->viewFlags ^= kViewTextureAlphaOnly;
      return Flush(s);
    case IDC_TEX_HIDESEL: s->viewFlags ^= kViewHideMeshSelection; break;
    case IDC_TEX_SHADOW: ShadowMaker(s); break;
    default: return;
  }
  Refresh(s);
}

void TexturePanelSpinner(QilI* s, HWND hwnd, WPARAM wParam) {
  // The low word holds the spinner's id and the bits above it hold the flags; several flags can
  // arrive together, so they are tested in turn and not as alternatives.
  const int id = LOWORD(wParam);
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp || (id != IDC_TEX_LOW && id != IDC_TEX_SHARPNESS && id != IDC_TEX_HIGH && id != IDC_TEX_TILT)) return;
  if ((flags & SPN_DRAGBEGIN) && !s->holding) s->Begin(QM_BEGIN_TAG);
  if (flags & SPN_CHANGED) {
    // Each value applies to the meshes as they were before the drag.
    if (s->holding) s->Cancel();
    // A new step opens after each cancel. Dragging from 0.2 through 0.3 to 0.5 throws away the
    // 0.3, so the accepted step goes straight from 0.2 to 0.5 and one undo restores 0.2.
    s->Begin(QM_BEGIN_TAG);
    for (int m : Selection(s)) {
      if (id == IDC_TEX_TILT) {
        // The tilt limit only affects later extractions, so unlike the alpha settings it needs no
        // cache flush.
        s->SetDouble(sp->value, A_MESH, m, MeshF::TiltLimit);
        continue;
      }
      SetAlphaValue(s, m, id == IDC_TEX_LOW ? 0 : id == IDC_TEX_SHARPNESS ? 1 : 2, sp->value);
      FlushMeshGLCaches(s);
    }
  }
  // Tested after the change, so a notification that carries both a last value and the end of the
  // drag includes that value in the accepted step.
  if ((flags & SPN_DRAGEND) && s->holding) s->Accept(SpinnerLabel(id));
  if ((flags & SPN_DRAGCANCEL) && s->holding) {
    s->Cancel();
    // The caches may still hold alpha from the abandoned drag, so they are dropped once the scene
    // is back to its earlier values.
    FlushMeshGLCaches(s);
  }
  Refresh(s);
}
