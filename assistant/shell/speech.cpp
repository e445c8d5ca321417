/*
 * Speech goes through one shared sink, made lazily by SpeakMessage and reached by the stop
 * functions through an atomic pointer.
 */
#include "assistant/shell/speech.h"

#include <atomic>

#include "assistant/shell/chatstream.h"

namespace {

SpeechSink* (*gMake)() = nullptr;
// Written on the main thread; StopSpeaking reads it from the engine thread.
std::atomic<SpeechSink*> gSink{nullptr};
void (*gStopHook)() = nullptr;

}  // namespace

void SetSpeechSinkMaker(SpeechSink* (*make)()) { gMake = make; }
void SetSpeechSink(SpeechSink* sink) { gSink.store(sink); }
void SetSpeechStopHook(void (*hook)()) { gStopHook = hook; }

void SpeakMessage(const char* text) {
  SpeechSink* sink = gSink.load();
  if (!sink && gMake) {
    // A maker that returns null is asked again at the next text.
    sink = gMake();
    gSink.store(sink);
  }
  if (sink && text) sink->Speak(text);
}

bool IsStillSpeaking() {
  SpeechSink* sink = gSink.load();
  return sink && sink->IsSpeaking();
}

void StopSpeaking() {
  // The list is emptied first, so that no waiting line is left to follow the stopped one.
  TheSpeechList()->Flush();
  if (!gSink.load()) return;
  if (gStopHook)
    gStopHook();
  else
    CancelSpeech();
}

void CancelSpeech() {
  if (SpeechSink* sink = gSink.load()) sink->Cancel();
}
