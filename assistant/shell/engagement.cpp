/*
 * Decides when a typed line that ends in a keyword has rested long enough to be sent or cleared.
 * It relies on repeated calls of EngageCheck: the first to see a text stores it with the time, and
 * later ones with the same text measure the wait. All settings sit in gSettings under gLock, which
 * is not recursive, so no function may call another locking one while holding it.
 */
#include "assistant/shell/engagement.h"

#include <time.h>

#include <cstring>
#include <mutex>

namespace {

uint64_t MonotonicTicks() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// The monotonic clock counts nanoseconds: its time base is 1/1.
constexpr double kTimeBaseNumerator = 1, kTimeBaseDenominator = 1;

struct Settings {
  int mode = kEngageNone;
  double delay = 2.0;
  Str activation{"please"};
  Str cancellation{"cancel"};
  Str remembered;
  uint64_t rememberedAt = 0;
  bool armed = false;
  double secondsPerTick = 1e-9;
  EngageClock clock = MonotonicTicks;
};

std::mutex gLock;
Settings gSettings;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Held: the text becomes the remembered input, now.
void Remember(Settings& s, const char* text) {
  s.remembered = text;
  s.rememberedAt = s.clock();
  s.armed = true;
}

// Held: strictly more than the delay since the text was remembered.
bool DelayPassed(const Settings& s) {
  const uint64_t now = s.clock();
  // The subtraction is unsigned: if the clock reads earlier than the stored time, as after a
  // change of clock, it would wrap to a huge wait. Such a case counts as 0 instead.
  const double waited = now > s.rememberedAt ? static_cast<double>(now - s.rememberedAt) * s.secondsPerTick : 0;
  return waited > s.delay;
}

}  // namespace

void SetEngageClock(EngageClock clock) {
  std::lock_guard<std::mutex> hold(gLock);
  gSettings.clock = clock ? clock : MonotonicTicks;
}

void EngagementDefaults() {
  std::lock_guard<std::mutex> hold(gLock);
  // The clock is carried over the reset, so one put in by SetEngageClock stays in use.
  const EngageClock clock = gSettings.clock;
  gSettings = Settings{};
  gSettings.clock = clock;
  const double ticksPerSecond = kTimeBaseDenominator * 1e9 / kTimeBaseNumerator;
  gSettings.secondsPerTick = 1 / ticksPerSecond;
}

int EngageMode() {
  std::lock_guard<std::mutex> hold(gLock);
  return gSettings.mode;
}

void SetEngageMode(int mode) {
  std::lock_guard<std::mutex> hold(gLock);
  gSettings.mode = mode;
}

double EngageDelay() {
  std::lock_guard<std::mutex> hold(gLock);
  return gSettings.delay;
}

void SetEngageDelay(double seconds) {
  std::lock_guard<std::mutex> hold(gLock);
  gSettings.delay = seconds;
  gSettings.mode = kEngageManual;
}

Str EngageWord(bool activation) {
  std::lock_guard<std::mutex> hold(gLock);
  return activation ? gSettings.activation : gSettings.cancellation;
}

void SetEngageWord(bool activation, const char* word) {
  std::lock_guard<std::mutex> hold(gLock);
  (activation ? gSettings.activation : gSettings.cancellation) = word ? word : "";
  gSettings.mode = kEngageWord;
}

// Tries the word at the end, then moves left one blank at a time. For "turn left please" plus two
// blanks and "please", positions 12 and 11 fail on blanks and 10 matches. "displease" gives -1
// because a letter precedes the match. Case matters.
int WordEndsText(const char* text, const char* word) {
  const int n = static_cast<int>(std::strlen(text)), w = static_cast<int>(std::strlen(word));
  if (w == 0) return -1;
  for (int at = n - w; at >= 0; --at) {
    if (std::strncmp(text + at, word, static_cast<size_t>(w)) == 0)
      return at > 0 && IsLetterOrDigit(text[at - 1]) ? -1 : at;
    // Only blanks may follow the word.
    if (!IsBlank(text[at + w - 1])) return -1;
  }
  return -1;
}

EngageAction EngageCheck(const char* text) {
  std::lock_guard<std::mutex> hold(gLock);
  Settings& s = gSettings;
  EngageAction action;
  const bool same = std::strcmp(text, s.remembered.Text()) == 0;
  // Cancellation is tested first, so it wins when a text ends with both words. The stored text is
  // not forgotten after kClear or kSend: until the line changes, further checks give the same
  // answer.
  if (WordEndsText(text, s.cancellation.Text()) >= 0) {
    if (!same)
      Remember(s, text);
    else if (DelayPassed(s))
      action.kind = EngageAction::kClear;
    return action;
  }
  const int at = WordEndsText(text, s.activation.Text());
  if (at >= 0) {
    if (!same) {
      Remember(s, text);
    } else if (DelayPassed(s) && s.armed) {
      action.kind = EngageAction::kSend;
      // For "turn left please" the cut is 10, which leaves "turn left " with its trailing blank.
      action.cut = at;
    }
    return action;
  }
  // A text with neither word drops the stored one, so typing on and then deleting back starts the
  // wait afresh.
  s.remembered.Empty();
  s.armed = false;
  return action;
}

// The set-up before main, as for a static table.
[[maybe_unused]] const bool gDefaulted = (EngagementDefaults(), true);
