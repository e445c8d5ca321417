// Typing a sentence into a world and reading what the conversation and the
// console showed, for the tests that talk to a whole world.
#pragma once

#include <string>

#include "assistant/engine/world.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"

// Types a sentence; everything the conversation showed for it.
inline std::string Typed(RCLWorld& w, const char* text) {
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTyped, text, 0, nullptr));
  std::string all;
  for (const std::string& l : ConversationLines()) all += l + " | ";
  return all;
}

// Whether a console line since the last clearing holds the text.
inline bool Printed(const std::string& text) {
  for (const std::string& l : ConsoleLines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}
