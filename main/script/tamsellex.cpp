// The lexer of the scripting language: tokens read character by character
// from `input`, the INCLUDE directive with its stack of suspended files, the
// template text of "//TAMSELX" scripts, and the line map that names the file
// and line of every running line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/distrust.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "script/tamsel.h"
#include "script/text/utf8.h"
#include "script/values.h"
#include "ui/dlgowner.h"

namespace {

// Turns the characters of `input` into token objects, one for each request of NextToken, which
// keeps the current one in `lookahead`. LexToken skips blanks and comments and hands numbers,
// strings, template text and INCLUDE to their own methods. An INCLUDE swaps `input` and
// `scriptPath` for the new file and stacks the old ones; the end of that file swaps them back, so
// the parser sees one unbroken stream. `lineCounter` runs on through all files, and each swap adds
// a line segment that ties it to a file line again.
constexpr int kStartToken = 256;
constexpr int kEndOfInput = 257;
constexpr int kIdentCode = 288;
constexpr int kDivAssign = 298;
constexpr int kMaxNumberText = 250;
// A longer name is not refused: its first 249 characters make one token and the rest is read as
// the next.
constexpr int kMaxIdentText = 249;
constexpr int kMaxIncludes = 21;
constexpr UINT kExclamationOk = 48;
const char kIncludeSyntax[] = "INCLUDE must be followed by ( \"filename\" )";

struct Keyword {
  const char* text;
  int code;
};
const Keyword kKeywords[] = {{"for", 280},     {"end", 281},      {"while", 282}, {"in", 283},
                             {"break", 284},   {"continue", 285}, {"return", 286}, {"function", 287},
                             {"local", 289},   {"if", 290},       {"else", 291},   {"elsif", 292},
                             {"elseif", 293},  {"delete", 294},   {"new", 315}};

// The two-character operators, tried in this order.
struct Pair {
  char first, second;
  int code;
};
// "/=" is missing here because LexToken settles every '/' earlier, together with comments. No
// operator is longer than two characters, so "<<=" gives 308 and then a plain '='.
const Pair kPairs[] = {{'+', '=', 295}, {'-', '=', 296}, {'*', '=', 297}, {'&', '=', 299}, {'|', '=', 300},
                       {'^', '=', 301}, {'|', '|', 302}, {'&', '&', 303}, {'=', '=', 304}, {'<', '=', 305},
                       {'>', '=', 306}, {'!', '=', 307}, {'<', '<', 308}, {'>', '>', 309}, {'+', '+', 311},
                       {'-', '-', 312}, {'*', '*', 310}};

// ASCII only: the lexer must not depend on the locale.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At the end of the file ungetc does nothing with EOF, so peeking there is harmless. It uses up
// the one character of pushback that C guarantees.
int Peek(FILE* f) {
  int c = std::fgetc(f);
  std::ungetc(c, f);
  return c;
}

// Up to `most` digits of the base; the value, or -1 when none was there.
long long ReadDigits(FILE* f, int base, int most) {
  // Starting at -1 lets callers tell "no digit" from the value 0. With base 16, "41" goes from 4
  // to 4 * 16 + 1 = 65. The largest request, eight hexadecimal digits, still fits.
  long long value = -1;
  for (int i = 0; i < most; ++i) {
    int c = std::fgetc(f);
    int d = base == 8 ? (c >= '0' && c <= '7' ? c - '0' : -1) : HexValue(c);
    if (d < 0) {
      std::ungetc(c, f);
      break;
    }
    value = (value < 0 ? 0 : value) * base + d;
  }
  return value;
}

bool OpensForReading(const Str& path) {
  FILE* f = OpenRegularFile(path.Text());
  if (!f) return false;
  std::fclose(f);
  return true;
}

// folder + "/" + rest replaces the path when that file opens.
bool TryUnder(Str& path, const char* folder, const char* rest) {
  if (!folder || !*folder) return false;
  Str candidate;
  candidate.Printf("%s/%s", folder, rest);
  if (!OpensForReading(candidate)) return false;
  path = candidate;
  return true;
}

}  // namespace

