// The file functions of scripts: output redirection ("openout",
// "closeout"), input files ("openinp", "closeinp", "binaryinp", "getline"),
// "DeleteFile", "CopyFile", the scanners of "scanf" and "sscanf", and the
// "Output" object that writes binary numbers.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/replacing.h"
#include "platform/kernel.h"
#include "core/base/localefree.h"
#include "script/builtins.h"
#include "script/builtins_pvt.h"
#include "script/exprnodes.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr int kMaxScanWidth = 4000;     // of "sscanf"
constexpr int kMaxFileString = 4095;    // of "scanf", the buffer less its end
constexpr size_t kMaxDirective = 30;    // of "scanf"
constexpr int kFormatBuffer = 1024;
// "getline" returns at most 16383 bytes at a time; the rest of a longer line comes with the next
// call.
constexpr int kLineBuffer = 16384;

// Independent of the locale. Vertical tab and form feed are not in the set, so the scanners treat
// them as text.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }


// An integer from decimal text as C atoi reads it, clamped to 32 bits.
int DecimalInt(const std::string& text) {
  // strtoll itself stops at the 64-bit limits, so a longer run of digits still clamps properly:
  // 99999999999 gives 2147483647.
  long long n = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : n);
}

// Hexadecimal text as a signed 32-bit integer: ffffffff is -1.
int HexInt(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const unsigned long long u = std::strtoull(text.c_str() + (negative ? 1 : 0), nullptr, 16);
  // The magnitude is clamped before the sign is applied modulo 2^32. So 80000000 gives
  // -2147483648, -1 gives 0 - 1 = ffffffff, which is -1, and 100000000 clamps to ffffffff, also
  // -1.
  const uint32_t low = static_cast<uint32_t>(u > 0xFFFFFFFFull ? 0xFFFFFFFFull : u);
  return static_cast<int32_t>(negative ? 0u - low : low);
}

// The byte set of a "[" directive at p (after the "["); p moves past "]".
void ReadByteSet(const char*& p, bool set[256]) {
  // Tells whether the bytes that follow are put into the set or taken out. A leading "^" starts
  // from the full set and takes out.
  bool adding = true;
  if (*p == '^') {
    adding = false;
    for (int i = 0; i < 256; ++i) set[i] = true;
    ++p;
  } else {
    for (int i = 0; i < 256; ++i) set[i] = false;
  }
  while (*p && *p != ']') {
    // A later "^" switches direction for what follows it: "a-z^m" holds the letters a to z without
    // m.
    if (*p == '^') {
      adding = !adding;
      ++p;
      continue;
    }
    // After a backslash the next byte stands for itself, so "\]" puts the bracket into the set
    // instead of ending it.
    if (*p == '\\' && p[1]) ++p;
    unsigned char first = static_cast<unsigned char>(*p++), last = first;
    // A hyphen right before the closing bracket, or at the end of the format, makes no range and
    // is added as a plain byte on the next round.
    if (*p == '-' && p[1] && p[1] != ']') {
      last = static_cast<unsigned char>(p[1]);
      p += 2;
    }
    // The counter is an int so that a range ending at byte 255 can finish. A reversed range such
    // as "z-a" changes nothing.
    for (int b = first; b <= last; ++b) set[b] = adding;
  }
  if (*p == ']') ++p;
}

}  // namespace

