/*
 * Turns the bytes of a binary FBX file into a tree of FbxRecord and looks things up in that tree.
 * ReadFbxBinary checks the header, takes the word width from the version, has one In cursor parse
 * top-level records until a null record, then checks the footer. A failed check leaves its text in
 * the cursor's error, which is how callers up the recursion tell a failure from the ordinary end
 * of a list. The lookups return pointers into the caller's vectors, so the tree must stay alive
 * and unchanged while they are in use.
 */
#include "interchange/tests/fbxread.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

class In {
 public:
  In(const std::string& b, bool wide) : bytes(b), wide(wide) {}
  // Held by reference: the string must outlive the reader.
  const std::string& bytes;
  const bool wide;
  size_t at = 0;
  std::string error;

  // Does not move the cursor, and keeps an earlier message, so the offset reported is that of the
  // first shortage.
  bool Need(size_t n) {
    if (at + n <= bytes.size()) return true;
    if (error.empty()) error = "truncated at " + std::to_string(at);
    return false;
  }
  // Copied with memcpy because the cursor is often unaligned; the bytes are taken in the host's
  // order. On short input the result is zero, the cursor stays put and error is set, so several
  // reads may run before one test.
  template <typename T>
  T Le() {
    T v{};
    if (!Need(sizeof v)) return v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  uint64_t Word() { return wide ? Le<uint64_t>() : Le<uint32_t>(); }

  bool Array(char code, FbxValue* v) {
    const uint32_t count = Le<uint32_t>(), encoding = Le<uint32_t>(), len = Le<uint32_t>();
    if (!Need(len)) return false;
    std::string data = bytes.substr(at, len);
    at += len;
    const size_t elem = code == 'd' || code == 'l' ? 8 : (code == 'b' ? 1 : 4);
    if (encoding == 1) {
      // In and out for uncompress: the buffer's size goes in, the size written comes out. 1000
      // doubles must give exactly 8000 bytes; a shorter result is refused as well.
      uLongf plainLen = count * elem;
      std::string plain(plainLen, '\0');
      if (uncompress(reinterpret_cast<Bytef*>(&plain[0]), &plainLen,
                     reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK ||
          plainLen != count * elem) {
        error = "bad deflated array";
        return false;
      }
      data = plain;
    } else if (encoding != 0 || data.size() != count * elem) {
      error = "bad array";
      return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
      const char* p = data.data() + k * elem;
      if (code == 'd' || code == 'f') {
        double d = 0;
        float f = 0;
        if (code == 'd')
          std::memcpy(&d, p, 8);
        else {
          std::memcpy(&f, p, 4);
          d = f;
        }
        v->ds.push_back(d);
      } else {
        int64_t l = 0;
        int32_t i = 0;
        if (code == 'l')
          std::memcpy(&l, p, 8);
        else {
          std::memcpy(&i, p, 4);
          l = i;
        }
        v->is.push_back(l);
      }
    }
    // Relies on the array kinds of FbxValue having the file's type letters as their values.
    v->kind = static_cast<FbxValue::Kind>(code);
    return true;
  }

  // Scalars cut short still return true with a zero value; the message stays in error, and the
  // next Record call stops on it.
  bool Value(FbxValue* v) {
    const char code = static_cast<char>(Le<uint8_t>());
    switch (code) {
      case 'C':
        *v = FbxValue::Bool(Le<uint8_t>() != 0);
        return true;
      case 'Y':
        v->kind = FbxValue::kShort;
        v->i = Le<int16_t>();
        return true;
      case 'I':
        *v = FbxValue::Int(Le<int32_t>());
        return true;
      case 'L':
        *v = FbxValue::Long(Le<int64_t>());
        return true;
      case 'F':
        *v = FbxValue::Float(Le<float>());
        return true;
      case 'D':
        *v = FbxValue::Double(Le<double>());
        return true;
      case 'S':
      case 'R': {
        const uint32_t n = Le<uint32_t>();
        if (!Need(n)) return false;
        std::string s = bytes.substr(at, n);
        at += n;
        // A name is stored as "Cam", the bytes 0 and 1, then "Model"; split is 3 and the result
        // "Model::Cam". The separator needs its explicit length because a zero byte would end a C
        // string. Raw values keep their bytes as they are.
        const size_t split = s.find(std::string("\0\1", 2));
        if (code == 'S' && split != std::string::npos)
          s = s.substr(split + 2) + "::" + s.substr(0, split);
        *v = code == 'S' ? FbxValue::String(s) : FbxValue::Raw(s);
        return true;
      }
      case 'f':
      case 'd':
      case 'l':
      case 'i':
      case 'b':
        return Array(code, v);
      default:
        error = "unknown value type " + std::to_string(int(code));
        return false;
    }
  }

  // False at a null record (or an error).
  bool Record(FbxRecord* r) {
    const size_t start = at;
    const uint64_t end = Word(), count = Word(), len = Word();
    const uint8_t nameLen = Le<uint8_t>();
    // Words read past the end come back as zero, so without this test a truncated header would
    // pass for a null record.
    if (!error.empty()) return false;
    if (end == 0) {
      if (count || len || nameLen) error = "bad null record at " + std::to_string(start);
      return false;
    }
    if (end > bytes.size() || end <= start || !Need(nameLen)) {
      error = "bad end offset at " + std::to_string(start);
      return false;
    }
    r->name = bytes.substr(at, nameLen);
    at += nameLen;
    const size_t valuesStart = at;
    for (uint64_t k = 0; k < count; ++k) {
      FbxValue v;
      if (!Value(&v)) return false;
      r->values.push_back(v);
    }
    // The length covers the values alone; the header and the name lie before valuesStart.
    if (at - valuesStart != len) {
      error = "value length of " + r->name;
      return false;
    }
    // Bytes left before the end offset mean a child list, closed by its own null record. A record
    // without one ends right after its values.
    if (at < end) {
      for (;;) {
        FbxRecord c;
        if (!Record(&c)) break;
        r->children.push_back(c);
      }
      if (!error.empty()) return false;
    }
    if (at != end) {
      error = "end offset of " + r->name;
      return false;
    }
    return true;
  }
};

}  // namespace

// Records are appended to out, which is not cleared; after a failure it may hold those read so
// far.
bool ReadFbxBinary(const std::string& bytes, std::vector<FbxRecord>* out, int* version,
                   std::string* error) {
  static const char kMagic[] = "Kaydara FBX Binary  \0\x1a\0";
  // 23 bytes of signature and 4 of version make 27. The signature contains zero bytes, hence
  // memcmp.
  if (bytes.size() < 27 || std::memcmp(bytes.data(), kMagic, 23) != 0) {
    *error = "no binary FBX header";
    return false;
  }
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + 23, 4);
  *version = static_cast<int>(v);
  // From 7500 on the three header words are 8 bytes wide, before that 4.
  In in(bytes, v >= 7500);
  in.at = 27;
  for (;;) {
    FbxRecord r;
    if (!in.Record(&r)) break;
    out->push_back(r);
  }
  if (!in.error.empty()) {
    *error = in.error;
    return false;
  }
  // Footer: code, four zeros, padding to 16, the version, 120 zeros, end code.
  size_t at = in.at + 20;
  at = (at + 15) & ~size_t(15);
  // Padding is 1 to 16 bytes. With in.at 1000, 1020 rounds up to 1024; with 1004, 1024 is already
  // aligned and a full 16 are added, giving 1040.
  if (at == in.at + 20) at += 16;
  uint32_t footVersion = 0;
  if (bytes.size() != at + 4 + 120 + 16) {
    *error = "footer size";
    return false;
  }
  std::memcpy(&footVersion, bytes.data() + at, 4);
  if (footVersion != v) {
    *error = "footer version";
    return false;
  }
  return true;
}

