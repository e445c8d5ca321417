// Finding rows by unique id, numbering new row names, and the guard against
// scenes stamped in the future of the local clock.
#include "scene/ruid.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/uid_pvt.h"

int BatchOpeningScene = 0;
void (*TheClockSkewLog)(Scene* scene, const char* text) = nullptr;

namespace {
void DefaultSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The DT_LONG at (a0, a1, a2), or 0 when the path holds none: scenes from
// files may lack a field, and neither caller may assert on file contents.
int64_t LongAt(Scene* scene, int a0, int a1, int a2) {
  const NodeHdr* np = scene->root;
  for (int idx : {a0, a1, a2}) {
    if (idx == -1) break;
    const auto* t = np && np->Type() == DT_NOD ? static_cast<const NodeTab*>(np) : nullptr;
    np = t && idx >= 0 && idx < t->Count() ? t->Slot(idx) : nullptr;
  }
  if (!np || np->Type() != DT_LONG) return 0;
  const auto* dm = static_cast<const Datum*>(np);
  if (dm->Elem_Len() != 8) return 0;
  int64_t v;
  std::memcpy(&v, dm->Data(), 8);
  return v;
}
void (*gSkewSleep)(int ms) = DefaultSleep;

// The status line, and while a batch job opens its scene the batch log:
// the batch process has no main window to show a status line in.
void Report(Scene* scene, const char* text) {
  ErrorLog::ShowStatus(TheErrorLog, text);
  if (BatchOpeningScene && TheClockSkewLog) TheClockSkewLog(scene, text);
}
}  // namespace

void SetClockSkewSleep(void (*sleepMs)(int ms)) { gSkewSleep = sleepMs ? sleepMs : DefaultSleep; }

int FindRowByRuid(Scene* scene, int64_t ruid, int table, int ruidField) {
  int hi = scene->GetCount(table);
  int lo = -1;
  if (hi <= 0) return -1;
  while (hi - lo >= 2) {
    int mid = (lo + hi) >> 1;
    const int64_t at = LongAt(scene, table, mid, ruidField);
    if (at == ruid) return mid;
    if (ruid > at)
      lo = mid;
    else
      hi = mid;
  }
  return -1;
}

void ClockSkewMessage(double skewSec, Str* out) {
  out->Set("Unsynchronized clocks, can not open this file successfully for another ");
  if (skewSec > 604800)
    out->AppendPrintf("%.1lf weeks", skewSec / 604800);
  else if (skewSec > 86400)
    out->AppendPrintf("%.1lf days", skewSec / 86400);
  else if (skewSec > 3600)
    out->AppendPrintf("%.1lf hours", skewSec / 3600);
  else
    out->AppendPrintf("%.1lf minutes", skewSec / 60);
  out->Append(". Quillmere must quit.");
}

int CheckClockSkew(Scene* scene) {
  const int64_t now = CurrentTimeStamp();
  const int64_t saved = LongAt(scene, A_SCENE, ScnF::SaveStamp, -1);
  if (saved - now <= 0) return 1;
  const double skewSec = static_cast<double>(saved - now) * 1e-7;
  if (skewSec <= 60) {
    // Within a minute: wait until the local clock has passed the stamp.
    const double wait = skewSec + 0.5;
    Str text;
    text.Printf("Resynchronizing clocks, please wait for %.1f seconds", wait);
    Report(scene, text.Text());
    gSkewSleep(static_cast<int>(std::lround(wait * 1000)));
    return 1;
  }
  Str text;
  ClockSkewMessage(skewSec, &text);
  if (BatchOpeningScene)
    Report(scene, text.Text());
  else
    MessageBox(MainWindow, text.Text(), "Quillmere", 48);
  PostQuitMessage(0);
  return 0;
}

void MakeNumberedName(Scene* scene, int table, int nameField, const char* prefix, Str* out) {
  const int n = scene->GetCount(table);
  const size_t len = std::strlen(prefix);
  int last = 0;
  for (int i = 0; i < n; i++) {
    Str name;
    scene->GetString(&name, table, i, nameField);
    if (static_cast<size_t>(name.Len()) > len && std::strncmp(name.Text(), prefix, len) == 0)
      last = std::atoi(name.Text() + len);
  }
  out->Printf("%s%d", prefix, last + 1);
}
