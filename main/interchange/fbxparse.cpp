// Reading FBX files into the record tree. Every length the file declares is
// checked against the bytes left around it before it is used, and what the
// tree will take in memory is charged against a budget before it is
// allocated, so a small hostile file cannot ask for gigabytes.
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "interchange/fbxtree.h"

#include "core/base/localefree.h"

namespace {

// Both readers recurse once per level, so this bounds the call stack. The top list is depth 0 and
// depth 64 is still read; a list at depth 65 is refused.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxBareWord = 32;
// Versions 6000 to 6199 are the older object model (fbxv6.h) over the same
// records; 7000 to 7099 were never written by a released exporter.
constexpr int kOldestVersion6 = 6000, kNewestVersion6 = 6199;
constexpr int kOldestVersion = 7100, kNewestVersion = 7700;

// Two closed ranges with a gap between them: 6100 and 7400 pass, 6200 and 7099 do not. Both the
// binary and the text path of DecodeFbx ask here.
bool Supported(int v) {
  return (v >= kOldestVersion6 && v <= kNewestVersion6) || (v >= kOldestVersion && v <= kNewestVersion);
}
const char kBinaryMagic[] = "Kaydara FBX Binary  ";

// A running total for one decode, shared by pointer with whichever reader is used. Nothing is ever
// given back, so a buffer freed early still counts against the cap.
class Budget {
 public:
  explicit Budget(size_t cap) : left(cap) {}
  bool Take(size_t bytes) {
    // Compared before subtracting because size_t would wrap below zero. A refused request leaves
    // the balance as it was.
    if (bytes > left) return false;
    left -= bytes;
    return true;
  }

 private:
  size_t left;
};

// ---------------------------------------------------------------- binary

class BinaryIn {
 public:
  BinaryIn(const std::string& b, bool wide, Budget* budget)
      : data(reinterpret_cast<const unsigned char*>(b.data())),
        size(b.size()),
        wide(wide),
        budget(budget) {}
  // Meaningful once Records has returned false; Fail fills it.
  std::string error;

  // The records from `at` until a null record or `end`.
  bool Records(size_t* at, size_t end, std::vector<FbxRecord>* out, int depth, bool nested) {
    if (depth > kMaxDepth) return Fail("records nested too deeply");
    while (*at < end) {
      // Three counts and a one-byte name length: 3 * 4 + 1 = 13, or 3 * 8 + 1 = 25 when the counts
      // are 64-bit.
      const size_t head = wide ? 25 : 13;
      if (end - *at < head) return Fail(nested ? "record header runs past its parent" : "file is cut short");
      // An offset from the start of the file, not a length from the start of the record.
      const uint64_t recEnd = Word(*at);
      const uint64_t valueCount = Word(*at + (wide ? 8 : 4));
      const uint64_t valuesLen = Word(*at + (wide ? 16 : 8));
      // The last header byte, so a name has at most 255 bytes.
      const unsigned nameLen = data[*at + head - 1];
      // An all-zero header is the null record that closes a list. At the top level this ends the
      // reading, and whatever follows it in the file is ignored.
      if (recEnd == 0 && valueCount == 0 && valuesLen == 0 && nameLen == 0) {
        *at += head;
        return true;
      }
      const size_t start = *at;
      if (recEnd <= start || recEnd > end) return Fail("record end outside its parent");
      if (nameLen > recEnd - start - head) return Fail("record name runs past the record");
      const size_t valuesAt = start + head + nameLen;
      if (valuesLen > recEnd - valuesAt) return Fail("record values run past the record");
      // Each value takes at least two bytes in the file.
      if (valueCount > valuesLen / 2 + 1 && valueCount != 0)
        return Fail("more values declared than their bytes hold");
      // Pays for the record, its name and all its value slots in one go, ahead of the reserve
      // below. Bytes of strings and arrays are charged separately by Value and Array.
      if (!budget->Take(sizeof(FbxRecord) + nameLen + valueCount * sizeof(FbxValue)))
        return Fail("file needs more memory than allowed");
      out->emplace_back(std::string(reinterpret_cast<const char*>(data + start + head), nameLen));
      // Stays valid through the recursion below, since that appends to rec.children and not to
      // `out`.
      FbxRecord& rec = out->back();
      size_t v = valuesAt;
      const size_t valuesEnd = valuesAt + valuesLen;
      rec.values.reserve(valueCount);
      for (uint64_t k = 0; k < valueCount; ++k) {
        rec.values.emplace_back();
        if (!Value(&v, valuesEnd, &rec.values.back())) return false;
      }
      // Value moves `v` by what each value really took, so a count that is too small for the
      // declared length shows up here as leftover bytes.
      if (v != valuesEnd) return Fail("record values do not fill their length");
      *at = valuesEnd;
      // Bytes left between the values and the record's end are the children. They get recEnd as
      // their limit, so a child cannot claim space beyond its parent.
      if (*at < recEnd && !Records(at, recEnd, &rec.children, depth + 1, true)) return false;
      *at = recEnd;
    }
    // Every list ends with a null record; without it the file was cut short.
    return nested || Fail("file is cut short");
  }

