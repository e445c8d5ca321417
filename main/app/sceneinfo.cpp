/*
 * Builds a text report of the files a scene refers to, runs the dialog that shows it, and asks for
 * agreement to the license terms. The report walks the scene's tables in a fixed order, each part
 * appending to the same string and leaving out files without a name. The dialog keeps its scene
 * pointer in the window's user data from WM_INITDIALOG on, and OK writes back only the
 * description. The terms prompt works apart from the scene: it keeps the agreed build in the user
 * preferences.
 */
#include "app/sceneinfo.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/termswindow.h"
#include "ui/help.h"
#include "core/dlganchor.h"
#include "core/base/folders.h"
#include "core/base/version.h"
#include "image/reader.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

namespace {

constexpr int kSceneInfoWindowKind = 40292;
constexpr int kDuzeRuzurPhase = 51;
enum : int { kNoteCommandStart = 1, kNoteCommandDone = 2, kNoteDialogOpened = 4, kNoteDialogClosed = 5 };

// Empties the result first, so each early return means "no name" and cannot leave the text of an
// earlier query in a reused string.
void StandardFrameZero(QilI* scene, int shot, Str* out) {
  out->Empty();
  ShotImages* images = scene->GetShotImages(shot);
  if (!images || !images->reader || images->reader->FrameCount() < 1) return;
  out->Adopt(images->reader->GetFrameFileName(0));
}
void StandardDiskCache(QilI* scene, int shot, Str* out) {
  out->Empty();
  if (ShotImages* images = scene->GetShotImages(shot)) images->GetDiskCachePath(out);
}
void StandardAlphaFrame(QilI* scene, int shot, Str* out) {
  out->Empty();
  if (ShotImages* images = scene->GetShotImages(shot)) out->Adopt(images->GetAlphaFrameName(0));
}

// Each pointer is tested where it is called in ShotLines, so an installed set may replace one
// source and leave the others null for the standard answers.
FileReportSources gSources;

// Checks the cell's type before reading it: a cell that holds no text gives an empty string, which
// the line writers then skip.
void Text(QilI* scene, int table, int row, int field, Str* out) {
  out->Empty();
  if (scene->GetSafeType(table, row, field) == DT_STR) scene->GetString(out, table, row, field);
}

// The same reading for the scene-wide settings, which are addressed by field alone, without a row.
void Setting(QilI* scene, int field, Str* out) {
  out->Empty();
  if (scene->GetSafeType(A_SCENE, field) == DT_STR) scene->GetString(out, A_SCENE, field);
}

// Callers may pass an empty name without testing it, since it adds nothing. A file "a.mov" tagged
// as shot imagery becomes "a.mov  [SHOT IMAGERY]" and a line end.
void Line(Str* out, const Str& file, const char* tag) {
  if (file.IsEmpty()) return;
  out->AppendMany(file.Text(), tag, "\r\n");
}

bool HasSeparator(const Str& s) { return s.Find('/') >= 0 || s.Find('\\') >= 0; }

// One string serves for all the names after the first; each query must empty it before filling it,
// or a missing file would be listed under the previous one's name.
void ShotLines(QilI* scene, int s, Str* out) {
  Str name, other;
  Text(scene, A_SHOT, s, ShotF::Name, &name);
  Line(out, name, "  [SHOT IMAGERY]");
  (gSources.frameZeroName ? gSources.frameZeroName : StandardFrameZero)(scene, s, &other);
  // The shot's name may differ from the file its reader gives for frame 0. With "shot.ifl" and
  // "img0001.jpg" both are listed; when the two match exactly, the second line is left out.
  if (!other.IsEmpty() && std::strcmp(other.Text(), name.Text()) != 0) Line(out, other, "  [ACTUAL IMAGES]");
  (gSources.diskCachePath ? gSources.diskCachePath : StandardDiskCache)(scene, s, &other);
  Line(out, other, "  [DISK CACHE]");
  (gSources.alphaFrameName ? gSources.alphaFrameName : StandardAlphaFrame)(scene, s, &other);
  // The alpha name stored in the shot row stands in when the shot images give none.
  if (other.IsEmpty()) Text(scene, A_SHOT, s, ShotF::AlphaName, &other);
  Line(out, other, "  [ALPHA SEQUENCE]");
  Text(scene, A_SHOT, s, ShotF::LensPresetName, &other);
  // The field can hold a bare preset name as well as a path, so only a value with a slash or
  // backslash is listed: "maps/wide.txt" is, "Wide" is not. The colour map below follows the same
  // rule.
  if (HasSeparator(other)) Line(out, other, "  [LENS MAP]");
  Text(scene, A_SHOT, s, ShotF::ColormapName, &other);
  if (HasSeparator(other)) Line(out, other, "  [COLOR MAP]");
  const struct {
    int field;
    const char* tag;
  } kOutputs[] = {{ShotF::RenderFile, "  [SHOT RENDER OUTPUT]"},
                  {ShotF::PreviewFile, "  [PERSPECTIVE PREVIEW OUTPUT]"},
                  {ShotF::UvMapFileName, "  [UVMAP IMAGES OUTPUT]"},
                  {ShotF::UndistortSequence, "  [UVMAP UNDIST SEQ OUTPUT]"},
                  {ShotF::RedistortSequence, "  [UVMAP REDIST SEQ OUTPUT]"}};
  for (const auto& o : kOutputs) {
    Text(scene, A_SHOT, s, o.field, &other);
    Line(out, other, o.tag);
  }
}

// "file : name" lines.
void NamedLine(Str* out, const Str& file, const Str& name, const char* tag) {
  // Only the file decides whether there is a line; an empty name still gives one, with nothing
  // between " : " and the tag.
  if (file.IsEmpty()) return;
  out->AppendMany(file.Text(), " : ", name.Text());
  out->AppendMany(tag, "\r\n");
}

void MeshLines(QilI* scene, int m, Str* out) {
  Str name, file, stamp;
  Text(scene, A_MESH, m, MeshF::Name, &name);
  Text(scene, A_MESH, m, MeshF::ImportFile, &file);
  if (!file.IsEmpty()) {
    Text(scene, A_MESH, m, MeshF::ImportTime, &stamp);
    out->AppendMany(file.Text(), " @ ", stamp.Text());
    out->AppendMany(" : ", name.Text(), "  [IMPORTED MESH]\r\n");
  }
  // The de-duplication file is listed only in state 1; in other states a file name left in the row
  // is ignored.
  if (scene->GetSafeType(A_MESH, m, MeshF::DedupeState) == DT_INT && scene->GetInt(A_MESH, m, MeshF::DedupeState) == 1) {
    Text(scene, A_MESH, m, MeshF::DedupeFile, &file);
    NamedLine(out, file, name, "  [DE-DUPL]");
  }
  Text(scene, A_MESH, m, MeshF::TextureFile, &file);
  NamedLine(out, file, name, "  [TEXTURE]");
  Text(scene, A_MESH, m, MeshF::VertexCache, &file);
  NamedLine(out, file, name, "  [VERTEX CACHE]");
}

// The output file of a point-cache phase: its first text parameter.
void PhaseOutput(QilI* scene, int p, Str* out) {
  out->Empty();
  const int fields = scene->GetCount(A_PHASE, p);
  // Parameters start at ParamBase, and the search ends at the first text cell even if it is empty.
  // With cells int, "", "b.abc" the result is empty and the phase gets no line.
  for (int f = PhzF::ParamBase; f < fields; ++f) {
    if (scene->GetSafeType(A_PHASE, p, f) != DT_STR) continue;
    scene->GetString(out, A_PHASE, p, f);
    return;
  }
}

}  // namespace

