// Tests read what the engine hands the windows: the three lists attached
// without an owner window (so nothing is posted), drained into records
// that keep every entry until ClearChatLines.
#pragma once

#include <string>
#include <vector>

#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

struct ChatRequest {
  int kind;
  std::string text;
  bool operator==(const ChatRequest& o) const { return kind == o.kind && text == o.text; }
};

namespace chatcapture {

struct Kept {
  std::vector<ChatRequest> console, chat, speech;
};

inline Kept& TheKept() {
  static Kept kept;
  return kept;
}

inline void Attach() {
  static bool done = [] {
    TheConsoleList()->Attach(nullptr);
    TheChatList()->Attach(nullptr);
    TheSpeechList()->Attach(nullptr);
    return true;
  }();
  (void)done;
}

inline const std::vector<ChatRequest>& Drain(ChatStream* list, std::vector<ChatRequest>& into) {
  Attach();
  for (ChatStream::Entry* e = list->TakeAll(); e;) {
    into.push_back(ChatRequest{e->kind, e->text ? e->text : ""});
    ChatStream::Entry* next = e->next;
    delete e;
    e = next;
  }
  return into;
}

inline std::vector<std::string> TextsOfKind(const std::vector<ChatRequest>& all, int kind) {
  std::vector<std::string> out;
  for (const ChatRequest& r : all)
    if (r.kind == kind) out.push_back(r.text);
  return out;
}

}  // namespace chatcapture

// Lines printed to the console, and shown in the chat window.
inline std::vector<std::string> ConsoleLines() {
  return chatcapture::TextsOfKind(chatcapture::Drain(TheConsoleList(), chatcapture::TheKept().console), kChatLine);
}
inline std::vector<std::string> ConversationLines() {
  return chatcapture::TextsOfKind(chatcapture::Drain(TheChatList(), chatcapture::TheKept().chat), kChatLine);
}
// Every request to the chat window, lines included; the texts spoken.
inline std::vector<ChatRequest> ChatRequests() {
  return chatcapture::Drain(TheChatList(), chatcapture::TheKept().chat);
}
inline std::vector<std::string> SpokenTexts() {
  return chatcapture::TextsOfKind(chatcapture::Drain(TheSpeechList(), chatcapture::TheKept().speech), kChatSpeak);
}
// Empties the lists and the records, and the console's unfinished line.
inline void ClearChatLines() {
  chatcapture::Kept& k = chatcapture::TheKept();
  chatcapture::Drain(TheConsoleList(), k.console);
  chatcapture::Drain(TheChatList(), k.chat);
  chatcapture::Drain(TheSpeechList(), k.speech);
  k.console.clear();
  k.chat.clear();
  k.speech.clear();
  ConsoleForgetPartial();
}