  // Keeps the first reason given and returns false, so callers can write `return Fail(...)` and
  // outer levels cannot overwrite the inner cause.
  bool Fail(const char* why) {
    if (error.empty()) error = why;
    return false;
  }

 private:
  const unsigned char* data;
  size_t size;
  bool wide;
  Budget* budget;

  template <typename T>
  T Le(size_t at) const {
    // Copied rather than read through a cast pointer, because values in the file fall at
    // arbitrary, unaligned offsets.
    T v;
    std::memcpy(&v, data + at, sizeof v);  // the build machines are little-endian
    return v;
  }
  // Header counts are widened to 64 bits here, so Records handles both layouts with the same
  // arithmetic.
  uint64_t Word(size_t at) const { return wide ? Le<uint64_t>(at) : Le<uint32_t>(at); }

  // Reads one type letter and then its payload, with `end` being the end of the record's values.
  // On success `at` stands on the next value's type letter.
  bool Value(size_t* at, size_t end, FbxValue* out) {
    if (*at >= end) return Fail("value runs past its record");
    const char code = static_cast<char>(data[(*at)++]);
    // Written as a subtraction because `at` never exceeds `end` here, while `*at + n` could
    // overflow for a large n.
    auto Need = [&](size_t n) { return end - *at >= n; };
    switch (code) {
      case 'C':
        if (!Need(1)) return Fail("value runs past its record");
        *out = FbxValue::Bool(data[*at] != 0);
        *at += 1;
        return true;
      case 'Y':
        if (!Need(2)) return Fail("value runs past its record");
        out->kind = FbxValue::kShort;
        out->i = Le<int16_t>(*at);
        *at += 2;
        return true;
      case 'I':
        if (!Need(4)) return Fail("value runs past its record");
        *out = FbxValue::Int(Le<int32_t>(*at));
        *at += 4;
        return true;
      case 'F':
        if (!Need(4)) return Fail("value runs past its record");
        *out = FbxValue::Float(Le<float>(*at));
        *at += 4;
        return true;
      case 'D':
        if (!Need(8)) return Fail("value runs past its record");
        *out = FbxValue::Double(Le<double>(*at));
        *at += 8;
        return true;
      case 'L':
        if (!Need(8)) return Fail("value runs past its record");
        *out = FbxValue::Long(Le<int64_t>(*at));
        *at += 8;
        return true;
      case 'S':
      case 'R': {
        if (!Need(4)) return Fail("value runs past its record");
        const uint32_t n = Le<uint32_t>(*at);
        *at += 4;
        if (!Need(n)) return Fail("string runs past its record");
        if (!budget->Take(n)) return Fail("file needs more memory than allowed");
        std::string s(reinterpret_cast<const char*>(data + *at), n);
        *at += n;
        // The length is passed explicitly since the separator begins with a zero byte, which would
        // otherwise end the literal. "Cube", 0, 1, "Model" gives sep = 4, so the name is the first
        // four bytes and the class starts at byte 6. 'R' data is not searched, as it may hold that
        // pair by chance.
        const size_t sep = code == 'S' ? s.find(std::string("\0\1", 2)) : std::string::npos;
        if (sep != std::string::npos)
          *out = FbxValue::ObjectName(s.substr(0, sep), s.substr(sep + 2));
        else
          *out = code == 'S' ? FbxValue::String(s) : FbxValue::Raw(s);
        return true;
      }
      case 'f':
      case 'd':
      case 'l':
      case 'i':
      case 'b':
        return Array(code, at, end, out);
      default:
        return Fail("unknown value type");
    }
  }