void InstallFileReportSources(const FileReportSources& sources) { gSources = sources; }

void BuildFileReport(QilI* scene, Str* out) {
  out->Empty();
  for (int s = 0; s < scene->GetCount(A_SHOT); ++s) ShotLines(scene, s, out);
  Str file, name;
  for (int r = 0; r < scene->GetCount(A_SPLINE); ++r) {
    // A kind cell that is not an integer counts as 0, so the spline is skipped like those of kinds
    // other than 1 and 2.
    const int kind = scene->GetSafeType(A_SPLINE, r, SplF::Kind) == DT_INT ? scene->GetInt(A_SPLINE, r, SplF::Kind) : 0;
    if (kind != 1 && kind != 2) continue;
    Text(scene, A_SPLINE, r, SplF::AlphaFile, &file);
    Line(out, file, "  [ROTOSPLINE IMAGERY]");
  }
  Setting(scene, ScnF::ExportFile, &file);
  Setting(scene, ScnF::ExportType, &name);
  // The export type takes the place of the name here, so the line reads file, " : ", type.
  NamedLine(out, file, name, "  [EXPORTER OUTPUT]");
  for (int m = 0; m < scene->GetCount(A_MESH); ++m) MeshLines(scene, m, out);
  for (int o = 0; o < scene->GetCount(A_OBJ); ++o) {
    Text(scene, A_OBJ, o, ObjF::GeoVertexWeightFile, &file);
    // Skipped before the stamp and name are read, as this line is put together here and not by
    // NamedLine, which would drop an empty file itself.
    if (file.IsEmpty()) continue;
    Str stamp;
    Text(scene, A_OBJ, o, ObjF::GeoVertexWeightStamp, &stamp);
    Text(scene, A_OBJ, o, ObjF::Name, &name);
    out->AppendMany(file.Text(), " @ ", stamp.Text());
    out->AppendMany(" : ", name.Text(), "   [VERTEX WEIGHT MAP]\r\n");
  }
  for (int p = 0; p < scene->GetCount(A_PHASE); ++p) {
    if (scene->GetSafeType(A_PHASE, p, PhzF::Kind) != DT_INT || scene->GetInt(A_PHASE, p, PhzF::Kind) != kDuzeRuzurPhase)
      continue;
    PhaseOutput(scene, p, &file);
    Text(scene, A_PHASE, p, PhzF::Name, &name);
    NamedLine(out, file, name, "   [DUZERUZUR OUTPUT]");
  }
}

