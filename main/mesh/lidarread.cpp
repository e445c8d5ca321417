/*
 * Reads a text file of points into a point list and an optional colour list held by a
 * LidarReadState. Open comes first, then EstimateLidarPoints samples the file for its line length
 * and colours, and LidarReadPoints or LidarReadThread reads all of it. The reader picks which
 * points to keep, turns them to the chosen axes, tracks their bounds and may move them to the
 * origin. Sampling and reading share the state's buffer and line, so they must not overlap.
 * Release frees whatever the state still holds.
 */
#include "mesh/lidarread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "core/random.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr int kSampleBytes = 32768;
constexpr int32_t kPatternSeed = 343984784;
// Elements a list may hold: ListHdr counts in int and reserves half again.
constexpr int64_t kMaxListPoints = int64_t{1} << 30;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }
bool IsScanBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first colour column: the 5th of seven numbers (the 4th is an
// intensity), else the 4th.
int FirstColorColumn(int numbers) { return numbers == 7 ? 4 : 3; }

// Whether the line's colour columns, as text, hold a decimal point.
bool ColorTokensHavePoint(const char* text, int first) {
  int token = 0;
  for (const char* p = text; *p;) {
    while (*p && IsScanBlank(*p)) ++p;
    if (!*p) break;
    const bool colour = token >= first && token < first + 3;
    for (; *p && !IsScanBlank(*p); ++p)
      if (colour && *p == '.') return true;
    ++token;
  }
  return false;
}

// Reads exactly n bytes at offset; false on a short read.
bool ReadAt(int fd, uint8_t* out, int64_t n, int64_t offset) {
  int64_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, out + got, static_cast<size_t>(n - got), offset + got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// Falls back to 4 GiB when the system does not tell.
int64_t MachineMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<int64_t>(pages) * page : int64_t{1} << 32;
}

// The camera that hosts the active object: host links are followed at most
// once per object, so a loop of hosts ends.
int HostCamera(QilI* scene) {
  const int objects = scene->GetSafeCount(A_OBJ);
  int o = scene->activeObject.row;
  if (o < 0 || o >= objects) return -1;
  for (int step = 0; step < objects; ++step) {
    // An object whose host field is no int counts as its own host, which ends the chain.
    const int host = scene->GetSafeType(A_OBJ, o, ObjF::Host) == DT_INT ? scene->GetInt(A_OBJ, o, ObjF::Host) : o;
    if (host == o || host < 0 || host >= objects) return o;
    o = host;
  }
  return o;
}

// 0 when there is no active object or its camera holds no size; Recenter's distance test then
// passes for any centre off the origin.
double WorldSize(QilI* scene) {
  const int cam = HostCamera(scene);
  if (cam < 0 || scene->GetSafeType(A_OBJ, cam, ObjF::WorldSize) != DT_DBL) return 0;
  return scene->GetDouble(A_OBJ, cam, ObjF::WorldSize);
}

// Works on the caller's state. The members points and colors are raw pointers into the state's
// lists, valid only until a list grows.
class LidarReader {
public:
  explicit LidarReader(LidarReadState* s) : s(s) {}
  void Run();

private:
  void SetUpThinning();
  void SetUpAxes();
  void MakeLists();
  bool Grow();
  // False when the reading must stop.
  bool Line(int length);
  bool Stopped() const { return s->scene && s->scene->stopFlag.load(std::memory_order_relaxed) != 0; }
  void Recenter();

  LidarReadState* s;
  int counter = 0;
  int64_t limit = 0;  // points the lists may hold
  Vector* points = nullptr;
  uint32_t* colors = nullptr;
};

// Sets the share of points to keep and the first guess at capacity. An estimate of 4,000,000 with
// a budget of 1,000,000 gives 0.25 and a capacity of 1,000,000. Above 0.75 every point is kept and
// no mask is built. The cap of 9e18 keeps the cast to int64_t in range.
void LidarReader::SetUpThinning() {
  // Without an estimate there is nothing to thin against: every point is
  // read.
  const double fraction = s->estimatedPoints > 0 ? s->budget / s->estimatedPoints : HUGE_VAL;
  if (fraction > 0.75) {
    s->keepFraction = 0;
    s->hasMask = false;
    s->capacity = static_cast<int64_t>(std::min(s->estimatedPoints, 9e18));
    return;
  }
  s->keepFraction = fraction;
  s->capacity = static_cast<int64_t>(std::min(s->estimatedPoints * fraction, 9e18));
  s->hasMask = true;
  BuildLidarKeepMask(fraction, s->pattern, s->keepMask);
}

void LidarReader::SetUpAxes() {
  int mode = s->axisMode;
  // Taken before the preference is looked up, so mode -1 always applies a matrix, which is the
  // identity when the preference is 0.
  s->applyTransform = mode != 0;
  if (mode < 0 && s->scene) mode = s->scene->GetInt(A_SCENE, ScnF::AxisMode);
  if (mode < 0) mode = 0;
  static const double kAxes[3][9] = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1},   // Z up
      {1, 0, 0, 0, 0, 1, 0, -1, 0},  // Y up: (x, -z, y)
      {1, 0, 0, 0, 0, 1, 0, 1, 0},   // Y up left-handed: (x, z, y)
  };
  if (mode > 2) AssertFail("axis mode 0..2");
  std::memcpy(s->matrix, kAxes[mode], sizeof kAxes[mode]);
  std::fill(s->matrix + 9, s->matrix + 12, 0.0);
}

