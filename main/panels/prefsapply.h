// The application of preferences: the process-wide copies of the
// preferences read too often to look up, and the settings derived from
// preferences (the RAM cache limit, the movie decode modes, the crash-report
// consent); and the completion sound of long operations. Main thread only.
#pragma once

// The copies ApplyPreferences keeps (read1f, rdrthread and rawcache are in
// TheFramePrefs, the OpenGL error check in OGLErrorChecking, the key types
// of new keys in DefaultPathKeyTypes).
struct HotPrefs {
  int noMiddle = 0;       // 21 "No middle-mouse button"
  int clickOn = 0;        // 47 "Click-on/Click-off"
  int dpiMode = 0;        // 102 display DPI mode
  int diskCache8Bit = 0;  // 195 the disk cache holds 8-bit versions only
  int cityModels = 0;     // 207 double-precision mesh display
  int enableVBO = 0;      // 213
  int mayaNav = 0;        // 214
  int trackersAsX = 0;    // 215
  int twoSided = 0;       // 295 two-sided lighting
  int hitLineTol = 0;     // 363 line hit tolerance, pixels
  int decodeModes = 0;    // "-decode_modes" when given (0 or more), else 500
};
extern HotPrefs TheHotPrefs;

// Refreshes the copies and the derived settings; called whenever the
// preferences may have changed. A "maxcache" of 0 becomes 60 % of the
// memory (stored, as one change); the cache evicts down to the new limit.
// Writes the "ReloadPrefs" usage record. Consent 0 revokes, 1 gives, any
// other value leaves the crash reporter's consent.
void ApplyPreferences();

// Long operations call it with 0 at their start and non-zero at their end.
// Overlapping operations share one timer: the first start counts, a start
// while running and an end without a start do nothing. At an end after at
// least "sndafter" minutes (0: never, as its help says) the "doneSound"
// file plays (a bare name is in the support folder); a file that cannot be
// played beeps instead.
void CompletionSoundTimer(int finished);

// What the timer reads and plays through; tests put their own here. Null
// members restore the monotonic clock, PlaySound (true when the file could
// be played) and MessageBeep.
struct CompletionSoundHooks {
  double (*nowSeconds)() = nullptr;
  bool (*play)(const char* path) = nullptr;
  void (*beep)() = nullptr;
};
void SetCompletionSoundHooks(const CompletionSoundHooks& hooks);
// Back to the stopped timer (tests).
void ResetCompletionSoundTimer();