  // The header is element count, encoding and stored byte length, four bytes each. Encoding 0 is
  // read straight from the file and 1 is a zlib stream.
  bool Array(char code, size_t* at, size_t end, FbxValue* out) {
    if (end - *at < 12) return Fail("array header runs past its record");
    const uint64_t count = Le<uint32_t>(*at);
    const uint32_t encoding = Le<uint32_t>(*at + 4);
    const uint64_t stored = Le<uint32_t>(*at + 8);
    *at += 12;
    if (stored > end - *at) return Fail("array runs past its record");
    const size_t elem = code == 'b' ? 1 : (code == 'f' || code == 'i') ? 4 : 8;
    // A 32-bit count times at most 8 fits easily in 64 bits. For 1000 packed floats plainLen is
    // 4000, and the charge is 8000 for the widened values plus 4000 for the inflated bytes, 12000
    // in all.
    const uint64_t plainLen = count * elem;
    // Each element is held as eight bytes, and the plain bytes while inflating.
    if (!budget->Take(count * 8 + (encoding ? plainLen : 0)))
      return Fail("array needs more memory than allowed");
    // Declared outside the branches because `src` may point into it until the last element has
    // been copied out.
    std::string plain;
    const unsigned char* src = data + *at;
    if (encoding == 0) {
      if (stored != plainLen) return Fail("array length disagrees with its count");
    } else if (encoding == 1) {
      // Deflate cannot pack better than about 1032 to 1; a larger claim is a lie.
      if (plainLen / 1032 > stored + 1) return Fail("array count too large for its packed bytes");
      plain.resize(plainLen);
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return Fail("cannot inflate array");
      // zlib declares its input pointer non-const but does not write through it.
      z.next_in = const_cast<Bytef*>(src);
      z.avail_in = static_cast<uInt>(stored);
      z.next_out = reinterpret_cast<Bytef*>(plain.data());
      z.avail_out = static_cast<uInt>(plainLen);
      // The whole output buffer is on hand, so one Z_FINISH call must reach the end of the stream.
      // Any other result means damaged data or a count that is too small; a stream that ends early
      // is caught by `produced`.
      const int rc = inflate(&z, Z_FINISH);
      const size_t produced = plainLen - z.avail_out;
      // Comes before the check so that zlib's state is released on failure as well.
      inflateEnd(&z);
      if (rc != Z_STREAM_END || produced != plainLen)
        return Fail("packed array does not inflate to its count");
      src = reinterpret_cast<const unsigned char*>(plain.data());
    } else {
      return Fail("unknown array encoding");
    }
    *at += stored;
    // `zero` serves only to pick the element type. The copy is needed because an unpacked array
    // may start at any offset in the file.
    auto Get = [&](size_t k, auto zero) {
      decltype(zero) v;
      std::memcpy(&v, src + k * sizeof v, sizeof v);
      return v;
    };
    // Floats are widened to double and 32-bit integers to 64-bit, so consumers find numbers in
    // `ds` or `is` whatever the stored width. `kind` still tells floats from doubles and ints from
    // longs.
    if (code == 'f' || code == 'd') {
      out->kind = code == 'f' ? FbxValue::kFloats : FbxValue::kDoubles;
      out->ds.resize(count);
      for (size_t k = 0; k < count; ++k)
        out->ds[k] = code == 'f' ? Get(k, 0.0f) : Get(k, 0.0);
    } else {
      // Type 'b' has no kind of its own: it becomes longs, with any non-zero byte turned into 1.
      out->kind = code == 'i' ? FbxValue::kInts : FbxValue::kLongs;
      out->is.resize(count);
      for (size_t k = 0; k < count; ++k)
        out->is[k] = code == 'i' ? Get(k, int32_t(0)) : code == 'l' ? Get(k, int64_t(0))
                                                                     : int64_t(src[k] != 0);
    }
    return true;
  }
};

// ---------------------------------------------------------------- ASCII

// A real as an integer: truncated, 0 when it is not finite or does not fit.
int64_t WholeOf(double d) {
  // The limit lies just under 2^63 (about 9.223e18), because casting a double outside the int64
  // range is undefined. 2.9 gives 2, -2.9 gives -2 and 1e19 gives 0.
  return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d) : 0;
}