int RelocateUnderFolder(Str& path, int n, const char* folder, const char* systemFolder) {
  const size_t len = folder ? std::strlen(folder) : 0;
  if (len == 0 || std::strncmp(path.Text(), folder, len) != 0) return 0;
  const char* rest = path.Text() + len;
  // The match must end at a separator, or "/a/scripts2/x" would count as lying under "/a/scripts".
  if (*rest != '/' && *rest != '\\') return 0;
  const std::string tail(rest + 1);
  // Callers pass as `n` the number of folders still to be searched, so a path found under extra
  // folder 2 is looked for in 1, then 0, then the system folder, and never in a folder ahead of
  // its own.
  for (int i = n - 1; i >= 0; --i)
    if (TryUnder(path, ScriptFolders[i], tail.c_str())) return 1;
  return TryUnder(path, systemFolder, tail.c_str()) ? 1 : 0;
}

void RelocateScriptPath(Str& path, QilI* scene) {
  Str user, system;
  ScriptsFolder(UserFolder, user);
  SystemScriptsFolder(scene, system);
  const int extras = ScriptFolders.Count();
  if (path.StartsWith("$/")) {
    const std::string rest(path.Text() + 2);
    if (TryUnder(path, user.Text(), rest.c_str())) return;
    for (int i = extras - 1; i >= 0; --i)
      if (TryUnder(path, ScriptFolders[i], rest.c_str())) return;
    TryUnder(path, system.Text(), rest.c_str());
    return;
  }
  // A path under the user folder has the whole chain after it, hence all the extras. When the file
  // is found nowhere, the search goes on in case the path also lies under an extra folder.
  if (RelocateUnderFolder(path, extras, user.Text(), system.Text())) return;
  for (int i = extras - 1; i >= 0; --i)
    if (RelocateUnderFolder(path, i, ScriptFolders[i], system.Text())) return;
}

int Tamsel::OpenScript(const char* path, int kind) {
  scriptKind = kind;
  std::free(scriptPath);
  // `path` must not be `scriptPath` itself, which has just been freed.
  scriptPath = TmsCopyText(path);
  if (input) std::fclose(input);
  input = nullptr;
  // Nothing another user could have written runs as this user's.
  if (!TrustedOrSaid("script", path)) return 0;
  input = OpenRegularFile(path);
  if (!input) {
    MessageBox(IsMainThread() ? GetDialogOwner() : nullptr, "Couldn't open script", path, kExclamationOk);
    return 0;
  }
  AddLineSegment(1, 1, path);
  return 1;
}

int Tamsel::NextToken() {
  for (;;) {
    if (lookahead) {
      const int code = lookahead->TokenCode();
      // The start token stands for the beginning of the script. It is swapped for the opening text
      // of a template script, or dropped so that the loop reads the first real token.
      if (code == kStartToken) {
        lookahead->Release();
        lookahead = nullptr;
        bool templated = false;
        SkipFirstLine(&templated);
        if (templated) lookahead = LexTemplateText()->AddRef();
        continue;
      }
      // A token still held is returned without reading on; whoever consumes it must release and
      // clear `lookahead`, or the same code comes back. This is also what makes the end of input
      // stay.
      if (code != 0) return code;
      lookahead->Release();  // a NUL byte of the file
      lookahead = nullptr;
    }
    lookahead = LexToken()->AddRef();
  }
}

void Tamsel::SkipFirstLine(bool* templated) {
  static const char kTemplateMark[] = "//TAMSELX";
  int at = 0;
  bool marked = true;
  for (int c = input ? std::fgetc(input) : EOF; c != EOF && c != '\n'; c = std::fgetc(input)) {
    // Only the first nine characters are compared, so more text may follow the mark on its line.
    // The first line is skipped in either case and never reaches the parser as code.
    if (at < 9) marked = marked && c == kTemplateMark[at];
    ++at;
  }
  ++lineCounter;
  *templated = marked && at >= 9;
}

