#include "core/cliptext.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/globals.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/message.h"

char* GetClipboardText(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (!OpenClipboard(MainWindow)) return buffer;
  const char* text = static_cast<const char*>(GetClipboardData(CF_TEXT));
  if (text) {
    const size_t len = std::strlen(text);
    if (buffer) {
      if (size > 0 && len <= static_cast<size_t>(size) - 1) std::memcpy(buffer, text, len + 1);
    } else if ((buffer = static_cast<char*>(std::malloc(len + 1)))) {
      std::memcpy(buffer, text, len + 1);
    }
  }
  CloseClipboard();
  return buffer;
}

void CopyTextToClipboard(const char* text) {
  if (!OpenClipboard(MainWindow)) return;
  EmptyClipboard();
  if (!text) text = "";
  const size_t len = std::strlen(text);
  // The clipboard takes the copy and frees it when it is replaced.
  if (char* copy = static_cast<char*>(std::malloc(len + 1))) {
    std::memcpy(copy, text, len + 1);
    SetClipboardData(CF_TEXT, copy);
  }
  CloseClipboard();
}

void CopyListToClipboard(HWND list) {
  const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  std::string text, line;
  for (int i = 0; i < count; ++i) {
    const int len = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, i, 0));
    line.assign(len > 0 ? len + 1 : 1, '\0');
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    text.append(line.c_str());
    text.push_back('\n');
  }
  CopyTextToClipboard(text.c_str());
}
