// The chat window's speech poll, on the main thread: the texts of the
// speech list are spoken in the order queued, each once the one before has
// ended. Message 1068 for the speech list starts it; timer 128 carries it
// on every 250 ms and stops itself when the list is empty.
#pragma once

#include "core/base/win32.h"

// Posted to the chat window by StopSpeaking off the main thread.
constexpr UINT kMsgStopSpeech = 1072;

// Message 1068 for the speech list.
void SpeechListWoke(HWND window);
// Timer 128.
void SpeechTimerTick(HWND window);
// The shell's speech set-up: espeak-ng as the voice, and StopSpeaking from
// another thread carried to the chat window.
void InstallSpeechOutput();