// Walks the format and the text side by side and hands each converted value to store. The scan
// ends at the first literal that differs, the first number that is not there, or when store
// returns false; the result counts the values store accepted.
int TmsScanText(const char* text, const char* format, int targets,
                bool (*store)(void* context, const TmsScanned& value), void* context) {
  const char* t = text;
  int used = 0, stored = 0;
  auto skipWhite = [&t] {
    while (IsWhite(*t)) ++t;
  };
  // Takes bytes while `fits` holds, at most `width`.
  auto take = [&t](int width, auto fits) {
    std::string out;
    while (*t && static_cast<int>(out.size()) < width && fits(*t, out)) out.push_back(*t++);
    return out;
  };
  for (const char* f = format; *f;) {
    // White space in the format matches a run of any length in the text, even none.
    if (IsWhite(*f)) {
      skipWhite();
      ++f;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      // For "%%" this moves to the second percent sign, which is then compared like an ordinary
      // character.
      if (*f == '%') ++f;
      if (*t != *f) break;
      ++t;
      ++f;
      continue;
    }
    ++f;
    bool skip = false;
    int width = 0;
    // Star, width digits and the letters h and l may come in any order; h and l have no effect.
    for (; *f == '*' || IsDigit(*f) || *f == 'h' || *f == 'l'; ++f) {
      if (*f == '*') skip = true;
      // The test comes before the multiplication, so the width reaches at most 3999 * 10 + 9 =
      // 39999 and cannot overflow. The next step brings it down to the limit.
      if (IsDigit(*f) && width < kMaxScanWidth) width = width * 10 + (*f - '0');
    }
    if (width == 0 || width >= kMaxScanWidth) width = kMaxScanWidth;
    const char conversion = *f;
    if (!conversion) break;  // a "%" at the very end
    ++f;
    TmsScanned value;
    bool unknown = false;
    switch (conversion) {
      case 'd':
        skipWhite();
        if (!IsDigit(*t) && *t != '-') return stored;
        // The predicate sees what has been collected so far, so a minus sign passes just in first
        // place: "12-3" gives 12 and leaves "-3" for the next directive.
        value.number = DecimalInt(take(width, [](char c, const std::string& s) {
          return IsDigit(c) || (c == '-' && s.empty());
        }));
        break;
      case 'x':
      case 'X':
        skipWhite();
        if (!IsHexDigit(*t) && *t != '-') return stored;
        value.number = HexInt(take(width, [](char c, const std::string& s) {
          return IsHexDigit(c) || (c == '-' && s.empty());
        }));
        break;
      case 'f':
      case 'g':
        skipWhite();
        if (!IsDigit(*t) && *t != '-') return stored;
        // Collects every byte that can occur in a number, in whatever order, and leaves it to
        // CAtof to read the number at the front. take stops at the terminator, so strchr is not
        // asked for a zero byte, which it would find.
        value.number = CAtof(take(width, [](char c, const std::string&) {
                                   return IsDigit(c) || std::strchr("+-.Ee", c);
                                 }).c_str());
        break;
      case '[': {
        bool set[256];
        // Moves f past the closing bracket, so the main loop goes on behind the set. White space
        // is not skipped first, and a set that matches no byte still yields a value, unlike in
        // TmsScanFile.
        ReadByteSet(f, set);
        value.isText = true;
        value.text = take(width, [&set](char c, const std::string&) { return set[static_cast<unsigned char>(c)]; })
                         .c_str();
        break;
      }
      case 'c':
        // Takes one byte whatever the width, without skipping white space, and gives its code: "A"
        // is 65.
        if (!*t) return stored;
        value.number = static_cast<unsigned char>(*t++);
        break;
      default:  // taken as for "s"; an error when it would be stored
        unknown = conversion != 's';
        skipWhite();
        value.isText = true;
        value.text = take(width, [](char c, const std::string&) { return !IsWhite(c); }).c_str();
        break;
    }
    // The text has been consumed by now, so a suppressed or surplus conversion still moves the
    // scan forward for the literals behind it.
    if (skip || used >= targets) continue;
    ++used;
    value.unknown = unknown;
    // A value that store refuses ends the scan and is not counted.
    if (!store(context, value)) break;
    ++stored;
  }
  return stored;
}

