/*
 * Turns the layout list's text into LayoutEntry records and back. ReadLayoutFile takes a layout
 * line, then as many pane lines as it announced, and appends the entry only when they have all
 * been read. ReadLayoutText runs the same reader over a string, and LayoutFileText writes lines of
 * the same shape.
 */
#include "legacy/layoutfile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/boundedline.h"
#include "core/base/localefree.h"
#include "ui/vumgr.h"

namespace {

// One line without its line end; false at the end of the file, at a failed
// read (*error set) and for a line longer than kMaxLayoutLine, which is
// refused rather than cut into a shorter name.
bool ReadLine(FILE* f, std::string* line, int* error) {
  const LineRead read = ReadBoundedLine(f, kMaxLayoutLine, line);
  if (read == LineRead::kError) *error = errno;
  return read == LineRead::kLine;
}

bool IsFraction(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

// The blank must follow the number directly, and what comes after it is the name, further blanks
// included. "4 Two by two" gives 4 and "Two by two"; "65 Big" is refused by the pane limit.
bool ReadLayoutLine(const std::string& line, int* count, std::string* name) {
  const char* p = line.c_str();
  char* end = nullptr;
  const long n = std::strtol(p, &end, 10);
  if (end == p || *end != ' ' || n < 1 || n > kMaxLayoutPanes) return false;
  *count = static_cast<int>(n);
  *name = end + 1;
  return !name->empty();
}

bool ReadPaneLine(const std::string& line, LayoutPane* pane) {
  char shortName[64] = {};
  double r[4];
  // %63s leaves room for the terminator in shortName. The 5 counts the name and the four numbers,
  // so a shorter line fails.
  if (CScan(line.c_str(), "%63s %lg %lg %lg %lg", shortName, &r[0], &r[1], &r[2], &r[3]) != 5) return false;
  for (double v : r)
    if (!IsFraction(v)) return false;
  if (r[0] > r[2] || r[1] > r[3]) return false;
  pane->kind = PaneTypeOfName(shortName);
  pane->left = pane->savedLeft = r[0];
  pane->top = pane->savedTop = r[1];
  pane->right = pane->savedRight = r[2];
  pane->bottom = pane->savedBottom = r[3];
  return true;
}

}  // namespace

std::vector<LayoutEntry> ReadLayoutFile(FILE* f, int* readError) {
  std::vector<LayoutEntry> out;
  std::string line;
  int error = 0;
  while (f && static_cast<int>(out.size()) < kMaxLayouts && ReadLine(f, &line, &error)) {
    LayoutEntry entry;
    int count = 0;
    if (!ReadLayoutLine(line, &count, &entry.name)) break;
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
      LayoutPane pane;
      whole = ReadLine(f, &line, &error) && ReadPaneLine(line, &pane);
      if (whole) entry.panes.push_back(pane);
    }
    if (!whole) break;
    out.push_back(std::move(entry));
  }
  if (readError) *readError = error;
  // A malformed line keeps the layouts before it, but a failed read drops them too, so a list cut
  // short is not taken for a whole one.
  if (error) out.clear();
  return out;
}

std::vector<LayoutEntry> ReadLayoutText(const std::string& text) {
  if (text.empty()) return {};
  // Mode "r" only reads, so the cast does not let the caller's text be changed.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) return {};
  std::vector<LayoutEntry> out = ReadLayoutFile(f);
  std::fclose(f);
  return out;
}

std::string LayoutFileText(const std::vector<LayoutEntry>& layouts) {
  std::string out;
  for (const LayoutEntry& e : layouts) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '\n' || c == '\r') c = ' ';
    out += std::to_string(e.panes.size()) + " " + name + "\n";
    for (const LayoutPane& p : e.panes) {
      const int kind = p.kind >= 0 && p.kind < kPaneTypeCount ? p.kind : 0;
      char line[160];
      // Only the current rectangle is written. Reading it back sets the saved one to the same
      // values, so the earlier saved rectangle does not outlive a save and reload.
      CFormat(line, sizeof line, "    %s %lg %lg %lg %lg\n", kPaneTypes[kind].stored, p.left, p.top, p.right,
                    p.bottom);
      out += line;
    }
  }
  return out;
}