// A file that cannot be opened gives an empty string, which ReadFbxBinary then refuses for its
// missing header.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const FbxRecord* FindRecord(const std::vector<FbxRecord>& top, const std::string& name) {
  for (const FbxRecord& r : top)
    if (r.name == name) return &r;
  return nullptr;
}

const FbxRecord* FindObject(const std::vector<FbxRecord>& top, const std::string& recordName,
                            const std::string& objectName) {
  const FbxRecord* objects = FindRecord(top, "Objects");
  if (!objects) return nullptr;
  for (const FbxRecord& o : objects->children) {
    // Value 0 is the id and value 1 the "Class::Name" string. The class part is not compared, and
    // the split is at the first "::".
    if (o.name != recordName || o.values.size() < 2) continue;
    const std::string& n = o.values[1].s;
    const size_t sep = n.find("::");
    if (sep != std::string::npos && n.substr(sep + 2) == objectName) return &o;
  }
  return nullptr;
}

const FbxRecord* FindP(const FbxRecord& object, const std::string& property) {
  const FbxRecord* list = object.Find("Properties70");
  if (!list) return nullptr;
  for (const FbxRecord& p : list->children)
    if (!p.values.empty() && p.values[0].s == property) return &p;
  return nullptr;
}

// A connection holds its kind, the source id, the destination id and, for a property, that
// property's name. Sources come in file order, with "" where there is no name.
std::vector<std::pair<int64_t, std::string>> SourcesOf(const std::vector<FbxRecord>& top,
                                                       int64_t id) {
  std::vector<std::pair<int64_t, std::string>> out;
  const FbxRecord* c = FindRecord(top, "Connections");
  if (!c) return out;
  for (const FbxRecord& r : c->children) {
    if (r.values.size() < 3 || r.values[2].i != id) continue;
    out.emplace_back(r.values[1].i, r.values.size() > 3 ? r.values[3].s : "");
  }
  return out;
}

const FbxRecord* ObjectById(const std::vector<FbxRecord>& top, int64_t id) {
  const FbxRecord* objects = FindRecord(top, "Objects");
  if (!objects) return nullptr;
  for (const FbxRecord& o : objects->children)
    if (!o.values.empty() && o.values[0].i == id) return &o;
  return nullptr;
}
