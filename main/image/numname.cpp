#include "image/numname.h"

#include <cstdio>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the extension starts (the text's length when it has none). Only
// the last path component counts, and a "." followed only by digits is a
// frame number, not an extension: stepping shot.0001 must give shot.0002.
int ExtensionStart(const Str& path) {
  Str ext;
  return ext.ExtensionOf(path.Text(), 1) ? path.Len() - ext.Len() : path.Len();
}

struct NumberedParts {
  Str head;    // before the digits
  Str digits;  // the run before the extension, possibly empty
  Str suffix;  // the extension with its dot
};

NumberedParts Split(const Str& path) {
  NumberedParts p;
  int ext = ExtensionStart(path);
  int start = ext;
  while (start > 0 && IsDigit(path[start - 1])) --start;
  p.head.SetMid(path, 0, start);
  p.digits.SetMid(path, start, ext - start);
  p.suffix.SetMid(path, ext, path.Len() - ext);
  return p;
}

void Join(Str* out, const NumberedParts& p, long long number) {
  int width = p.digits.Len() > 0 ? p.digits.Len() : 1;
  Str fmt;
  fmt.Printf("%%s%%0%dlld%%s", width);
  out->Printf(fmt.Text(), p.head.Text(), number, p.suffix.Text());
}

}  // namespace

void NextNumberedName(Str* path) {
  int pos = ExtensionStart(*path) - 1;
  Str out(*path);
  while (pos >= 0 && IsDigit(out[pos])) {
    if (out[pos] != '9') {
      out.SetAt(pos, static_cast<char>(out[pos] + 1));
      *path = out;
      return;
    }
    out.SetAt(pos, '0');
    --pos;
  }
  Str head, tail;
  head.SetMid(out, 0, pos + 1);
  tail.SetMid(out, pos + 1, out.Len() - (pos + 1));
  head.Append("1");
  head.AppendStr(tail);
  *path = head;
}

void IncrementNumberedName(Str* path) {
  NumberedParts p = Split(*path);
  // Runs too long for a 64-bit number step in place instead; the result is
  // the same.
  if (p.digits.Len() > 18) {
    NextNumberedName(path);
    return;
  }
  long long number = 0;
  for (int i = 0; i < p.digits.Len(); ++i) number = number * 10 + (p.digits[i] - '0');
  Join(path, p, number + 1);
}

int SetNumberedNameFrame(Str* path, int frame) {
  if (frame < 0) return 0;
  Join(path, Split(*path), frame);
  return 1;
}
