// ColorMap::LoadFile and the LUT file readers.
//
// The readers take what the format allows: surplus points start again at
// the first cell, a short table leaves its other cells 0, data lines with
// nowhere to go and cube keywords not known are ignored (each said in a log
// line), any 1-D size of 2 or more and any shaper count is read, and ranges
// may be flat or fall. A line is read whole up to kMaxLineBytes (a shaper
// line of many thousand numbers fits), and a longer one refuses the file
// by that bound, however long the file claims to be (a sparse file of
// gigabytes with no line end). Cube and .3dl messages number the file's own
// lines, .csp ones its significant lines, and each says why. What
// would index outside a table is refused: a 3-D axis of fewer than 2 cells
// (the mapping reads the next cell along every axis), and a second 3-D size
// that would leave the fill cursor outside the new table. A 1-D table of one
// entry is refused at its size: a curve needs two points and one entry gives
// its positions no spacing. A table is allocated only when the file is big
// enough to hold its points, so the memory a file takes stays in proportion
// to its size. Every number must be finite. A cube file that gives no
// table at all (no size: empty, comments or a title only) is refused at
// its last line, "no table", rather than taken for an identity map. Lines
// end at LF, CR LF or a lone CR, and byte-order marks before the first
// line are no part of it.
#include "image/colormap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"

