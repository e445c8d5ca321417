// The branch chooser dialog of branching undo, with its list and the
// renaming and deleting of lines.
#include "core/dialogs/branchdlg.h"

#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "ui/panels/lister.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"

namespace {
constexpr int kBranchDialog = 237;
BranchNameEditor gNameEditor = nullptr;
}  // namespace

void ShowBranchDialog(BranchChoice* choice) {
  DialogBoxParam(AppInstance, kBranchDialog, GetDialogOwner(), BranchDlgProc,
                 reinterpret_cast<LPARAM>(choice));
}

BranchNameEditor SetBranchNameEditor(BranchNameEditor editor) {
  BranchNameEditor previous = gNameEditor;
  gNameEditor = editor;
  return previous;
}

// ------------------------------------------------------------ the chooser

namespace {
constexpr int kBranchList = 2311;
constexpr int kToLeafCheck = 2312;
constexpr UINT kLbAddString = 0x0180;
constexpr UINT kLbResetContent = 0x0184;
constexpr UINT kLbSetCurSel = 0x0186;
constexpr UINT kLbGetCurSel = 0x0188;
constexpr UINT kLbGetText = 0x0189;
constexpr UINT kLbGetTextLen = 0x018A;
constexpr UINT kBmGetCheck = 0x00F0;
constexpr UINT kBmSetCheck = 0x00F1;
constexpr int kListDoubleClick = 2;
constexpr int kListDeleteKey = 30;

RECT gChooserRect = {0, 0, 0, 0};  // left, top, width, height once closed

BranchChoice* ChoiceOf(HWND dlg) {
  return reinterpret_cast<BranchChoice*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
}

LRESULT ListMsg(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dlg, kBranchList), msg, wParam, lParam);
}


void DeleteEntry(HWND dlg, BranchChoice* choice, int d) {
  int n = choice->point->branches.Count();
  if (d >= n) {
    MessageBox(dlg, kCantDeleteCurrentBranch, "Quillmere", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (MessageBox(dlg, kDeleteBranchQuestion, "Quillmere", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  choice->point->DeleteBranch(d);
  FillBranchList(GetDlgItem(dlg, kBranchList), choice->point);
  ListMsg(dlg, kLbSetCurSel, d, 0);
}

// Entry i names a stored line (i < n) or the current one.
void RenameEntry(HWND dlg, BranchChoice* choice, int i) {
  if (!gNameEditor) return;
  BranchPoint* point = choice->point;
  int n = point->branches.Count();
  Str text;
  if (i < n) {
    int length = static_cast<int>(ListMsg(dlg, kLbGetTextLen, i, 0));
    if (length < 0) return;
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    ListMsg(dlg, kLbGetText, i, reinterpret_cast<LPARAM>(buffer.data()));
    text.Set(buffer.data());
  } else {
    text = point->scene->branchName;
  }
  if (!gNameEditor(dlg, "Set Name", &text)) return;
  if (i < n)
    point->branches[i]->name = text;
  else
    point->scene->branchName = text;
  FillBranchList(GetDlgItem(dlg, kBranchList), point);
  ListMsg(dlg, kLbSetCurSel, i, 0);
}
// The list's tip spells out the steps of the line under the mouse, twice
// the list's width wide so that step names rarely wrap.
void AnswerBranchTip(HWND dlg, BranchChoice* choice, NMTTDISPINFO* req) {
  HWND list = GetDlgItem(dlg, kBranchList);
  RECT r{};
  GetClientRect(list, &r);
  SetToolTipMaxWidth(list, 2 * (r.right - r.left));
  Lister* lister = ListerOf(list);
  const int i = lister ? Lister::ItemAtCursor(lister) : -1;
  if (i < 0) return;
  BranchPoint* point = choice->point;
  const int n = point->branches.Count();
  Str text;
  DescribeBranchTip(i < n ? point->branches[i] : &point->scene->redoable, &text);
  req->lpszText = strdup(text.Text());  // the tooltip frees an answer of its own
}
}  // namespace

void FillBranchList(HWND list, BranchPoint* point) {
  SendMessage(list, kLbResetContent, 0, 0);
  Str text;
  for (int i = 0; BranchListEntry(point, i, &text); i++)
    SendMessage(list, kLbAddString, 0, reinterpret_cast<LPARAM>(text.Text()));
}

INT_PTR BranchDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  BranchChoice* choice = ChoiceOf(dlg);
  switch (msg) {
    case WM_INITDIALOG: {
      choice = reinterpret_cast<BranchChoice*>(lParam);
      SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
      AdjustDialogOnOpen(dlg, kBranchDialog);
      if (gChooserRect.right > 0 && gChooserRect.bottom > 0)
        MoveWindow(dlg, gChooserRect.left, gChooserRect.top, gChooserRect.right,
                   gChooserRect.bottom, TRUE);
      FillBranchList(GetDlgItem(dlg, kBranchList), choice->point);
      ListMsg(dlg, kLbSetCurSel, choice->point->branches.Count() + 1, 0);
      SetWindowToolTip(GetDlgItem(dlg, kBranchList), LPSTR_TEXTCALLBACK, nullptr);
      SendMessage(GetDlgItem(dlg, kToLeafCheck), kBmSetCheck, choice->toLeaf ? 1 : 0, 0);
      UIEventNotes::Post(kBranchDialog, dlg, 4);
      return 1;
    }
    case WM_COMMAND: {
      int id = static_cast<int>(wParam & 0xFFFF);
      int code = static_cast<int>((wParam >> 16) & 0xFFFF);
      UIEventNotes::Post(id, dlg, 1);
      if (id == IDOK || id == IDCANCEL) {
        choice->selected = static_cast<int>(ListMsg(dlg, kLbGetCurSel, 0, 0));
        choice->toLeaf =
            SendMessage(GetDlgItem(dlg, kToLeafCheck), kBmGetCheck, 0, 0) == 1 ? 1 : 0;
        EndDialog(dlg, id);
      } else if (id == kBranchList && code == kListDeleteKey) {
        int d = static_cast<int>(ListMsg(dlg, kLbGetCurSel, 0, 0));
        if (d >= 0) DeleteEntry(dlg, choice, d);
      } else if (id == kBranchList && code == kListDoubleClick) {
        int i = static_cast<int>(ListMsg(dlg, kLbGetCurSel, 0, 0));
        if (i >= 0) RenameEntry(dlg, choice, i);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 0;
    }
    case WM_NOTIFY: {
      auto* req = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (!req || req->hdr.code != kTipGetDispInfo || req->hdr.hwndFrom != GetDlgItem(dlg, kBranchList))
        return 0;
      AnswerBranchTip(dlg, choice, req);
      return 1;
    }
    case WM_DESTROY: {
      UIEventNotes::Post(kBranchDialog, dlg, 5);
      RECT r;
      if (GetWindowRect(dlg, &r))
        gChooserRect = RECT{r.left, r.top, r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case WM_SIZE:
      RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return 0;
    default: {
      INT_PTR answer = 0;
      return HandlePrefColourMessage(dlg, msg, wParam, &answer) ? answer : 0;
    }
  }
}
