// The tokenizer of typed requests and command files: words, numbers,
// back-quoted strings and single punctuation characters, with "//"
// comments skipped. It knows no words; every token is interned.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "core/base/localefree.h"
#include "script/text/utf8.h"

namespace {

enum CharClass : unsigned char { kOther = 0, kBlank = 1, kDigit = 2, kLetter = 4 };

// Code points U+0000 to U+01FF; everything above is a Letter.
struct ClassTable {
  unsigned char cls[512];
  constexpr ClassTable() : cls{} {
    for (int c = 0; c <= 0x20; ++c) cls[c] = kBlank;
    cls[0xA0] = kBlank;
    for (int c = '0'; c <= '9'; ++c) cls[c] = kDigit;
    for (int c = 'A'; c <= 'Z'; ++c) cls[c] = cls[c + 32] = kLetter;
    cls['_'] = kLetter;
    cls[0xB5] = kLetter;
    for (int c = 0xC0; c <= 0xFF; ++c)
      if (c != 0xD7 && c != 0xF7) cls[c] = kLetter;
    for (int c : {0x152, 0x153, 0x160, 0x178, 0x17D, 0x17E, 0x192}) cls[c] = kLetter;
  }
};
constexpr ClassTable kClasses;

int ClassOf(int cp) { return cp >= 0x200 ? int{kLetter} : int{kClasses.cls[cp]}; }

enum State {
  kStart, kInteger, kFraction, kExponent, kExponentDigits, kWord, kQuoted, kExponentSign, kLeadingZero,
  kHexDigits, kSlash, kComment,
};

bool IsHexDigit(int cp) { return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'f') || (cp >= 'A' && cp <= 'F'); }

// A decimal run inside 32 bits is that integer; a longer one is read as the
// double it spells.
double ReadInteger(const std::string& digits) {
  int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return CStrtod(digits.c_str(), nullptr);
  }
  return static_cast<double>(v);
}

// The digits after "0x", the last eight when there are more, as a signed
// 32-bit value: eight F digits are -1.
double ReadHex(const std::string& token) {
  uint32_t v = 0;
  for (const char* p = token.c_str() + 2; *p; ++p) {
    const int d = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return static_cast<double>(static_cast<int32_t>(v));
}

class Tokenizer {
 public:
  Tokenizer(RCLWorld* w, RAtomList& o) : world(w), out(o) { token.reserve(64); }

  void Word() {
    for (char& c : token)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    Emit(world->NewAtom(token.c_str(), Stock(kStockWord)));
  }
  // Numbers repeat: the atoms of this call's numbers are kept by value
  // (they stay alive: the list holds them), which saves printing each one.
  void Number(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Cached& slot = numbers[(bits ^ bits >> 29 ^ bits >> 47) % kNumberSlots];
    if (!slot.atom || slot.bits != bits) slot = {bits, world->NewNumber(v)};
    // "2." is the number 2 and a full stop.
    std::string spelling = token;
    if (!spelling.empty() && spelling.back() == '.') spelling.pop_back();
    world->numbersAsTyped.emplace_back(slot.atom, std::move(spelling));
    Emit(slot.atom);
  }
  void String() { Emit(world->NewString(token.c_str())); }

  std::string token;

 private:
  void Emit(RCLAtom* atom) {
    out.Add(atom);
    token.clear();
  }
  struct Cached {
    uint64_t bits;
    RCLAtom* atom;
  };
  static constexpr int kNumberSlots = 64;
  Cached numbers[kNumberSlots] = {};
  RCLWorld* world;
  RAtomList& out;
};

}  // namespace