// Needs the capacity from SetUpThinning and the colour flag from sampling. The limit is half the
// memory, and at most 2^30 points so that the int casts hold.
void LidarReader::MakeLists() {
  const int64_t bytesPerPoint = sizeof(Vector) + (s->hasColor ? 4 : 0);
  const int64_t memory = s->memoryLimit > 0 ? s->memoryLimit : MachineMemory();
  limit = std::min(kMaxListPoints, memory / 2 / bytesPerPoint);
  // A point takes at least five bytes ("0 0 0"): an estimate from a file of
  // line ends alone reserves no more than the file can hold.
  const int64_t most = std::min(limit, s->fileSize / 5 + 1);
  const double wanted = static_cast<double>(s->capacity) * 1.01;
  // Compared as doubles, so a huge estimate never reaches llround. The extra hundredth absorbs a
  // slightly low estimate: 1,000,000 points reserve 1,010,000.
  const int64_t first = wanted < static_cast<double>(most) ? std::llround(wanted) : most;
  const Vector zero{0, 0, 0};
  s->points = new ListHdr(DT_VECTOR, &zero, sizeof zero);
  if (s->hasColor) s->colors = new ListHdr(DT_INT, &kOpaqueBlack, 4);
  s->capacity = std::max<int64_t>(first, 0);
  // Without an estimate the raw pointers stay null and the first point kept makes Grow supply 1024
  // elements.
  if (s->capacity == 0) return;
  s->points->ReserveElems(static_cast<int>(s->capacity));
  s->points->PadToCount(static_cast<int>(s->capacity));
  points = reinterpret_cast<Vector*>(s->points->Elem(0));
  if (s->colors) {
    s->colors->ReserveElems(static_cast<int>(s->capacity));
    s->colors->PadToCount(static_cast<int>(s->capacity));
    colors = reinterpret_cast<uint32_t*>(s->colors->Elem(0));
  }
}

// An eighth more room, at least 1024 points, up to the limit; false when
// the limit is reached.
bool LidarReader::Grow() {
  if (s->capacity >= limit) {
    s->tooMany = 1;
    return false;
  }
  // From 80,000 points this goes to 90,000.
  s->capacity = std::min(limit, s->capacity + std::max<int64_t>(s->capacity / 8, 1024));
  const int n = static_cast<int>(s->capacity);
  s->points->ReserveElems(n);
  s->points->PadToCount(n);
  // Reserving may move the elements, so the raw pointers are taken again.
  points = reinterpret_cast<Vector*>(s->points->Elem(0));
  if (s->colors) {
    s->colors->ReserveElems(n);
    s->colors->PadToCount(n);
    colors = reinterpret_cast<uint32_t*>(s->colors->Elem(0));
  }
  return true;
}

