#include "assistant/shell/speechpoll.h"

#include "assistant/shell/chatstream.h"
#include "assistant/shell/chatwindow.h"
#include "assistant/shell/espeaksink.h"
#include "assistant/shell/speech.h"
#include "platform/message.h"
#include "platform/timer.h"

namespace {

constexpr UINT kSpeechPollMs = 250;

// Speaks the next text when there is one; false when the list was empty.
bool SpeakNext() {
  ChatStream::Entry* e = TheSpeechList()->TakeOneCommand();
  if (!e) return false;
  // Entries of other kinds are dropped unspoken.
  if (e->kind == kChatSpeak) SpeakMessage(e->text);
  delete e;
  return true;
}

void PostStop() {
  if (IsMainThread())
    CancelSpeech();
  else if (HWND owner = TheSpeechList()->Owner())
    PostMessage(owner, kMsgStopSpeech, 0, 0);
}

}  // namespace

void SpeechListWoke(HWND window) {
  if (IsStillSpeaking() || SpeakNext()) SetTimer(window, kTimerSpeech, kSpeechPollMs, nullptr);
}

void SpeechTimerTick(HWND window) {
  if (IsStillSpeaking()) return;
  if (!SpeakNext()) KillTimer(window, kTimerSpeech);
}

void InstallSpeechOutput() {
  SetSpeechSinkMaker(MakePlaybackSink);
  SetSpeechStopHook(PostStop);
}
