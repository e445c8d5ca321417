// The script functions that treat a text as characters rather than bytes:
// "utf8ord", "utf8char", "utf8substr", "utf8index", "utf8rindex",
// "utf8length", "utf8errors", "utf8translate", "utf8to1252" and
// "utf8from1252". An invalid byte is a character of its own and comes back
// unchanged.
#include "script/utf8things.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/cp1252.h"
#include "script/builtins_pvt.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/text/utf8.h"
#include "script/utf8table.h"
#include "script/values.h"

namespace {

// An invalid byte b is numbered 0xDC00 + b, so 0xE9 becomes 0xDCE9 (56553). These numbers lie in
// the surrogate range, which well-formed UTF-8 never encodes, so they can't be mistaken for a real
// character.
constexpr int kInvalidBase = 0xDC00;
constexpr int kBullet1252 = 0x95;

TMS_BUILTIN_NAMED(UTF8OrdThing, "UTF8Ord", "UTF8Ord", 0)
TMS_BUILTIN_NAMED(UTF8CharThing, "UTF8Char", "UTF8Char", 0)
TMS_BUILTIN_NAMED(UTF8SubStrThing, "UTF8SubStr", "UTF8SubStr", 0)
TMS_BUILTIN_NAMED(UTF8IndexThing, "UTF8Index", "UTF8RIndex", 0)
TMS_BUILTIN_NAMED(UTF8StrLenThing, "UTF8StrLen", "UTF8StrLen", 0)
TMS_BUILTIN_NAMED(UTF8ErrorsThing, "UTF8Errors", "UTF8Errors", 0)
TMS_BUILTIN_NAMED(UTF8TranslateThing, "UTF8Translate", "UTF8Translate", 0)
TMS_BUILTIN_NAMED(UTF8To1252Thing, "UTF8To1252", "UTF8To1252", 0)
TMS_BUILTIN_NAMED(UTF8From1252Thing, "UTF8From1252", "UTF8From1252", 0)

TmsRef* Empty(Tamsel* interp, int line) { return NewStringThing(interp, "", line); }
TmsRef* Number(Tamsel* interp, double value, int line) { return NewDoubleThing(interp, line, value); }

// Looks at the first character only. An empty text gives the number 0, a missing argument an empty
// string.
TmsRef* UTF8OrdThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return Empty(interp, line);
  const std::string text = TmsArgText(args[0]);
  if (text.empty()) return Number(interp, 0, line);
  const int cp = DecodeUtf8Char(text.c_str(), nullptr);
  // A negative decode result marks an invalid byte. The unsigned cast matters where char is
  // signed: 0xE9 would otherwise count as -23 and land below the base.
  return Number(interp, cp >= 0 ? cp : kInvalidBase + static_cast<unsigned char>(text[0]), line);
}

TmsRef* UTF8CharThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return Empty(interp, line);
  const int n = TmsToInt(args[0]->ToDouble());
  Str out;
  // Reverses the numbering of invalid bytes: 0xDCE9 gives back the single byte 0xE9. The base
  // itself would mean a zero byte, which would end the text, so it fails both tests and yields an
  // empty string, as do 0 and negative numbers.
  if (n > kInvalidBase && n <= kInvalidBase + 0xFF) {
    out.AppendChar(static_cast<char>(n & 0xFF));
  } else if (n > 0 && n != kInvalidBase) {
    AppendCodePoint(out, n);  // nothing above U+10FFFF
  }
  return NewStringThing(interp, out.Text(), line);
}

