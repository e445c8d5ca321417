#include "core/base/str.h"

#include <malloc.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"

int Utf8CutPoint(const char* t, int n) {
  int start = n;
  while (start > 0 && (static_cast<unsigned char>(t[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return n;  // no lead byte at all: plain bytes, cut anywhere
  unsigned char lead = static_cast<unsigned char>(t[start - 1]);
  int need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return (n - (start - 1) >= need) ? n : start - 1;
}

namespace {

// A text of length n that grows by appending gets the smallest multiple of
// 16 above n, so a run of short appends reallocates once per 16 bytes.
size_t BlockSize(size_t n) { return (n + 16) & ~static_cast<size_t>(15); }

// Allocation failure is not a user error, but continuing with a null block
// would only crash later and further from the cause.
char* Checked(void* block) {
  if (!block) AssertFailAt("block != nullptr", __FILE__, __LINE__);
  return static_cast<char*>(block);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Lengths are ints; a C string beyond that range cannot be held.
int LengthOf(const char* text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT_MAX - 32)) AssertFailAt("text length < INT_MAX", __FILE__, __LINE__);
  return static_cast<int>(n);
}

// True when every character of [p, end) is a decimal digit (also when empty).
bool AllDigits(const char* p, const char* end) {
  for (; p < end; ++p)
    if (!IsDigit(*p)) return false;
  return true;
}

// The pieces of a path as SplitPath sees them: [drive, sep] is the folder
// (sep < drive when there is none), [sep + 1, ext) the name, [ext, n) the
// extension with its dot.
struct PathParts {
  int drive = 0;
  int sep = -1;
  int ext = 0;
};

PathParts FindPathParts(const char* t, int n) {
  PathParts parts;
  parts.drive = (n >= 2 && t[1] == ':') ? 2 : 0;
  parts.sep = parts.drive - 1;
  parts.ext = n;
  bool dotSeen = false;
  for (int i = n - 1; i >= parts.drive; --i) {
    if (IsSeparator(t[i])) {
      parts.sep = i;
      break;
    }
    if (t[i] == '.' && !dotSeen) {
      dotSeen = true;
      // A dot followed only by digits is a frame number, not an extension.
      if (!AllDigits(t + i + 1, t + n)) parts.ext = i;
    }
  }
  return parts;
}

// The error log formats with Str too; a cut inside the report must not
// report itself again.
thread_local bool tReportingCut = false;

void ReportCut(const char* format, int fullLen, int keptLen) {
  if (tReportingCut || !TheErrorLog) return;
  tReportingCut = true;
  char msg[200];
  std::snprintf(msg, sizeof msg, "A formatted text of %d bytes was cut to %d bytes (format \"%.40s\").",
                fullLen, keptLen, format);
  ErrorLog::Log(TheErrorLog, msg);
  tReportingCut = false;
}

// Formats into buf (kFormatMax bytes); returns the length kept.
int FormatInto(char* buf, const char* format, va_list args) {
  if (!format) {
    buf[0] = 0;
    return 0;
  }
  va_list copy;
  va_copy(copy, args);
  int full = CVFormat(buf, Str::kFormatMax, format, copy);
  va_end(copy);
  if (full < 0) {  // an encoding error: keep nothing rather than garbage
    buf[0] = 0;
    return 0;
  }
  if (full < Str::kFormatMax) return full;
  int kept = Utf8CutPoint(buf, Str::kFormatMax - 1);
  buf[kept] = 0;
  ReportCut(format, full, kept);
  return kept;
}

}  // namespace

Str::Str() : len(0), heap(nullptr) { local[0] = 0; }

Str::Str(const char* text) : Str() {
  if (text) AssignBytes(text, LengthOf(text));
}

Str::Str(const Str& other) : len(other.len), heap(nullptr) {
  if (other.heap)
    heap = Checked(strdup(other.heap));
  else
    std::memcpy(local, other.local, static_cast<size_t>(len) + 1);
}

Str::Str(Str&& other) noexcept : Str() { Move(other); }

Str::~Str() { std::free(heap); }

Str& Str::operator=(const Str& other) {
  Assign(other);
  return *this;
}

Str& Str::operator=(Str&& other) noexcept { return Move(other); }

Str& Str::operator=(const char* text) {
  Set(text);
  return *this;
}

Str& Str::Move(Str& other) {
  if (this == &other) return *this;
  std::free(heap);
  len = other.len;
  heap = other.heap;
  if (!heap) std::memcpy(local, other.local, static_cast<size_t>(len) + 1);
  other.heap = nullptr;
  other.len = 0;
  other.local[0] = 0;
  return *this;
}

int Str::Assign(const Str& other) {
  if (this != &other) AssignBytes(other.Text(), other.len);
  return len;
}

const char* Str::Set(const char* text) {
  if (!text)
    Empty();
  else
    AssignBytes(text, LengthOf(text));
  return Text();
}

void Str::Adopt(char* mallocedText) {
  if (!mallocedText) {
    Empty();
    return;
  }
  if (mallocedText == heap) return;
  int n = LengthOf(mallocedText);
  if (n >= kLocal) {
    std::free(heap);
    heap = mallocedText;
    len = n;
    return;
  }
  AssignBytes(mallocedText, n);
  std::free(mallocedText);
}

void Str::Empty() {
  std::free(heap);
  heap = nullptr;
  len = 0;
  local[0] = 0;
}

// Copies n bytes in as the whole text. The source may lie inside this
// text's own buffer (SetMid of itself, Set(Text() + k)), so every copy is
// made before the old block is freed.
void Str::AssignBytes(const char* p, int n) {
  if (n < kLocal) {
    std::memmove(local, p, static_cast<size_t>(n));
    local[n] = 0;
    std::free(heap);
    heap = nullptr;
  } else if (heap && len >= n) {
    std::memmove(heap, p, static_cast<size_t>(n));
    heap[n] = 0;
  } else {
    char* block = Checked(std::malloc(static_cast<size_t>(n) + 1));
    std::memcpy(block, p, static_cast<size_t>(n));
    block[n] = 0;
    std::free(heap);
    heap = block;
  }
  len = n;
}

void Str::GrowFor(int n) {
  if (heap) {
    // realloc would hand back the same block when it already has room; asking
    // first makes appending single characters a third cheaper (str_benchmark).
    if (malloc_usable_size(heap) >= static_cast<size_t>(n) + 1) return;
    heap = Checked(std::realloc(heap, BlockSize(static_cast<size_t>(n))));
  } else if (n >= kLocal) {
    char* block = Checked(std::malloc(BlockSize(static_cast<size_t>(n))));
    std::memcpy(block, local, static_cast<size_t>(len) + 1);
    heap = block;
  }
}

void Str::SetLength(int n) {
  len = n;
  if (heap && n < kLocal) {
    std::memcpy(local, heap, static_cast<size_t>(n));
    local[n] = 0;
    std::free(heap);
    heap = nullptr;
  }
}

void Str::AppendBytes(const char* p, int n) {
  if (n <= 0) return;
  if (n > INT_MAX - 32 - len) AssertFailAt("text length < INT_MAX", __FILE__, __LINE__);
  // Appending part of itself: the block may move while growing.
  const char* own = Text();
  bool inside = p >= own && p <= own + len;
  ptrdiff_t offset = p - own;
  GrowFor(len + n);
  char* buf = heap ? heap : local;
  if (inside) p = buf + offset;
  std::memmove(buf + len, p, static_cast<size_t>(n));
  len += n;
  buf[len] = 0;
}

void Str::Append(const char* text) {
  if (text) AppendBytes(text, LengthOf(text));
}

void Str::AppendStr(const Str& other) {
  if (other.len) AppendBytes(other.Text(), other.len);
}

void Str::AppendChar(char c) {
  if (c) AppendBytes(&c, 1);
}

void Str::AppendMany(const char* a, const char* b, const char* c, const char* d) {
  const char* parts[4] = {a, b, c, d};
  int lens[4] = {0, 0, 0, 0};
  long long total = len;
  for (int i = 0; i < 4; ++i) {
    if (parts[i]) lens[i] = LengthOf(parts[i]);
    total += lens[i];
  }
  if (total > INT_MAX - 32) AssertFailAt("text length < INT_MAX", __FILE__, __LINE__);
  int n = static_cast<int>(total);
  if (n < kLocal) {
    for (int i = 0; i < 4; ++i) AppendBytes(parts[i], lens[i]);
    return;
  }
  // One exact block for the whole result; the parts are copied from before
  // the old block is freed, so they may point into it.
  char* block = Checked(std::malloc(static_cast<size_t>(n) + 1));
  std::memcpy(block, Text(), static_cast<size_t>(len));
  int at = len;
  for (int i = 0; i < 4; ++i) {
    if (lens[i]) std::memcpy(block + at, parts[i], static_cast<size_t>(lens[i]));
    at += lens[i];
  }
  block[n] = 0;
  std::free(heap);
  heap = block;
  len = n;
}

void Str::AppendInt(int value) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d", value);
  AppendBytes(buf, n);
}

int Str::VPrintf(const char* format, va_list args) {
  char buf[kFormatMax];
  int n = FormatInto(buf, format, args);
  AssignBytes(buf, n);
  return len;
}

int Str::AppendVPrintf(const char* format, va_list args) {
  char buf[kFormatMax];
  int n = FormatInto(buf, format, args);
  AppendBytes(buf, n);
  return len;
}

int Str::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VPrintf(format, args);
  va_end(args);
  return n;
}

int Str::AppendPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = AppendVPrintf(format, args);
  va_end(args);
  return n;
}

