/*
 * Edits an image list in a modal dialog, on a working copy, while a second copy read from the same
 * path serves as the backup. The dialog keeps the working list in its user data; each edit changes
 * that list, writes it to disk, reopens the shot and answers the entry to select, and adding or
 * deleting also sets the shot's length. EditIFL puts a dialog-level undo around it all: OK writes
 * the working list and accepts, anything else writes the backup and cancels.
 */
#include "panels/ifledit.h"

#include <memory>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "core/dlganchor.h"
#include "image/ifl.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/filedlg.h"
#include "ui/panels/lister.h"
#include "ui/panels/tbar.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

namespace {

constexpr const char* kCaption = "Quillmere Image Sequence Editor";
// Comes in the high word of a WM_COMMAND from the list, where LBN_SELCHANGE also arrives.
constexpr WORD kListerDeleteKey = 30;
// The view-state kind under which the dialog keeps its place and size.
constexpr int kIFLEditorWindowKind = 40498;

// The buttons keep to the right edge and the bottom; the list takes the rest.
DlgAnchor gAnchors[6] = {{IDOK, 0xa, 0, 0, 0, 0, 0, 0, 0},         {IDCANCEL, 0xa, 0, 0, 0, 0, 0, 0, 0},
                         {kIFLFileList, 3, 0, 0, 0, 0, 0, 0, 0},   {kIFLAdd, 0xa5, 0, 0, 0, 0, 0, 0, 0},
                         {kIFLMoveUp, 0xa5, 0, 0, 0, 0, 0, 0, 0},  {kIFLMoveDown, 0xa5, 0, 0, 0, 0, 0, 0, 0}};

IFLReader* ListOf(HWND dlg) { return reinterpret_cast<IFLReader*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

// Writes the list to `path`; a list that cannot be written (a full disk)
// stays as it was on disk, and is said.
void WriteListTo(IFLReader* list, const char* path, QilI* scene) {
  if (WriteIFLFile(list, path)) return;
  Str text;
  text.Printf("Couldn't write the image list %.900s; the file keeps what it held.", path ? path : "");
  MessageBox(scene ? scene->mainWindow : nullptr, text.Text(), kCaption, MB_OK | MB_ICONWARNING);
}

void WriteList(IFLReader* list) { WriteListTo(list, list->ListPath(), list->editorScene); }

// The shot's length follows the list, one undo step.
void SetShotLength(IFLReader* list, const char* label) {
  QilI* scene = list->editorScene;
  const int n = list->FileCount();
  // A list edited without a shot has no length to set, and an empty list would give a Stop of -1,
  // so neither makes an undo step.
  if (!scene || list->editorShot < 0 || n == 0) return;
  scene->Begin(QM_BEGIN_TAG);
  // Stop is the last frame's index, counted from 0: ten images give Stop 9 and FrameCount 10.
  scene->SetInt(n - 1, A_SHOT, list->editorShot, ShotF::Stop);
  scene->SetInt(n, A_SHOT, list->editorShot, ShotF::FrameCount);
  scene->Accept(label);
  // The scene keeps the active shot's stop in a variable of its own, which has to follow the field
  // when the edited shot is the active one.
  if (list->editorShot == scene->activeShot) scene->activeShotStop = n - 1;
}

// The shot is opened again on the changed list, so that its frames and
// length are the list's; a changed length also rescales the time bar.
void ShowFrame(IFLReader* list, int entry, bool lengthChanged) {
  QilI* scene = list->editorScene;
  if (!scene || list->editorShot < 0) return;
  // The shot is reopened before the frame is set, since after an addition the entry may lie beyond
  // the shot's former end.
  scene->ReopenShot(list->editorShot);
  SetCurrentFrame(scene, entry);
  if (lengthChanged) ComputeTimeBarScale(scene);
  UpdateAllViews(scene, 0);
}

void RestorePlacement(HWND dlg) {
  VuState state;
  if (!VuCache::OpenWindowState(&TheVuCache, &state, kIFLEditorWindowKind, 0, 1, dlg)) return;
  RECT place{0, 0, 0, 0};
  if (state.GetPlacement(&place) && place.left < place.right)
    MoveWindow(dlg, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
}

void FillList(HWND dlg) {
  IFLReader* list = ListOf(dlg);
  Lister* l = ListerOf(GetDlgItem(dlg, kIFLFileList));
  if (!l) return;
  // The rows are rebuilt from nothing after each edit, so callers select an entry again
  // afterwards.
  Lister::ResetContent(l);
  for (int i = 0; i < list->FileCount(); ++i) Lister::AddString(l, list->File(i));
}

void Select(HWND dlg, int entry) {
  SendDlgItemMessage(dlg, kIFLFileList, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

int Selected(HWND dlg) { return static_cast<int>(SendDlgItemMessage(dlg, kIFLFileList, LB_GETCURSEL, 0, 0)); }

void AddChosen(HWND dlg) {
  Tab<Str*> chosen;
  const int n = RunMultiFileDialog(&chosen, "Image Files\0*.*\0", "Select Image File(s)", dlg, 2);
  std::vector<const char*> files;
  for (int i = 0; i < chosen.Count(); ++i) files.push_back(chosen[i]->Text());
  const int at = n > 0 ? IFLAddFiles(ListOf(dlg), Selected(dlg), files.data(), n) : -1;
  // The pointers in files borrow the text of these strings, so they are deleted only after
  // IFLAddFiles has returned. The loop also runs when nothing was added.
  for (int i = 0; i < chosen.Count(); ++i) delete chosen[i];
  if (at < 0) return;
  FillList(dlg);
  Select(dlg, at);
}

void AfterEdit(HWND dlg, int at) {
  // A refused edit answers -1, and the rows and the selection stay as they are.
  if (at < 0) return;
  FillList(dlg);
  Select(dlg, at);
}

INT_PTR EditorProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
      AdjustDialogOnOpen(dlg, kIFLEditorDialog);
      // The anchors are captured at the size the dialog opened with, before RestorePlacement moves
      // it. That move can send WM_SIZE, which applies the anchors.
      CaptureAnchors(gAnchors, 6, dlg);
      RestorePlacement(dlg);
      FillList(dlg);
      UIEventNotes::Post(kIFLEditorDialog, dlg, 4);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      IFLReader* list = ListOf(dlg);
      UIEventNotes::Post(id, dlg, 1);
      if (id == kIFLFileList && code == LBN_SELCHANGE) {
        const int sel = Selected(dlg);
        // Entry n of the list is frame n of the shot, so selecting a row shows that image. For a
        // list without a shot there is no frame to go to.
        if (sel >= 0 && sel < list->FileCount() && list->editorScene && list->editorShot >= 0) {
          SetCurrentFrame(list->editorScene, sel);
          UpdateAllViews(list->editorScene, 0);
        }
      } else if (id == kIFLFileList && code == kListerDeleteKey) {
        AfterEdit(dlg, IFLDeleteEntry(list, Selected(dlg)));
      } else if (id == kIFLAdd) {
        AddChosen(dlg);
      } else if (id == kIFLMoveUp) {
        AfterEdit(dlg, IFLMoveEntry(list, Selected(dlg), -1));
      } else if (id == kIFLMoveDown) {
        AfterEdit(dlg, IFLMoveEntry(list, Selected(dlg), 1));
      } else if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, id);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WM_SIZE:
      ApplyAnchors(gAnchors, 6, dlg);
      InvalidateRect(dlg, nullptr, TRUE);
      return 1;
    case kMsgSaveWindowState: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, dlg)) state.End();
      return 1;
    }
    case WM_CLOSE:
      EndDialog(dlg, IDCANCEL);
      return 1;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dlg);
      UIEventNotes::Post(kIFLEditorDialog, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      return 0;
    }
  }
}

}  // namespace