TmsRef* UTF8SubStrThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  // The length may be left out, but a null in its place is refused like a missing text or start.
  if (args.Count() < 2 || !args[0] || !args[1] || (args.Count() > 2 && !args[2])) return Empty(interp, line);
  const std::string text = TmsArgText(args[0]);
  const int start = TmsToInt(args[1]->ToDouble());
  const int length = args.Count() > 2 ? TmsToInt(args[2]->ToDouble()) : -1;
  Str out;
  // A positive start is 1-based and moves down by one, so 3 becomes 2; 0 stays, so 0 and 1 both
  // mean the first character. A negative start is passed on as it is. Any negative length acts
  // like one left out.
  Utf8SubString(out, text.c_str(), start > 0 ? start - 1 : start, length < 0 ? -1 : length);
  return NewStringThing(interp, out.Text(), line);
}

// Compares code points, so the position counts characters: "v" in "naïve" is found at 4, though it
// is the fifth byte.
TmsRef* UTF8IndexThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 2)) return Number(interp, 0, line);
  Tab<int> text, pattern;
  Utf8ToCodePoints(TmsArgText(args[0]).c_str(), text);
  Utf8ToCodePoints(TmsArgText(args[1]).c_str(), pattern);
  // The last place where the pattern still fits; it keeps text[at + i] in range, and is negative
  // when the pattern is the longer one.
  const int last = text.Count() - pattern.Count();
  if (pattern.Count() == 0 || last < 0) return Number(interp, 0, line);
  auto matchesAt = [&](int at) {
    for (int i = 0; i < pattern.Count(); ++i)
      if (text[at + i] != pattern[i]) return false;
    return true;
  };
  for (int k = 0; k <= last; ++k) {
    // With param set the search runs from last down to 0, so the rightmost match wins; the result
    // still counts from the front.
    const int at = param ? last - k : k;
    if (matchesAt(at)) return Number(interp, at + 1, line);
  }
  return Number(interp, 0, line);
}

TmsRef* UTF8StrLenThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return Number(interp, 0, line);
  return Number(interp, Utf8Length(Str(TmsArgText(args[0]).c_str())), line);
}

TmsRef* UTF8ErrorsThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return Empty(interp, line);
  Tab<int> cps;
  // Only the returned count is used; the code points are discarded.
  return Number(interp, Utf8ToCodePoints(TmsArgText(args[0]).c_str(), cps), line);
}

// Translates nothing yet: the texts are read, the result is empty.
TmsRef* UTF8TranslateThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (TmsArgsThere(args, 3))
    for (int i = 0; i < 3; ++i) TmsArgText(args[i]);
  return Empty(interp, line);
}

TmsRef* UTF8To1252Thing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return Empty(interp, line);
  char* text = Utf8To1252(TmsArgText(args[0]).c_str(), kBullet1252, kUtf8To1252Table, kUtf8To1252TableCount);
  // The converted buffer is this function's to release, with free, and only after the string
  // object has been made from it.
  TmsRef* result = NewStringThing(interp, text, line);
  std::free(text);
  return result;
}

TmsRef* UTF8From1252Thing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return Empty(interp, line);
  char* text = Cp1252ToUtf8(TmsArgText(args[0]).c_str());
  TmsRef* result = NewStringThing(interp, text, line);
  std::free(text);
  return result;
}

}  // namespace

void RegisterUtf8Functions(Tamsel* interp) {
  interp->Define("utf8ord", new UTF8OrdThing(interp, 0));
  interp->Define("utf8char", new UTF8CharThing(interp, 0));
  interp->Define("utf8substr", new UTF8SubStrThing(interp, 0));
  // One class serves both searches; the last argument picks the direction, 0 forward and 1
  // backward.
  interp->Define("utf8index", new UTF8IndexThing(interp, 0, 0));
  interp->Define("utf8rindex", new UTF8IndexThing(interp, 0, 1));
  interp->Define("utf8length", new UTF8StrLenThing(interp, 0));
  interp->Define("utf8errors", new UTF8ErrorsThing(interp, 0));
  interp->Define("utf8translate", new UTF8TranslateThing(interp, 0));
  interp->Define("utf8to1252", new UTF8To1252Thing(interp, 0));
  interp->Define("utf8from1252", new UTF8From1252Thing(interp, 0));
}