// Handles one finished line. Lines that are empty, too long or hold fewer than three numbers add
// no point and do not advance the thinning pattern; neither do lines with a non-finite number,
// which are counted.
bool LidarReader::Line(int length) {
  double v[9];
  const int n = length > 0 && length <= kLidarLineMax ? ScanLidarNumbers(s->line, v, 9) : 0;
  if (n < 3) return !Stopped();
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) {
      ++s->nonFinite;
      return !Stopped();
    }
  if (s->hasMask) {
    // The counter steps before the test, so the first point uses bit 1 and bit 0 comes up after
    // the wrap. Counter 37 reads bit 5 of word 1.
    counter = counter < kLidarPatternBits - 1 ? counter + 1 : 0;
    if (!(s->keepMask[counter >> 5] >> (counter & 31) & 1)) return true;
  }
  if (s->pointCount >= s->capacity && !Grow()) return false;
  Vector p{v[0], v[1], v[2]};
  if (s->applyTransform) {
    const double* m = s->matrix;
    // Row-vector order, with the shift in the last three elements: under the Y up matrix (1, 2, 3)
    // becomes (1, -3, 2).
    p = Vector{v[0] * m[0] + v[1] * m[3] + v[2] * m[6] + m[9], v[0] * m[1] + v[1] * m[4] + v[2] * m[7] + m[10],
               v[0] * m[2] + v[1] * m[5] + v[2] * m[8] + m[11]};
  }
  const int64_t i = s->pointCount++;
  points[i] = p;
  double* b = s->bounds;
  b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y), b[2] = std::min(b[2], p.z);
  b[3] = std::max(b[3], p.x), b[4] = std::max(b[4], p.y), b[5] = std::max(b[5], p.z);
  // A row with fewer than six numbers leaves its colour element as the padding made it.
  if (n >= 6 && colors) {
    const int c = FirstColorColumn(n);
    colors[i] = PackLidarColor(v[c], v[c + 1], v[c + 2], s->colorScale);
  }
  return !Stopped();
}

// Moves the points only if their centre lies more than two world sizes from the origin and, on at
// least one axis, more than four times the extent on that axis. A flat cloud at z = 5 passes the
// second test, its z extent being 0.
void LidarReader::Recenter() {
  double* b = s->bounds;
  const double c[3] = {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
  const double extent[3] = {b[3] - b[0], b[4] - b[1], b[5] - b[2]};
  const double w = s->scene ? WorldSize(s->scene) : 0;
  bool lopsided = false;
  for (int a = 0; a < 3; ++a) lopsided |= std::fabs(c[a]) > 4 * extent[a];
  if (!(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) > 2 * w) || !lopsided) return;
  double shift[3];
  // On an axis wider than 6 the shift is a whole number, so the fractions of the coordinates
  // survive: a centre of 500000.4 shifts by 500000. The shift is kept in offset, so adding it back
  // gives the positions before the move.
  for (int a = 0; a < 3; ++a) shift[a] = extent[a] > 6 ? std::nearbyint(c[a]) : c[a];
  for (int a = 0; a < 3; ++a) b[a] = FLT_MAX, b[a + 3] = -FLT_MAX;
  for (int64_t i = 0; i < s->pointCount; ++i) {
    Vector& p = points[i];
    p.x -= shift[0], p.y -= shift[1], p.z -= shift[2];
    b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y), b[2] = std::min(b[2], p.z);
    b[3] = std::max(b[3], p.x), b[4] = std::max(b[4], p.y), b[5] = std::max(b[5], p.z);
  }
  std::copy(shift, shift + 3, s->offset);
}

