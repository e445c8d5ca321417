// The registry of built-in functions and the text functions: "printf" and
// "sprintf" with their formatter, "substr", "translate", "index", "rindex",
// "explode", "length", "strreplace", "atof", "atoi", "typeof", "isNull" and
// "MatchTemplateWithVars".
#include "script/builtins.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/localefree.h"
#include "core/nametemplate.h"
#include "script/builtins_pvt.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Widths and precisions past this are taken as this: a three-byte format
// must not ask for gigabytes.
constexpr int kMaxField = 1 << 20;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// strchr also matches the terminating zero, so a zero byte would count as a conversion;
// ReadConversion stops its loop at the terminator and never passes one.
bool IsConversion(char c) { return std::strchr("dxXcefgs", c) != nullptr; }

// One conversion of the format, rebuilt for the C formatter.
struct Conversion {
  // Each flag is stored at most once. A width or precision of -1 means the format gave none, which
  // differs from an explicit 0.
  std::string flags;
  int width = -1;
  int precision = -1;
  char letter = 0;
};

// Reads the conversion after a "%" at p; the byte after it in *end. False
// when the format ends first.
bool ReadConversion(const char* p, const char** end, Conversion* c) {
  // For "%-08.3lf" the loop gathers the flags "-0", width 8 and precision 3, drops the "l" and
  // ends at the letter "f".
  bool dot = false;
  for (; *p; ++p) {
    const char b = *p;
    if (IsConversion(b)) {
      c->letter = b;
      *end = p + 1;
      return true;
    }
    if (b == '.' && !dot) {
      dot = true;
      // A point with no digits after it means precision 0, as in C, so "%.f" prints no decimals.
      c->precision = 0;
    } else if (b >= '0' && b <= '9') {
      int& field = dot ? c->precision : c->width;
      // A zero ahead of any width digit is the padding flag; once a width has begun it is a digit,
      // so "%10d" has width 10.
      if (!dot && b == '0' && c->width < 0) {
        if (c->flags.find('0') == std::string::npos) c->flags.push_back('0');
        continue;
      }
      // The cap is tested before multiplying, so the largest result is 1048575 * 10 + 9, which
      // fits an int. A field can therefore end above kMaxField, and the formatters clamp it again.
      field = field < 0 ? b - '0' : (field >= kMaxField ? kMaxField : field * 10 + (b - '0'));
    } else if (std::strchr("-+ #", b) && c->flags.find(b) == std::string::npos) {
      c->flags.push_back(b);
    }
    // Length modifiers, "*", "n" and anything else are dropped.
  }
  *end = p;
  // *end now stands on the terminator, and c->letter is still 0.
  return false;
}

// The flags C defines for the letter; the others would be undefined.
std::string FlagsFor(const Conversion& c) {
  // A "-" passes for every letter. "%+#x" keeps only "#", and "%05s" loses its zero but keeps the
  // width of 5.
  std::string kept;
  for (char f : c.flags) {
    if (f == '#' && (c.letter == 'd' || c.letter == 'c' || c.letter == 's')) continue;
    if (f == '0' && (c.letter == 'c' || c.letter == 's')) continue;
    if ((f == '+' || f == ' ') && (c.letter == 'c' || c.letter == 's' || c.letter == 'x' || c.letter == 'X'))
      continue;
    kept.push_back(f);
  }
  return kept;
}

