/*
 * Finds, for each frame of a shot, the matching file of a separate alpha image sequence and loads
 * it into a buffer's alpha plane. Setup picks one of three ways to pair names, by the digits
 * ending the name, by the digits' position in the path or by frame index, and derives the pattern
 * from a given alpha file or from the shot path and the suffix preference. A directory scan must
 * find a matching file, else mode stays 0 and GetFramePath returns an empty path. The scan also
 * keeps the highest number, whose file stands in for missing frames.
 */
#include "image/alphaseq.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

constexpr int kMaxIndexDigits = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for regular files only; a folder or an empty path gives false.
bool Exists(const char* path) {
  struct stat st;
  return *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The preference's name part (the suffix) and extension; false when empty.
bool ReadSuffix(Str* suffix, Str* ext) {
  Str pref;
  if (TheWFPrefs) TheWFPrefs->GetString(&pref, kPrefAlphaSuffix);
  if (pref.IsEmpty()) return false;
  pref.SplitPath(nullptr, nullptr, suffix, ext);
  return true;
}

// Splits the trailing digits off a name.
void CutDigits(const Str& name, Str* stem, Str* digits) {
  // "fg0012" gives the stem "fg" and the digits "0012". Without trailing digits the digits come
  // out empty, which the callers take as no sequence.
  int n = name.Len(), start = n;
  while (start > 0 && IsDigit(name[start - 1])) --start;
  stem->SetMid(name, 0, start);
  digits->SetMid(name, start, n - start);
}

Str Concat(const Str& a, const char* b, const char* c = nullptr) {
  Str s(a);
  s.Append(b);
  s.Append(c);
  return s;
}

}  // namespace

// Searches from the end, so the last run of at least four digits wins. In "/s2010/a_0012_v2.png"
// the 2 of "v2" is too short and the result is pos 9, len 4. On false, pos and len are left alone.
bool FindDigitRun4(const char* text, int* pos, int* len) {
  int i = static_cast<int>(std::strlen(text));
  while (i > 0) {
    if (!IsDigit(text[i - 1])) {
      --i;
      continue;
    }
    int end = i;
    while (i > 0 && IsDigit(text[i - 1])) --i;
    if (end - i >= 4) {
      *pos = i;
      *len = end - i;
      return true;
    }
  }
  return false;
}

// In mode 2 prefix holds the whole path, and its digit run is replaced: "a_0012.png" with position
// 2, digitCount 4 and the digits "0100" gives "a_0100.png". The new digits may differ in number
// from the old.
Str AlphaSequenceLoader::PatternWith(const char* digits, int count) const {
  Str head, tail, out;
  head.SetMid(prefix, 0, alphaPosOrOffset);
  tail.SetMid(prefix, alphaPosOrOffset + digitCount, -1);
  out = head;
  Str d;
  d.SetMidC(digits, 0, count);
  out.AppendStr(d);
  out.AppendStr(tail);
  return out;
}

bool AlphaSequenceLoader::ScanExisting() {
  // The pattern depends on mode, so SetupByPosition sets mode 2 before it scans; the other two
  // scan while mode is still 0.
  Str pattern = mode == 2 ? PatternWith("*", 1) : Concat(prefix, "*", extension);
  Str folder, name, ext;
  pattern.SplitPath(nullptr, &folder, &name, &ext);
  name.AppendStr(ext);
  int star = name.Find('*');
  if (star < 0) return false;
  int headLen = star, tailLen = name.Len() - star - 1;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do {
    any = true;
    int n = static_cast<int>(std::strlen(fd.cFileName));
    // What the wildcard stood for is the rest between the fixed ends. With "a_*.png" the head is 2
    // and the tail 4, so "a_0150.png", 10 characters long, leaves 4: "0150".
    int count = n - headLen - tailLen;
    if (count < 0) continue;
    Str number;
    number.SetMidC(fd.cFileName, headLen, count);
    long value = std::strtol(number, nullptr, 10);
    // The digits are kept as text, since their leading zeros are needed to rebuild the file name.
    // Of two names with equal value the first one listed stays. The upper bound keeps the cast
    // within int32_t.
    if (value > highestNumber && value <= 0x7FFFFFFF) {
      highestNumber = static_cast<int32_t>(value);
      highestDigits = number;
    }
  } while (FindNextFile(h, &fd));
  FindClose(h);
  return any;
}