int RCLWorld::Tokenize(const RString& text, RAtomList& out) {
  numbersAsTyped.clear();
  const int len = text.Len();
  if (len == 0) return out.Count();
  const char* s = text.Text();
  Tokenizer t(this, out);
  State state = kStart;
  int pos = 0;
  while (pos <= len) {
    // Past the last character a virtual blank ends the token under way.
    int cp = 0, size = 1;
    char bytes[4] = {0};
    int byteCount = 1;
    if (pos < len && static_cast<unsigned char>(s[pos]) < 0x80) {
      cp = s[pos];
      bytes[0] = s[pos];
    } else if (pos < len) {
      cp = DecodeUtf8Scalar(s + pos, &size);
      if (cp < 0) {
        // A byte that starts no valid sequence is the character U+DC00 plus
        // the byte, written in its three-byte form: the token never holds
        // the raw byte.
        cp = 0xDC00 + static_cast<unsigned char>(s[pos]);
        size = 1;
        byteCount = EncodeCodePoint(cp, bytes);
      } else {
        std::memcpy(bytes, s + pos, static_cast<size_t>(size));
        byteCount = size;
      }
    } else if (state == kQuoted) {
      break;  // an unfinished string is dropped
    }
    const int cls = ClassOf(cp);
    auto append = [&](State next) {
      for (int i = 0; i < byteCount; ++i) t.token.push_back(bytes[i]);
      pos += size;
      state = next;
    };
    auto skip = [&](State next) {
      pos += size;
      state = next;
    };
    auto restart = [&] { state = kStart; };  // the same character again, in Start
    switch (state) {
      case kStart:
        if (cp == '0')
          append(kLeadingZero);
        else if (cls == kDigit)
          append(kInteger);
        else if (cls == kLetter)
          append(kWord);
        else if (cp == '`')
          skip(kQuoted);
        else if (cp == '/')
          append(kSlash);
        else if (cls == kBlank)
          skip(kStart);
        else {
          append(kStart);
          t.Word();
        }
        break;
      case kInteger:
        if (cls == kDigit)
          append(kInteger);
        else if (cp == '.')
          append(kFraction);
        else if (cp == 'e' || cp == 'E')
          append(kExponent);
        else {
          t.Number(ReadInteger(t.token));
          restart();
        }
        break;
      case kFraction:
        if (cls == kDigit)
          append(kFraction);
        else if (cp == 'e' || cp == 'E')
          append(kExponent);
        else {
          const bool endsWithPoint = t.token.back() == '.';
          t.Number(CStrtod(t.token.c_str(), nullptr));
          if (endsWithPoint) {
            t.token.clear();
            t.token.push_back('.');
            t.Word();
          }
          restart();
        }
        break;
      case kExponent:
        if (cp == '-' || cp == '+')
          append(kExponentSign);
        else if (cls == kDigit)
          append(kExponentDigits);
        else if (cls == kLetter)
          append(kWord);
        else {
          t.Word();
          restart();
        }
        break;
      case kExponentDigits:
        if (cls == kDigit)
          append(kExponentDigits);
        else {
          t.Number(CStrtod(t.token.c_str(), nullptr));
          restart();
        }
        break;
      case kWord:
        if (cls == kLetter || cls == kDigit)
          append(kWord);
        else {
          t.Word();
          restart();
        }
        break;
      case kQuoted:
        if (cp == '`') {
          t.String();
          skip(kStart);
        } else {
          append(kQuoted);
        }
        break;
      case kExponentSign:
        if (cls == kDigit)
          append(kExponentDigits);
        else {
          t.Word();
          restart();
        }
        break;
      case kLeadingZero:
        if (cp == 'x' || cp == 'X')
          append(kHexDigits);
        else if (cls == kDigit)
          append(kInteger);
        else if (cp == '.')
          append(kFraction);
        else if (cp == 'e' || cp == 'E')
          append(kExponent);
        else {
          t.Number(0);
          restart();
        }
        break;
      case kHexDigits:
        if (IsHexDigit(cp))
          append(kHexDigits);
        else {
          t.Number(ReadHex(t.token));
          restart();
        }
        break;
      case kSlash:
        if (cp == '/') {
          t.token.clear();
          skip(kComment);
        } else {
          t.Word();
          restart();
        }
        break;
      case kComment:
        skip(cp == '\n' ? kStart : kComment);
        break;
    }
  }
  return out.Count();
}
