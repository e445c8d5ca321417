// Points and tracker locations from text files. A line is read up to its
// 259th character. A longer line keeps its first 259 characters as one line
// (the rest is never read as a line of its own, which could pass for
// another point) when the cut falls in its name; one whose coordinates run
// past the cut is not imported, as a cut number would put the point
// elsewhere. Both are said, by their line numbers, once for the file.
#include "app/ptimport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

constexpr size_t kLineMax = 259;

bool SameNameUpper(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiUpper(static_cast<unsigned char>(*a)) != AsciiUpper(static_cast<unsigned char>(*b))) return false;
    if (!*a) return true;
  }
}

// What an import has to say of its file: each note goes to the error log
// as it is made and, all together, into the one text the caller shows.
struct ImportNotes {
  const char* path;
  std::string said;
  void Add(const std::string& note) {
    const std::string line = std::string(path) + note;
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, line.c_str());
    if (!said.empty()) said += "\n";
    said += line;
  }
};

// Whether the stream starts with a UTF-16 byte-order mark; it is left at
// its start. *error is a failed read's errno, else 0 (rewind clears the
// stream's error).
bool IsUtf16(FILE* f, int* error) {
  const int a = std::fgetc(f), b = std::fgetc(f);
  *error = std::ferror(f) ? (errno ? errno : EIO) : 0;
  std::rewind(f);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

// The text file at `path` open to be read; null when it does not open
// (OpenRegularFile says why, and never waits on a FIFO), its first read
// fails or it is UTF-16 text, each said, and nothing read.
FILE* OpenPointsFile(const char* path, ImportNotes* notes) {
  FILE* f = path ? OpenRegularFile(path) : nullptr;
  if (!f) return f;
  int error = 0;
  const bool utf16 = IsUtf16(f, &error);
  if (error) {
    std::fclose(f);
    notes->Add(ReadFailedText("", error, "nothing was imported"));
    return nullptr;
  }
  if (!utf16) return f;
  std::fclose(f);
  notes->Add(" is UTF-16 text, which is not read: nothing was imported. Save it as UTF-8 text.");
  return nullptr;
}

bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts `line` (read up to 3 bytes past the bound) to its first kLineMax
// bytes. When the cut splits a whole UTF-8 character, it moves back to that
// character's start, so a name never ends in half a character; bytes that
// do not form UTF-8 (Latin-1 text) are cut where they stand.
void CutLine(std::string* line) {
  const size_t max = kLineMax;
  if (line->size() <= max) return;
  size_t cut = max;
  if (ContinuesCharacter((*line)[max])) {
    size_t lead = max;
    while (lead > 0 && max - lead < 3 && ContinuesCharacter((*line)[lead - 1])) --lead;
    const unsigned char c = lead > 0 ? static_cast<unsigned char>((*line)[lead - 1]) : 0;
    const size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // A whole character: every byte after its first continues it.
    bool whole = length != 0 && lead - 1 + length > max && lead - 1 + length <= line->size();
    for (size_t k = lead; whole && k < lead - 1 + length; ++k) whole = ContinuesCharacter((*line)[k]);
    if (whole) cut = lead - 1;
  }
  line->resize(cut);
}

// Numbers of lines of one kind: the first ten, and how many in all (a file
// of a million such lines keeps ten numbers, not a million).
struct LineNumbers {
  static constexpr size_t kNamed = 10;
  std::vector<int> first;
  size_t count = 0;
  void Add(int number) {
    if (count++ < kNamed) first.push_back(number);
  }
  // "Line 4" or "Lines 4, 9 and 12"; past ten numbers, how many more.
  std::string Text() const {
    std::string text = count == 1 ? "Line " : "Lines ";
    for (size_t i = 0; i < first.size(); ++i) {
      if (i > 0) text += i + 1 == first.size() && count == first.size() ? " and " : ", ";
      text += std::to_string(first[i]);
    }
    if (count > first.size()) text += " and " + std::to_string(count - first.size()) + " more";
    return text;
  }
};

// Calls `fn` (line, cut) with each line of `f`, and closes it; `fn` says
// whether it took the line. A line past the bound comes cut to its first
// kLineMax characters; one holding a NUL is passed over whole. The lines
// cut, cut and not taken, and holding a NUL are said once each for the
// file, by their numbers. The whole file is read before `whole` is called
// and `fn` sees a line: a read that fails half-way is said and nothing of
// the file is taken (false), as its first lines are no whole file.
template <typename WholeFn, typename LineFn>
bool ForEachLine(FILE* f, ImportNotes* notes, WholeFn whole, LineFn fn) {
  struct Line {
    std::string text;
    int number;
    bool cut;
  };
  std::vector<Line> lines;
  std::string line;
  LineNumbers nul;
  int number = 0;
  // Read a few bytes past the bound: they tell whether the cut splits a
  // character.
  for (LineRead read; (read = ReadBoundedLine(f, kLineMax + 3, &line)) != LineRead::kEnd;) {
    if (read == LineRead::kError) {
      const int error = errno;
      std::fclose(f);
      notes->Add(ReadFailedText("", error, "nothing was imported"));
      return false;
    }
    ++number;
    if (read == LineRead::kNulByte) {
      nul.Add(number);
      continue;
    }
    const bool wasCut = line.size() > kLineMax;
    CutLine(&line);
    lines.push_back({std::move(line), number, wasCut});
  }
  std::fclose(f);
  whole();
  LineNumbers cut, cutAndSkipped;
  for (const Line& l : lines) {
    const bool taken = fn(l.text.c_str(), l.cut);
    if (l.cut) (taken ? cut : cutAndSkipped).Add(l.number);
  }
  // "Line 4 is ..., it was" or "Lines 4 and 9 are ..., they were".
  const auto said = [notes](const LineNumbers& lines, const char* one, const char* many) {
    if (lines.count > 0) notes->Add(": " + lines.Text() + (lines.count == 1 ? one : many));
  };
  said(cut, " is longer than 259 characters: its name was cut to fit the first 259.",
       " are longer than 259 characters: their names were cut to fit the first 259.");
  said(cutAndSkipped,
       " is longer than 259 characters and does not read as a point in the first 259: it was not imported.",
       " are longer than 259 characters and do not read as a point in the first 259: they were not imported.");
  said(nul, " holds a NUL byte: it was not imported.", " hold a NUL byte: they were not imported.");
  return true;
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

std::string ImportExtraPoints(QilI* scene, const char* path) {
  ImportNotes notes{path ? path : ""};
  FILE* f = OpenPointsFile(path, &notes);
  if (!f) return notes.said;
  const int axisMode = AxisModeOf(scene);
  ForEachLine(f, &notes, [] {}, [&](const char* line, bool cut) {
    Vector pt;
    char name[kLineMax + 1];
    bool nameLast = false;
    if (!ParsePointsLine(line, &pt, name, &nameLast) || (cut && !nameLast)) return false;
    const int h = scene->NewHelper();
    if (name[0]) scene->SetString(name, A_HELPER, h, HelpF::Name);
    scene->SetHelperPos(h, ScenePointFromFile(axisMode, pt.x, pt.y, pt.z));
    return true;
  });
  return notes.said;
}

std::string ImportTrackerLocations(QilI* scene, const char* path) {
  ImportNotes notes{path ? path : ""};
  FILE* f = OpenPointsFile(path, &notes);
  if (!f) return notes.said;
  const int axisMode = AxisModeOf(scene);
  ForEachLine(f, &notes, [scene] { scene->DeselectAll(); }, [&](const char* line, bool cut) {
    Vector pt;
    char name[kLineMax + 1];
    bool nameLast = false;
    if (!ParseLocationLine(line, &pt, name, &nameLast) || (cut && !nameLast)) return false;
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
    return true;
  });
  return notes.said;
}
