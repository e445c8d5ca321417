// Engagement: how a sentence in the chat window's input line reaches the
// engine. Modes 0 (none, at start) and 1 (manual) leave it to Send; in
// mode 2 (word) a line that ends with the activation word and stays as it
// is for longer than the delay is sent without the word, and one that ends
// with the cancellation word is emptied. The settings are process-wide:
// the procedures write them on the engine thread and the chat window's
// check reads them on the main thread, so they sit under one mutex.
#pragma once

#include <cstdint>

#include "core/base/str.h"

enum : int { kEngageNone = 0, kEngageManual = 1, kEngageWord = 2 };

// What one check of the input line asks of the window.
struct EngageAction {
  enum Kind { kNothing, kClear, kSend } kind = kNothing;
  int cut = 0;  // kSend: the text is sent cut at this position
};

// The clock of the delay, in ticks; CLOCK_MONOTONIC unless a test puts its own.
using EngageClock = uint64_t (*)();
void SetEngageClock(EngageClock clock);  // null: the monotonic clock

// Puts every setting back to its value at start: mode 0, delay 2.0 s,
// "please" and "cancel", nothing remembered, and the clock's seconds per
// tick from its time base.
void EngagementDefaults();

int EngageMode();
void SetEngageMode(int mode);
double EngageDelay();
void SetEngageDelay(double seconds);  // also sets manual mode
// which: true for the activation word, false for the cancellation word.
Str EngageWord(bool activation);
void SetEngageWord(bool activation, const char* word);  // also sets word mode

// Where word ends text as its last word, followed only by blanks (space,
// tab, line feed, carriage return) and not preceded by a letter or digit;
// -1 when it does not, or when the word is empty.
int WordEndsText(const char* text, const char* word);

// One check of the input line's text in word mode (the caller skips the
// other modes): the remembered text and its time decide, as above.
EngageAction EngageCheck(const char* text);