void AlphaSequenceLoader::Setup(const Str& shotPath, int m, const Str& alphaName) {
  // Everything is reset first, so nothing of an earlier setup survives when this one ends early.
  mode = 0;
  explicitName = alphaName.IsEmpty() ? 0 : 1;
  prefix.Empty();
  extension.Empty();
  highestDigits.Empty();
  shotDigitPos = shotDigitCount = alphaPosOrOffset = -1;
  digitCount = 0;
  highestNumber = 0;
  if (alphaName.IsEmpty() && shotPath.IsEmpty()) return;
  switch (m) {
    case 1:
      SetupByNumber(shotPath, alphaName);
      break;
    case 2:
      SetupByPosition(shotPath, alphaName);
      break;
    case 3:
      SetupByIndex(shotPath, alphaName);
      break;
    default:
      break;
  }
}

void AlphaSequenceLoader::SetupByNumber(const Str& shotPath, const Str& alphaName) {
  Str folder, name, ext, stem, digits;
  if (!alphaName.IsEmpty()) {
    if (!Exists(alphaName)) return;
    alphaName.SplitPath(nullptr, &folder, &name, &ext);
    extension = ext;
    CutDigits(name, &stem, &digits);
    if (digits.IsEmpty()) return;
    prefix = Concat(folder, stem);
  } else {
    Str suffix, suffixExt;
    if (!ReadSuffix(&suffix, &suffixExt)) return;
    shotPath.SplitPath(nullptr, &folder, &name, &ext);
    // A preference without an extension means that the alpha files share the shot's.
    extension = suffixExt.IsEmpty() ? ext : suffixExt;
    CutDigits(name, &stem, &digits);
    if (digits.IsEmpty()) return;
    // The suffix goes before a dot that separates the number. With the suffix "_a", "fg.0012"
    // leads to the stem "fg_a.", and "fg0012" to "fg_a".
    if (stem.EndsWith(".")) {
      stem.SetAt(stem.Len() - 1, 0);
      stem.AppendStr(suffix);
      stem.Append(".");
    } else {
      stem.AppendStr(suffix);
    }
    prefix = Concat(folder, stem);
  }
  if (ScanExisting()) mode = 1;
}

void AlphaSequenceLoader::SetupByPosition(const Str& shotPath, const Str& alphaName) {
  int pos, len;
  if (!FindDigitRun4(shotPath, &pos, &len)) return;
  shotDigitPos = pos;
  shotDigitCount = len;
  auto tryPattern = [this](const Str& pattern) {
    int p, l;
    if (!FindDigitRun4(pattern, &p, &l)) return false;
    // The scan's wildcard must stand in the file name, not in a folder.
    int nameStart = pattern.Len();
    while (nameStart > 0 && pattern[nameStart - 1] != '/') --nameStart;
    if (p < nameStart) return false;
    prefix = pattern;
    alphaPosOrOffset = p;
    digitCount = l;
    mode = 2;  // the scan reads the pattern in mode 2 form
    // A failed scan is undone, so that the second form starts from a clean state and mode is 0 if
    // that fails too.
    if (ScanExisting()) return true;
    mode = 0;
    highestNumber = 0;
    highestDigits.Empty();
    return false;
  };
  if (!alphaName.IsEmpty()) {
    // A given alpha name is the only candidate; when it fails, the preference is not tried.
    if (Exists(alphaName)) tryPattern(alphaName);
    return;
  }
  Str suffix, ext, folder, name;
  if (!ReadSuffix(&suffix, &ext)) return;
  if (ext.IsEmpty()) ext = ".png";
  shotPath.SplitPath(nullptr, &folder, &name, nullptr);
  Str first = Concat(folder, name, suffix);
  first.AppendStr(ext);
  if (tryPattern(first)) return;
  // Second form: the suffix (less a leading separator) before the digits,
  // the separator between it and the digits.
  Str second, after, sep, rest(suffix);
  // For the shot "/s/fg_0012.exr" and the suffix "_a" with ".png", the first form was
  // "/s/fg_0012_a.png" and this one becomes "/s/fg_a_0012.png".
  second.SetMid(shotPath, 0, pos);
  // The test for empty text is needed because strchr also finds the terminating NUL.
  if (!rest.IsEmpty() && std::strchr(" -._", rest[0])) {
    sep.SetMid(rest, 0, 1);
    rest.SetMid(suffix, 1, -1);
  }
  second.AppendStr(rest);
  after.SetMid(shotPath, pos + len, -1);
  int dot = -1;
  for (int i = after.Len() - 1; i >= 0; --i)
    if (after[i] == '.') {
      dot = i;
      break;
    }
  if (dot >= 0) after.SetAt(dot, 0);
  second.AppendStr(after);
  second.AppendStr(sep);
  Str digits;
  digits.SetMid(shotPath, pos, len);
  second.AppendStr(digits);
  second.AppendStr(ext);
  tryPattern(second);
}

