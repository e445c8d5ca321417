/*
 * Builds the values and records of an FBX tree and serialises a list of top-level records to the
 * binary or the ASCII encoding. The binary path appends to a single growing buffer, recursing
 * through the children and going back to fill in offsets and lengths once they are known. The
 * ASCII path recurses the same way but only appends, passing the depth down for indentation. Both
 * choose how to write a value from its kind alone, so the kind must match the member that holds
 * the data.
 */
#include "interchange/fbxtree.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/localefree.h"

// The boolean and whole-number kinds share i, and the two floating kinds share d; the kind tells
// the encoders what width to write.
FbxValue FbxValue::Bool(bool v) {
  FbxValue x;
  x.kind = kBool;
  x.i = v ? 1 : 0;
  return x;
}
FbxValue FbxValue::Int(int32_t v) {
  FbxValue x;
  x.kind = kInt;
  x.i = v;
  return x;
}
FbxValue FbxValue::Long(int64_t v) {
  FbxValue x;
  x.kind = kLong;
  x.i = v;
  return x;
}
FbxValue FbxValue::Float(float v) {
  FbxValue x;
  x.kind = kFloat;
  x.d = v;
  return x;
}
FbxValue FbxValue::Double(double v) {
  FbxValue x;
  x.kind = kDouble;
  x.d = v;
  return x;
}
FbxValue FbxValue::String(const std::string& v) {
  FbxValue x;
  x.kind = kString;
  x.s = v;
  return x;
}
FbxValue FbxValue::Raw(const std::string& bytes) {
  FbxValue x;
  x.kind = kRaw;
  x.s = bytes;
  return x;
}
FbxValue FbxValue::ObjectName(const std::string& name, const std::string& cls) {
  FbxValue x;
  x.kind = kObjectName;
  x.s = name;
  x.cls = cls;
  return x;
}
FbxValue FbxValue::Doubles(std::vector<double> v) {
  FbxValue x;
  x.kind = kDoubles;
  x.ds = std::move(v);
  return x;
}
FbxValue FbxValue::Floats(std::vector<double> v) {
  FbxValue x;
  x.kind = kFloats;
  // Rounded to 32 bits here although ds keeps doubles, so both encodings show the same number: 0.1
  // becomes 0.10000000149011612 in the text, exactly what the binary float holds.
  for (double& e : v) e = static_cast<float>(e);
  x.ds = std::move(v);
  return x;
}
FbxValue FbxValue::Longs(std::vector<int64_t> v) {
  FbxValue x;
  x.kind = kLongs;
  x.is = std::move(v);
  return x;
}
FbxValue FbxValue::Ints(std::vector<int64_t> v) {
  FbxValue x;
  x.kind = kInts;
  x.is = std::move(v);
  return x;
}

FbxRecord& FbxRecord::Add(const std::string& n) {
  children.emplace_back(n);
  return children.back();
}
FbxRecord& FbxRecord::Add(const std::string& n, FbxValue v) {
  FbxRecord& r = Add(n);
  r.values.push_back(std::move(v));
  return r;
}
FbxRecord& FbxRecord::Add(const std::string& n, std::vector<FbxValue> v) {
  FbxRecord& r = Add(n);
  r.values = std::move(v);
  return r;
}
const FbxRecord* FbxRecord::Find(const std::string& n) const {
  for (const FbxRecord& c : children)
    if (c.name == n) return &c;
  return nullptr;
}

