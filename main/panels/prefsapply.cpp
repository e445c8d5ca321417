/*
 * Copies preferences into TheHotPrefs and other process-wide settings, and times long operations
 * for the completion sound. ApplyPreferences pushes values out in one pass, while the sound
 * preferences are read from the store when an operation ends. The sound code reaches the clock,
 * player and beep through gSound, where a null member means the built-in one.
 */
#include "panels/prefsapply.h"

#include <algorithm>
#include <cstring>

#include "core/analyticsfields.h"
#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "image/framecache.h"
#include "panels/crashreport.h"
#include "panels/preffont.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/objaxs.h"
#include "tracker/access/linepick.h"
#include "ui/analytics.h"
#include "ui/oglerrlog.h"

HotPrefs TheHotPrefs;

namespace {

constexpr unsigned kSoundFileAsync = 0x20001;  // SND_FILENAME | SND_ASYNC

double MonotonicSeconds() { return static_cast<double>(MonotonicTicks()) * SecondsPerTick(); }
bool PlayFile(const char* path) { return PlaySound(path, nullptr, kSoundFileAsync) != FALSE; }
void Beep() { MessageBeep(0); }

CompletionSoundHooks gSound;

// One process-wide timer.
struct SoundTimer {
  bool running = false;
  double start = 0;
} gTimer;

double Now() { return gSound.nowSeconds ? gSound.nowSeconds() : MonotonicSeconds(); }

void PlayCompletionSound() {
  Str name;
  if (TheWFPrefs) TheWFPrefs->GetString(&name, kPrefDoneSound);
  if (name.IsEmpty()) return;
  Str path;
  // A name with either kind of slash is taken as a path as it stands; a bare one is looked up in
  // SupportFolder.
  if (std::strchr(name.Text(), '/') || std::strchr(name.Text(), '\\'))
    path.Set(name.Text());
  else
    path.MakePath(nullptr, SupportFolder, name.Text(), nullptr);
  if (!(gSound.play ? gSound.play : PlayFile)(path.Text())) (gSound.beep ? gSound.beep : Beep)();
}

}  // namespace

void SetCompletionSoundHooks(const CompletionSoundHooks& hooks) { gSound = hooks; }
void ResetCompletionSoundTimer() { gTimer = SoundTimer{}; }

void CompletionSoundTimer(int finished) {
  if (!finished) {
    if (gTimer.running) return;  // the first start counts
    gTimer.running = true;
    gTimer.start = Now();
    return;
  }
  if (!gTimer.running) return;
  // Stopped before the threshold test, so an operation too short for a sound still leaves the
  // timer ready for the next start.
  gTimer.running = false;
  const double elapsed = Now() - gTimer.start;
  // The help text of "sndafter" promises no sound at 0, which the bare
  // comparison would turn into a sound after every operation.
  const double after = PrefDouble(kPrefSndAfter);
  // The preference is in minutes and the clock in seconds: 2 means at least 120 seconds.
  if (after > 0 && elapsed >= after * 60) PlayCompletionSound();
}

void ApplyPreferences() {
  // Drops no font; each setting compares its preferences again at its next Get.
  PrefFont::InvalidateAll();
  HotPrefs& h = TheHotPrefs;
  h.noMiddle = PrefInt(kPrefNoMiddle);
  h.clickOn = PrefInt(kPrefClickOn);
  h.dpiMode = PrefInt(kPrefDpiMode);
  ApplyFramePreferences();  // read1f, rdrthread, rawcache and the cache limit
  h.diskCache8Bit = PrefInt(kPrefDiskCache8Bit);
  h.cityModels = PrefInt(kPrefCityModels);
  h.enableVBO = PrefInt(kPrefEnableVBO);
  h.mayaNav = PrefInt(kPrefMayaNav);
  h.trackersAsX = PrefInt(kPrefTrackersAsX);
  OGLErrorChecking = PrefInt(kPrefShowGLErrors) != 0;
  h.twoSided = PrefInt(kPrefEnableTwoSided);
  ApplyKeyTypePreferences();
  h.hitLineTol = PrefInt(kPrefHitLineTol);
  // Every view's line and outline picks read this copy, not the store.
  gLineHitTolerance = std::clamp(h.hitLineTol, 0, 20);
  // An override of 0 counts as given; a negative one falls back to the preference.
  h.decodeModes = DecodeModesOverride >= 0 ? DecodeModesOverride : PrefInt(kPrefDecodeModes);
  AnalyticsFields fields;
  fields.AddInt("DecodeModes", h.decodeModes);
  Analytics::Write(&TheAnalytics, "ReloadPrefs", fields, nullptr);
  ApplyCrashConsent(PrefInt(kPrefUploadConsent));  // other values than 0 and 1 leave it
}