// The set-up steps depend on each other: the lists need the capacity from thinning, and the colour
// scale must stand before the first line. Colour modes other than 0 and 2 keep the scale that
// sampling left.
void LidarReader::Run() {
  SetUpThinning();
  if (s->colorMode == 0) s->colorScale = 1;
  if (s->colorMode == 2) s->colorScale = 255;
  SetUpAxes();
  MakeLists();
  for (int a = 0; a < 3; ++a) s->bounds[a] = FLT_MAX, s->bounds[a + 3] = -FLT_MAX;
  int length = 0;  // bytes of the line so far, also past those kept
  bool stopped = false, ended = false;
  s->position = 0;
  while (!stopped && !ended) {
    const int64_t left = s->fileSize - s->position;
    if (left <= 0) break;
    const int want = static_cast<int>(std::min<int64_t>(kLidarBufferSize, left));
    const ssize_t got = pread(s->file, s->buffer, want, s->position);
    if (got != want) {
      s->readError = 1;
      break;
    }
    s->position += got;
    for (int k = 0; k < got && !stopped; ++k) {
      const uint8_t c = s->buffer[k];
      // A byte 255 at the start of a line ends the reading; inside a line it acts as a line end.
      if (c == 255 && length == 0) {
        ended = true;
        break;
      }
      if (IsLineEnd(c) || c == 255) {
        s->line[std::min(length, kLidarLineMax)] = 0;
        // CR LF arrives here twice, the second time with length 0, which adds no point.
        stopped = !Line(length);
        length = 0;
        continue;
      }
      // Bytes past the maximum are dropped but still counted, so Line can tell a cut line and skip
      // it. The terminator may land at index kLidarLineMax, so the line array needs one byte more
      // than that.
      if (length < kLidarLineMax) s->line[length] = c == ',' ? ' ' : static_cast<char>(c);
      ++length;
    }
  }
  // The last line may lack a line end.
  if (!stopped && !ended && !s->readError && length > 0) {
    s->line[std::min(length, kLidarLineMax)] = 0;
    stopped = !Line(length);
  }
  // A short read does not clear this flag; it shows in readError alone.
  s->finished = !Stopped() && !s->tooMany;
  close(s->file);
  // Marks the file as closed so that Release does not close it again.
  s->file = -1;
  // The lists end at the points read; a colour list so covers every point.
  const int n = static_cast<int>(s->pointCount);
  if (s->points && s->points->Count() > n) s->points->RemoveElems(n, s->points->Count() - n);
  if (s->colors && s->colors->Count() > n) s->colors->RemoveElems(n, s->colors->Count() - n);
  // Recenter still uses the raw pointer taken before the trim, so removing elements from the tail
  // must leave the rest in place.
  if (s->finished && s->recenter && s->pointCount > 0) Recenter();
}

}  // namespace