void Str::SetAt(int pos, char c) {
  if (pos < 0 || pos >= len) return;
  char* buf = heap ? heap : local;
  buf[pos] = c;
  if (c == 0) SetLength(pos);
}

int Str::Find(char c) const {
  const void* hit = std::memchr(Text(), c, static_cast<size_t>(len));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - Text()) : -1;
}

namespace {
// Clamps a SetMid range to [0, n); returns false for an empty result.
bool MidRange(int n, int& start, int& count) {
  if (start < 0) start = start + n < 0 ? 0 : start + n;
  if (start >= n) return false;
  if (count < 0 || count > n - start) count = n - start;
  return count > 0;
}
}  // namespace

int Str::SetMid(const Str& source, int start, int count) {
  if (!MidRange(source.len, start, count)) {
    Empty();
    return 0;
  }
  AssignBytes(source.Text() + start, count);
  return len;
}

int Str::SetMidC(const char* source, int start, int count) {
  if (!source || !MidRange(LengthOf(source), start, count)) {
    Empty();
    return 0;
  }
  AssignBytes(source + start, count);
  return len;
}

int Str::ReplaceAll(const char* find, const char* replacement) {
  if (len == 0 || !find || !*find) return 0;
  if (!replacement) replacement = "";
  const size_t findLen = std::strlen(find);
  const size_t replLen = std::strlen(replacement);
  const char* t = Text();

  size_t cap = static_cast<size_t>(len) + static_cast<size_t>(len) / 2;
  if (cap < 1) cap = 1;
  char* out = Checked(std::malloc(cap));
  size_t at = 0;
  int count = 0;
  // Room for `extra` more bytes and a terminator, doubling as often as needed.
  auto reserve = [&](size_t extra) {
    if (at + extra + 1 <= cap) return;
    while (at + extra + 1 > cap) cap *= 2;
    out = Checked(std::realloc(out, cap));
  };
  for (int i = 0; i < len;) {
    if (static_cast<size_t>(len - i) >= findLen && std::memcmp(t + i, find, findLen) == 0) {
      reserve(replLen);
      std::memcpy(out + at, replacement, replLen);
      at += replLen;
      i += static_cast<int>(findLen);
      ++count;
    } else {
      reserve(1);
      out[at++] = t[i++];
    }
  }
  // A result too long for an int length leaves the text as it was.
  if (count > 0 && at <= static_cast<size_t>(INT_MAX - 32)) {
    out[at] = 0;
    AssignBytes(out, static_cast<int>(at));
  } else {
    count = 0;
  }
  std::free(out);
  return count;
}