namespace {

// ---------------------------------------------------------------- binary

// Arrays of at least this many bytes are deflated, smaller ones cost more
// packed than plain.
constexpr size_t kDeflateFrom = 128;

const unsigned char kFooterCode[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                       0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
const unsigned char kFooterEnd[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                      0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

// Append-only writer whose buffer must hold the file from its first byte, because Record uses
// bytes.size() as the absolute file offset.
class BinaryOut {
 public:
  explicit BinaryOut(int version) : wide(version >= 7500) {}
  std::string bytes;
  const bool wide;

  void U8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  template <typename T>
  void Le(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);  // the build machines are little-endian
    bytes.append(reinterpret_cast<const char*>(b), sizeof v);
  }
  // The words of a record header: 8 bytes from version 7500, 4 before it. The narrow form keeps
  // only the low 32 bits, so offsets and lengths must fit them.
  void Word(uint64_t v) {
    if (wide)
      Le<uint64_t>(v);
    else
      Le<uint32_t>(static_cast<uint32_t>(v));
  }
  // Overwrites a placeholder written by Word at the same width, so nothing after it moves and
  // offsets already taken stay valid.
  void PatchWord(size_t at, uint64_t v) {
    unsigned char b[8];
    if (wide) {
      std::memcpy(b, &v, 8);
      bytes.replace(at, 8, reinterpret_cast<const char*>(b), 8);
    } else {
      uint32_t w = static_cast<uint32_t>(v);
      std::memcpy(b, &w, 4);
      bytes.replace(at, 4, reinterpret_cast<const char*>(b), 4);
    }
  }
  // An all-zero record header: three words and the name length byte, so 3 * 8 + 1 = 25 or 3 * 4 +
  // 1 = 13.
  size_t NullRecordSize() const { return wide ? 25 : 13; }
  void NullRecord() { bytes.append(NullRecordSize(), '\0'); }

  // Writes the type code, the element count, a flag for packed or plain, the byte length that
  // follows, then the bytes. The count is in elements, not bytes: 15 doubles take 120 bytes and
  // stay plain, 16 take 128 and are deflated.
  void Array(char code, const std::string& plain, size_t count) {
    U8(static_cast<uint8_t>(code));
    Le<uint32_t>(static_cast<uint32_t>(count));
    if (plain.size() < kDeflateFrom) {
      Le<uint32_t>(0);
      Le<uint32_t>(static_cast<uint32_t>(plain.size()));
      bytes += plain;
      return;
    }
    // compressBound gives the worst-case size; compress2 then sets packedLen to the size really
    // used, and the resize drops the tail.
    uLongf packedLen = compressBound(plain.size());
    std::string packed(packedLen, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedLen,
              reinterpret_cast<const Bytef*>(plain.data()), plain.size(), Z_DEFAULT_COMPRESSION);
    packed.resize(packedLen);
    Le<uint32_t>(1);
    Le<uint32_t>(static_cast<uint32_t>(packed.size()));
    bytes += packed;
  }

  void Value(const FbxValue& v) {
    switch (v.kind) {
      case FbxValue::kBool:
        U8('C');
        U8(v.i ? 1 : 0);
        break;
      case FbxValue::kShort:
        U8('Y');
        Le<int16_t>(static_cast<int16_t>(v.i));
        break;
      case FbxValue::kInt:
        U8('I');
        Le<int32_t>(static_cast<int32_t>(v.i));
        break;
      case FbxValue::kFloat:
        U8('F');
        Le<float>(static_cast<float>(v.d));
        break;
      case FbxValue::kDouble:
        U8('D');
        Le<double>(v.d);
        break;
      case FbxValue::kLong:
        U8('L');
        Le<int64_t>(v.i);
        break;
      case FbxValue::kString:
      case FbxValue::kRaw:
        U8(v.kind == FbxValue::kRaw ? 'R' : 'S');
        Le<uint32_t>(static_cast<uint32_t>(v.s.size()));
        bytes += v.s;
        break;
      case FbxValue::kObjectName: {
        // The separator is pushed byte by byte because a zero inside a C string literal would end
        // it. The length counts both bytes: "Camera01" of class "Model" gives 8 + 2 + 5 = 15.
        std::string s = v.s;
        s.push_back('\0');
        s.push_back('\1');
        s += v.cls;
        U8('S');
        Le<uint32_t>(static_cast<uint32_t>(s.size()));
        bytes += s;
        break;
      }
      case FbxValue::kFloats:
      case FbxValue::kDoubles: {
        std::string plain;
        // A scratch writer for the element bytes only; Le ignores the version, so the one given
        // here has no effect.
        BinaryOut p(7500);
        for (double e : v.ds) {
          if (v.kind == FbxValue::kFloats)
            p.Le<float>(static_cast<float>(e));
          else
            p.Le<double>(e);
        }
        // The array kinds have their binary type codes as enum values, so the kind is written
        // directly.
        Array(static_cast<char>(v.kind), p.bytes, v.ds.size());
        break;
      }
      case FbxValue::kLongs:
      case FbxValue::kInts: {
        BinaryOut p(7500);
        for (int64_t e : v.is) {
          if (v.kind == FbxValue::kInts)
            p.Le<int32_t>(static_cast<int32_t>(e));
          else
            p.Le<int64_t>(e);
        }
        Array(static_cast<char>(v.kind), p.bytes, v.is.size());
        break;
      }
    }
  }

  // The end offset and the value length are unknown until the contents are written, so both start
  // as zero and are patched. In a 32-bit file, a record "Id" with one kInt starting at offset 27
  // takes 13 + 2 + 5 bytes: its end offset is 47 and its value length 5.
  void Record(const FbxRecord& r) {
    const size_t endAt = bytes.size();
    Word(0);
    Word(r.values.size());
    const size_t lenAt = bytes.size();
    Word(0);
    U8(static_cast<uint8_t>(r.name.size()));
    bytes += r.name;
    const size_t valuesStart = bytes.size();
    for (const FbxValue& v : r.values) Value(v);
    // Must come before the children are written, since the length covers the values alone, without
    // name or children.
    PatchWord(lenAt, bytes.size() - valuesStart);
    for (const FbxRecord& c : r.children) Record(c);
    // A nested list ends with a null record; so does a record with neither
    // values nor children, which readers would otherwise take for one.
    if (!r.children.empty() || r.values.empty()) NullRecord();
    PatchWord(endAt, bytes.size());
  }
};

// ---------------------------------------------------------------- ASCII

// Shortest text that reads back as the same double, always with a point
// or an exponent with a point, so readers never take it for an integer.
std::string DoubleText(double v) {
  if (!std::isfinite(v)) return v != v ? "nan" : (v > 0 ? "inf" : "-inf");
  char buf[40];
  // 17 significant digits are enough for any double, so the last try needs no fallback. 0.1 stops
  // at 15 digits, while 1/3 needs 16.
  for (int digits = 15; digits <= 17; ++digits) {
    CFormat(buf, sizeof buf, "%.*g", digits, v);
    if (CStrtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) return s;  // an integer value
  size_t e = s.find('e');
  // 1e20 prints as "1e+20" and becomes "1.0e+20".
  if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
  return s;
}

// A bare quote would close the string early and a newline would break the line, so both are
// written as entities.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"')
      out += "&quot;";
    else if (c == '\n')
      out += "&lf;";
    else
      out.push_back(c);
  }
  return out + "\"";
}

// Each three bytes give four digits. One byte left over gives two digits and "==", two give three
// digits and "=": "M" becomes "TQ==" and "Ma" becomes "TWE=".
std::string Base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts keep bytes from 0x80 up from being sign-extended over their neighbours'
    // bits.
    uint32_t w = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kDigits[(w >> (6 * k)) & 63]);
  }
  if (i < bytes.size()) {
    uint32_t w = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) w |= uint8_t(bytes[i + 1]) << 8;
    out.push_back(kDigits[(w >> 18) & 63]);
    out.push_back(kDigits[(w >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(w >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

bool IsArray(const FbxValue& v) {
  return v.kind == FbxValue::kFloats || v.kind == FbxValue::kDoubles ||
         v.kind == FbxValue::kLongs || v.kind == FbxValue::kInts;
}

std::string ScalarText(const FbxValue& v) {
  switch (v.kind) {
    case FbxValue::kBool:
      return v.i ? "T" : "F";
    case FbxValue::kShort:
    case FbxValue::kInt:
    case FbxValue::kLong:
      return std::to_string(v.i);
    case FbxValue::kFloat:
    case FbxValue::kDouble:
      return DoubleText(v.d);
    case FbxValue::kString:
      return Quoted(v.s);
    case FbxValue::kRaw:
      return Quoted(Base64(v.s));
    case FbxValue::kObjectName:
      return Quoted(v.cls.empty() && v.s.empty() ? std::string("::") : v.cls + "::" + v.s);
    // Array kinds give no text here; AsciiRecord writes them itself when one is the record's only
    // value.
    default:
      return "";
  }
}

void AsciiRecord(std::string* out, const FbxRecord& r, int depth) {
  const std::string indent(depth, '\t');
  *out += indent + r.name + ": ";
  // An array is the record's only value, written as a block of its own.
  if (r.values.size() == 1 && IsArray(r.values[0])) {
    const FbxValue& a = r.values[0];
    const size_t n =
        a.kind == FbxValue::kFloats || a.kind == FbxValue::kDoubles ? a.ds.size() : a.is.size();
    *out += "*" + std::to_string(n) + " {\n" + indent + "\ta: ";
    for (size_t k = 0; k < n; ++k) {
      if (k) *out += ",";
      *out += a.kind == FbxValue::kFloats || a.kind == FbxValue::kDoubles ? DoubleText(a.ds[k])
                                                                          : std::to_string(a.is[k]);
    }
    *out += "\n" + indent + "}\n";
    return;
  }
  for (size_t k = 0; k < r.values.size(); ++k) {
    if (k) *out += ", ";
    *out += ScalarText(r.values[k]);
  }
  // A record with values and no children ends on its line. One with neither still gets an empty
  // pair of braces, under the same condition that gives it a null record in binary.
  if (r.children.empty() && !r.values.empty()) {
    *out += "\n";
    return;
  }
  *out += " {\n";
  for (const FbxRecord& c : r.children) AsciiRecord(out, c, depth + 1);
  *out += indent + "}\n";
}

}  // namespace

std::string EncodeFbxBinary(const std::vector<FbxRecord>& top, int version) {
  BinaryOut out(version);
  out.bytes.append("Kaydara FBX Binary  ", 20);
  out.U8(0);
  out.U8(0x1a);
  out.U8(0);
  // 32 bits wide in every version. With the 20 bytes of text and three single bytes before it, the
  // first record starts at offset 27.
  out.Le<uint32_t>(static_cast<uint32_t>(version));
  for (const FbxRecord& r : top) out.Record(r);
  // Ends the top-level list, and is written even when that list is empty.
  out.NullRecord();
  out.bytes.append(reinterpret_cast<const char*>(kFooterCode), 16);
  out.bytes.append(4, '\0');
  // Zeros up to the next multiple of 16, or a full 16 when already aligned: size 100 gets 12, size
  // 96 gets 16.
  size_t pad = ((out.bytes.size() + 15) & ~size_t(15)) - out.bytes.size();
  out.bytes.append(pad ? pad : 16, '\0');
  out.Le<uint32_t>(static_cast<uint32_t>(version));
  out.bytes.append(120, '\0');
  out.bytes.append(reinterpret_cast<const char*>(kFooterEnd), 16);
  return out.bytes;
}

std::string EncodeFbxAscii(const std::vector<FbxRecord>& top, int version) {
  char head[96];
  // Splits the version into digits: 7500 gives 7.5.0 and 7400 gives 7.4.0. The last digit of the
  // version is not shown.
  std::snprintf(head, sizeof head, "; FBX %d.%d.%d project file\n", version / 1000,
                version / 100 % 10, version % 100 / 10);
  std::string out = head;
  out += "; ----------------------------------------------------\n\n";
  for (const FbxRecord& r : top) AsciiRecord(&out, r, 0);
  return out;
}