// A recursive reader over one shared cursor, `at`. Records takes a name and its colon, Values
// takes what follows on the line, and an opening brace leads back into Records. Line ends matter,
// as they close a value list, so each step chooses whether SkipSpace may cross them.
class AsciiIn {
 public:
  AsciiIn(const std::string& t, Budget* budget) : text(t), budget(budget) {}
  std::string error;
  // Stays 0 when there is no usable header comment, which DecodeFbx takes to mean that no version
  // was given.
  int commentVersion = 0;

  bool Records(std::vector<FbxRecord>* out, int depth, bool nested) {
    if (depth > kMaxDepth) return Fail("records nested too deeply");
    for (;;) {
      SkipSpace(true);
      // The end of the text is a proper end for the top list, but inside braces it means a closing
      // one is absent.
      if (at >= text.size()) return nested ? Fail("a list is not closed") : true;
      if (text[at] == '}') {
        if (!nested) return Fail("unbalanced '}'");
        ++at;
        return true;
      }
      std::string name;
      while (at < text.size() && (std::isalnum(uc(text[at])) || text[at] == '_' ||
                                  text[at] == '|' || text[at] == '-'))
        name.push_back(text[at++]);
      if (name.empty() || at >= text.size() || text[at] != ':') return Fail("expected a record name");
      ++at;
      if (!budget->Take(sizeof(FbxRecord) + name.size())) return Fail("file needs more memory than allowed");
      out->emplace_back(name);
      FbxRecord& rec = out->back();
      if (!Values(&rec)) return false;
      // Newlines are not crossed here, so the brace that opens the children must stand on the line
      // where the values stopped.
      SkipSpace(false);
      if (at < text.size() && text[at] == '{') {
        ++at;
        if (!Records(&rec.children, depth + 1, true)) return false;
      }
    }
  }

  bool Fail(const char* why) {
    if (error.empty()) error = why;
    return false;
  }

  // The version of the "; FBX 7.4.0 project file" line.
  void ReadHeaderComment() {
    const size_t p = text.find("; FBX ");
    // The line has to begin within the first 65 bytes; the same words deeper in the file are not a
    // header.
    if (p == std::string::npos || p > 64) return;
    int a = 0, b = 0, c = 0;
    // Minor and patch must be single digits, or they would spill into the next decimal place.
    // 7.4.0 becomes 7 * 1000 + 4 * 100 + 0 = 7400.
    if (std::sscanf(text.c_str() + p, "; FBX %d.%d.%d", &a, &b, &c) == 3 && a >= 0 && a < 100 &&
        b >= 0 && b < 10 && c >= 0 && c < 10)
      commentVersion = a * 1000 + b * 100 + c * 10;
  }

 private:
  // A reference, not a copy: the caller's string must stay alive and unchanged while reading.
  const std::string& text;
  Budget* budget;
  size_t at = 0;

  // The <cctype> functions are undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  static unsigned char uc(char c) { return static_cast<unsigned char>(c); }

