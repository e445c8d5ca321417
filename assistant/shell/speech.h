// Speech output: the chat window speaks the engine's answers one after
// another with the process's one synthesiser, made on first use and kept
// to the end. The synthesiser is used on the main thread only; the engine
// thread's StopSpeaking empties the speech list and has the stop carried
// out there.
#pragma once

// What speaks: the shell's espeak-ng voice, or a test's own.
class SpeechSink {
 public:
  virtual ~SpeechSink() = default;
  // Starts speaking the UTF-8 text and returns at once.
  virtual void Speak(const char* text) = 0;
  virtual bool IsSpeaking() = 0;
  // Stops at once, dropping what was still to be said.
  virtual void Cancel() = 0;
};

// How the synthesiser is made on first use (the shell installs espeak-ng's);
// without a maker nothing is spoken.
void SetSpeechSinkMaker(SpeechSink* (*make)());
// Puts a sink of the caller's (null: none yet, the maker makes one on the
// next text); the caller keeps it alive while it is in use.
void SetSpeechSink(SpeechSink* sink);

// How a stop reaches the main thread from another (the shell installs a
// post to the chat window); without one the sink is stopped where called.
void SetSpeechStopHook(void (*hook)());

void SpeakMessage(const char* text);
// True when the synthesiser exists and is speaking.
bool IsStillSpeaking();
// Empties the speech list and stops the synthesiser, when there is one:
// before anything was spoken it only empties the list.
void StopSpeaking();
// The stop itself, on the main thread.
void CancelSpeech();