// The counterpart of TmsScanText for a file: white space and literals are matched here byte by
// byte, and conversions go to CScanFile one at a time. It stops at the first conversion that
// fails, leaving the later targets as they were.
int TmsScanFile(FILE* file, const char* format, int targets,
                bool (*store)(void* context, const TmsScanned& value), void* context) {
  int used = 0, stored = 0;
  for (const char* f = format; *f;) {
    if (IsWhite(*f)) {
      int c;
      while ((c = std::fgetc(file)) != EOF && IsWhite(static_cast<char>(c))) {
      }
      // Gives back the byte that ended the run. At the end of the file c is EOF, for which ungetc
      // does nothing.
      std::ungetc(c, file);
      ++f;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      if (*f == '%') ++f;
      const int c = std::fgetc(file);
      // fgetc gives 0 to 255 while a plain char may be negative, so the format byte is converted
      // before the comparison.
      if (c != static_cast<unsigned char>(*f)) {
        std::ungetc(c, file);
        break;
      }
      ++f;
      continue;
    }
    // The directive runs through the first conversion letter or "]".
    const char* end = std::strpbrk(f + 1, "dxcfgs]");
    // The length counts both the percent sign and the closing byte. A directive without an end, or
    // one that is too long, ends the scan.
    if (!end || static_cast<size_t>(end - f + 1) > kMaxDirective) break;
    const std::string directive(f, static_cast<size_t>(end - f + 1));
    f = end + 1;
    const char conversion = directive.back();
    const bool skip = directive.find('*') != std::string::npos;
    // With no target left the directive reads nothing from the file, whereas TmsScanText still
    // consumes its text. Suppressed directives are carried out.
    if (!skip && used >= targets) continue;
    // Rebuilt from the suppression, the width and the set, so no length
    // modifier, "n" or unbounded string reaches fscanf.
    const size_t open = directive.find('[');
    if (conversion == ']' && open == std::string::npos) break;
    int width = 0;
    // For a set, digits count as width just up to the bracket: "%5[0-9]" has width 5, not 509. The
    // limit on width keeps the multiplication within an int.
    for (size_t i = 1; i < (conversion == ']' ? open : directive.size() - 1); ++i)
      if (IsDigit(directive[i]) && width < 100000) width = width * 10 + (directive[i] - '0');
    std::string cFormat = skip ? "%*" : "%";
    // A missing, zero or too large width becomes 4095, which with the terminator fills the buffer
    // below exactly.
    if (conversion == 's' || conversion == ']') width = width == 0 || width > kMaxFileString ? kMaxFileString : width;
    // A character gets no width, because "%5c" would write five bytes into the single one provided
    // for it.
    if (width > 0 && conversion != 'c') cFormat += std::to_string(width);
    // The "l" makes the conversion write a double, the type of the variable passed below.
    if (conversion == 'f' || conversion == 'g') cFormat += "l";
    cFormat += conversion == ']' ? directive.substr(open) : std::string(1, conversion);
    TmsScanned value;
    int converted = 0;
    if (skip) {
      CScanFile(file, cFormat.c_str());
      continue;
    }
    if (conversion == 'd') {
      int n = 0;
      converted = CScanFile(file, cFormat.c_str(), &n);
      value.number = n;
    } else if (conversion == 'x') {
      unsigned n = 0;
      converted = CScanFile(file, cFormat.c_str(), &n);
      // Read as unsigned and then taken as signed, so ffffffff becomes -1 here as it does in
      // HexInt.
      value.number = static_cast<int32_t>(n);
    } else if (conversion == 'c') {
      unsigned char c = 0;
      converted = CScanFile(file, cFormat.c_str(), &c);
      value.number = c;
    } else if (conversion == 'f' || conversion == 'g') {
      double d = 0;
      converted = CScanFile(file, cFormat.c_str(), &d);
      value.number = d;
    } else {
      char buffer[kMaxFileString + 1];
      converted = CScanFile(file, cFormat.c_str(), buffer);
      value.isText = true;
      // The buffer is not initialised, so it may be copied only after a successful conversion.
      if (converted == 1) value.text = buffer;
    }
    if (converted != 1) break;
    ++used;
    if (!store(context, value)) break;
    ++stored;
  }
  return stored;
}

namespace {

// Where the scanners' values go: the targets from args[first] on.
struct ScanTargets {
  Tamsel* interp;
  Tab<TmsRef*>* args;
  // "sscanf" starts at 2 and allows Count() - 2 targets, "scanf" at 1 with Count() - 1, so the
  // index stays within the arguments.
  int next;
  int line;
};

// The store callback of both scanners. Returning false after the error ends the scan, so the
// remaining targets keep their values.
bool StoreScanned(void* context, const TmsScanned& value) {
  auto* targets = static_cast<ScanTargets*>(context);
  Tamsel* interp = targets->interp;
  if (value.unknown) {
    interp->ExecError("Unknown format char", targets->line);
    return false;
  }
  TmsRef* target = (*targets->args)[targets->next++];
  // A variable, list element or attribute reaches here wrapped for reading.
  auto* place = dynamic_cast<EvalThing*>(target);
  // The cast also gives null for a missing argument, so that case ends in the same error as a
  // constant or a computed value.
  if (!place || place->ElementCount() != 1 || !place->ElementAt(0)) {
    interp->ExecError("Scanf with non-writeable", targets->line);
    return false;
  }
  TmsHold stored(value.isText ? static_cast<TmsRef*>(NewStringThing(interp, value.text.Text(), targets->line))
                              : NewDoubleThing(interp, targets->line, value.number));
  place->ElementAt(0)->Assign(stored.get());
  return true;
}

// The format argument as the scanners read it: at most 1023 bytes.
std::string ScanFormat(TmsRef* node) {
  TmsHold value(node ? node->Evaluate() : nullptr);
  std::string format = TmsArgText(value.get());
  // Leaves 1023 bytes, the buffer size less its terminator.
  if (format.size() >= static_cast<size_t>(kFormatBuffer)) format.resize(kFormatBuffer - 1);
  return format;
}

void CloseInputFile(FILE* f) {
  // Standard input belongs to the process, so it is left open.
  if (f && f != stdin) std::fclose(f);
}

}  // namespace

