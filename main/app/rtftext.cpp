#include "app/rtftext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"

namespace {

constexpr int kMaxDepth = 64;

// Windows-1252's 0x80-0x9f; the rest of the upper half is Latin-1.
const char32_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void AppendUtf8(std::string* out, char32_t c) {
  // Surrogate halves have no UTF-8 form of their own, so each becomes the replacement character.
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes, six bits in each of the last two: 0x2014 gives E2 80 94.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Byte 0x93 reads table entry 19, 0x201C; bytes outside 0x80-0x9F are already their own code
// points.
char32_t FromCp1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Groups whose text is not the document's.
bool IsSkippedDestination(const std::string& word) {
  static const char* const kWords[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                       "headerl", "headerr", "footerl", "footerr", "listtable", "listoverridetable",
                                       "revtbl", "rsidtbl", "generator", "xmlnstbl"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

// A nested group starts with a copy of its parent's values, so everything inside a skipped group
// is skipped too.
struct Group {
  bool skip = false;
  int unicodeSkip = 1;  // \ucN: characters standing in for each \uN
};

class Reader {
 public:
  explicit Reader(std::string_view rtf) : in_(rtf) {}

  std::string Run() {
    Group group;
    int depth = 0;
    Group stack[kMaxDepth];
    int pendingSkip = 0;  // fallback characters still to drop after \uN
    while (at_ < in_.size()) {
      const char c = in_[at_++];
      if (c == '{') {
        if (depth < kMaxDepth) stack[depth] = group;
        ++depth;
        // Level 64 and deeper are still counted, so closing braces match up, but their text is
        // dropped. Closing back to level 63 restores the last saved slot.
        if (depth >= kMaxDepth) group.skip = true;
        groupStart_ = true;
        continue;
      }
      if (c == '}') {
        // A stray closing brace must not take depth below 0, as it indexes the stack.
        if (depth > 0) --depth;
        if (depth < kMaxDepth) group = stack[depth];
        groupStart_ = false;
        pendingSkip = 0;
        continue;
      }
      // True only for the token right after an opening brace, the one place where a destination
      // word or \* marks the group.
      const bool first = groupStart_;
      groupStart_ = false;
      // Raw line ends only wrap the RTF source; breaks in the text come from control words or an
      // escaped line end.
      if (c == '\r' || c == '\n') continue;
      if (c != '\\') {
        Emit(group, static_cast<unsigned char>(c), &pendingSkip);
        continue;
      }
      ControlWord(&group, first, &pendingSkip);
    }
    return out_;
  }

 private:
  void Emit(const Group& g, char32_t c, int* pendingSkip) {
    // Counted before the skip test, so fallbacks are used up in skipped groups as well.
    if (*pendingSkip > 0) {
      --*pendingSkip;
      return;
    }
    if (!g.skip) AppendUtf8(&out_, c);
  }

  void ControlWord(Group* g, bool first, int* pendingSkip) {
    if (at_ >= in_.size()) return;
    const char c = in_[at_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++at_;
      switch (c) {
        case '*':
          if (first) g->skip = true;
          return;
        case '\'': {
          const int hi = at_ < in_.size() ? HexDigit(in_[at_]) : -1;
          const int lo = at_ + 1 < in_.size() ? HexDigit(in_[at_ + 1]) : -1;
          if (hi < 0 || lo < 0) {
            if (hi >= 0) ++at_;  // a cut escape is not text
            return;
          }
          at_ += 2;
          Emit(*g, FromCp1252(static_cast<unsigned char>(hi * 16 + lo)), pendingSkip);
          return;
        }
        case '~': Emit(*g, 0xA0, pendingSkip); return;
        case '_': Emit(*g, 0x2011, pendingSkip); return;
        case '-': return;  // an optional hyphen
        case '\r':
        case '\n': Emit(*g, '\n', pendingSkip); return;  // \ and a line end is a paragraph
        default: Emit(*g, static_cast<unsigned char>(c), pendingSkip); return;  // \\ \{ \} and the like
      }
    }
    std::string word;
    while (at_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[at_])) && word.size() < 32)
      word.push_back(in_[at_++]);
    bool hasParam = false;
    long param = 0;
    const size_t numberStart = at_;
    if (at_ < in_.size() && (in_[at_] == '-' || std::isdigit(static_cast<unsigned char>(in_[at_])))) {
      size_t end = at_ + 1;
      while (end < in_.size() && end - numberStart < 11 && std::isdigit(static_cast<unsigned char>(in_[end]))) ++end;
      param = std::strtol(std::string(in_.substr(at_, end - at_)).c_str(), nullptr, 10);
      // A lone minus is consumed but does not count as a parameter.
      hasParam = end > at_ + 1 || in_[at_] != '-';
      at_ = end;
    }
    // Just one space belongs to the word; a second one is text.
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;  // the word's delimiter
    if (first && IsSkippedDestination(word)) {
      g->skip = true;
      return;
    }
    if (word == "par" || word == "line" || word == "sect" || word == "page") {
      Emit(*g, '\n', pendingSkip);
    } else if (word == "tab") {
      Emit(*g, '\t', pendingSkip);
    } else if (word == "uc" && hasParam) {
      g->unicodeSkip = param < 0 ? 0 : param > 8 ? 8 : static_cast<int>(param);
    } else if (word == "u" && hasParam) {
      *pendingSkip = 0;
      const long code = param < 0 ? param + 65536 : param;
      Emit(*g, code >= 0 && code <= 0xFFFF ? static_cast<char32_t>(code) : 0xFFFD, pendingSkip);
      *pendingSkip = g->unicodeSkip;
    } else if (word == "emdash") {
      Emit(*g, 0x2014, pendingSkip);
    } else if (word == "endash") {
      Emit(*g, 0x2013, pendingSkip);
    } else if (word == "bullet") {
      Emit(*g, 0x2022, pendingSkip);
    } else if (word == "lquote" || word == "rquote") {
      Emit(*g, word == "lquote" ? 0x2018 : 0x2019, pendingSkip);
    } else if (word == "ldblquote" || word == "rdblquote") {
      Emit(*g, word == "ldblquote" ? 0x201C : 0x201D, pendingSkip);
    }
  }

  // A view, not a copy: the caller's text must outlive the Reader.
  std::string_view in_;
  size_t at_ = 0;
  bool groupStart_ = false;
  std::string out_;
};

}  // namespace

std::string RtfPlainText(std::string_view rtf) { return Reader(rtf).Run(); }