TmsRef* Tamsel::LexToken() {
  for (;;) {
    const int c = input ? std::fgetc(input) : EOF;
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '\n') {
      ++lineCounter;
      continue;
    }
    if (c == EOF) {
      // Every read of the lexer ends here at a failed read, whose stream
      // keeps its error: half a script is never parsed as the whole.
      if (input && std::ferror(input)) {
        SyntaxError(ReadFailedText(scriptPath, errno, "the script was not run").c_str());
        return NewKeywordThing(this, kEndOfInput, lineCounter);
      }
      // Only the end of the outermost file ends the input. At the end of an included one the loop
      // goes on reading the file that was suspended.
      if (includeFiles.Count() == 0) return NewKeywordThing(this, kEndOfInput, lineCounter);
      PopInclude();
      continue;
    }
    // A sign is never part of a number: "-5" gives '-' and then 5. A dot starts a number only when
    // a digit follows, so ".5" is one token while a dot before a name stays an operator.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(input)))) return LexNumber(c);
    // An underscore may continue a name but not begin one; a leading one falls through to the
    // single-character tokens.
    if (IsLetter(c)) {
      char text[kMaxIdentText + 1];
      int n = 0;
      text[n++] = static_cast<char>(c);
      while (n < kMaxIdentText) {
        const int d = std::fgetc(input);
        if (!IsIdentChar(d)) {
          std::ungetc(d, input);
          break;
        }
        text[n++] = static_cast<char>(d);
      }
      text[n] = 0;
      // Checked before the keywords because the directive yields no token: the loop goes on with
      // the first token of the included file, or with what follows the directive when nothing was
      // opened.
      if (!std::strcmp(text, "INCLUDE")) {
        LexInclude();
        continue;
      }
      for (const Keyword& k : kKeywords)
        if (!std::strcmp(text, k.text)) return NewKeywordThing(this, k.code, lineCounter);
      return NewIdentThing(this, text, lineCounter);
    }
    if (c == '/') {
      const int d = std::fgetc(input);
      if (d == '/') {
        int e;
        while ((e = std::fgetc(input)) != EOF && e != '\n') {
        }
        if (e == '\n') ++lineCounter;
        continue;
      }
      if (d == '=') return NewKeywordThing(this, kDivAssign, lineCounter);
      std::ungetc(d, input);
      return NewKeywordThing(this, '/', lineCounter);
    }
    if (c == ']') {
      const int d = std::fgetc(input);
      // "]@" ends a stretch of code, and the text after it, up to the next "@[", comes back as one
      // string token.
      if (d == '@') return LexTemplateText();
      std::ungetc(d, input);
      return NewKeywordThing(this, ']', lineCounter);
    }
    if (c == '"') return LexString();
    const int d = std::fgetc(input);
    for (const Pair& p : kPairs)
      if (c == p.first && d == p.second) return NewKeywordThing(this, p.code, lineCounter);
    std::ungetc(d, input);
    // Any other character is its own code. These lie below 256, so they cannot collide with the
    // named tokens.
    return NewKeywordThing(this, c, lineCounter);
  }
}

