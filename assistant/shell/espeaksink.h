// The assistant's voice: espeak-ng with its default voice. The program
// plays through the sound device; tests take the samples back instead
// (retrieval), as a test machine has no sound device.
#pragma once

#include <espeak-ng/speak_lib.h>

#include "assistant/shell/speech.h"

class EspeakSink : public SpeechSink {
 public:
  // espeak-ng is one per process: make one sink only. A sink whose
  // synthesiser could not start (no voice data) speaks nothing.
  explicit EspeakSink(espeak_AUDIO_OUTPUT output);
  void Speak(const char* text) override;
  bool IsSpeaking() override;
  void Cancel() override;
  bool Started() const { return started; }

 private:
  bool started = false;
};

// The program's sink, made on the first text to speak and kept to the end.
SpeechSink* MakePlaybackSink();
