/*
 * Reads the input line, lets EngageCheck judge it, and then empties it, sends it shortened through
 * the Send button, or leaves it alone.
 */
#include "assistant/shell/macactivate.h"

#include "assistant/shell/chatwindow.h"
#include "assistant/shell/engagement.h"
#include "platform/controls.h"
#include "platform/message.h"
#include "platform/window.h"

void MACActivate(HWND chat) {
  const int mode = EngageMode();
  if (mode == kEngageNone) return;
  Str text;
  GetWindowRString(chat, kInputLine, text);
  if (mode != kEngageWord) return;
  const EngageAction action = EngageCheck(text.Text());
  HWND input = GetDlgItem(chat, kInputLine);
  if (action.kind == EngageAction::kClear) {
    SendMessage(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  } else if (action.kind == EngageAction::kSend) {
    // The cut is the number of characters kept from the start; the shortened line is put back
    // before the click so that the click finds it.
    text.SetMidC(text.Text(), 0, action.cut);
    SendMessage(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.Text()));
    SendMessage(GetDlgItem(chat, kSendButton), BM_CLICK, 0, 0);
  }
}
