// Points and tracker locations from text files. Lines are read at most 259
// characters at a time; a longer line is skipped whole rather than cut into
// parts that would read as other points.
#include "app/ptimport.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/boundedline.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "panels/spinner.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "tracker/panels/trkpanel.h"

namespace {

constexpr int kLineMax = 259;

bool SameNameUpper(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiUpper(static_cast<unsigned char>(*a)) != AsciiUpper(static_cast<unsigned char>(*b))) return false;
    if (!*a) return true;
  }
}

void Say(const std::string& text) {
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, text.c_str());
}

// Whether the stream starts with a UTF-16 byte-order mark; it is left at
// its start.
bool IsUtf16(FILE* f) {
  const int a = std::fgetc(f), b = std::fgetc(f);
  std::rewind(f);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

// The text file at `path` open to be read; null when it does not open
// (OpenRegularFile says why, and never waits on a FIFO) or is UTF-16 text,
// which is said and not read.
FILE* OpenPointsFile(const char* path) {
  FILE* f = path ? OpenRegularFile(path) : nullptr;
  if (!f || !IsUtf16(f)) return f;
  std::fclose(f);
  Say(std::string(path) + " is UTF-16 text, which is not read: nothing was imported. Save it as UTF-8 text.");
  return nullptr;
}

// Calls `fn` with each line of `f` (the file at `path`), and closes it. A
// line past the bound or holding a NUL is passed over whole and said once
// for the file, with how many more there were.
template <typename LineFn>
void ForEachLine(FILE* f, const char* path, LineFn fn) {
  std::string line, first;
  int number = 0, refused = 0;
  for (LineRead read; (read = ReadBoundedLine(f, kLineMax, &line)) != LineRead::kEnd;) {
    ++number;
    if (read == LineRead::kLine)
      fn(line.c_str());
    else if (refused++ == 0)
      first = LineRefusedText(read, number, kLineMax);
  }
  std::fclose(f);
  if (refused == 1) Say(std::string(path) + ": " + first + ": it was not imported.");
  if (refused > 1)
    Say(std::string(path) + ": " + first + ": it and " + std::to_string(refused - 1) +
        " more such lines were not imported.");
}

int AxisModeOf(QilI* scene) { return scene->GetInt(A_SCENE, ScnF::AxisMode); }

constexpr int kTrackerPanel = 0;

double SpinnerValue(HWND panel, int id, double fallback) {
  Spinner* sp = SpinnerOf(GetDlgItem(panel, id));
  return sp ? sp->value : fallback;
}

// A tracker the import makes takes the tracker panel's current settings,
// as one made by a click does, and is tracked on the current frame.
void ApplyTrackerPanelSettings(QilI* scene, int t) {
  HWND panel = scene->panelWindows[kTrackerPanel];
  if (!panel || !IsWindow(panel)) return;
  const int f = scene->currentFrame;
  int type = TrackerPanelChoice(panel, IDC_TRK_TYPE);
  if (type < 0) type = PrefInt(PrefId::DefaultTrackerType);
  scene->SetType(t, type);
  scene->SetSizeAndAspect(t, f, SpinnerValue(panel, IDC_TRK_SPNSZ, 0.02), SpinnerValue(panel, IDC_TRK_SPNASP, 1));
  scene->SetSearchSize(t, f, SpinnerValue(panel, IDC_TRK_SPNSRX, 0.04), SpinnerValue(panel, IDC_TRK_SPNSRY, 0.04));
  scene->SetDouble(std::exp2(-SpinnerValue(panel, IDC_TRK_SPNGAIN, 0)), A_TRACKER, t, TrkF::Gain);
  scene->SetDouble(SpinnerValue(panel, IDC_TRK_SPNBRITE, 0), A_TRACKER, t, TrkF::Brightness);
  scene->SetInt(static_cast<int>(std::lround(SpinnerValue(panel, IDC_TRK_SPNAKEY, 0))), A_TRACKER, t, TrkF::AutoKey);
  scene->SetSmooth(t, static_cast<int>(std::lround(SpinnerValue(panel, IDC_TRK_SPNMIX, 0))));
  scene->TrackFrame(t, f);
}

}  // namespace

void ImportExtraPoints(QilI* scene, const char* path) {
  FILE* f = OpenPointsFile(path);
  if (!f) return;
  const int axisMode = AxisModeOf(scene);
  ForEachLine(f, path, [&](const char* line) {
    Vector pt;
    char name[kLineMax + 1];
    if (!ParsePointsLine(line, &pt, name)) return;
    const int h = scene->NewHelper();
    if (name[0]) scene->SetString(name, A_HELPER, h, HelpF::Name);
    scene->SetHelperPos(h, ScenePointFromFile(axisMode, pt.x, pt.y, pt.z));
  });
}

void ImportTrackerLocations(QilI* scene, const char* path) {
  FILE* f = OpenPointsFile(path);
  if (!f) return;
  const int axisMode = AxisModeOf(scene);
  scene->DeselectAll();
  ForEachLine(f, path, [&](const char* line) {
    Vector pt;
    char name[kLineMax + 1];
    if (!ParseLocationLine(line, &pt, name)) return;
    int t = -1;
    const int n = scene->GetCount(A_TRACKER);
    Str other;
    for (int i = 0; i < n && t < 0; ++i) {
      scene->GetString(&other, A_TRACKER, i, TrkF::Name);
      if (SameNameUpper(other.Text(), name)) t = i;
    }
    if (t < 0) {
      t = scene->CreateTracker(scene->activeObject.row);
      scene->SetName(t, name);
      if (scene->ui.pbRate < 0) scene->SetDirection(t, 1);
      ApplyTrackerPanelSettings(scene, t);
    }
    const Vector seed = ScenePointFromFile(axisMode, pt.x, pt.y, pt.z);
    scene->Set(DT_VECTOR, &seed, sizeof seed, A_TRACKER, t, TrkF::LockPos);
    scene->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    scene->SetSelected(t, 1);
  });
}