  // Blanks and comments; newlines too when `lines`.
  void SkipSpace(bool lines) {
    while (at < text.size()) {
      const char c = text[at];
      // Stops at the newline without eating it, so a comment after the values still lets the line
      // end close the list.
      if (c == ';') {
        while (at < text.size() && text[at] != '\n') ++at;
      } else if (c == ' ' || c == '\t' || c == '\r' || (lines && c == '\n')) {
        ++at;
      } else {
        return;
      }
    }
  }

  // Values up to the end of the line, a "{" or a "}"; a comma carries on
  // to the next line.
  bool Values(FbxRecord* rec) {
    SkipSpace(false);
    // An array block is the record's entire value list; Values does not look for more after it.
    if (at < text.size() && text[at] == '*') return ArrayBlock(rec);
    for (;;) {
      SkipSpace(false);
      // Tried before the stop test below, which would otherwise take the newline as the end of the
      // list.
      if (at < text.size() && text[at] == '\n' && ContinuesOnNextLine(rec->values.empty())) continue;
      if (at >= text.size() || text[at] == '\n' || text[at] == '{' || text[at] == '}') return true;
      if (!budget->Take(sizeof(FbxValue))) return Fail("file needs more memory than allowed");
      FbxValue v;
      if (!Scalar(&v)) return false;
      rec->values.push_back(std::move(v));
      SkipSpace(false);
      if (at < text.size() && text[at] == ',') {
        ++at;
        // After a comma the next value may stand on a later line, so newlines are skipped as well.
        SkipSpace(true);
      }
    }
  }

  // Older files put a long list on the lines after its name ("Key: " then
  // "0,1.5,L"), and some lead each line after the first with its comma. A
  // record name never starts with a digit, a sign, a point, a quote or a
  // comma, so such a line goes on with the values; `at` is moved past the
  // line end (and the leading comma) when it does.
  bool ContinuesOnNextLine(bool noneYet) {
    size_t k = at;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n')) ++k;
    if (k >= text.size()) return false;
    const char c = text[k];
    if (c == ',') {
      at = k + 1;
      return true;
    }
    const bool startsValue = std::isdigit(uc(c)) || c == '-' || c == '+' || c == '.' || c == '"';
    // Without a leading comma, a line counts as a continuation just when the record has no values
    // yet. After "Key: 1" a following line "2" is therefore not joined on.
    if (!noneYet || !startsValue) return false;
    at = k;
    return true;
  }

  bool Scalar(FbxValue* v) {
    const char c = text[at];
    if (c == '"') {
      std::string s;
      for (++at; at < text.size() && text[at] != '"'; ++at) s.push_back(text[at]);
      if (at >= text.size()) return Fail("a string is not closed");
      ++at;
      if (!budget->Take(s.size())) return Fail("file needs more memory than allowed");
      // Runs after the closing quote was found, so an escaped quote cannot end the string early.
      // The result is never longer than what was charged.
      s = Unescape(s);
      // "Model::Cube" yields the name Cube and class Model, the order reversed from the text to
      // match the binary form. "std::x" stays text for its lower-case start, and "C:/a::b" for the
      // slash ahead of the colons.
      const size_t sep = s.find("::");
      // "Class::Name" is an object name; other strings stay text.
      if (s == "::")
        *v = FbxValue::ObjectName("", "");
      else if (sep != std::string::npos && sep > 0 && s.find_first_of(" \t/\\") > sep &&
          std::isupper(uc(s[0])))
        *v = FbxValue::ObjectName(s.substr(sep + 2), s.substr(0, sep));
      else
        *v = FbxValue::String(s);
      return true;
    }
    // Must come before the bare-word branch, whose character test also accepts digits.
    if (std::isdigit(uc(c)) || c == '-' || c == '+' || c == '.') return Number(v);
    std::string word;
    while (at < text.size() && (std::isalnum(uc(text[at])) || text[at] == '_')) word.push_back(text[at++]);
    if (word == "T" || word == "Y") {
      *v = FbxValue::Bool(true);
    } else if (word == "F" || word == "N") {
      *v = FbxValue::Bool(false);
    } else if (word == "nan" || word == "inf") {
      *v = FbxValue::Double(CStrtod(word.c_str(), nullptr));
    } else if (!word.empty() && word.size() <= kMaxBareWord) {
      // The letters of older files' key lists ("L", "U", "s", "n").
      if (!budget->Take(word.size())) return Fail("file needs more memory than allowed");
      *v = FbxValue::String(word);
    } else {
      return Fail("unreadable value");
    }
    return true;
  }

