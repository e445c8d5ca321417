// The atom constructors of the world: each atom kind's one text form.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assistant/engine/calendar.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "core/base/localefree.h"

namespace {

// Floor division, so a date before 1601 keeps a time of day in 0 .. 24 h.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// "%22.16le" as printf writes it; to_chars writes finite numbers the same
// way at a fraction of the cost, and numbers are made for every value read.
void NumberText(double x, char (&text)[64]) {
  // Only finite numbers go through to_chars below; infinities and NaN keep printf's own spelling.
  if (!std::isfinite(x)) {
    CFormat(text, sizeof text, "%22.16le", x);
    return;
  }
  char digits[40];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific, 16);
  // 1.5 becomes 1.5000000000000000e+00, exactly 22 characters, so pad is 0. A minus sign or a
  // three-digit exponent makes it longer, and the test keeps pad from going negative, which memset
  // would take as a huge size.
  const int n = static_cast<int>(written.ptr - digits);
  const int pad = n < 22 ? 22 - n : 0;
  std::memset(text, ' ', pad);
  std::memcpy(text + pad, digits, n);
  // to_chars writes no terminating zero.
  text[pad + n] = 0;
}

}  // namespace

RCLAtom* RCLWorld::Kind(int entry) { return Stock(entry); }

// The other constructors here look their atoms up through this one. The kind is part of the
// lookup, and a null text counts as the empty one.
RCLAtom* RCLWorld::NewAtom(const char* text, RCLAtom* kind) { return dict->Find(text ? text : "", kind); }
RCLAtom* RCLWorld::NewWord(const char* text) { return NewAtom(text, Kind(kStockWord)); }
RCLAtom* RCLWorld::NewString(const char* text) { return NewAtom(text, Kind(kStockString)); }
RCLAtom* RCLWorld::NewFile(const char* text) { return NewAtom(text, Kind(kStockFile)); }
RCLAtom* RCLWorld::NewFolder(const char* text) { return NewAtom(text, Kind(kStockFolder)); }

RCLAtom* RCLWorld::NewNumber(double x) {
  char text[64];
  NumberText(x, text);
  RCLAtom* a = NewAtom(text, Kind(kStockNumber));
  // The atom may be shared, but 17 significant digits tell any two finite doubles apart, so this
  // never changes the value another holder sees.
  a->number = x;
  return a;
}

RCLAtom* RCLWorld::NewColor(int red, int green, int blue) {
  // Each part wraps to a byte (256 becomes 0) and red is the lowest: 255, 128, 0 packs to 33023,
  // whose text is #0080FF, blue first.
  return NewColor((red & 255) + (green & 255) * 256 + (blue & 255) * 65536);
}

RCLAtom* RCLWorld::NewColor(int packed) {
  char text[32];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(packed));
  RCLAtom* a = NewAtom(text, NewNameSpace("color"));
  a->number = packed;
  return a;
}

RCLAtom* RCLWorld::NewNameSpace(const char* name) {
  // A name already marked is taken as it is, so "color" and "@color" give the same atom.
  if (name && name[0] == '@') return NewAtom(name, Kind(kStockNamespace));
  RString text("@");
  text.Append(name);
  return NewAtom(text, Kind(kStockNamespace));
}

RCLAtom* RCLWorld::NewNonTerm(const char* name) {
  if (name && name[0] == '_') return NewAtom(name, Kind(kStockNonTerminal));
  RString text("_");
  text.Append(name);
  return NewAtom(text, Kind(kStockNonTerminal));
}

RCLAtom* RCLWorld::NewWindow(const char* hex) {
  unsigned long long handle = 0;
  // The parsed handle only sorts out null, unreadable and zero input, which share the stock null
  // window. The atom's text keeps the digits as the caller spelled them.
  if (!hex || std::sscanf(hex, "%llx", &handle) != 1 || handle == 0) return Stock(kStockNullWindow);
  RString text("HWND");
  text.Append(hex);
  return NewAtom(text, Kind(kStockWindow));
}

// The format must take exactly one int. As n makes both the text and the number, "step3" carries 3
// whoever asks for it.
RCLAtom* RCLWorld::NumberedAtom(const char* format, int n, RCLAtom* kind) {
  RString text;
  text.Printf(format, n);
  RCLAtom* a = NewAtom(text, kind);
  a->number = n;
  return a;
}

