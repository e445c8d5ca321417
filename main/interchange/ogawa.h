// Ogawa container files: a tree of groups and data blocks. The file starts
// with "Ogawa", a frozen byte (0 while the file is written, 0xff once it is
// complete), the version 0 1 and the offset of the root group. A group is a
// 64-bit child count and that many 64-bit child references; the top bit of
// a reference marks data, the rest is its offset, and offset 0 is an empty
// child. Data is a 64-bit size and then its bytes. Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t kOgawaDataBit = 0x8000000000000000ULL;
constexpr uint64_t kOgawaEmptyData = kOgawaDataBit;
constexpr uint64_t kOgawaEmptyGroup = 0;

// Writes blocks as they come, each group after its children; the frozen
// flag is written last, so a file cut short never reads as complete.
class OgawaWriter {
public:
  OgawaWriter() = default;
  ~OgawaWriter();
  OgawaWriter(const OgawaWriter&) = delete;
  OgawaWriter& operator=(const OgawaWriter&) = delete;

  bool Open(const char* path);
  // The reference of a data block of n bytes (empty data for n = 0).
  uint64_t AddData(const void* bytes, size_t n);
  // The same for two pieces written as one block.
  uint64_t AddData2(const void* a, size_t na, const void* b, size_t nb);
  // The reference of a group of the children (the empty group for none).
  uint64_t AddGroup(const uint64_t* children, size_t n);
  // Points the header at the root group, sets the frozen flag and closes.
  bool Finish(uint64_t root);
  // Closes without freezing.
  void Abandon();
  bool Failed() const { return failed; }

private:
  void Put(const void* bytes, size_t n);
  FILE* file = nullptr;
  uint64_t position = 0;
  bool failed = false;
};

// A read-only memory mapping of a complete Ogawa file. Every reference and
// size is checked against the file's length: a bad one reads as a failure,
// never past the mapping.
class OgawaReader {
public:
  OgawaReader() = default;
  ~OgawaReader();
  OgawaReader(const OgawaReader&) = delete;
  OgawaReader& operator=(const OgawaReader&) = delete;

  // False for a file that is missing, short, not frozen or of another
  // version, or whose root group does not fit.
  bool Open(const char* path);
  // The same over bytes the caller keeps alive (tests, fuzzing).
  bool OpenBytes(const uint8_t* bytes, size_t n);
  uint64_t Root() const { return root; }

  static bool IsData(uint64_t ref) { return (ref & kOgawaDataBit) != 0; }
  // The child count of a group reference (0 for the empty group).
  bool GroupCount(uint64_t group, uint64_t* count) const;
  bool Child(uint64_t group, uint64_t index, uint64_t* ref) const;
  // The bytes of a data reference (none for empty data).
  bool Data(uint64_t ref, const uint8_t** bytes, uint64_t* size) const;

private:
  bool Check();
  const uint8_t* base = nullptr;
  size_t length = 0;
  void* mapping = nullptr;
  uint64_t root = 0;
};