int IFLDeleteEntry(IFLReader* list, int selected) {
  // The last remaining image cannot be deleted, so a deletion never leaves the list empty.
  if (selected < 0 || selected >= list->FileCount() || list->FileCount() < 2) return -1;
  list->RemoveFile(selected);
  ScanImageSizes(list);
  WriteList(list);
  // The selection stays on the same index, which now holds the next image. With 5 files, deleting
  // entry 1 selects 1, while deleting entry 4 selects 3, the new last one.
  const int at = selected < list->FileCount() ? selected : list->FileCount() - 1;
  SetShotLength(list, "Deleted frame");
  ShowFrame(list, at, true);
  return at;
}

int IFLAddFiles(IFLReader* list, int selected, const char* const* files, int count) {
  if (count <= 0) return -1;
  // Without a valid selection the files go to the end; for an empty list this is -1, so the first
  // file is inserted at 0.
  const int after = selected >= 0 && selected < list->FileCount() ? selected : list->FileCount() - 1;
  // The files keep their given order: with entry 2 selected, three files become entries 3, 4 and
  // 5, and 5 is selected afterwards.
  for (int i = 0; i < count; ++i) list->InsertFile(after + 1 + i, files[i]);
  ScanImageSizes(list);
  WriteList(list);
  const int last = after + count;
  SetShotLength(list, "Added frames");
  ShowFrame(list, last, true);
  return last;
}

