#include "assistant/shell/espeaksink.h"

#include <cstring>

EspeakSink::EspeakSink(espeak_AUDIO_OUTPUT output) {
  // Without its data espeak-ng would end the process: it answers -1 instead.
  started = espeak_Initialize(output, 0, nullptr, espeakINITIALIZE_DONT_EXIT) > 0;
  // espeak-ng's own default voice.
  if (started) espeak_SetVoiceByName("en");
}

void EspeakSink::Speak(const char* text) {
  if (!started || !text) return;
  espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

bool EspeakSink::IsSpeaking() { return started && espeak_IsPlaying() != 0; }

void EspeakSink::Cancel() {
  if (started) espeak_Cancel();
}

SpeechSink* MakePlaybackSink() {
  static EspeakSink sink(AUDIO_OUTPUT_PLAYBACK);
  return &sink;
}