// T must be the type C expects for the letter, since the value goes through variable arguments
// unchecked: const char* for "s", int for "d" and "c", unsigned for "x" and "X", double for "e",
// "f" and "g".
template <typename T>
void AppendFormatted(std::string& out, const Conversion& c, char letter, T value) {
  std::string cFormat = "%" + FlagsFor(c);
  if (c.width >= 0) cFormat += std::to_string(c.width > kMaxField ? kMaxField : c.width);
  if (c.precision >= 0) cFormat += "." + std::to_string(c.precision > kMaxField ? kMaxField : c.precision);
  cFormat.push_back(letter);
  char small[1024];
  const int n = CFormat(small, sizeof small, cFormat.c_str(), value);
  if (n < 0) return;
  // n leaves out the terminator, so 1023 bytes still fit in the buffer while 1024 need the second
  // pass.
  if (n < static_cast<int>(sizeof small)) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  // The first pass has measured the text, so the second one gets exactly that length plus the
  // terminator.
  std::vector<char> big(static_cast<size_t>(n) + 1);
  CFormat(big.data(), static_cast<int>(big.size()), cFormat.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// A plain "%.Nf" of a finite number, the commonest numeric conversion, by
// to_chars: the same digits as snprintf gives (numbers are formatted with
// the C locale's point) without parsing a format each time. False when
// another conversion, flags, a width or a number too long for the buffer
// leave the work to snprintf.
bool AppendFixed(std::string& out, const Conversion& c, double value) {
  if (c.letter != 'f' || c.width >= 0 || !c.flags.empty() || !std::isfinite(value)) return false;
  // C's default of six decimals has to be given explicitly, because to_chars without a precision
  // writes the shortest exact form.
  const int precision = c.precision < 0 ? 6 : c.precision > kMaxField ? kMaxField : c.precision;
  // The largest double has 309 digits before the point, so every value fits at the default
  // precision; only a long precision such as 600 overruns the buffer.
  char buf[512];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  // Nothing has been appended yet, so the caller can format the same value again by the other way.
  if (r.ec != std::errc()) return false;
  out.append(buf, r.ptr);
  return true;
}

// Reads through v without a test, so callers must rule out null first.
int RoundedInt(TmsRef* v) { return TmsToInt(v->ToDouble()); }

TmsRef* NewText(Tamsel* interp, const std::string& text, int line) {
  return NewStringThing(interp, text.c_str(), line);
}
// NewDoubleThing takes the line before the value. Both are numbers that convert into each other,
// so swapping them would still compile.
TmsRef* NewNumber(Tamsel* interp, double value, int line) { return NewDoubleThing(interp, line, value); }

}  // namespace

// Plain bytes are copied, "%%" gives one "%", and each complete conversion uses up the next value.
// "%d%%" with 5 gives "5%".
void TmsFormat(const char* format, TmsRef* const* values, int count, Str& result) {
  std::string out;
  int next = 0;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    if (p[1] == '%') {
      out.push_back('%');
      p += 2;
      continue;
    }
    Conversion c;
    if (!ReadConversion(p + 1, &p, &c)) break;  // cut off by the end: nothing
    // A null or absent value prints nothing but still uses its place, so the later conversions
    // keep their own values: "%s,%s" with only "a" gives "a,".
    TmsRef* v = next < count ? values[next] : nullptr;
    ++next;
    if (!v) continue;
    switch (c.letter) {
      case 's': {
        // The string must be a named local, since the pointer handed to the formatter is into its
        // buffer.
        const std::string text = TmsArgText(v);
        AppendFormatted(out, c, 's', text.c_str());
        break;
      }
      case 'd':
      case 'c':
        AppendFormatted(out, c, c.letter, RoundedInt(v));
        break;
      case 'x':
      case 'X':
        // Negative numbers show their two's complement bits: -1 prints as ffffffff.
        AppendFormatted(out, c, c.letter, static_cast<unsigned>(RoundedInt(v)));
        break;
      // ReadConversion lets only eight letters through, so this case is "e", "f" and "g".
      default: {
        const double x = v->ToDouble();
        if (!AppendFixed(out, c, x)) AppendFormatted(out, c, c.letter, x);
        break;
      }
    }
  }
  result = out.c_str();
}

// Serves both "printf" and "sprintf": the formatted text is the call's result, and nothing is
// written out here.
TmsRef* PrintfThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() == 0 || !args[0]) return nullptr;
  const std::string format = TmsArgText(args[0]);
  Str out;
  // The address of the second argument is taken only when there is one; with a lone format the
  // count is 0 and the null pointer is never read.
  TmsFormat(format.c_str(), args.Count() > 1 ? &args[1] : nullptr, args.Count() - 1, out);
  return NewStringThing(interp, out.Text(), line);
}