int Str::CompareNoCase(const char* text) const {
  const char* a = Text();
  const char* b = text ? text : "";
  for (;; ++a, ++b) {
    signed char ca = static_cast<signed char>(AsciiUpper(static_cast<unsigned char>(*a)));
    signed char cb = static_cast<signed char>(AsciiUpper(static_cast<unsigned char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

bool Str::StartsWith(const char* text) const {
  if (!text) return true;
  size_t n = std::strlen(text);
  return n <= static_cast<size_t>(len) && std::memcmp(Text(), text, n) == 0;
}

bool Str::EndsWith(const char* text) const {
  if (!text) return true;
  size_t n = std::strlen(text);
  return n <= static_cast<size_t>(len) && std::memcmp(Text() + len - n, text, n) == 0;
}

int Str::CutAtFirst(char c) {
  int at = Find(c);
  if (at < 0) return 0;
  (heap ? heap : local)[at] = 0;
  SetLength(at);
  return 1;
}

int Str::CutAtLast(char c) {
  const char* t = Text();
  for (int i = len - 1; i >= 0; --i) {
    if (t[i] != c) continue;
    (heap ? heap : local)[i] = 0;
    SetLength(i);
    return 1;
  }
  return 0;
}

int Str::RemoveChars(const char* set) {
  if (!set || !*set || len == 0) return 0;
  char* buf = heap ? heap : local;
  int kept = 0;
  for (int i = 0; i < len; ++i)
    if (!std::strchr(set, buf[i])) buf[kept++] = buf[i];
  int removed = len - kept;
  buf[kept] = 0;
  SetLength(kept);
  return removed;
}

void Str::Trim() {
  char* buf = heap ? heap : local;
  int first = 0;
  while (first < len && IsBlank(buf[first])) ++first;
  int end = len;
  while (end > first && IsBlank(buf[end - 1])) --end;
  if (first == 0 && end == len) return;
  std::memmove(buf, buf + first, static_cast<size_t>(end - first));
  buf[end - first] = 0;
  SetLength(end - first);
}

void Str::ToCRLF() {
  const char* t = Text();
  // At most every byte becomes two.
  char* out = Checked(std::malloc(static_cast<size_t>(len) * 2 + 1));
  size_t at = 0;
  for (int i = 0; i < len; ++i) {
    char c = t[i];
    if (c == 0) continue;
    if (c == '\r' || c == '\n') {
      char pair = c == '\r' ? '\n' : '\r';
      if (i + 1 < len && t[i + 1] == pair) ++i;
      out[at++] = '\r';
      out[at++] = '\n';
    } else {
      out[at++] = c;
    }
  }
  out[at] = 0;
  if (at > static_cast<size_t>(INT_MAX - 32)) AssertFailAt("text length < INT_MAX", __FILE__, __LINE__);
  AssignBytes(out, static_cast<int>(at));
  std::free(out);
}

int Str::NextToken(const Str& source, int first) {
  const char* t = source.Text();
  int n = source.len;
  if (first < 0 || first >= n) {
    Empty();
    return -1;
  }
  int start = first;
  while (start < n && IsBlank(t[start])) ++start;
  if (start == n) {
    Empty();
    return -1;
  }
  int end = start;
  while (end < n && !IsBlank(t[end])) ++end;
  AssignBytes(t + start, end - start);
  return end;
}

int Str::ExtensionOf(const char* path, int withDot) {
  if (path) {
    int n = LengthOf(path);
    for (int i = n - 1; i >= 0; --i) {
      if (IsSeparator(path[i])) break;
      if (path[i] != '.') continue;
      if (AllDigits(path + i + 1, path + n)) break;
      int from = withDot ? i : i + 1;
      AssignBytes(path + from, n - from);
      return 1;
    }
  }
  Empty();
  return 0;
}

void Str::MakePath(const char* drive, const char* folder, const char* name, const char* ext) {
  // Built aside: any part may be this text itself.
  Str out;
  if (folder && *folder) out.Append(folder);
  if (name && *name) {
    if (out.len > 0) {
      char last = out.Text()[out.len - 1];
      if (last == '\\')
        (out.heap ? out.heap : out.local)[out.len - 1] = '/';
      else if (last != '/')
        out.AppendChar('/');
    }
    out.Append(name);
  }
  if (ext && *ext) {
    if (ext[0] != '.') out.AppendChar('.');
    out.Append(ext);
  }
  Move(out);
}

void Str::MakePathStrs(const Str* drive, const Str* folder, const Str* name, const Str* ext) {
  MakePath(drive ? drive->Text() : nullptr, folder ? folder->Text() : nullptr,
           name ? name->Text() : nullptr, ext ? ext->Text() : nullptr);
}

void Str::SplitPath(Str* drive, Str* folder, Str* name, Str* ext) const {
  // An output may be this text itself; work from a copy then.
  if (folder == this || name == this || ext == this || drive == this) {
    Str copy(*this);
    copy.SplitPath(drive, folder, name, ext);
    return;
  }
  PathParts p = FindPathParts(Text(), len);
  if (drive) drive->Empty();
  int nameStart = p.sep + 1;
  if (folder) folder->SetMid(*this, p.drive, nameStart - p.drive);
  if (name) {
    if (p.ext > nameStart)
      name->SetMid(*this, nameStart, p.ext - nameStart);
    else
      name->Empty();
  }
  if (ext) {
    if (p.ext < len)
      ext->SetMid(*this, p.ext, len - p.ext);
    else
      ext->Empty();
  }
}

bool Str::operator==(const char* text) const { return std::strcmp(Text(), text ? text : "") == 0; }

Str& GetNameDigits(Str& out, const Str& path) {
  PathParts p = FindPathParts(path.Text(), path.Len());
  int nameStart = p.sep + 1;
  int end = p.ext;
  int start = end;
  while (start > nameStart && IsDigit(path[start - 1])) --start;
  if (start == end)
    out.Empty();
  else
    out.SetMid(path, start, end - start);
  return out;
}

void SplitTrailingDigits(StrPair& out, const Str& text) {
  int n = text.Len();
  int start = n;
  while (start > 0 && IsDigit(text[start - 1])) --start;
  // Either output may be the input itself: take the digits first.
  Str digits;
  if (start < n) digits.SetMid(text, start, n - start);
  if (start > 0)
    out.first.SetMid(text, 0, start);
  else
    out.first.Empty();
  out.second.Move(digits);
}
