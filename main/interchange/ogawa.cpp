/*
 * Streams an Ogawa tree out bottom up and resolves one back by offset. Each Add call of the writer
 * returns a reference to what it just wrote, which the caller hands to a later AddGroup and at
 * last to Finish, so Open comes first and Finish last. A failed write sticks in a flag that Finish
 * reports. The reader maps a file or borrows bytes, checks the header once, and then tests each
 * reference against the length before it reads there.
 */
#include "interchange/ogawa.h"
#include "core/base/replacing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

const uint8_t kMagic[5] = {'O', 'g', 'a', 'w', 'a'};
constexpr size_t kHeaderSize = 16;

void Little64(uint64_t v, uint8_t* out) {
  for (int k = 0; k < 8; ++k) out[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint64_t Read64(const uint8_t* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

}  // namespace

// ---------------------------------------------------------------- writer

OgawaWriter::~OgawaWriter() { Abandon(); }

bool OgawaWriter::Open(const char* path) {
  Abandon();
  failed = false;
  position = 0;
  // Beside the file it replaces: the file takes the archive only once Finish
  // has frozen it whole.
  file = OpenReplacing(path);
  if (!file) {
    failed = true;
    return false;
  }
  // The sixth byte, the frozen flag, stays 0 here, and the eight bytes of the root offset follow
  // this block's first eight only when Finish fills them in.
  uint8_t header[kHeaderSize] = {'O', 'g', 'a', 'w', 'a', 0, 0, 1};
  Put(header, sizeof header);
  return !failed;
}

void OgawaWriter::Put(const void* bytes, size_t n) {
  // A write without an open file counts as a failure too, so callers may chain Add calls and look
  // at the result once.
  if (failed || !file) {
    failed = true;
    return;
  }
  if (n && std::fwrite(bytes, 1, n, file) != n) failed = true;
  position += n;
}

uint64_t OgawaWriter::AddData(const void* bytes, size_t n) { return AddData2(bytes, n, nullptr, 0); }

uint64_t OgawaWriter::AddData2(const void* a, size_t na, const void* b, size_t nb) {
  // Nothing is written for empty data: the data bit with offset 0 stands for it.
  if (na + nb == 0) return kOgawaEmptyData;
  const uint64_t at = position;
  uint8_t size[8];
  Little64(na + nb, size);
  Put(size, 8);
  Put(a, na);
  Put(b, nb);
  return at | kOgawaDataBit;
}

uint64_t OgawaWriter::AddGroup(const uint64_t* children, size_t n) {
  if (n == 0) return kOgawaEmptyGroup;
  const uint64_t at = position;
  uint8_t word[8];
  Little64(n, word);
  Put(word, 8);
  for (size_t i = 0; i < n; ++i) {
    Little64(children[i], word);
    Put(word, 8);
  }
  return at;
}

bool OgawaWriter::Finish(uint64_t root) {
  if (!file) return false;
  uint8_t word[8];
  Little64(root, word);
  const uint8_t frozen = 0xff;
  // The order matters: the root offset at byte 8 is flushed before the flag at byte 5 is set, so
  // the flag is not handed over ahead of what it vouches for.
  if (std::fflush(file) != 0 || std::fseek(file, 8, SEEK_SET) != 0 || std::fwrite(word, 1, 8, file) != 8 ||
      std::fflush(file) != 0 || std::fseek(file, 5, SEEK_SET) != 0 || std::fwrite(&frozen, 1, 1, file) != 1)
    failed = true;
  if (!CloseReplacing(file, !failed)) failed = true;
  file = nullptr;
  return !failed;
}

void OgawaWriter::Abandon() {
  if (file) CloseReplacing(file, false);
  file = nullptr;
}

// ---------------------------------------------------------------- reader

OgawaReader::~OgawaReader() {
  if (mapping) munmap(mapping, length);
}

bool OgawaReader::Open(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  void* m = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kHeaderSize))
    m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) return false;
  mapping = m;
  length = static_cast<size_t>(st.st_size);
  base = static_cast<const uint8_t*>(m);
  return Check();
}

bool OgawaReader::OpenBytes(const uint8_t* bytes, size_t n) {
  base = bytes;
  length = n;
  return Check();
}

bool OgawaReader::Check() {
  if (!base || length < kHeaderSize || std::memcmp(base, kMagic, 5) != 0 || base[5] != 0xff || base[6] != 0 ||
      base[7] != 1)
    return false;
  root = Read64(base + 8);
  uint64_t n;
  // An empty root is refused although GroupCount alone would accept it.
  return !IsData(root) && root != 0 && GroupCount(root, &n);
}

bool OgawaReader::GroupCount(uint64_t group, uint64_t* count) const {
  *count = 0;
  if (IsData(group)) return false;
  if (group == kOgawaEmptyGroup) return true;
  // The subtraction cannot wrap, because Check has required at least 16 bytes.
  if (group < kHeaderSize || group > length - 8) return false;
  const uint64_t n = Read64(base + group);
  // Dividing the room left avoids overflow: a count of 0x1fffffffffffffff times 8, plus 8, would
  // wrap to 0 and seem to fit.
  if (n > (length - group - 8) / 8) return false;
  *count = n;
  return true;
}

bool OgawaReader::Child(uint64_t group, uint64_t index, uint64_t* ref) const {
  uint64_t n;
  // The empty group has count 0, so any index fails here and offset 0 is never read as a group.
  if (!GroupCount(group, &n) || index >= n) return false;
  *ref = Read64(base + group + 8 + 8 * index);
  return true;
}

bool OgawaReader::Data(uint64_t ref, const uint8_t** bytes, uint64_t* size) const {
  *bytes = nullptr;
  *size = 0;
  if (!IsData(ref)) return false;
  const uint64_t at = ref & ~kOgawaDataBit;
  // Empty data succeeds with a null pointer and size 0, so callers must look at the size before
  // using the bytes.
  if (at == 0) return true;
  if (at < kHeaderSize || at > length - 8) return false;
  const uint64_t n = Read64(base + at);
  if (n > length - at - 8) return false;
  *bytes = base + at + 8;
  *size = n;
  return true;
}