TmsRef* OpenOutThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return nullptr;
  const std::string path = TmsArgText(args[0]);
  if (path.empty()) return nullptr;
  // The current stream is stacked even when it is null, so each "openout" that gets this far has
  // its own entry for "closeout" to take back.
  interp->outputStack.Add(interp->output);
  interp->output = new Tamsel::Stream{OpenReplacing(path.c_str()), TmsCopyText(path.c_str()), nullptr, true};
  // After a failed open the stream stays current with a null file, so the matching "closeout"
  // still restores the one before it.
  if (!interp->output->file) interp->ExecProblem("Can't open output file", line);
  return nullptr;
}

TmsRef* CloseOutThing::Call(const char*, Tab<TmsRef*>&, int line) {
  Tab<Tamsel::Stream*>& stack = interp->outputStack;
  bool closed = true;
  if (stack.Count() > 0) {
    closed = Tamsel::CloseStream(interp->output, false);
    // The restored stream may be null, which means that no output was open before the matching
    // "openout".
    interp->output = stack[stack.Count() - 1];
    stack.RemoveAt(stack.Count() - 1);
  } else if (interp->output) {
    // Reached when a stream is open but none is stacked, so no output is current afterwards.
    closed = Tamsel::CloseStream(interp->output, false);
    interp->output = nullptr;
  } else {
    interp->ExecError("can't close output, none open", line);
  }
  // The file as it was is kept; the run learns that its text is not there.
  if (!closed) interp->ExecProblem("Can't write output file", line);
  return nullptr;
}

TmsRef* DeleteFileThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return NewDoubleThing(interp, line, 0);
  return NewDoubleThing(interp, line, unlink(TmsArgText(args[0]).c_str()) == 0 ? 1 : 0);
}

TmsRef* CopyFileThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 3)) return NewDoubleThing(interp, line, 0);
  // The third argument is CopyFile's fail-if-exists flag: when it is not 0, an existing target is
  // kept and the result is 0.
  const BOOL ok = CopyFile(TmsArgText(args[0]).c_str(), TmsArgText(args[1]).c_str(), TmsToInt(args[2]->ToDouble()));
  return NewDoubleThing(interp, line, ok ? 1 : 0);
}

TmsRef* OpenInpThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return NewDoubleThing(interp, line, 0);
  // The "e" in the mode sets close-on-exec, so programs started later do not inherit the file. If
  // the open fails, the current input stays in use.
  FILE* f = std::fopen(TmsArgText(args[0]).c_str(), "re");
  if (!f) return NewDoubleThing(interp, line, 0);
  // Unlike the output stack, this one takes no null entries; a first "openinp" leaves it empty.
  if (interp->inputFile) interp->inputFiles.Add(interp->inputFile);
  interp->inputFile = f;
  return NewDoubleThing(interp, line, 1);
}

TmsRef* CloseInpThing::Call(const char*, Tab<TmsRef*>&, int line) {
  if (interp->inputFile)
    CloseInputFile(interp->inputFile);
  else
    interp->ExecError("can't close input, none open", line);
  // Cleared before the stack is looked at, so that with nothing stacked no pointer to the closed
  // file remains.
  interp->inputFile = nullptr;
  Tab<FILE*>& stack = interp->inputFiles;
  if (stack.Count() > 0) {
    interp->inputFile = stack[stack.Count() - 1];
    stack.RemoveAt(stack.Count() - 1);
  }
  return nullptr;
}

TmsRef* BinaryInpThing::Call(const char*, Tab<TmsRef*>&, int line) {
  // Input is read byte for byte in any case, so there is no mode to change and just the missing
  // file is reported.
  if (!interp->inputFile) interp->ExecError("can't make input binary, none open", line);
  return nullptr;
}