namespace {

constexpr int kMin3DSize = 2;
constexpr int kMax3DSize = 1 << 20;  // keeps the cell count's product in range
constexpr int kMin1DSize = 2;
constexpr int kTokenChars = 200;
constexpr int kListTokenChars = 90;
constexpr size_t kHeaderBytes = 64 << 10;
constexpr size_t kMaxLineBytes = 1 << 20;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
const char* SkipBlanks(const char* s) {
  while (IsBlank(*s)) ++s;
  return s;
}

// The file's lines one at a time, numbered from 1, each whole and ended by
// "\n" whatever ended it in the file. A line longer than kMaxLineBytes is
// not given, and `tooLong` says so (no more of it is read). With a limit,
// no more than that many bytes are read: a line that does not end within
// them is not given, and `cut` says so.
class LineReader {
 public:
  explicit LineReader(FILE* f, size_t limit = SIZE_MAX) : file(f), left(limit), chunk(kChunkBytes) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool Next() {
    line.clear();
    bool any = false, ended = false;
    while (!ended) {
      if (at == got && !Fill()) break;
      any = true;
      const char* const from = chunk.data() + at;
      const char* const stop = chunk.data() + got;
      const char* end = from;
      while (end < stop && *end != '\n' && *end != '\r') ++end;
      line.append(from, static_cast<size_t>(end - from));
      at = static_cast<size_t>(end - chunk.data());
      if (line.size() > kMaxLineBytes) {
        tooLong = true;
        return false;
      }
      if (end == stop) continue;
      ++at;
      ended = true;
      if (*end == '\r' && (at < got || Fill()) && chunk[at] == '\n') ++at;
    }
    if (!ended && left == 0) cut = true;
    if (!any || cut || tooLong) return false;
    if (number == 0)
      while (line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
    line.push_back('\n');
    ++number;
    return true;
  }
  const char* Text() const { return line.c_str(); }
  long number = 0;
  bool cut = false, tooLong = false;

 private:
  static constexpr size_t kChunkBytes = 64 << 10;
  static constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
  // The next bytes, once all before them are taken; false at the end of
  // the file or of the limit.
  bool Fill() {
    got = std::fread(chunk.data(), 1, std::min(kChunkBytes, left), file);
    left -= got;
    at = 0;
    return got > 0;
  }
  FILE* file;
  size_t left;
  std::vector<char> chunk;
  size_t at = 0, got = 0;
  std::string line;
};

// The first blank-delimited token of s (at most max characters), and the
// text after it; false when the line holds none.
bool FirstToken(const char* s, int max, Str* token, const char** rest) {
  s = SkipBlanks(s);
  if (!*s) return false;
  const char* end = s;
  while (*end && !IsBlank(*end) && end - s < max) ++end;
  token->SetMidC(s, 0, static_cast<int>(end - s));
  if (rest) *rest = end;
  return true;
}

// Up to n finite numbers from the start of s; the count read. A token that
// is not a number, or is not finite, ends the count.
int ReadNumbers(const char* s, double* out, int n, const char** rest = nullptr) {
  int count = 0;
  while (count < n) {
    char* end;
    const double v = CStrtod(s, &end);
    if (end == s || !std::isfinite(v) || (*end && !IsBlank(*end))) break;
    out[count++] = v;
    s = end;
  }
  if (rest) *rest = s;
  return count;
}

// Numbers read as 32-bit floats must be finite as floats too.
bool ReadFloats(const char* s, float* out, int n) {
  double v[4];
  if (ReadNumbers(s, v, n) != n) return false;
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<float>(v[i]);
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

// One integer within lo..hi.
bool ReadInt(const char* s, int lo, int hi, int* out) {
  s = SkipBlanks(s);
  char* end;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (end == s || errno == ERANGE || (*end && !IsBlank(*end)) || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// "Error in colormap information file '<path>' line <n>", then ": " and
// the reason when there is one.
void LineError(Str* error, const char* path, long line, const char* why = nullptr) {
  error->Printf("Error in colormap information file '%s' line %ld", path, line);
  if (why && *why) error->AppendMany(": ", why);
}

// A file's word for a message: cut when long, so that a message stays short.
std::string Shown(const char* s, size_t n) {
  constexpr size_t kShownChars = 40;
  return n > kShownChars ? std::string(s, kShownChars) + "..." : std::string(s, n);
}

// Refuses the line after the last one read when it was too long.
bool RefusedTooLong(const LineReader& lines, const char* path, Str* error) {
  if (!lines.tooLong) return false;
  char why[64];
  std::snprintf(why, sizeof why, "the line is longer than %zu bytes", kMaxLineBytes);
  LineError(error, path, lines.number + 1, why);
  return true;
}

// Why a data line is not `n` finite numbers (as 32-bit floats with `asFloat`).
std::string NumbersFault(const char* s, int n, bool asFloat) {
  for (int i = 0; i < n; ++i) {
    s = SkipBlanks(s);
    const char* end = s;
    while (*end && !IsBlank(*end)) ++end;
    if (end == s)
      return "the line holds " + std::to_string(i) + " numbers, not " + std::to_string(n);
    const std::string token(s, static_cast<size_t>(end - s));
    char* stop;
    const double v = CStrtod(token.c_str(), &stop);
    if (stop == token.c_str() || *stop) return "\"" + Shown(s, token.size()) + "\" is not a number";
    if (!std::isfinite(v) || (asFloat && !std::isfinite(static_cast<float>(v))))
      return "\"" + Shown(s, token.size()) + "\" is not a finite number" + (asFloat && std::isfinite(v) ? " as a 32-bit float" : "");
    s = end;
  }
  return "the line holds more than " + std::to_string(n) + " numbers";
}

void LogNote(const char* path, const char* what) {
  if (!TheErrorLog) return;
  Str line;
  line.Printf("Colormap information file '%s': %s", path, what);
  ErrorLog::Log(TheErrorLog, line);
}

// Says what a table's points did not fill exactly.
void NoteFill(const char* path, size_t points, size_t cells) {
  char text[160];
  if (points > cells)
    std::snprintf(text, sizeof text,
                  "points beyond the table's last cell (%zu of %zu) started again at cell 0,0,0",
                  points - cells, points);
  else if (points < cells)
    std::snprintf(text, sizeof text, "cells without a point (%zu of %zu) are 0", cells - points,
                  cells);
  else
    return;
  LogNote(path, text);
}

// The fewest bytes a point line takes: "0 0 0" and its line end.
constexpr long long kMinPointBytes = 6;

// Why a table of these sizes may not be allocated for a file of that many
// bytes (see the top of the file); empty when it may.
std::string TableFault(int nR, int nG, int nB, long long fileBytes) {
  const std::string sizes = std::to_string(nR) + " x " + std::to_string(nG) + " x " + std::to_string(nB);
  for (int n : {nR, nG, nB}) {
    if (n < kMin3DSize) return "a table of " + sizes + " points needs at least 2 along each axis";
    if (n > kMax3DSize) return "a table of " + sizes + " points has more than " + std::to_string(kMax3DSize) + " along an axis";
  }
  const long long cells = 1LL * nR * nG * nB;
  if (cells > fileBytes / kMinPointBytes + 1)
    return "a table of " + sizes + " points is more than a file of " + std::to_string(fileBytes) + " bytes holds";
  return "";
}

size_t CellCount(const ColorMap& map) { return static_cast<size_t>(map.nR) * map.nG * map.nB; }

// Sets the sizes and allocates the table; false with the reason when the
// sizes may not be had, or a cursor already moved would lie outside them.
bool AllocTable(ColorMap* map, int nR, int nG, int nB, long long fileBytes, std::string* why) {
  *why = TableFault(nR, nG, nB, fileBytes);
  if (!why->empty()) return false;
  if (map->cursor[0] >= nR || map->cursor[1] >= nG || map->cursor[2] >= nB) {
    *why = "the points already read lie outside a table of " + std::to_string(nR) + " x " + std::to_string(nG) +
           " x " + std::to_string(nB);
    return false;
  }
  map->nR = nR, map->nG = nG, map->nB = nB;
  map->AllocCube();
  return true;
}

// The cube reader's state between lines.
struct CubeState {
  long long fileBytes = 0;
  int size1D = 0, size3D = 0;
  long size1DLine = 0;  // where the 1-D size was given
  size_t points = 0;    // given to the table
  int ignored = 0;      // data lines with nowhere to go
  int unknown = 0;      // keyword lines not known
  int titles = 0;       // title lines
  Str firstUnknown;
  long firstUnknownLine = 0;
  double domainMin[3] = {0, 0, 0}, domainMax[3] = {1, 1, 1};
  double rangeMin = 0, rangeMax[3] = {1, 1, 1};
  std::vector<double> out1D[3];
};

// The TITLE value: inside the double quotes after the keyword, else the
// rest of the line; false when empty.
bool ReadTitle(const char* rest, Str* title) {
  rest = SkipBlanks(rest);
  const char* end;
  if (*rest == '"') {
    ++rest;
    end = std::strchr(rest, '"');
    if (!end) end = rest + std::strcspn(rest, "\r\n");
  } else {
    end = rest + std::strcspn(rest, "\r\n");
  }
  if (end == rest) return false;
  title->SetMidC(rest, 0, static_cast<int>(end - rest));
  return true;
}

bool IsTitleKeyword(const Str& key) {
  return key.CompareNoCase("TITLE") == 0 || key.CompareNoCase("BMD_TITLE") == 0;
}

// A word where a cube keyword goes: a letter or '_' first, and not a
// number ("nan" and "inf" read as numbers, and are refused as data).
bool IsKeywordToken(const Str& token) {
  const unsigned char first = static_cast<unsigned char>(token[0]);
  if (!std::isalpha(first) && first != '_') return false;
  char* end;
  CStrtod(token.Text(), &end);
  return *end != 0;
}

bool IsCubeExtension(const Str& ext) { return ext.CompareNoCase(".cube") == 0 || ext.CompareNoCase(".1dlut") == 0; }

// One keyword line; -1 not a keyword, 0 bad (the reason in `why`), 1 read.
// A title is checked here; its value is the header's (CubeHeaderTitle).
int CubeKeyword(ColorMap* map, CubeState* st, const Str& key, const char* rest, long line, std::string* why) {
  const std::string name = Shown(key.Text(), std::strlen(key.Text()));
  auto bad = [&](const std::string& text) {
    *why = text;
    return 0;
  };
  if (IsTitleKeyword(key)) {
    Str title;
    if (!ReadTitle(rest, &title)) return bad(name + " gives no title");
    ++st->titles;
    return 1;
  }
  if (key.CompareNoCase("LUT_1D_SIZE") == 0) {
    if (!ReadInt(rest, INT_MIN, INT_MAX, &st->size1D)) return bad(name + " needs one whole number");
    if (st->size1D == 1) return bad(name + " 1: a curve needs at least 2 entries");
    st->size1DLine = line;
    return 1;
  }
  if (key.CompareNoCase("LUT_3D_SIZE") == 0) {
    int n;
    if (!ReadInt(rest, INT_MIN, INT_MAX, &n)) return bad(name + " needs one whole number");
    if (!AllocTable(map, n, n, n, st->fileBytes, why)) return bad(name + " " + std::to_string(n) + ": " + *why);
    st->size3D = n;
    st->points = 0;  // a second size starts a new, empty table
    return 1;
  }
  if (key.CompareNoCase("LUT_1D_INPUT_RANGE") == 0) {
    float r[2];
    if (!ReadFloats(rest, r, 2)) return bad(name + ": " + NumbersFault(rest, 2, true));
    for (int c = 0; c < 3; ++c) st->domainMin[c] = r[0], st->domainMax[c] = r[1];
    return 1;
  }
  if (key.CompareNoCase("LUT_3D_INPUT_RANGE") == 0) {
    float r[2];
    if (!ReadFloats(rest, r, 2)) return bad(name + ": " + NumbersFault(rest, 2, true));
    st->rangeMin = r[0];
    for (double& m : st->rangeMax) m = r[1];
    return 1;
  }
  const bool isMin = key.CompareNoCase("DOMAIN_MIN") == 0;
  if (isMin || key.CompareNoCase("DOMAIN_MAX") == 0) {
    float r[3];
    if (!ReadFloats(rest, r, 3)) return bad(name + ": " + NumbersFault(rest, 3, true));
    for (int c = 0; c < 3; ++c) {
      if (isMin) {
        st->domainMin[c] = r[c];
      } else {
        st->domainMax[c] = r[c];
        st->rangeMax[c] = r[c];
      }
    }
    return 1;
  }
  return -1;
}

// False for a 1-D table that ended with a single entry.
bool FinishCube(ColorMap* map, CubeState* st) {
  const size_t n = st->out1D[0].size();
  if (st->size1D > 0 && n == 1) return false;
  if (st->size1D) {
    if (st->size3D) {
      for (int c = 0; c < 3; ++c) {
        const double d = st->rangeMax[c] - st->rangeMin;
        const double s = d != 0 ? 1 / d : 0;
        for (double& y : st->out1D[c]) y = (y - st->rangeMin) * s;
      }
    }
    if (n < kMin1DSize) return true;  // no entries: no curve
    for (int c = 0; c < 3; ++c) {
      std::vector<double> xs(n);
      for (size_t k = 0; k < n; ++k)
        xs[k] = st->domainMin[c] + (st->domainMax[c] - st->domainMin[c]) * static_cast<double>(k) / (n - 1);
      map->curves[c] = ColorMapCurve::Build(xs, st->out1D[c]);
    }
    return true;
  }
  const bool defaultRange = st->rangeMin == 0 && st->rangeMax[0] == 1 && st->rangeMax[1] == 1 && st->rangeMax[2] == 1;
  if (!st->size3D || defaultRange) return true;
  for (int c = 0; c < 3; ++c) map->curves[c] = ColorMapCurve::Build({st->rangeMin, st->rangeMax[c]}, {0, 1});
  return true;
}

// Says what the reader ignored.
void NoteIgnored(const char* path, const CubeState& st) {
  Str text;
  if (st.ignored) {
    text.Printf("data lines that no table takes (%d) were ignored", st.ignored);
    LogNote(path, text);
  }
  if (st.unknown) {
    text.Printf("keyword lines not known (%d, the first %s at line %ld) were ignored", st.unknown,
                st.firstUnknown.Text(), st.firstUnknownLine);
    LogNote(path, text);
  }
}

// The title of a cube file as the list and the load both take it: the last
// title among the keyword lines before the table, within the file's first
// kHeaderBytes (a header is a few short lines: a sparse file of gigabytes
// or a line with no end is read no further). `titles` counts the title
// lines read.
void CubeHeaderTitle(FILE* f, Str* title, int* titles = nullptr) {
  title->Empty();
  if (titles) *titles = 0;
  LineReader lines(f, kHeaderBytes);
  while (lines.Next()) {
    Str token;
    const char* rest;
    if (!FirstToken(lines.Text(), kTokenChars, &token, &rest) || token[0] == '#') continue;
    if (!IsKeywordToken(token)) break;  // the table begins
    Str text;
    if (IsTitleKeyword(token) && ReadTitle(rest, &text)) {
      *title = text;
      if (titles) ++*titles;
    }
  }
}

bool ReadCube(ColorMap* map, FILE* f, long long fileBytes, Str* error) {
  CubeState st;
  st.fileBytes = fileBytes;
  LineReader lines(f);
  while (lines.Next()) {
    Str token;
    const char* rest;
    if (!FirstToken(lines.Text(), kTokenChars, &token, &rest)) continue;
    std::string why;
    const int keyword = CubeKeyword(map, &st, token, rest, lines.number, &why);
    if (keyword == 0) return LineError(error, map->path, lines.number, why.c_str()), false;
    if (keyword == 1 || token[0] == '#') continue;
    if (IsKeywordToken(token)) {
      if (st.unknown++ == 0) st.firstUnknown = token, st.firstUnknownLine = lines.number;
      continue;
    }
    float p[3];
    if (!ReadFloats(lines.Text(), p, 3))
      return LineError(error, map->path, lines.number, NumbersFault(lines.Text(), 3, true).c_str()), false;
    if (st.size1D > 0 && st.out1D[0].size() < static_cast<size_t>(st.size1D)) {
      for (int c = 0; c < 3; ++c) st.out1D[c].push_back(p[c]);
    } else if (st.size3D) {
      map->AddCubePoint(p);
      ++st.points;
    } else {
      ++st.ignored;
    }
  }
  if (RefusedTooLong(lines, map->path, error)) return false;
  // No size, no table: an empty download or a header alone is no map,
  // however few its lines (an empty file is refused at its first).
  if (st.size1D <= 0 && st.size3D == 0) {
    LineError(error, map->path, std::max(lines.number, 1L), "no table");
    return false;
  }
  if (!FinishCube(map, &st)) {
    const std::string why = "LUT_1D_SIZE " + std::to_string(st.size1D) + " is given one entry: a curve needs at least 2";
    return LineError(error, map->path, st.size1DLine, why.c_str()), false;
  }
  // The title is read as the list reads it, from the header.
  int headerTitles = 0;
  std::rewind(f);
  CubeHeaderTitle(f, &map->title, &headerTitles);
  if (st.titles > headerTitles) {
    Str text;
    text.Printf("title lines after the table began or past the first %zu bytes (%d) were ignored", kHeaderBytes,
                st.titles - headerTitles);
    LogNote(map->path, text);
  }
  if (st.size3D) NoteFill(map->path, st.points, CellCount(*map));
  NoteIgnored(map->path, st);
  return true;
}

// The count of blank-separated tokens on a line.
int CountTokens(const char* s) {
  int n = 0;
  for (;;) {
    s = SkipBlanks(s);
    if (!*s) return n;
    ++n;
    while (*s && !IsBlank(*s)) ++s;
  }
}

// The Lustre form's own lines around the table ("3DMESH" and "Mesh ..."
// before it, "LUT8" or another depth and "gamma ..." after), which carry
// nothing the table needs.
bool IsLustreLine(const Str& token) {
  for (const char* word : {"3DMESH", "Mesh", "gamma", "LUT8", "LUT10", "LUT12", "LUT16"})
    if (token.CompareNoCase(word) == 0) return true;
  return false;
}

// The outputs are 12-bit values.
constexpr double k3dlOutputTop = 4095;

bool Read3dl(ColorMap* map, FILE* f, long long fileBytes, Str* error) {
  map->blueFastest = 1;
  LineReader lines(f);
  bool haveHeader = false;
  size_t points = 0;
  while (lines.Next()) {
    Str token;
    if (!FirstToken(lines.Text(), 1000, &token, nullptr) || token[0] == '#' || IsLustreLine(token))
      continue;
    if (!haveHeader) {
      const int n = CountTokens(lines.Text());
      std::string why;
      if (!AllocTable(map, n, n, n, fileBytes, &why))
        return LineError(error, map->path, lines.number, ("a header of " + std::to_string(n) + " numbers: " + why).c_str()), false;
      haveHeader = true;
      continue;
    }
    double v[4];
    const char* rest;
    const int count = ReadNumbers(lines.Text(), v, 4, &rest);
    if (count == 4) continue;
    const float p[3] = {static_cast<float>(v[0] / k3dlOutputTop),
                        static_cast<float>(v[1] / k3dlOutputTop),
                        static_cast<float>(v[2] / k3dlOutputTop)};
    if (count != 3 || *SkipBlanks(rest) || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return LineError(error, map->path, lines.number, NumbersFault(lines.Text(), 3, false).c_str()), false;
    map->AddCubePoint(p);
    ++points;
  }
  if (RefusedTooLong(lines, map->path, error)) return false;
  if (haveHeader) NoteFill(map->path, points, CellCount(*map));
  return true;
}

bool ReadCsp(ColorMap* map, FILE* f, long long fileBytes, Str* error) {
  LineReader lines(f);
  bool inMetadata = false;
  int k = 0, points = 0;
  size_t placed = 0;
  std::vector<double> xs, ys;
  for (;; ++k) {
    const char* text;
    for (;;) {
      if (!lines.Next()) {
        if (RefusedTooLong(lines, map->path, error)) return false;
        if (map->cubeF) NoteFill(map->path, placed, CellCount(*map));
        return true;
      }
      text = lines.Text();
      if (!*text || IsBlank(*text)) continue;
      if (std::strncmp(text, "BEGIN METADATA", 14) == 0) {
        inMetadata = true;
        continue;
      }
      if (std::strncmp(text, "END METADATA", 12) == 0) {
        inMetadata = false;
        continue;
      }
      if (!inMetadata) break;
    }
    Str token;
    bool ok = true;
    std::string why;
    if (k == 0) {
      ok = FirstToken(text, kTokenChars, &token, nullptr) && token.CompareNoCase("CSPLUTV100") == 0;
      if (!ok) why = "the first line must be CSPLUTV100";
    } else if (k == 1) {
      ok = FirstToken(text, kTokenChars, &token, nullptr) && token.CompareNoCase("3D") == 0;
      if (!ok) why = "the second line must be 3D";
    } else if (k <= 10 && (k - 2) % 3 == 0) {
      ok = ReadInt(text, INT_MIN, INT_MAX, &points);
      if (!ok) why = "a shaper's point count must be one whole number";
    } else if (k <= 10 && (k - 2) % 3 == 1) {
      ParseNumberList(text, points, &xs);  // a short or bad list only leaves the channel unshaped
    } else if (k <= 10) {
      ok = ParseNumberList(text, points, &ys);
      if (ok) map->curves[(k - 4) / 3] = ColorMapCurve::Build(xs, ys);
      if (!ok) why = "a shaper's outputs must be its " + std::to_string(points) + " finite numbers";
    } else if (k == 11) {
      int n[3];
      const char* s = text;
      for (int c = 0; c < 3 && ok; ++c) {
        s = SkipBlanks(s);
        ok = ReadInt(s, INT_MIN, INT_MAX, &n[c]);
        while (*s && !IsBlank(*s)) ++s;
      }
      if (!ok) why = "the table's sizes must be three whole numbers";
      ok = ok && AllocTable(map, n[0], n[1], n[2], fileBytes, &why);
    } else {
      double v[4];
      const char* rest;
      ok = ReadNumbers(text, v, 4, &rest) == 3 && !*SkipBlanks(rest);
      float p[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
      ok = ok && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      if (!ok) why = NumbersFault(text, 3, true);
      if (ok && !map->cubeF) ok = false, why = "a point before the table's sizes";
      if (ok) {
        map->AddCubePoint(p);
        ++placed;
      }
    }
    if (!ok) return LineError(error, map->path, k + 1, why.c_str()), false;
  }
}

// A regular file opened for reading, as every reader of the program's
// folders opens one, with its stat.
File OpenRegular(const char* path, struct stat* st) {
  File f(OpenRegularFile(path));
  if (f && fstat(fileno(f.get()), st) != 0) f.reset();
  return f;
}

}  // namespace

bool ParseNumberList(const char* text, int expected, std::vector<double>* list) {
  list->clear();
  const char* s = text;
  for (;;) {
    s = SkipBlanks(s);
    if (!*s) return static_cast<int>(list->size()) == expected;
    const char* end = s;
    while (*end && !IsBlank(*end)) ++end;
    if (end - s > kListTokenChars) return false;
    char token[kListTokenChars + 1];
    std::memcpy(token, s, end - s);
    token[end - s] = 0;
    char* stop;
    const double v = CStrtod(token, &stop);
    if (stop == token || *stop || !std::isfinite(v)) return false;
    // More than expected can never succeed; stop before the list grows.
    if (static_cast<int>(list->size()) == expected) return false;
    list->push_back(v);
    s = end;
  }
}

bool ColorMap::ReadLutList(const char* path, bool isOutputList, Str* error) {
  const int expected = isOutputList ? 4096 : 16384;
  const double top = expected - 1;
  File f(OpenRegularFile(path));
  if (!f) return false;
  std::vector<double> out[3];
  int count = 0;
  LineReader lines(f.get());
  while (lines.Next()) {
    int v[3];
    if (std::sscanf(lines.Text(), "%d,%d,%d", &v[0], &v[1], &v[2]) != 3) continue;
    if (++count > expected) continue;  // counted, not kept
    for (int c = 0; c < 3; ++c) out[c].push_back(v[c] / top);
  }
  if (RefusedTooLong(lines, path, error)) return false;
  if (count != expected) {
    error->Printf("Wrong number of data lines in colormap information file '%s', %d vs expected %d.", path, count,
                  expected);
    return false;
  }
  std::vector<double> xs(expected);
  for (int i = 0; i < expected; ++i) xs[i] = i / top;
  for (int c = 0; c < 3; ++c) curves[c] = ColorMapCurve::Build(xs, out[c]);
  return true;
}

ColorMap* ColorMap::LoadFile(const char* path, bool nameIsPath, Str* error) {
  struct stat st;
  File f = OpenRegular(path, &st);
  if (!f) return nullptr;
  std::unique_ptr<ColorMap> map(new ColorMap);
  map->path = path;
  map->modTime = FileStampOf(st);
  Str ext;
  map->path.SplitPath(nullptr, nullptr, &map->name, &ext);
  Str message;
  bool ok;
  if (IsCubeExtension(ext))
    ok = ReadCube(map.get(), f.get(), st.st_size, &message);
  else if (ext.CompareNoCase(".3dl") == 0)
    ok = Read3dl(map.get(), f.get(), st.st_size, &message);
  else if (ext.CompareNoCase(".csp") == 0)
    ok = ReadCsp(map.get(), f.get(), st.st_size, &message);
  else if (ext.CompareNoCase(".ilut") == 0 || ext.CompareNoCase(".olut") == 0)
    ok = map->ReadLutList(path, ext.CompareNoCase(".olut") == 0, &message);
  else
    return nullptr;
  if (!ok) {
    if (error)
      *error = message;
    else if (!message.IsEmpty())
      ShowColorMapError(message);
    return nullptr;
  }
  // The title is the name a shot refers to the map by.
  if (nameIsPath)
    map->name = path;
  else if (!map->title.IsEmpty())
    map->name = map->title;
  return map.release();
}

bool ColorMap::ReadHeader(const char* path, struct stat* st, Str* title) {
  title->Empty();
  File f = OpenRegular(path, st);
  if (!f) return false;
  Str ext;
  Str(path).SplitPath(nullptr, nullptr, nullptr, &ext);
  if (!IsCubeExtension(ext)) return true;
  CubeHeaderTitle(f.get(), title);
  return true;
}

Str ColorMap::FileTitle(const char* path) {
  struct stat st;
  Str title;
  ReadHeader(path, &st, &title);
  return title;
}