void AlphaSequenceLoader::SetupByIndex(const Str& shotPath, const Str& alphaName) {
  Str folder, name, ext, stem, digits;
  if (!alphaName.IsEmpty()) {
    if (!Exists(alphaName)) return;
    alphaName.SplitPath(nullptr, &folder, &name, &ext);
    CutDigits(name, &stem, &digits);
    // Nine digits are the most that surely fit an int, as atoi needs below.
    if (digits.IsEmpty() || digits.Len() > 9) return;
    prefix = Concat(folder, stem);
    extension = ext;
    digitCount = digits.Len();
    // In this mode the field is an offset added to the frame index: with "a_0001.png" given, frame
    // 0 maps to number 1.
    alphaPosOrOffset = std::atoi(digits);
  } else {
    Str suffix, suffixExt;
    if (!ReadSuffix(&suffix, &suffixExt)) return;
    shotPath.SplitPath(nullptr, &folder, &name, nullptr);
    prefix = Concat(folder, name, suffix);
    extension = suffixExt;
    // Tries 0, 1, 00, 01 and so on up to 000001. The first file that exists fixes both the digit
    // count and the offset, and the nonzero digitCount ends the outer loop.
    for (int width = 1; width <= kMaxIndexDigits && digitCount == 0; ++width)
      for (int n = 0; n <= 1; ++n) {
        Str probe;
        probe.Printf("%s%0*d%s", prefix.Text(), width, n, extension.Text());
        if (!Exists(probe)) continue;
        digitCount = width;
        alphaPosOrOffset = n;
        break;
      }
    if (digitCount == 0) return;
  }
  if (ScanExisting()) mode = 3;
}

Str AlphaSequenceLoader::GetFramePath(int frame, const char* frameImagePath) const {
  Str path;
  switch (mode) {
    case 1: {
      Str digits;
      GetNameDigits(digits, Str(frameImagePath ? frameImagePath : ""));
      path = Concat(prefix, digits, extension);
      if (!Exists(path)) path = Concat(prefix, highestDigits, extension);
      break;
    }
    case 2: {
      const char* p = frameImagePath ? frameImagePath : "";
      int n = static_cast<int>(std::strlen(p));
      // The frame's path can be shorter than the shot's, or empty, so start and count are cut to
      // its length: position 9 and count 4 in 11 characters leave 2.
      int from = shotDigitPos < n ? shotDigitPos : n;
      int count = from + shotDigitCount <= n ? shotDigitCount : n - from;
      path = PatternWith(p + from, count);
      if (!Exists(path)) path = PatternWith(highestDigits, highestDigits.Len());
      break;
    }
    case 3: {
      Str fmt;
      // The field width has to go into the format itself: digitCount 4 gives "%s%04d%s".
      fmt.Printf("%%s%%0%dd%%s", digitCount);
      path.Printf(fmt.Text(), prefix.Text(), frame + alphaPosOrOffset, extension.Text());
      if (!Exists(path)) path = Concat(prefix, highestDigits, extension);
      break;
    }
    default:
      return Str();
  }
  if (!Exists(path)) path.Empty();
  return path;
}

int AlphaSequenceLoader::LoadFrame(const char* alphaPath, ImgBuffer* buffer) const {
  const ReadOptions options = {0, 0, 0};
  ImgBuffer* a = ReadImageFile(alphaPath, &options, nullptr);
  if (!a) return 0;
  const int w = buffer->Wid(), h = buffer->Hei();
  // Checked before AllocAlpha, so an image that cannot be read or has another size leaves the
  // buffer untouched.
  if (a->Wid() != w || a->Hei() != h) {
    delete a;
    return 0;
  }
  buffer->AllocAlpha(kAlphaPlane);
  std::vector<uint8_t> grey(static_cast<size_t>(w)), bgr(3 * static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    // When no grey row is to be had, the middle of the three colour bytes, green, serves as alpha.
    if (!a->GetGrayRow8(0, y, w, grey.data())) {
      a->GetRow8(0, y, w, bgr.data());
      for (int x = 0; x < w; ++x) grey[x] = bgr[3 * x + 1];
    }
    buffer->PutAlphaRow(0, y, w, grey.data());
  }
  delete a;
  return 1;
}