// ---- the dialog ----

namespace {

// The count 5 is also written out in the CaptureAnchors and ApplyAnchors calls, so a control added
// here needs both changed. The table is shared by the whole file, not kept per window.
DlgAnchor gAnchors[5] = {{IDOK, 0xa, 0, 0, 0, 0, 0, 0, 0},
                         {IDCANCEL, 0xa, 0, 0, 0, 0, 0, 0, 0},
                         {IDC_SINFO_FILE, 2, 0, 0, 0, 0, 0, 0, 0},
                         {IDC_SINFO_DESCRIPTION, 2, 0, 0, 0, 0, 0, 0, 0},
                         {IDC_SINFO_FILES, 3, 0, 0, 0, 0, 0, 0, 0}};

// Gives null until InitDialog has stored the pointer; the dialog procedure answers FALSE to
// messages that come before that.
QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

void InitDialog(HWND dialog, QilI* scene) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
  AdjustDialogOnOpen(dialog, IDD_SINFO);
  // Captured before the saved placement is applied below, so the anchors start from the dialog's
  // opening layout and not from a size the user left it at.
  CaptureAnchors(gAnchors, 5, dialog);
  if (!scene->fileName.IsEmpty()) SetDlgItemText(dialog, IDC_SINFO_FILE, scene->fileName.Text());
  Str text;
  Setting(scene, ScnF::CreationDate, &text);
  SetDlgItemText(dialog, IDC_SINFO_CREATED, text.IsEmpty() ? "(creation)" : text.Text());
  Setting(scene, ScnF::SaveDate, &text);
  SetDlgItemText(dialog, IDC_SINFO_MODIFIED, text.IsEmpty() ? "(modify)" : text.Text());
  scene->GetSceneInfo(&text);
  SetDlgItemText(dialog, IDC_SINFO_DESCRIPTION, text.Text());
  BuildFileReport(scene, &text);
  SetDlgItemText(dialog, IDC_SINFO_FILES, text.Text());
  SetFocus(GetDlgItem(dialog, IDC_SINFO_DESCRIPTION));
  {
    VuState state;
    VuCache::OpenWindowState(&TheVuCache, &state, kSceneInfoWindowKind, 0, 1, dialog);
    RECT placement{0, 0, 0, 0};
    // The rectangle starts as zeros, and one without width (0 < 0 fails) is not applied, so the
    // dialog then stays where it opened.
    if (state.GetPlacement(&placement) && placement.left < placement.right)
      MoveWindow(dialog, placement.left, placement.top, placement.right - placement.left,
                 placement.bottom - placement.top, TRUE);
  }
  UIEventNotes::Post(IDD_SINFO, dialog, kNoteDialogOpened);
}

