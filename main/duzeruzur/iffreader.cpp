/*
 * Decodes tags, big-endian numbers and zero-terminated strings while one cursor moves forward over
 * the data. Single bytes pass through Byte and longer moves through Skip; both advance cur and pos
 * together, so Remaining stays true for the pointer. Nothing here steps back, so calls must follow
 * the order of the fields.
 */
#include "duzeruzur/iffreader.h"

#include <climits>
#include <cstring>

#include "core/base/assert.h"

uint8_t IffReader::Byte() {
  if (pos >= length) return 0xFF;
  ++pos;
  return *cur++;
}

void IffReader::Skip(uint64_t n) {
  const uint64_t left = pos < length ? static_cast<uint64_t>(length - pos) : 0;
  if (n > left) n = left;
  cur += n;
  pos += static_cast<int64_t>(n);
}

void IffReader::ReadTag(int n, Str* out) {
  out->Empty();
  for (int i = 0; i < n; ++i) {
    const char c = static_cast<char>(Byte());
    if (c) out->AppendChar(c);
  }
  if (pad8) Skip(4);
}

void IffReader::ReadTag4(Str* out) { ReadTag(4, out); }
void IffReader::ReadTag8(Str* out) { ReadTag(8, out); }

uint64_t IffReader::ReadSize() {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
  return v;
}

int32_t IffReader::ReadInt() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
  if (pad8) Skip(4);
  return static_cast<int32_t>(v);
}

bool IffReader::ReadString(Str* out) {
  out->Empty();
  if (!pad8) {
    AssertFailAt("pad8", __FILE__, __LINE__);
    return false;
  }
  const int64_t left = Remaining();
  const void* zero = left > 0 ? std::memchr(cur, 0, static_cast<size_t>(left)) : nullptr;
  if (!zero) return false;
  const int64_t n = static_cast<const uint8_t*>(zero) - cur;
  if (n > INT_MAX - 1) return false;
  out->SetMidC(reinterpret_cast<const char*>(cur), 0, static_cast<int>(n));
  // Passes the text, its zero and the padding: n = 3 gives 3 + 1 + 4 = 8, n = 8 gives 8 + 1 + 7 =
  // 16.
  Skip(static_cast<uint64_t>(n) + 1 + (7 - n % 8));
  return true;
}
