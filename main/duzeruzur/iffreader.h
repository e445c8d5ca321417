// A cursor over the bytes of an IFF file held in memory, as the 64-bit
// variant lays them out (8-byte padding). A byte at or past the end is not
// consumed and reads as 0xFF, so a number that includes one is meaningless;
// skips stop at the end.
#pragma once

#include <cstdint>

#include "core/base/str.h"

struct IffReader {
  IffReader(const uint8_t* data, int64_t length, int pad8) : cur(data), length(length), pad8(pad8) {}

  // Four (or eight) bytes as a text without their zero bytes, then in 8-byte
  // mode 4 padding bytes.
  void ReadTag4(Str* out);
  void ReadTag8(Str* out);
  // Bytes up to a zero byte (left out of the text), then padding to a
  // multiple of 8. False when the data ends before the zero.
  bool ReadString(Str* out);
  uint64_t ReadSize();  // unsigned 64-bit big-endian
  int32_t ReadInt();    // signed 32-bit big-endian, padded in 8-byte mode
  void Skip(uint64_t n);
  int64_t Remaining() const { return length - pos; }

  const uint8_t* cur;
  int64_t length;
  int64_t pos = 0;
  int32_t pad8;

private:
  uint8_t Byte();
  void ReadTag(int n, Str* out);
};