TmsRef* GetLineThing::Call(const char*, Tab<TmsRef*>&, int line) {
  char buffer[kLineBuffer];
  // The newline stays in the text, so a blank line can be told from the end of the file, where the
  // text has no bytes at all. A missing input file looks like the end.
  if (!interp->inputFile || !std::fgets(buffer, sizeof buffer, interp->inputFile)) buffer[0] = 0;
  return NewStringThing(interp, buffer, line);
}

TmsRef* SScanfThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() < 2 || !args[0]) return nullptr;
  TmsHold textValue(args[0]->Evaluate());
  const std::string text = TmsArgText(textValue.get());
  const std::string format = ScanFormat(args[1]);
  // The targets are passed on as unevaluated nodes, since StoreScanned needs the place to write to
  // and not its present value.
  ScanTargets targets{interp, &args, 2, line};
  const int stored = TmsScanText(text.c_str(), format.c_str(), args.Count() - 2, StoreScanned, &targets);
  return NewDoubleThing(interp, line, stored);
}

TmsRef* ScanfThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() == 0 || !args[0]) return nullptr;
  const std::string format = ScanFormat(args[0]);
  // Without an input file the count is 0 and no target is touched.
  if (!interp->inputFile) return NewDoubleThing(interp, line, 0);
  ScanTargets targets{interp, &args, 1, line};
  const int stored = TmsScanFile(interp->inputFile, format.c_str(), args.Count() - 1, StoreScanned, &targets);
  return NewDoubleThing(interp, line, stored);
}

// ---- "Output" ----

namespace {

// The value rounded (halves to even) modulo 2^bits, for the unsigned forms.
uint64_t RoundedModulo(double value, int bits) {
  const double r = std::nearbyint(value);
  // Infinity and NaN have no remainder to convert, so they give 0.
  if (!std::isfinite(r)) return 0;
  const double range = std::ldexp(1.0, bits);
  double m = std::fmod(r, range);
  // fmod keeps the sign of its first argument, so negative values are moved up by one range: with
  // 16 bits -1 becomes 65535, while 65537 has already become 1.
  if (m < 0) m += range;
  return static_cast<uint64_t>(m);
}

uint16_t HalfBits(double value) {
  const uint16_t sign = std::signbit(value) ? 0x8000 : 0;
  const double a = std::fabs(value);
  if (std::isnan(value)) return sign | 0x7E00;
  if (a >= 65520.0) return sign | 0x7C00;  // rounds past the largest half, 65504
  if (a < std::ldexp(1.0, -14)) {
    // Subnormal: a count of 2^-24 steps, ties to even; 1024 steps is the
    // smallest normal number, whose bits follow on.
    return sign | static_cast<uint16_t>(std::nearbyint(std::ldexp(a, 24)));
  }
  int e = 0;
  const double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
  // Rebases frexp's exponent for a leading 1 and adds the bias 15. For 1.0, m is 0.5 and e is 1,
  // which gives exponent 15, fraction 0 and the bits 3c00.
  int exponent = e - 1 + 15;
  double fraction = std::nearbyint((m * 2 - 1) * 1024);
  // Rounding can fill the fraction completely and must then carry into the exponent: 1.9999 gives
  // 1023.9, rounded to 1024, and ends as 4000, which is 2.0.
  if (fraction == 1024) {
    fraction = 0;
    ++exponent;
  }
  if (exponent >= 31) return sign | 0x7C00;
  return static_cast<uint16_t>(sign | (exponent << 10) | static_cast<int>(fraction));
}

// Bits and size of a method's value; 0 bytes for a name that is none.
int MethodBits(const char* method, double value, uint64_t* bits) {
  struct Form {
    const char* name;
    int bytes;
  };
  const std::string m(method);
  // The casts keep the low bits, so 300 becomes 44 as a byte and -1 becomes 255.
  if (m == "OutByte") *bits = static_cast<uint8_t>(TmsToInt(value));
  else if (m == "OutShort" || m == "ShortToHex") *bits = static_cast<uint16_t>(TmsToInt(value));
  else if (m == "OutUShort") *bits = RoundedModulo(value, 16);
  else if (m == "OutInt") *bits = static_cast<uint32_t>(TmsToInt(value));
  else if (m == "OutUInt" || m == "UIntToHex") *bits = RoundedModulo(value, 32);
  else if (m == "IntToHex") *bits = RoundedModulo(std::trunc(value), 32);
  else if (m == "HalfToHex") *bits = HalfBits(value);
  else if (m == "OutFloat" || m == "FloatToHex") {
    const float f = static_cast<float>(value);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    *bits = u;
  } else if (m == "OutDouble" || m == "DoubleToHex") {
    std::memcpy(bits, &value, 8);
  } else {
    return 0;
  }
  // Lists the sizes other than 4; a new method of 1, 2 or 8 bytes needs an entry here as well as a
  // branch above.
  static const Form kSizes[] = {{"OutByte", 1},  {"OutShort", 2},    {"ShortToHex", 2}, {"OutUShort", 2},
                                {"HalfToHex", 2}, {"OutDouble", 8}, {"DoubleToHex", 8}};
  for (const Form& form : kSizes)
    if (m == form.name) return form.bytes;
  return 4;
}

// The two name tests pick the path in Call; whether the method exists is decided by MethodBits.
bool IsWriteMethod(const char* method) { return !std::strncmp(method, "Out", 3); }
bool IsHexMethod(const char* method) {
  const size_t n = std::strlen(method);
  return n > 5 && !std::strcmp(method + n - 5, "ToHex");
}

}  // namespace