  bool Number(FbxValue* v) {
    // c_str() ends in a zero byte, so the conversion stops at the end of the text even when a
    // number is the last thing in the file.
    const char* start = text.c_str() + at;
    char* end = nullptr;
    const double d = CStrtod(start, &end);
    if (end == start) return Fail("unreadable number");
    const std::string digits(start, static_cast<size_t>(end - start));
    at += end - start;
    // The spelling decides the type, not the value: "5" is an integer and "5.0" a double. The 'n'
    // catches signed forms such as "-inf".
    if (digits.find_first_of(".eEn") != std::string::npos) {
      *v = FbxValue::Double(d);
    } else {
      // Parsed again from the digits, because a double holds whole numbers exactly only up to
      // 2^53. 2147483647 becomes an Int and 2147483648 a Long.
      const long long i = std::strtoll(digits.c_str(), nullptr, 10);
      *v = i >= INT32_MIN && i <= INT32_MAX ? FbxValue::Int(static_cast<int32_t>(i))
                                            : FbxValue::Long(i);
    }
    return true;
  }

  static std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t k = 0; k < s.size(); ++k) {
      // compare() clamps at the end of the string, so a cut-off "&quo" is no match and is kept as
      // it is. The loop's own ++k accounts for the sixth character, hence 5.
      if (s.compare(k, 6, "&quot;") == 0) {
        out.push_back('"');
        k += 5;
      } else if (s.compare(k, 4, "&lf;") == 0) {
        out.push_back('\n');
        k += 3;
      } else {
        out.push_back(s[k]);
      }
    }
    return out;
  }

  // "*N { a: v, v, ... }": the array value; numbers with a point or an
  // exponent make it an array of doubles, else of longs.
  bool ArrayBlock(FbxRecord* rec) {
    ++at;
    char* end = nullptr;
    // The declared count is used just for the comparison at the end, never to reserve memory, so a
    // huge number here allocates nothing.
    const long long declared = std::strtoll(text.c_str() + at, &end, 10);
    if (end == text.c_str() + at || declared < 0) return Fail("unreadable array count");
    at = end - text.c_str();
    SkipSpace(true);
    if (at >= text.size() || text[at] != '{') return Fail("expected an array block");
    ++at;
    SkipSpace(true);
    // Both lists are filled side by side, since a point may first appear in the last element.
    // "1,2.5" collects {1, 2.5} and {1, 2}, and the doubles are kept.
    std::vector<double> ds;
    std::vector<int64_t> is;
    bool real = false;
    if (at < text.size() && text[at] == 'a') {
      ++at;
      SkipSpace(false);
      if (at >= text.size() || text[at] != ':') return Fail("expected 'a:'");
      ++at;
      for (;;) {
        SkipSpace(true);
        if (at >= text.size() || text[at] == '}') break;
        // Eight bytes for the entry in `ds` and eight for the one in `is`.
        if (!budget->Take(16)) return Fail("array needs more memory than allowed");
        FbxValue v;
        if (!Number(&v)) return false;
        if (v.kind == FbxValue::kDouble) real = true;
        ds.push_back(v.kind == FbxValue::kDouble ? v.d : static_cast<double>(v.i));
        is.push_back(v.kind == FbxValue::kDouble ? WholeOf(v.d) : v.i);
        SkipSpace(true);
        if (at < text.size() && text[at] == ',') ++at;
      }
    }
    SkipSpace(true);
    if (at >= text.size() || text[at] != '}') return Fail("an array block is not closed");
    ++at;
    if (static_cast<long long>(ds.size()) != declared) return Fail("array count disagrees with its values");
    // An empty block, or one whose numbers are all written whole, comes out as longs even where
    // another file has doubles for the same record.
    rec->values.push_back(real ? FbxValue::Doubles(std::move(ds)) : FbxValue::Longs(std::move(is)));
    return true;
  }
};