RCLAtom* RCLWorld::NewCommand(int n) { return NumberedAtom("command%d", n, Kind(kStockCommand)); }
RCLAtom* RCLWorld::NewStep(int n) { return NumberedAtom("step%d", n, Kind(kStockStep)); }
RCLAtom* RCLWorld::NewTimer(int n) { return NumberedAtom("timer%d", n, NewNameSpace("timer")); }

RCLAtom* RCLWorld::NewFrame(int frame) {
  // The number atom's text, without leaving a number atom behind.
  char text[40];
  CFormat(text, sizeof text, "%22.16le", static_cast<double>(frame));
  // Frame 5 has the same text as the number 5; only the kind keeps the two atoms apart.
  RCLAtom* a = NewAtom(text, NewNameSpace("frame"));
  a->number = frame;
  return a;
}

RCLAtom* RCLWorld::NewAbsTime(int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  RCLAtom* a = NewAtom(text, NewNameSpace("time"));
  // 9:05 gives 905, which sorts by time but is no count of minutes: 10:00 less 9:59 is 41.
  a->number = hour * 100 + minute;
  return a;
}

RCLAtom* RCLWorld::NewDateTime(const CalendarTime& when) {
  const int64_t ticks = CalendarTicks(when);
  // Rounding down keeps the rest of the day positive: one minute before tick 0 is day -1 with 1439
  // minutes left, so 23:59.
  const int64_t days = FloorDiv(ticks, kTicksPerDay);
  const int64_t dayNumber = days + kJulianDay1601;
  const int64_t minutes = (ticks - days * kTicksPerDay) / 600000000;
  int year = 0, month = 0, day = 0;
  // A day number of zero or less has no date worked out and prints as 0000-00-00, with its time of
  // day still right.
  if (dayNumber > 0) GregorianDate(static_cast<int32_t>(dayNumber), &year, &month, &day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  RCLAtom* a = NewAtom(text, NewNameSpace("datetime"));
  // The atom is shared by every holder of this minute, so it carries the
  // minute's ticks: seconds would differ from one maker to the next.
  a->integer = days * kTicksPerDay + minutes * 600000000;
  return a;
}

RCLAtom* RCLWorld::FindProc(const char* name, int create) {
  if (create) return NewAtom(name, Kind(kStockProc));
  // Without create a lookup adds nothing to the dictionary. The name must not be null here, as
  // strlen reads it.
  return dict->FindNoAdd(name, static_cast<int>(std::strlen(name)), Kind(kStockProc));
}

RCLAtom* RCLWorld::FindPrecond(const char* name, int create) {
  if (create) return NewAtom(name, Kind(kStockPrecond));
  return dict->FindNoAdd(name, static_cast<int>(std::strlen(name)), Kind(kStockPrecond));
}

// The kind decides, not the first character: a word "_x" stays whole and gives 1, while the
// nonterminal "_top" gives "top" and 2. At most one mark is taken off.
int RCLWorld::PlainName(RCLAtom* atom, RString& out) {
  const char* text = atom->Text();
  if (atom->Kind() == Kind(kStockNonTerminal)) {
    out = text[0] == '_' ? text + 1 : text;
    return 2;
  }
  if (atom->Kind() == Kind(kStockNamespace)) {
    out = text[0] == '@' ? text + 1 : text;
    return 3;
  }
  out = text;
  return 1;
}

// Taking the old mark off first turns "@color" into "_color" and gives a nonterminal back as
// itself. Unlike NewNonTerm, a word that starts with an underscore gets a second one.
RCLAtom* RCLWorld::IntoNonTerm(RCLAtom* atom) {
  RString name;
  PlainName(atom, name);
  RString text("_");
  text.AppendStr(name);
  return NewAtom(text, Kind(kStockNonTerminal));
}

RCLAtom* RCLWorld::IntoNameSpace(RCLAtom* atom) {
  RString name;
  PlainName(atom, name);
  RString text("@");
  text.AppendStr(name);
  return NewAtom(text, Kind(kStockNamespace));
}