TmsRef* Tamsel::LexNumber(int first) {
  char text[kMaxNumberText + 1];
  int n = 0;
  int c = first;
  while (n < kMaxNumberText && (IsDigit(c) || c == '.')) {
    text[n++] = static_cast<char>(c);
    c = std::fgetc(input);
  }
  if (n == 1 && text[0] == '0' && (c == 'x' || c == 'X')) {
    // Hexadecimal, taken as a signed 32-bit integer.
    unsigned long long value = 0;
    int digits = 0;
    // Digits past 32 bits are still read, so that they do not turn into a second token, but no
    // longer added. 0x123456789 therefore saturates to 0xFFFFFFFF, which gives -1, as 0xFFFFFFFF
    // itself does. "0x" with no digit gives 0.
    for (c = std::fgetc(input); HexValue(c) >= 0 && digits < kMaxNumberText; c = std::fgetc(input), ++digits)
      if (value <= 0xFFFFFFFFull) value = value * 16 + static_cast<unsigned>(HexValue(c));
    std::ungetc(c, input);
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;  // as the C conversion saturates
    return NewDoubleThing(this, lineCounter, static_cast<int32_t>(static_cast<uint32_t>(value)));
  }
  // Reads an exponent with an optional sign, so "1.5e-3" stays one token instead of splitting at
  // the minus.
  if (n < kMaxNumberText && (c == 'e' || c == 'E')) {
    text[n++] = static_cast<char>(c);
    c = std::fgetc(input);
    if (n < kMaxNumberText && (c == '+' || c == '-')) {
      text[n++] = static_cast<char>(c);
      c = std::fgetc(input);
    }
    while (n < kMaxNumberText && (IsDigit(c) || c == '.')) {
      text[n++] = static_cast<char>(c);
      c = std::fgetc(input);
    }
  }
  std::ungetc(c, input);
  text[n] = 0;
  // Whatever follows the first well-formed part is ignored ("1.2.3" is 1.2).
  return NewDoubleThing(this, lineCounter, CStrtod(text, nullptr));
}

TmsRef* Tamsel::LexString() {
  std::string text;
  text.reserve(1000);
  for (;;) {
    int c = std::fgetc(input);
    if (c == EOF || c == '"') break;
    if (c == '\n') {
      // Reported before the counter moves, so the message names the line on which the string was
      // left open. The newline is kept and reading goes on to the closing quote.
      SyntaxError("Newline in string constant");
      ++lineCounter;
      text.push_back('\n');
      continue;
    }
    if (c != '\\') {
      text.push_back(static_cast<char>(c));
      continue;
    }
    c = std::fgetc(input);
    switch (c) {
      case EOF:
        return NewStringThing(this, text.c_str(), lineCounter);
      case '\n':
        ++lineCounter;
        text.push_back('\n');
        break;
      case '"':
      case '\\':
        text.push_back(static_cast<char>(c));
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 't':
        text.push_back('\t');
        break;
      case '0':
      case 'x': {
        // The '0' is already consumed, so "\012" reads "12" in octal and gives 10, while "\0" with
        // no octal digit after it gives the character '0'. Three digits can pass a byte: "\0777"
        // is 511, cut to 255.
        const long long v = c == '0' ? ReadDigits(input, 8, 3) : ReadDigits(input, 16, 2);
        text.push_back(v < 0 ? static_cast<char>(c) : static_cast<char>(v & 0xFF));
        break;
      }
      case 'u':
      case 'U': {
        const long long cp = ReadDigits(input, 16, c == 'u' ? 4 : 8);
        if (cp < 0) {
          text.push_back(static_cast<char>(c));
        } else if (cp >= 0x110000) {
          SyntaxError("bad backslash unicode construct");
          text.push_back(127);
        } else {
          char bytes[4];
          text.append(bytes, static_cast<size_t>(EncodeCodePoint(static_cast<int>(cp), bytes)));
        }
        break;
      }
      default:
        SyntaxError("bad backslash construct");
        text.push_back(static_cast<char>(c));
        break;
    }
  }
  // The text is handed over as a C string, so a zero byte made by an escape ends it there. A
  // string cut off by the end of the file arrives here without an error.
  return NewStringThing(this, text.c_str(), lineCounter);
}

TmsRef* Tamsel::LexTemplateText() {
  std::string text;
  for (;;) {
    const int c = input ? std::fgetc(input) : EOF;
    if (c == EOF) break;
    if (c == '@') {
      const int d = std::fgetc(input);
      if (d == '[') break;
      // The character after a lone '@' goes back because it may itself be the '@' of an opening
      // mark: "a@@[" gives the text "a@" and then starts code.
      std::ungetc(d, input);
    } else if (c == '\n') {
      ++lineCounter;
    }
    text.push_back(static_cast<char>(c));
  }
  return NewStringThing(this, text.c_str(), lineCounter);
}

