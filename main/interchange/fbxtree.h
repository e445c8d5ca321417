// The record tree of an FBX file and its two encodings.
//
// A file is a list of records; a record has a name, a list of typed values
// and child records. The binary encoding (versions 7400 to 7700) writes
// each record with its end offset, value count and value bytes, 32-bit
// from 7400, 64-bit from 7500; arrays above a small size are deflated with
// zlib; nested lists end with a null record and the file with the footer.
// The ASCII encoding writes the same tree as indented text.
//
// An object name ("Camera01" of class "Model") is one value of its own
// kind: binary stores "Camera01\0\1Model", ASCII "Model::Camera01".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FbxValue {
  enum Kind : char {
    kBool = 'C',
    kShort = 'Y',
    kInt = 'I',
    kFloat = 'F',
    kDouble = 'D',
    kLong = 'L',
    kString = 'S',
    kRaw = 'R',
    kFloats = 'f',
    kDoubles = 'd',
    kLongs = 'l',
    kInts = 'i',
    kObjectName = 'N',  // a string with its class, see above
  };
  Kind kind = kInt;
  int64_t i = 0;
  double d = 0;
  std::string s;            // text, raw bytes, or the object name
  std::string cls;          // the object name's class
  std::vector<double> ds;   // kFloats and kDoubles
  std::vector<int64_t> is;  // kLongs and kInts

  static FbxValue Bool(bool v);
  static FbxValue Int(int32_t v);
  static FbxValue Long(int64_t v);
  static FbxValue Float(float v);
  static FbxValue Double(double v);
  static FbxValue String(const std::string& v);
  static FbxValue Raw(const std::string& bytes);
  static FbxValue ObjectName(const std::string& name, const std::string& cls);
  static FbxValue Doubles(std::vector<double> v);
  static FbxValue Floats(std::vector<double> v);  // stored as 32-bit floats
  static FbxValue Longs(std::vector<int64_t> v);
  static FbxValue Ints(std::vector<int64_t> v);
};

struct FbxRecord {
  std::string name;
  std::vector<FbxValue> values;
  std::vector<FbxRecord> children;

  FbxRecord() = default;
  explicit FbxRecord(std::string n) : name(std::move(n)) {}
  // Appends a child and returns it (valid until the next Add).
  FbxRecord& Add(const std::string& n);
  FbxRecord& Add(const std::string& n, FbxValue v);
  FbxRecord& Add(const std::string& n, std::vector<FbxValue> v);
  FbxRecord& Value(FbxValue v) {
    values.push_back(std::move(v));
    return *this;
  }
  // The first child of that name, or null.
  const FbxRecord* Find(const std::string& n) const;
};

// The binary file of the version (7400, 7500, 7700; anything below 7500
// uses 32-bit records). The footer carries the version again.
std::string EncodeFbxBinary(const std::vector<FbxRecord>& top, int version);
// The ASCII file: a comment line naming the version, then the records.
std::string EncodeFbxAscii(const std::vector<FbxRecord>& top, int version);

// Reading either encoding back into the tree: files of versions 6000 to
// 6199 (the older object model, fbxv6.h, with the 32-bit records) and 7100
// to 7700. The file is outside input: every offset, length and count is
// checked against the bytes that hold it, and what the tree would take in
// memory against `memoryCap` before anything is allocated. Other versions,
// encrypted files and DXF files are refused. False with the reason in
// `error` (the tree is then empty).
constexpr size_t kFbxDefaultMemoryCap = size_t(1) << 31;
// Whether the bytes begin as a DXF file does (text or binary).
bool LooksLikeDxf(const std::string& bytes);
bool DecodeFbx(const std::string& bytes, std::vector<FbxRecord>* top, int* version,
               std::string* error, size_t memoryCap = kFbxDefaultMemoryCap);