TmsRef* SubStrThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() < 2 || !args[0] || !args[1]) return NewText(interp, "", line);
  const std::string text = TmsArgText(args[0]);
  const long len = static_cast<long>(text.size());
  const long s = RoundedInt(args[1]);
  // -1 stands for no limit, and so does any negative length given by the script.
  const long limit = args.Count() > 2 && args[2] ? RoundedInt(args[2]) : -1;
  // Positions count from 1, and negative ones from the end. In "hello", 2 starts at offset 1
  // ("ello"), -2 at offset 3 ("lo"), and -9 is held at the start. A position of 0 gives offset 5,
  // the end, and so an empty text.
  const long from = s < -len ? 0 : s <= 0 ? len + s : s - 1;
  if (from >= len) return NewText(interp, "", line);
  std::string rest = text.substr(static_cast<size_t>(from));
  if (limit >= 0 && limit < static_cast<long>(rest.size())) rest.resize(static_cast<size_t>(limit));
  return NewText(interp, rest, line);
}

TmsRef* TranslateThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 3)) return NewText(interp, "", line);
  std::string text = TmsArgText(args[0]);
  const std::string from = TmsArgText(args[1]), to = TmsArgText(args[2]);
  unsigned char table[256];
  // The table starts as the identity, so bytes not named in the second argument stay as they are.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  // Bytes are paired by place and the longer list's surplus is ignored. A byte listed twice takes
  // its last partner: "aa" to "xy" turns "a" into "y".
  for (size_t i = 0; i < from.size() && i < to.size(); ++i)
    table[static_cast<unsigned char>(from[i])] = static_cast<unsigned char>(to[i]);
  // Each byte is looked up once, so "ab" to "ba" swaps the two letters. The unsigned cast keeps
  // bytes above 127 from becoming negative indexes.
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return NewText(interp, text, line);
}

TmsRef* IndexStrThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 2)) return NewNumber(interp, 0, line);
  const std::string text = TmsArgText(args[0]), part = TmsArgText(args[1]);
  if (part.empty() || part.size() > text.size()) return NewNumber(interp, 0, line);
  // A set param searches from the end. For "an" in "banana" the offsets are 1 and 3, so "index"
  // gives 2 and "rindex" 4; 0 is left free to mean not found.
  const size_t at = param ? text.rfind(part) : text.find(part);
  return NewNumber(interp, at == std::string::npos ? 0 : static_cast<double>(at + 1), line);
}

TmsRef* ExplodeThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 2)) return NewNumber(interp, 0, line);
  const std::string text = TmsArgText(args[0]), separator = TmsArgText(args[1]);
  if (separator.empty()) return NewNumber(interp, 0, line);
  ListThing* list = NewListThing(interp, line);
  // Only the separator's first byte counts; the rest of it is ignored.
  const char sep = separator[0];
  auto add = [&](std::string piece) { list->AddKeyed(nullptr, NewText(interp, piece, line)); };
  // A space splits at runs of any white space and gives no empty pieces: " a\t b " yields "a" and
  // "b".
  if (sep == ' ') {
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && IsWhite(text[i])) ++i;
      const size_t start = i;
      while (i < text.size() && !IsWhite(text[i])) ++i;
      if (i > start) add(text.substr(start, i - start));
    }
    return list;
  }
  // A text without the separator gives an empty list, not a list of one, unlike the white space
  // split above.
  if (text.find(sep) == std::string::npos) return list;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    // Empty pieces are kept here: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Line
    // ends are cut from the back of every piece, so a line's last field comes out without them.
    std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.pop_back();
    add(piece);
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return list;
}

TmsRef* StrLenThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return NewNumber(interp, 0, line);
  // Counts bytes, so a character that takes two bytes in UTF-8 counts as 2.
  return NewNumber(interp, static_cast<double>(TmsArgText(args[0]).size()), line);
}

TmsRef* StrReplaceThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 3)) return NewText(interp, "", line);
  const std::string find = TmsArgText(args[0]), replacement = TmsArgText(args[1]), text = TmsArgText(args[2]);
  // An empty search text would match at every position and advance by nothing, so the loop below
  // would never end.
  if (find.empty() || text.empty()) return NewText(interp, text, line);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, find.size(), find) == 0) {
      // The scan goes on after the match and never looks into the replacement, so "a" to "aa"
      // ends. Matches do not overlap: "aa" to "b" turns "aaa" into "ba".
      out += replacement;
      i += find.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return NewText(interp, out, line);
}