int TmsOutputBytes(const char* method, double value, int bigEndian, unsigned char bytes[8]) {
  uint64_t bits = 0;
  const int n = MethodBits(method, value, &bits);
  // Byte i counts from the low end and is placed from the back for big-endian: 258 as a short is
  // 02 01 in little-endian order and 01 02 in big-endian.
  for (int i = 0; i < n; ++i) bytes[bigEndian ? n - 1 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
  return n;
}

TmsRef* QilOutputThing::Clone() {
  auto* copy = new QilOutputThing(interp, line);
  // The constructor is not given the byte order, so it is copied here; later changes to one object
  // do not affect the other.
  copy->bigEndian = bigEndian;
  return copy;
}

TmsRef* QilOutputThing::GetAttr(const char* name, int callLine) {
  if (!std::strcmp(name, "chars")) {
    // ftell counts bytes still waiting in the buffer, so the position is right without a flush.
    FILE* f = interp->output ? interp->output->file : nullptr;
    return NewDoubleThing(interp, callLine, f ? static_cast<double>(std::ftell(f)) : 0);
  }
  if (!std::strcmp(name, "bigEndian")) return NewDoubleThing(interp, callLine, bigEndian);
  Tamsel::ExecError(interp, "No such attribute", callLine);
  return nullptr;
}

int QilOutputThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (!std::strcmp(name, "bigEndian") && value) {
    bigEndian = TmsToInt(value->ToDouble());
    return 1;
  }
  if (!std::strcmp(name, "binary")) return 1;  // output is always byte for byte
  Error("No such attribute");
  return 0;
}

TmsRef* QilOutputThing::Call(const char* name, Tab<TmsRef*>& args, int callLine) {
  FILE* f = interp->output ? interp->output->file : nullptr;
  // Applies to the hexadecimal methods too, although they write nothing to the file.
  if (!f) {
    Tamsel::ExecError(interp, "can't change output, not open", callLine);
    return nullptr;
  }
  unsigned char bytes[8];
  if (!std::strcmp(name, "Unbuffered") && args.Count() == 0) {
    std::setbuf(f, nullptr);
    return nullptr;
  }
  if (IsWriteMethod(name) && TmsArgsThere(args, 1)) {
    const int n = TmsOutputBytes(name, args[0]->ToDouble(), bigEndian, bytes);
    // An "Out" name that MethodBits does not know gives 0 bytes and falls through to the error at
    // the end.
    if (n > 0) {
      std::fwrite(bytes, 1, static_cast<size_t>(n), f);
      return nullptr;
    }
  }
  if (IsHexMethod(name) && (args.Count() == 1 || args.Count() == 2) && args[0]) {
    const int n = TmsOutputBytes(name, args[0]->ToDouble(), bigEndian, bytes);
    if (n > 0) {
      const std::string separator = args.Count() == 2 ? TmsArgText(args[1]) : std::string();
      std::string text;
      for (int i = 0; i < n; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        // The separator goes before every byte, the first included: "ShortToHex" of 258 with "-"
        // gives "-01-02" in big-endian order, and "0102" without a separator.
        text += separator + hex;
      }
      return NewStringThing(interp, text.c_str(), callLine);
    }
  }
  // Unknown names and calls with the wrong number of arguments both end here.
  Tamsel::ExecError(interp, "Call, but not a function, or no member functions", callLine);
  return nullptr;
}