int IFLMoveEntry(IFLReader* list, int selected, int step) {
  const int other = selected + step;
  // The first entry cannot move up nor the last one down; there is no wrapping round.
  if (selected < 0 || selected >= list->FileCount() || other < 0 || other >= list->FileCount()) return -1;
  list->SwapFiles(selected, other);
  WriteList(list);
  // A swap leaves the number of images alone, so the shot's length and the time bar's scale need
  // no update.
  ShowFrame(list, other, false);
  return other;
}

namespace {

// The list's measured aspect becomes the shot's reference aspect; when the
// image aspect it gives differs from the one before, the dependent aspects
// and the roto splines follow. A list with no readable image has no aspect
// (0), and taking it would flatten every spline of the shot to a line.
void FixUpAspect(QilI* scene, int shot, double listAspect, double aspectBefore) {
  if (!(listAspect > 0)) return;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetDouble(listAspect, A_SHOT, shot, ShotF::ReferenceAspect);
  if (listAspect != aspectBefore) {
    scene->SyncAspects(shot, 0);
    scene->RescaleShotSplines(shot, aspectBefore);
  }
  scene->Accept("Fix up aspect");
}

}  // namespace

int EditIFL(QilI* scene, int shot, const char* listPath) {
  auto working = std::make_unique<IFLReader>(), backup = std::make_unique<IFLReader>();
  // Both copies must be read before anything starts, as Cancel depends on the backup to restore
  // the file.
  if (!ReadIFLFile(working.get(), listPath) || !ReadIFLFile(backup.get(), listPath)) {
    MessageBox(scene ? scene->mainWindow : nullptr, "Couldn't read the IFL file", kCaption,
               MB_OKCANCEL | MB_ICONWARNING);
    return 0;
  }
  // The edits accept undo units of their own; this outer level lets DlgCancel take them back
  // together.
  scene->DlgStart(QM_DLGSTART_TAG);
  double aspectBefore = 0;
  if (shot >= 0) {
    working->editorScene = scene;
    working->editorShot = shot;
    aspectBefore = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  }
  ScanImageSizes(working.get());
  const INT_PTR answer = DialogBoxParam(AppInstance, kIFLEditorDialog, scene->mainWindow, EditorProc,
                                        reinterpret_cast<LPARAM>(working.get()));
  // DialogBoxParam answers -1 when the dialog cannot be created, and that takes the Cancel path
  // too.
  const bool ok = answer == IDOK;
  if (ok) {
    WriteListTo(working.get(), listPath, scene);
    // This runs before DlgAccept, so the aspect change belongs to the same "Edit IFL" step.
    if (shot >= 0) FixUpAspect(scene, shot, working->ImageAspect(), aspectBefore);
    scene->DlgAccept("Edit IFL", QM_DLGACCEPT_TAG);
  } else {
    WriteListTo(backup.get(), listPath, scene);
    scene->DlgCancel(QM_DLGCANCEL_TAG);
    // Every edit reopened the shot on the edited list; the list is back as
    // it was, so the shot must read it again or it shows the edit.
    if (shot >= 0) scene->ReopenShot(shot);
  }
  UpdateAllViews(scene, 0);
  return ok ? 1 : 0;
}

int EditShotImageList(QilI* scene, int shot) {
  if (scene->GetInt(A_SHOT, shot, ShotF::IsSurvey) == 0) {
    MessageBox(scene->mainWindow, "Only survey-style shot image lists can be edited", kCaption,
               MB_OKCANCEL | MB_ICONWARNING);
    return 0;
  }
  Str path;
  scene->GetString(&path, A_SHOT, shot, ShotF::Name);
  return EditIFL(scene, shot, path);
}
