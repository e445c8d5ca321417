// Stand-in for the dialog layer: no dialog templates exist yet, so a dialog
// is answered by the answer hook or not shown at all (-1, as Win32 answers a
// dialog that cannot be created). Message boxes go to the error log and to
// standard error and answer their default button, as they do without a
// display.
#include "platform/dialog.h"

#include <cstdio>

#include "core/errorlog.h"
#include "core/globals.h"
#include "platform/dlghook.h"

INT_PTR DialogBoxParam(HINSTANCE, int templateId, HWND, DLGPROC, LPARAM param) {
  int answer = AskDialogAnswerHook(templateId, nullptr, reinterpret_cast<const char*>(param));
  return answer == kNoAnswer ? -1 : answer;
}

BOOL EndDialog(HWND, INT_PTR) { return FALSE; }

void SetDialogBaseUnits(int, int) {}

int DefaultMessageBoxAnswer(UINT type) {
  static const int kButtons[6][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL},
      {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO, IDNO},         {IDRETRY, IDCANCEL, IDCANCEL}};
  unsigned kind = type & MB_TYPEMASK;
  unsigned def = (type & MB_DEFMASK) >> 8;
  if (kind > 5) kind = 0;
  if (def > 2) def = 0;
  return kButtons[kind][def];
}

int MessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  int answer = AskDialogAnswerHook(-1, caption, text);
  if (answer != kNoAnswer) return answer;
  answer = DefaultMessageBoxAnswer(type);
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "Quillmere", text ? text : "");
  if (TheErrorLog) {
    ErrorLog::Log(TheErrorLog, caption ? caption : "Quillmere");
    ErrorLog::Log(TheErrorLog, text ? text : "");
  }
  return answer;
}
