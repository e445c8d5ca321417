// The user data of a movie file. FFmpeg's muxer writes only the user-data
// items it has names for, so items under four-character keys are added to
// the video track's user data once the muxer has closed the file; FFmpeg's
// demuxer names only the items it knows (and files a track's items under
// the movie), so the reader takes the user data of the movie and of each
// track from the file itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AvlMetadataItem;

// The most bytes of one user-data box that are written or read: the
// writer puts items past it among the metadata keys, the reader reads no
// item past it. Every item costs at least 8 bytes, so this bounds the
// items of a box too.
constexpr uint64_t kAvlMaxUserDataBytes = uint64_t(64) << 20;

// The key an item under `code` reads back as: its four bytes, with 0xA9
// first written "@" as in the platform's key names ("@nam"), and each byte
// that is not printable ASCII (or an "@" first) as its number in brackets
// ("[194]").
std::string AvlUserDataKey(uint32_t code);

// True for the codes the demuxer reads as boxes wherever they stand (a
// "udta", "meta" or "free" among the user data is read as a box, not as an
// item), which therefore carry no item.
bool AvlCodeNamesBox(uint32_t code);

// The four-character code an item's key stands for in the user data. False
// for a key of another length (`why`, when given, empty), and with the
// reason in `why` for a key that would not read back as written
// (AvlUserDataKey), a code that names a box, and a value too long for the
// 16-bit length of a 0xA9 item's text or for the user data's bound. Those
// items belong among the metadata keys.
bool AvlUserDataCode(const AvlMetadataItem& item, uint32_t* code, std::string* why = nullptr);

// Adds one user-data item per item (those AvlUserDataCode takes) to the
// first track's box (the writer's one video input) inside the movie box of
// the file at `path`, which must be the file's last box (as the muxer
// leaves it without fast start), so no sample offset moves. Items under a
// code beginning with 0xA9 hold international text (length, language
// "und", the UTF-8 value); others the value's bytes. False with a reason
// when the file's boxes do not read, the movie box is not last or holds no
// track, or it would pass 4 GiB; the file may then hold a partial movie box.
bool AvlAddUserData(const std::string& path, const std::vector<AvlMetadataItem>& items,
                    std::string* error);

// The most QuickTime metadata keys of one metadata box that the demuxer
// reads: it scans its dictionary at each key (1 s for 20,000 keys, 20 s
// for 80,000). AvlReadUserData reads the keys of larger ones. The same
// bounds the items of a list of keyed items: each costs a scan of the keys.
constexpr size_t kAvlMaxDemuxedKeys = 1024;

// The user data of a movie file as the writer writes it: the items of the
// movie box's user data, and of each track's by its track ID; with them the
// keys and text values of metadata boxes of more than kAvlMaxDemuxedKeys
// keys (or keyed items), whose type fields' places go into `unread` for the
// demuxer not to read them. Every box the demuxer would read metadata keys
// from is counted: metadata boxes at the top level, in the movie and track
// boxes and in the boxes within them that the demuxer reads, whatever their
// handlers say, keys boxes among the sample descriptions, and a compressed
// movie box (hidden whole when what it inflates to holds many). A key given
// twice keeps its last value; items that name boxes are skipped; a claimed
// size is believed only within its parent box and the file. Reads the
// headers of the boxes on the way and the bodies of the user-data,
// metadata, sample-description and compressed movie boxes (up to
// kAvlMaxUserDataBytes each; one of the last three larger than that, or
// inflating to more, goes into `unread` whole); `itemsSeen` (when given) counts the items looked at. False when
// the file holds no movie box or cannot be read; `unread` holds what was
// found either way.
struct AvlFileUserData {
  std::vector<AvlMetadataItem> movie;
  std::vector<std::pair<int, std::vector<AvlMetadataItem>>> tracks;  // track ID, items
  std::vector<uint64_t> unread;
};
bool AvlReadUserData(const std::string& path, AvlFileUserData* out, size_t* itemsSeen = nullptr);
// The same through an open descriptor of a regular file (read by position).
bool AvlReadUserData(int fd, AvlFileUserData* out, size_t* itemsSeen = nullptr);
// The same through a read function of a file of `size` bytes: it reads up
// to `n` bytes at `at` into `to` and answers how many (0 at the end, -1 on
// an error). A box is read once: the boxes within the user data are walked
// in the bytes read for it.
using AvlReadAt = std::function<int64_t(uint64_t at, void* to, size_t n)>;
bool AvlReadUserData(const AvlReadAt& read, uint64_t size, AvlFileUserData* out,
                     size_t* itemsSeen = nullptr);