// Accepts only a regular file that is not empty. The size taken here bounds sampling and reading,
// so bytes appended later are not read. If the buffer cannot be allocated the file stays open
// until Release.
bool LidarReadState::Open(const char* path) {
  const int probe = open(path, O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  struct stat st;
  const bool sized = fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
  close(probe);
  if (!sized || st.st_size == 0) return false;
  fileSize = st.st_size;
  file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  buffer = static_cast<uint8_t*>(std::malloc(kLidarBufferSize));
  return buffer != nullptr;
}

// Reading must be over by now. A caller that keeps a list has to take its pointer out of the state
// and null it first. A second call does nothing.
void LidarReadState::Release() {
  delete points;
  delete colors;
  points = colors = nullptr;
  if (file >= 0) close(file);
  file = -1;
  std::free(buffer);
  buffer = nullptr;
}

// Returns the mean bytes per line, line end included, in sample k of 16; 0 if the read fails and
// -1 if there are too few line ends. On the way it sets hasColor and colorScale from the first
// whole line, and never resets them, so one sample with six numbers is enough.
double SampleLineLength(LidarReadState* s, int k) {
  static_assert(kLidarBufferSize >= kSampleBytes, "bufferSize >= 32768");
  const int64_t size = s->fileSize;
  // Starts in the middle of the k-th sixteenth: for 3,200,000 bytes and k = 2 that is 500,000.
  const int64_t offset = k * size / 16 + size / 32;
  const int64_t n = std::min<int64_t>(kSampleBytes, size - offset);
  if (n <= 0 || !ReadAt(s->file, s->buffer, n, offset)) return 0;
  const uint8_t* b = s->buffer;
  int64_t cr = 0, lf = 0, first = -1, last = -1;
  for (int64_t i = 0; i < n; ++i) {
    if (b[i] == '\r') ++cr;
    if (b[i] == '\n') ++lf;
    if (IsLineEnd(b[i]) && i > 0) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // CR LF files have equal counts of both, so the larger one is the number of lines. LF at 20, 50
  // and 80 gives (80 - 20) / 2 = 30 bytes per line.
  const int64_t ends = std::max(cr, lf);
  if (ends < 2 || first < 0) return -1;
  const double mean = static_cast<double>(last - first) / static_cast<double>(ends - 1);
  int64_t at = first;
  while (at < n && IsLineEnd(b[at])) ++at;
  int len = 0;
  for (; at < n && !IsLineEnd(b[at]); ++at) {
    if (len >= 1021) return mean;
    s->line[len++] = b[at] == ',' ? ' ' : static_cast<char>(b[at]);
  }
  s->line[len] = 0;
  double v[9];
  const int count = ScanLidarNumbers(s->line, v, 9);
  if (count < 6) return mean;
  s->hasColor = 1;
  const int c = FirstColorColumn(count);
  // Text and value are both checked: "1.0 1.0 1.0" has whole values but shows a point, while
  // "5e-1" has no point but is a fraction. Either one means colours from 0 to 1.
  bool fraction = ColorTokensHavePoint(s->line, c);
  for (int i = c; i < c + 3; ++i) fraction |= v[i] != std::floor(v[i]);
  if (fraction) s->colorScale = 255;
  return mean;
}

// Divides the file size by the average of the usable samples: 3,000,000 bytes at 30 per line give
// 100,000. The result is returned and not stored in the state.
double EstimateLidarPoints(LidarReadState* s) {
  double sum = 0;
  int used = 0;
  for (int k = 0; k < 16; ++k) {
    const double mean = SampleLineLength(s, k);
    if (mean > 0) sum += mean, ++used;
  }
  // No sample saw two line ends: nothing to measure a line by.
  return used > 0 ? static_cast<double>(s->fileSize) / (sum / used) : 0;
}

// Reads up to max numbers and stops at the first text that is none, so a heading yields 0. No
// blank is needed between numbers: "1-2" gives 1 and -2.
int ScanLidarNumbers(const char* p, double* out, int max) {
  int n = 0;
  while (n < max) {
    while (IsScanBlank(*p)) ++p;
    if (!*p) break;
    const char* digits = *p == '-' ? p + 1 : p;
    const char* next = nullptr;
    double v = 0;
    if (IsDigit(*digits) || (*digits == '.' && IsDigit(digits[1]))) {
      // The fast path covers plain decimals. Hexadecimal text such as "0x1F" would stop after the
      // 0, so it goes to CStrtod, as do values out of range and forms such as "+5" or "inf".
      const auto r = std::from_chars(p, p + std::strlen(p), v);
      if (r.ec == std::errc() && *r.ptr != 'x' && *r.ptr != 'X') next = r.ptr;
    }
    if (!next) {
      char* end;
      v = CStrtod(p, &end);
      if (end == p) break;
      next = end;
    }
    // scanf has taken an exponent mark that no digits follow.
    if (*next == 'e' || *next == 'E') {
      const char* q = next + 1;
      if (*q == '+' || *q == '-') ++q;
      // "12e 7" so gives 12 and 7 instead of stopping at the e.
      if (!IsDigit(*q)) next = q;
    }
    out[n++] = v;
    p = next;
  }
  return n;
}

// Red is in the lowest byte and alpha is full. With scale 255, (1, 0.5, 0) gives 255, 128 and 0,
// packed as 0xFF0080FF. Clamping first keeps each channel within its byte.
uint32_t PackLidarColor(double r, double g, double b, double scale) {
  auto channel = [scale](double c) {
    const double v = std::clamp(c * scale, 0.0, 255.0);
    return static_cast<uint32_t>(std::lround(v));
  };
  return kOpaqueBlack | channel(b) << 16 | channel(g) << 8 | channel(r);
}

void BuildLidarKeepMask(double fraction, int pattern, uint32_t mask[64]) {
  std::fill(mask, mask + 64, 0u);
  if (pattern == 1) {
    // Pattern 1 spreads the kept points evenly by carrying the fraction along: 0.25 sets bits 4,
    // 8, 12 and so on.
    double s = 0;
    for (int i = 0; i < kLidarPatternBits; ++i) {
      if (s >= 1) {
        mask[i >> 5] |= 1u << (i & 31);
        s -= 1;
      }
      s += fraction;
    }
    return;
  }
  RRand48 random;
  // The fixed seed makes the same fraction give the same mask on every import.
  ShuffledRandomSeed(&random, kPatternSeed);
  for (int i = 0; i < kLidarPatternBits; ++i)
    if (fraction > ShuffledRandomDouble(&random)) mask[i >> 5] |= 1u << (i & 31);
}

void LidarReadPoints(LidarReadState* state) { LidarReader(state).Run(); }

void* LidarReadThread(void* arg) {
  auto* state = static_cast<LidarReadState*>(arg);
  LidarReadPoints(state);
  // The handle is swapped for null in one step, so a side that has already taken it leaves nothing
  // here and no message is sent.
  HWND dialog = state->dialog.exchange(nullptr);
  if (dialog) SendMessage(dialog, WM_CLOSE, 0, 0);
  return nullptr;
}