void Tamsel::LexInclude() {
  bool malformed = false;
  // "(" and the quote, with nothing between or before them.
  int c = std::fgetc(input);
  const bool opened = c == '(';
  if (opened) c = std::fgetc(input);
  if (!opened || c != '"') {
    SyntaxError(kIncludeSyntax);
    // The offending character goes back, so lexing resumes right at it.
    std::ungetc(c, input);
    return;
  }
  std::string name;
  for (c = std::fgetc(input); c != '"'; c = std::fgetc(input)) {
    if (c == EOF || c == '\n' || c == '\r') {
      std::ungetc(c, input);
      malformed = true;
      break;
    }
    if (c != 0) name.push_back(static_cast<char>(c));
  }
  if (!malformed) {
    c = std::fgetc(input);
    if (c != ')') {
      std::ungetc(c, input);
      malformed = true;
    }
  }
  if (malformed) SyntaxError(kIncludeSyntax);

  Str path(name.c_str());
  // Indexing one past the last character of a std::string yields a zero character, so an empty
  // name and a one-letter name can both be tested here.
  const bool absolute = name[0] == '/' || name[0] == '\\' || (!name.empty() && name[1] == ':');
  if (name.compare(0, 2, "$/") == 0) {
    RelocateScriptPath(path, scene);
  } else if (!absolute) {
    // Beside the file that holds the directive.
    const std::string current(scriptPath ? scriptPath : "");
    // `scriptPath` is the innermost open file, so nested includes resolve against their own
    // folder: "b" named in "/s/a" becomes "/s/b". The script folders are tried only when nothing
    // exists there.
    const size_t slash = current.find_last_of("/\\");
    path = (slash == std::string::npos ? name : current.substr(0, slash + 1) + name).c_str();
    if (!FileExists(path.Text())) RelocateScriptPath(path, scene);
  }
  if (!TrustedOrSaid("INCLUDE file", path.Text())) {
    if (scene) SyntaxError("INCLUDE file refused: another user could have written it");
    return;
  }
  FILE* file = OpenRegularFile(path.Text());
  if (!file) {
    // Without a scene the directive is passed over with no error.
    if (scene) SyntaxError("Can't open INCLUDE file");
    return;
  }
  // This also stops a file that includes itself. The new file is closed here because only
  // PushInclude hands it to the interpreter.
  if (includeFiles.Count() >= kMaxIncludes) {
    SyntaxError("INCLUDE stack too deep, loop likely");
    std::fclose(file);
    return;
  }
  PushInclude(file, path.Text());
}

void Tamsel::PushInclude(FILE* file, const char* path) {
  int line = lineCounter;
  if (lineMap.Count() > 0) {
    const LineSegment& last = lineMap[lineMap.Count() - 1];
    line = lineCounter - last.startLine + last.fileLine;
  }
  includeFiles.Add(input);
  includeLines.Add(line);
  // The pointer itself moves to the stack, so `scriptPath` is replaced below without being freed;
  // PopInclude moves it back.
  includePaths.Add(scriptPath);
  input = file;
  scriptPath = TmsCopyText(path);
  // The included file begins on a running line of its own, which leaves the directive's line to
  // the outer file.
  ++lineCounter;
  AddLineSegment(lineCounter, 1, path);
}

void Tamsel::PopInclude() {
  const int top = includeFiles.Count() - 1;
  std::fclose(input);
  input = includeFiles[top];
  std::free(scriptPath);
  scriptPath = includePaths[top];
  const int line = includeLines[top];
  includeFiles.RemoveAt(top);
  includeLines.RemoveAt(top);
  includePaths.RemoveAt(top);
  ++lineCounter;
  AddLineSegment(lineCounter, line, scriptPath);
}