// Returns the first match, or null. The pointer leads into the list and dies when that list is
// changed or cleared.
const FbxRecord* Child(const std::vector<FbxRecord>& list, const char* name) {
  for (const FbxRecord& r : list)
    if (r.name == name) return &r;
  return nullptr;
}

// Accepts a null record, so the result of a failed lookup can be passed straight in.
int64_t FirstInt(const FbxRecord* r, int64_t fallback) {
  if (!r || r->values.empty()) return fallback;
  const FbxValue& v = r->values[0];
  if (v.kind == FbxValue::kDouble || v.kind == FbxValue::kFloat) return WholeOf(v.d);
  return v.i;
}

// Empties the tree so that a caller never sees a half-read file. `error` may be null.
bool Refuse(std::string* error, std::vector<FbxRecord>* top, const std::string& why) {
  if (error) *error = why;
  top->clear();
  return false;
}

}  // namespace

// Recognises the binary signature, or a text file that opens with a 0, optional blanks and
// SECTION.
bool LooksLikeDxf(const std::string& bytes) {
  if (bytes.compare(0, 18, "AutoCAD Binary DXF") == 0) return true;
  size_t k = 0;
  while (k < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[k]))) ++k;
  if (k >= bytes.size() || bytes[k] != '0') return false;
  ++k;
  while (k < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[k]))) ++k;
  return bytes.compare(k, 7, "SECTION") == 0;
}

// On success `top` holds the tree and `version`, if given, is set. On failure `top` is empty and
// `version` is left untouched.
bool DecodeFbx(const std::string& bytes, std::vector<FbxRecord>* top, int* version,
               std::string* error, size_t memoryCap) {
  top->clear();
  if (LooksLikeDxf(bytes)) return Refuse(error, top, "DXF files cannot be read as FBX");
  Budget budget(memoryCap);
  int v = 0;
  // The version sits at offset 23 and the records start at 27, so a shorter file goes to the text
  // reader even if it has the signature.
  if (bytes.size() >= 27 && bytes.compare(0, 20, kBinaryMagic) == 0) {
    uint32_t declared = 0;
    std::memcpy(&declared, bytes.data() + 23, 4);
    // Values too large for an int are mapped to 0, which Supported refuses; the message still
    // quotes the number as declared.
    v = static_cast<int>(declared > 1000000 ? 0 : declared);
    if (!Supported(v))
      return Refuse(error, top, "FBX version " + std::to_string(declared) + " is not supported");
    // From 7500 on, the record header counts are 64-bit.
    BinaryIn in(bytes, v >= 7500, &budget);
    size_t at = 27;
    if (!in.Records(&at, bytes.size(), top, 0, false)) return Refuse(error, top, in.error);
  } else {
    AsciiIn in(bytes, &budget);
    in.ReadHeaderComment();
    if (!in.Records(top, 0, false)) return Refuse(error, top, in.error);
    const FbxRecord* head = Child(*top, "FBXHeaderExtension");
    // The FBXVersion record wins; the header comment's number is the fallback when the record is
    // absent or has no values.
    v = static_cast<int>(FirstInt(head ? head->Find("FBXVersion") : nullptr, in.commentVersion));
    // Text can parse as records without being FBX. An empty file, for one, reads as an empty list
    // and is turned away here, before the version test could report it as version 0.
    if (!head && !in.commentVersion) return Refuse(error, top, "not an FBX file");
    if (!Supported(v))
      return Refuse(error, top, "FBX version " + std::to_string(v) + " is not supported");
  }
  const FbxRecord* head = Child(*top, "FBXHeaderExtension");
  // Applies to both forms. A file without the record counts as not encrypted.
  if (head && FirstInt(head->Find("EncryptionType"), 0) != 0)
    return Refuse(error, top, "encrypted FBX files cannot be read");
  if (version) *version = v;
  return true;
}