void OnOk(HWND dialog, QilI* scene) {
  // The description as typed; a longer text than this is cut.
  std::string text(65536, '\0');
  // The size passed includes the ending zero, so at most 65535 bytes of text arrive. The resize
  // below cuts the buffer to what was typed: "abc" leaves 3 bytes.
  GetDlgItemText(dialog, IDC_SINFO_DESCRIPTION, text.data(), static_cast<int>(text.size()));
  text.resize(std::strlen(text.c_str()));
  Str old;
  scene->GetSceneInfo(&old);
  // An unchanged description opens no edit, so pressing OK just to close the dialog leaves the
  // scene as it was.
  if (std::strcmp(old.Text(), text.c_str()) != 0) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetSceneInfo(text.c_str());
    scene->Accept("Set File/Scene Info");
  }
  EndDialog(dialog, 1);
}

}  // namespace

INT_PTR SceneInfoDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG carries the scene in lParam, because the user data is not yet set when it
  // arrives.
  QilI* scene = msg == WM_INITDIALOG ? reinterpret_cast<QilI*>(lParam) : SceneOf(dialog);
  if (!scene) return FALSE;
  INT_PTR answer = 0;
  // Colour messages are answered before the switch, whose default would return FALSE for them.
  if (HandlePrefColourMessage(dialog, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog, scene);
      return FALSE;  // the focus is set
    case WM_SIZE:
      ApplyAnchors(gAnchors, 5, dialog);
      InvalidateRect(dialog, nullptr, TRUE);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Both notes go out for each command, including those from controls that are not acted on
      // here.
      UIEventNotes::Post(id, dialog, kNoteCommandStart);
      if (id == IDOK) OnOk(dialog, scene);
      else if (id == IDCANCEL) EndDialog(dialog, 2);
      UIEventNotes::Post(id, dialog, kNoteCommandDone);
      return TRUE;
    }
    case kMsgSaveWindowState: {
      VuState state;
      VuCache::SaveWindowState(&TheVuCache, &state, dialog);
      return TRUE;
    }
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dialog);
      UIEventNotes::Post(IDD_SINFO, dialog, kNoteDialogClosed);
      return TRUE;
    default: return FALSE;
  }
}

// ---- the terms prompt ----

namespace {

constexpr const char* kTermsPreset = "User/Most Recently Used";
constexpr const char* kTermsValue = "Terms agreed for build";

}  // namespace

// Returns early when the question cannot be asked or was already answered for this build;
// otherwise it shows the document, asks, and stores a yes.
int AskTermsAgreement() {
  // Without a display or a preference store the start goes on and nothing is recorded, so a later
  // start that has both still asks.
  if (!HaveDisplay() || !TheWFPStore) return 1;
  WFPreset* record = TheWFPStore->FindByPath(kTermsPreset);
  Str agreed;
  // The stored text must equal this build's full version, so an agreement given to another build
  // does not count and the question comes again.
  if (record && record->GetStr(kTermsValue, &agreed) && agreed == kVersionFull) return 1;
  Str path;
  path.Printf("%s/%s", AppFolder ? AppFolder : "", "Product License Agreement.rtf");
  // Where no program opens the document, its text shows in a window of
  // ours, so the question never speaks of terms that were not displayed.
  if (!OpenHelpLink(path.Text(), 0)) ShowTermsWindow(path.Text());
  sleep(1);
  const int answer = MessageBox(
      nullptr,
      "Have you read and do you agree to the terms of the license agreement that has just been displayed? If it did "
      "not open in your computer, you can find it in the Quillmere folder where this program is installed. To use "
      "Quillmere, you must agree to these terms.",
      "Quillmere", MB_YESNO | MB_ICONQUESTION);
  CloseTermsWindow();
  // Anything but Yes declines, and nothing is stored, so the next start asks again.
  if (answer != IDYES) return 0;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  if (!record)
    record = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Most Recently Used", "MostRecentlyUsed");
  // The answer is 1 even when there is no record to write to; the agreement then holds for this
  // start only.
  if (record) record->PutStr(kTermsValue, kVersionFull, nullptr);
  TheWFPStore->Accept("Agreed to the license terms");
  Str error;
  TheWFPStore->SaveSource(WFSRC_USER, &error);
  return 1;
}
