// The user's creator identity: a stamp made once and kept in a 16-byte
// file of the user folder (the identity and two check words, little
// endian), so rules keep their maker across sessions.
#include "assistant/engine/creator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assistant/engine/world.h"
#include "assistant/engine/worldfiles.h"
#include "core/base/distrust.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/replacing.h"
#include "core/random.h"
#include "scene/types/uid.h"

namespace {

constexpr int kIdentityBytes = 16;
// The check words' fixed recipe: after seeding with the low half, each
// byte of the upper half is folded into generator 1's state (kept within
// 1 .. its modulus - 1) and followed by kDrawsPerByte draws.
constexpr int kDrawsPerByte = 3;
constexpr int64_t kFoldMultiplier = 7919;
constexpr int64_t kModulus1 = 2147483563;

}  // namespace

void CreatorCheckWords(uint64_t identity, uint32_t words[2]) {
  RRand48 r{};
  r.Seed(static_cast<int32_t>(static_cast<uint32_t>(identity)));
  const auto upper = static_cast<uint32_t>(identity >> 32);
  for (int k = 0; k < 4; ++k) {
    const int64_t byte = (upper >> (8 * k)) & 255;
    r.s1 = static_cast<int32_t>(1 + (r.s1 - 1 + (byte + 1) * kFoldMultiplier) % (kModulus1 - 1));
    for (int d = 0; d < kDrawsPerByte; ++d) ShuffledRandom(&r);
  }
  words[0] = r.Bip();
  words[1] = r.Bip();
}

namespace {

void PutLE(unsigned char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t GetLE(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

RString IdentityPath() {
  RString path;
  if (!UserFolder) return path;
  path = UserFolder;
  path.Append("/");
  path.Append(kIdentityName);
  path.Append(".bin");
  return path;
}

// The identity the file holds when its check words prove it ours, else 0.
// Only a regular file is read, and the open never waits: a FIFO put in its
// place cannot hold the assistant up.
uint64_t ReadIdentity(const RString& path) {
  if (path.IsEmpty()) return 0;
  const int fd = open(path.Text(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char bytes[kIdentityBytes];
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t n = regular ? read(fd, bytes, sizeof bytes) : -1;
  close(fd);
  if (n != static_cast<ssize_t>(sizeof bytes)) return 0;
  const uint64_t identity = GetLE(bytes, 8);
  uint32_t words[2];
  CreatorCheckWords(identity, words);
  if (identity == 0 || GetLE(bytes + 8, 4) != words[0] || GetLE(bytes + 12, 4) != words[1])
    return 0;
  return identity;
}

// The maker the user's rules file names first (its statements end
// "created by `N`"), or 0: a world built again without the identity file
// keeps the identity the user's rules were made under, and with it the
// rules that apply only for their maker.
uint64_t IdentityOfTheRulesFile() {
  const Str mine = ParluneFile(UserFolder, kMyRulesName, ".plu");
  if (mine.IsEmpty() || !ContentDistrust(mine.Text()).empty()) return 0;
  int64_t size = 0;
  char* bytes = ReadFileBytes(mine.Text(), &size);
  if (!bytes) return 0;
  const std::string text(bytes, static_cast<size_t>(size));
  std::free(bytes);
  const std::string lead = "created by `";
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    uint64_t id = 0;
    size_t k = at + lead.size();
    bool fits = true;
    for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k) {
      fits = fits && id <= (UINT64_MAX - 9) / 10;
      id = id * 10 + static_cast<uint64_t>(text[k] - '0');
    }
    if (fits && id != 0 && id <= INT64_MAX && k < text.size() && text[k] == '`') return id;
  }
  return 0;
}

}  // namespace

uint64_t RCLWorld::CreatorID() {
  if (creatorId) return creatorId;
  // In a user folder another user may change nothing is believed or kept;
  // an identity file they could have written (the start set aside one of
  // its own that was) names no maker.
  const RString path = userFolderRefused ? RString() : IdentityPath();
  const bool trusted = !path.IsEmpty() && ContentDistrust(path.Text()).empty();
  uint64_t identity = trusted ? ReadIdentity(path) : 0;
  if (!identity) {
    // A lost identity file is made again from the saved world's record, or
    // from the user's rules file, so the user's rules stay theirs.
    identity = savedIdentity ? savedIdentity : userFolderRefused ? 0 : IdentityOfTheRulesFile();
    if (!identity) identity = static_cast<uint64_t>(CurrentTimeStamp());
    uint32_t words[2];
    CreatorCheckWords(identity, words);
    unsigned char bytes[kIdentityBytes];
    PutLE(bytes, identity, 8);
    PutLE(bytes + 8, words[0], 4);
    PutLE(bytes + 12, words[1], 4);
    // Unwritable, the identity serves this process only. The file is the
    // assistant's own, in its own folder: a FIFO or socket left in its place
    // is removed for it (the one write path writes over files only), so
    // the identity lasts across starts and the user's rules stay theirs.
    if (!path.IsEmpty() && (trusted || !FileExists(path.Text()))) {
      struct stat st;
      if (lstat(path.Text(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) unlink(path.Text());
      ReplaceFileWith(path.Text(), bytes, sizeof bytes);
    }
  }
  creatorId = identity;
  return identity;
}