TmsRef* AtoFThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!TmsArgsThere(args, 1)) return NewNumber(interp, 0, line);
  const std::string text = TmsArgText(args[0]);
  if (!param) return NewNumber(interp, CAtof(text.c_str()), line);
  // Reading stops at the first byte that is no digit, so "2.9" gives 2 and "abc" gives 0. strtoll
  // holds at its own limits and the clamp narrows that to int: "99999999999" becomes 2147483647.
  long long n = std::strtoll(text.c_str(), nullptr, 10);  // atoi, without its overflow
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return NewNumber(interp, static_cast<double>(n), line);
}

TmsRef* TypeOfThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  // A wrong argument count gives a null result; a null argument is a valid question and answers
  // "null".
  if (args.Count() != 1) return nullptr;
  return NewStringThing(interp, args[0] ? args[0]->TypeName() : "null", line);
}

TmsRef* IsNullThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() != 1) return nullptr;
  // The answer is the number 1 or 0, not a boolean object.
  return NewNumber(interp, args[0] ? 0 : 1, line);
}

TmsRef* MatchTemplateWithVarsThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() != 3 && args.Count() != 4) return nullptr;
  if (!args[0] || !args[1] || !args[2]) return nullptr;
  const std::string name = TmsArgText(args[0]), pattern = TmsArgText(args[1]);
  const std::string separators = args.Count() == 4 ? TmsArgText(args[3]) : std::string();
  // The third argument goes in as the initial output, and the call's result is whatever the match
  // leaves there; a failed match returns null instead.
  Str output(TmsArgText(args[2]).c_str());
  if (!MatchNameTemplate(name.c_str(), pattern.c_str(), output, separators.c_str())) return nullptr;
  return NewStringThing(interp, output.Text(), line);
}

void RegisterBuiltinFunctions(Tamsel* interp) {
  auto define = [interp](const char* name, TmsRef* object) { interp->Define(name, object); };
  define("printf", new PrintfThing(interp, 0));
  define("sprintf", new PrintfThing(interp, 0));
  define("substr", new SubStrThing(interp, 0));
  define("translate", new TranslateThing(interp, 0));
  // The last argument is param, the only difference between "index" and "rindex", and likewise
  // between "atof" and "atoi" below.
  define("index", new IndexStrThing(interp, 0, 0));
  define("rindex", new IndexStrThing(interp, 0, 1));
  define("explode", new ExplodeThing(interp, 0));
  define("length", new StrLenThing(interp, 0));
  define("strreplace", new StrReplaceThing(interp, 0));
  define("atof", new AtoFThing(interp, 0, 0));
  define("atoi", new AtoFThing(interp, 0, 1));
  define("openout", new OpenOutThing(interp, 0));
  define("closeout", new CloseOutThing(interp, 0));
  define("DeleteFile", new DeleteFileThing(interp, 0));
  define("typeof", new TypeOfThing(interp, 0));
  define("isNull", new IsNullThing(interp, 0));
  define("MatchTemplateWithVars", new MatchTemplateWithVarsThing(interp, 0));
  define("Output", new QilOutputThing(interp, 0));
  define("openinp", new OpenInpThing(interp, 0));
  define("binaryinp", new BinaryInpThing(interp, 0));
  define("closeinp", new CloseInpThing(interp, 0));
  define("getline", new GetLineThing(interp, 0));
  define("scanf", new ScanfThing(interp, 0));
  define("sscanf", new SScanfThing(interp, 0));
  define("CopyFile", new CopyFileThing(interp, 0));
  RegisterMathFunctions(interp);
  RegisterGeometryFunctions(interp);
  const struct {
    const char* name;
    TmsRef* value;
  } variables[] = {{"Pi", NewDoubleThing(interp, 0, 3.141592653589793)},
                   {"true", NewBooleanThing(interp, 1, 0)},
                   {"false", NewBooleanThing(interp, 0, 0)}};
  for (const auto& v : variables) {
    // Constants are wrapped in a variable object, while functions are defined as the objects
    // themselves.
    TmsRef* variable = new ContainerObThing(interp, 0);
    variable->Assign(v.value);
    define(v.name, variable);
  }
}
