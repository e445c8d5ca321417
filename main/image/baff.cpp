/*
 * Keeps the decoded frames of a shot in a file mapped into memory, so that a frame is decoded once
 * and afterwards served straight from its slot. AttachDiskCache is the way in: it reads frame 0 to
 * learn the layout, makes room in the folder, then reuses an existing file or creates one, and
 * falls back to the plain source when a step fails. ReadFrame tests the frame's table byte, wraps
 * the slot if it is 1, and otherwise reads the source, fills the slot and then sets the byte. The
 * mapping is counted and shared by the reader and the buffers it hands out. MapFile trusts the
 * offsets in the header, so a header must have been checked or freshly written before it runs.
 */
#include "image/baff.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/userfolderenv.h"
#include "core/base/folders.h"
#include "image/factory.h"
#include "image/halfbuf.h"
#include "image/placeholder.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

constexpr int64_t kPage = 4096;
constexpr int64_t kHeaderPage = 4096;
// Sizes are compared with the preferences in units of 2^30 bytes.
constexpr double kGB = 1073741824.0;

// 0 stays 0, so a missing alpha plane takes no page; 1 gives 4096, and 4096 stays 4096.
int64_t RoundUp(int64_t v) { return (v + kPage - 1) / kPage * kPage; }
// The header page plus the n table bytes rounded up to whole pages: n = 0 gives 4096, n = 1 and n
// = 4096 give 8192, n = 4097 gives 12288.
int64_t Slot0Offset(int64_t n) { return (n + 8191) / kPage * kPage; }

bool SameLayout(const ImgLayout& a, const ImgLayout& b) {
  // Compared byte by byte, so one differing field is enough to refuse a match.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A buffer class of the family over memory it does not own, or null for
// combinations outside it.
ImgBuffer* WrapPixels(int channels, int depth, int w, int h, void* p) {
  // A depth without a case leaves the switch and ends at the null return below.
  if (channels == 1) switch (depth) {
      case kDepth8:
        return NewMono24(w, h, static_cast<uint8_t*>(p), 0);
      case kDepth16:
        return NewMono48(w, h, static_cast<uint16_t*>(p), 0);
      case kDepthHalf:
        return NewMonoHalf(w, h, static_cast<uint16_t*>(p), 0, 1.0f);
      case kDepthFloat:
        return NewMonoFloat(w, h, static_cast<float*>(p), 0, 1.0f);
    }
  if (channels == 3) switch (depth) {
      case kDepth8:
        return NewGeneric24(w, h, static_cast<uint8_t*>(p), 0);
      case kDepth16:
        return NewGeneric48(w, h, static_cast<uint16_t*>(p), 0);
      case kDepthHalf:
        return NewGenericHalf(w, h, static_cast<uint16_t*>(p), 0, 1.0f);
      case kDepthFloat:
        return NewGenericFloat(w, h, static_cast<float*>(p), 0, 1.0f);
    }
  return nullptr;
}

// The layout a wrapped buffer of that kind and size will have; false when
// the header names a kind or size the family cannot wrap.
bool ExpectedLayout(const ImgLayout& l, ImgLayout* out) {
  // Bounds the size before a buffer is built from numbers that may come from a damaged file, and
  // keeps the products of height and row bytes well inside 64 bits.
  if (l.width < 1 || l.height < 1 || l.width > 65536 || l.height > 65536) return false;
  // The probe is built over these 16 bytes whatever its size, so it may be asked for its layout
  // but its pixels must not be touched.
  static uint64_t dummy[2];
  ImgBuffer* probe = WrapPixels(l.channels, l.depth, l.width, l.height, dummy);
  if (!probe) return false;
  int ok = probe->GetLayout(out, nullptr, nullptr);
  delete probe;
  if (!ok) return false;
  // The probe has no alpha plane, so the alpha fields are filled in here: one byte per pixel, rows
  // without padding.
  if (l.hasAlpha) {
    out->hasAlpha = 1;
    out->alphaRowBytes = l.width;
  }
  return true;
}

// Every field checked against the others and against the file's length.
bool HeaderIsValid(const BAFFHeader& h, int64_t length) {
  if (std::memcmp(h.magic, "Baff", 4) != 0) return false;
  const ImgLayout& l = h.layout;
  if (l.hasAlpha != 0 && l.hasAlpha != 1) return false;
  // The flag and the row length must both be zero or both be set; ExpectedLayout derives the
  // length from the flag.
  if ((l.hasAlpha != 0) != (l.alphaRowBytes != 0)) return false;
  ImgLayout want;
  // The row bytes in the header must be those the buffer class itself works out, because Wrap
  // later lays that class over the slot.
  if (!ExpectedLayout(l, &want) || !SameLayout(want, l)) return false;
  int64_t colour = int64_t{l.height} * l.rowBytes;
  int64_t alpha = l.hasAlpha ? int64_t{l.height} * l.alphaRowBytes : 0;
  int64_t n = h.frameCount;
  int64_t slot = RoundUp(colour) + RoundUp(alpha);
  // Worked example: 1920 x 1080 with 5760 row bytes and alpha has 6220800 colour bytes, rounded to
  // 6221824, and 2073600 alpha bytes, rounded to 2076672, so a slot is 8298496 bytes. With 100
  // frames slot 0 starts at 8192 and the file must be exactly 829857792 bytes long. The frame
  // count must also fit an int, since FrameCount returns one.
  return h.tableOffset == kHeaderPage && h.colourBytes == colour &&
         h.colourRounded == RoundUp(colour) && h.alphaBytes == alpha && h.slotSize == slot &&
         n <= INT32_MAX && h.slot0Offset == Slot0Offset(n) &&
         length == static_cast<int64_t>(h.slot0Offset) + n * slot && std::isfinite(h.frameRate) &&
         std::isfinite(h.aspect);
}

// Makes the whole length real on disk; false when the disk cannot hold it.
bool ReserveSpace(int fd, int64_t length) { return posix_fallocate(fd, 0, length) == 0; }

// Kept alive by the buffers over the frames as well as by the reader.
class MapHold;

}  // namespace

// Owns the mapped memory and its descriptor. The destructor is private, so an object must come
// from new and goes away through Release. The count starts at 1 for the reader that made it, and
// each MapHold adds one.
class BAFFMapping {
 public:
  BAFFMapping(uint8_t* b, int64_t n, int f) : base(b), length(n), fd(f) {}
  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    // Acquire-release order makes what other threads did with the mapping before their own Release
    // visible to the thread that unmaps it.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint8_t* base;
  int64_t length;
  int fd;

 private:
  ~BAFFMapping() {
    munmap(base, static_cast<size_t>(length));
    close(fd);
  }
  std::atomic<int> refs{1};
};

namespace {

// The attachment of a frame buffer over the mapping: its reference keeps
// the file mapped until the last frame is gone.
class MapHold : public BlackImgBuffer {
 public:
  explicit MapHold(BAFFMapping* m) : BlackImgBuffer(1, 1), mapping(m) { m->AddRef(); }
  ~MapHold() override { mapping->Release(); }

 private:
  BAFFMapping* mapping;
};

}  // namespace

int (*ResolveDiskCacheFolderHook)(Str* folder) = [](Str* f) { return MakeDirs(f->Text()); };

Reader* NewBAFFReader() { return new BAFFReader; }

BAFFReader::~BAFFReader() {
  // Gives up the reader's own reference; the pages stay mapped while a frame buffer still holds
  // one.
  if (mapping) mapping->Release();
  delete srcrdr;
}

// The destructor deletes the source, so a caller that wants to keep it must take it back here
// first.
Reader* BAFFReader::DetachSource() {
  Reader* s = srcrdr;
  srcrdr = nullptr;
  return s;
}

// On success the mapping owns fd and closes it later; on failure the caller still has to close it.
// The mapping is shared, so pixels and table bytes written through it end up in the file.
int BAFFReader::MapFile(int fd, int64_t length) {
  void* p = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return 0;
  mapping = new BAFFMapping(static_cast<uint8_t*>(p), length, fd);
  header = reinterpret_cast<const BAFFHeader*>(p);
  table = mapping->base + header->tableOffset;
  slot0 = mapping->base + header->slot0Offset;
  return 1;
}

int BAFFReader::Open(Str* p) {
  // A reader is opened once; a second call, or one after a source was taken, changes nothing.
  if (mapping || srcrdr) return 0;
  cachePath = *p;
  int64_t length = GetFileSize(p->Text());
  if (length <= 2663) return 0;
  int fd = open(p->Text(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  // The header is read and checked before anything is mapped.
  BAFFHeader h;
  struct stat st;
  // The order matters. The size is taken again from the open descriptor, since the path may have
  // changed meanwhile; the header is checked before its offsets are used; the space is reserved
  // before the pages can be touched. MapFile comes last, so the close below cannot hit a
  // descriptor that a mapping already owns.
  if (fstat(fd, &st) != 0 || st.st_size != length ||
      pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || !HeaderIsValid(h, length) ||
      !ReserveSpace(fd, length) || !MapFile(fd, length)) {
    close(fd);
    return 0;
  }
  ReadSideCarMeta(p->Text());
  return 1;
}

// A 0 answer leaves the reader without the source, which still belongs to the caller.
int BAFFReader::AttachSource(BAFFReader* r, const char* shotPath, Reader* source,
                             const ImgLayout& layout, int n) {
  if (r->srcrdr) AssertFail("!srcrdr");
  const BAFFHeader* h = r->header;
  // The compare is bounded because the stored path need not end in a zero byte. A shot path that
  // fills the whole field is refused, as equality could then not be told from a shared beginning.
  if (!h || std::strncmp(h->sourcePath, shotPath, sizeof h->sourcePath) != 0 ||
      std::strlen(shotPath) >= sizeof h->sourcePath || static_cast<int64_t>(h->frameCount) != n ||
      !SameLayout(h->layout, layout))
    return 0;
  uint64_t now = 0, then;
  GetFileModTime(shotPath, &now);
  std::memcpy(&then, h->modTime, 8);
  // Any difference counts, an older time as well as a newer one. The slots stay as they are, but
  // with their table bytes at 0 the frames are read from the source again.
  if (now != then) std::memset(r->table, 0, static_cast<size_t>(n));
  r->srcrdr = source;
  // Decides whether ReadFrame takes the lock around the source's reads.
  r->srcIsSequence = source->AllowsParallelReads();
  r->SetPath(Str(shotPath));
  r->clientData = source->GetClientData();
  return 1;
}

int BuildBAFFHeader(const ImgLayout& layout, int n, BAFFHeader* out, int64_t* length) {
  BAFFHeader& h = *out;
  // Clears the whole header first, so the reserved areas and the source fields are written to the
  // file as zeros.
  h = BAFFHeader{};
  std::memcpy(h.magic, "Baff", 4);
  h.layout = layout;
  int64_t colour = int64_t{layout.height} * layout.rowBytes;
  int64_t alpha = layout.hasAlpha ? int64_t{layout.height} * layout.alphaRowBytes : 0;
  int64_t slot = RoundUp(colour) + RoundUp(alpha);
  // The header stores the slot size in 32 bits, so larger slots are refused here instead of being
  // cut off. A count of 0 is accepted. On failure the length is not set.
  if (n < 0 || colour <= 0 || slot > UINT32_MAX) return 0;
  h.tableOffset = kHeaderPage;
  h.slot0Offset = static_cast<uint32_t>(Slot0Offset(n));
  h.slotSize = static_cast<uint32_t>(slot);
  h.frameCount = static_cast<uint32_t>(n);
  h.colourBytes = static_cast<uint32_t>(colour);
  h.colourRounded = static_cast<uint32_t>(RoundUp(colour));
  h.alphaBytes = static_cast<uint32_t>(alpha);
  *length = Slot0Offset(n) + int64_t{n} * slot;
  return 1;
}

int BAFFReader::CreateCache(BAFFReader* r, const char* shotPath, const char* cache, Reader* source,
                            const ImgLayout& layout, int n) {
  if (r->mapping) return 0;
  if (r->srcrdr) AssertFail("!srcrdr");
  // The source is taken before the steps that can fail, so after a 0 answer from these the caller
  // must call DetachSource before deleting the reader.
  r->srcrdr = source;
  r->srcIsSequence = source->AllowsParallelReads();
  r->SetPath(Str(shotPath));
  r->clientData = source->GetClientData();
  r->cachePath = cache;

  BAFFHeader h;
  int64_t length;
  if (!BuildBAFFHeader(layout, n, &h, &length)) return 0;
  h.frameRate = source->FrameRate();
  h.aspect = source->ImageAspect();
  h.firstFrame = source->FirstFrameNumber();
  uint64_t mod = 0;
  GetFileModTime(shotPath, &mod);
  std::memcpy(h.modTime, &mod, 8);
  // One byte less than the field is copied; the header was cleared, so the path keeps its closing
  // zero.
  std::strncpy(h.sourcePath, shotPath, sizeof h.sourcePath - 1);

  // Readable by all, written by its owner only; in the programs' own
  // folders the user's alone.
  const int mode = NewFileModeIn(cache, 0644);
  // O_EXCL refuses a file that already exists, so a cache in use elsewhere is not overwritten.
  int fd = open(cache, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return 0;
  // The mode given to open is reduced by the process's umask; this sets it exactly.
  fchmod(fd, mode);
  // Room for every frame now, or no cache: a mapped page that finds the disk
  // full would kill the program.
  if (!ReserveSpace(fd, length)) {
    close(fd);
    unlink(cache);
    return 0;
  }
  // The header has to be in the file before MapFile, which reads the table and slot offsets from
  // the mapped page.
  if (pwrite(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || !r->MapFile(fd, length)) {
    close(fd);
    return 0;
  }
  std::memset(r->table, 0, static_cast<size_t>(n));
  return 1;
}

bool BAFFReader::IsStored(int frame) const {
  // The acquire load pairs with the release store in ReadFrame: whoever sees 1 also sees the
  // pixels copied before it.
  return header && frame >= 0 && frame < static_cast<int64_t>(header->frameCount) &&
         __atomic_load_n(&table[frame], __ATOMIC_ACQUIRE) == 1;
}

int64_t BAFFReader::FileBytes() const {
  if (!header) return 0;
  // Widened before multiplying: 1000 slots of 8298496 bytes are about 8.3 billion, too much for 32
  // bits.
  return static_cast<int64_t>(header->slot0Offset) + static_cast<int64_t>(header->frameCount) * header->slotSize;
}

void BAFFReader::ForgetFrames() {
  if (!header) return;
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (uint32_t f = 0; f < header->frameCount; ++f) __atomic_store_n(&table[f], 0, __ATOMIC_RELEASE);
}

// The header answers first, so the size agrees with the mapped slots; then the source; with
// neither, a fixed default. The getters below follow the same order.
int BAFFReader::Width() { return header ? header->layout.width : srcrdr ? srcrdr->Width() : 1920; }
int BAFFReader::Height() {
  return header ? header->layout.height : srcrdr ? srcrdr->Height() : 1080;
}
double BAFFReader::FrameRate() {
  return header ? header->frameRate : srcrdr ? srcrdr->FrameRate() : 24;
}
double BAFFReader::ImageAspect() {
  return header ? header->aspect : srcrdr ? srcrdr->ImageAspect() : 1.7777777777777777;
}
int BAFFReader::FrameCount() {
  return header ? static_cast<int>(header->frameCount) : srcrdr ? srcrdr->FrameCount() : 10;
}
int BAFFReader::FirstFrameNumber() {
  return header ? header->firstFrame : srcrdr ? srcrdr->FirstFrameNumber() : 0;
}
int BAFFReader::CheckRelocated(HWND owner, Str* p) {
  return srcrdr ? srcrdr->CheckRelocated(owner, p) : 0;
}
char* BAFFReader::GetFrameFileName(int frame) {
  return srcrdr ? srcrdr->GetFrameFileName(frame) : nullptr;
}

// The caller must have checked that a file is mapped and that the frame is in range. With slots of
// 8298496 bytes starting at 8192, frame 2 begins at byte 16605184.
ImgBuffer* BAFFReader::Wrap(int frame, const ReadOptions* options) {
  const ImgLayout& l = header->layout;
  uint8_t* slot = slot0 + static_cast<int64_t>(frame) * header->slotSize;
  ImgBuffer* b = WrapPixels(l.channels, l.depth, l.width, l.height, slot);
  if (!b) return nullptr;
  b->SetAttachment(new MapHold(mapping));
  if (l.hasAlpha) b->AttachAlpha(slot + header->colourRounded, 0);
  b->SetSourceDepth(l.depth);
  // Stored pixels are not changed for exposure; half and float buffers carry it as a white level
  // instead: 2 stops give 2.0, -2 stops give 0.5.
  if ((l.depth == kDepthHalf || l.depth == kDepthFloat) && options && options->exposureStops != 0)
    b->SetWhiteLevel(static_cast<float>(std::pow(2.0, options->exposureStops / 2)));
  return b;
}

ImgBuffer* BAFFReader::ReadFrame(int frame, const ReadOptions* options) {
  if (!header) {
    // Nothing mapped: the source answers (or an empty frame of the size).
    if (srcrdr) return srcrdr->ReadFrame(frame, options);
    return NewEmptyImgBuffer(Width(), Height());
  }
  const ImgLayout& l = header->layout;
  if (frame < 0 || frame >= static_cast<int64_t>(header->frameCount))
    return NewEmptyImgBuffer(l.width, l.height);
  ImgBuffer* b = nullptr;
  if (IsStored(frame)) {
    b = Wrap(frame, options);
  } else if (!srcrdr) {
    return NewEmptyImgBuffer(l.width, l.height);
  } else {
    // Asks the source for the kind of frame the file was laid out for, so that the result can
    // match the slot.
    FrameReadParams p;
    p.alphaRequest = l.hasAlpha;
    p.depthCode = l.depth >= 1 && l.depth <= 3 ? l.depth : 0;
    p.exposureStops = options ? options->exposureStops : 0;
    ImgBuffer* src;
    if (!srcIsSequence) {
      // One read at a time for a source that does not allow parallel reads.
      std::lock_guard<std::recursive_mutex> hold(lock);
      src = srcrdr->ReadFrame(frame, &p);
    } else {
      src = srcrdr->ReadFrame(frame, &p);
    }
    // The table byte stays 0, so a failed frame is tried again at the next request.
    if (!src) return nullptr;
    ImgLayout got;
    void* pixels = nullptr;
    uint8_t* alpha = nullptr;
    // Only a frame with exactly the file's layout may be copied, since the copy lengths come from
    // the header and not from the buffer.
    if (!src->GetLayout(&got, &pixels, &alpha) || !SameLayout(got, l) || !pixels ||
        (l.hasAlpha && !alpha)) {
      b = src;  // passed on uncached
    } else {
      uint8_t* slot = slot0 + static_cast<int64_t>(frame) * header->slotSize;
      std::memcpy(slot, pixels, header->colourBytes);
      if (l.hasAlpha) std::memcpy(slot + header->colourRounded, alpha, header->alphaBytes);
      // Must be read before the buffer is deleted.
      float level = src->GetWhiteLevel();
      delete src;
      // Published after the pixels, for readers that take no lock.
      __atomic_store_n(&table[frame], 1, __ATOMIC_RELEASE);
      // No options here: the white level comes from the source's buffer, which was already read
      // with the exposure asked for.
      b = Wrap(frame, nullptr);
      if (b && (l.depth == kDepthHalf || l.depth == kDepthFloat) && level != 1.0f)
        b->SetWhiteLevel(level);
    }
  }
  if (b) AttachFrameMeta(b, frame);
  return b;
}

// ---- attaching and purging ----

int PurgeDiskCache(const char* folder, const char* keepPath, double budgetGB) {
  struct Entry {
    std::string path;
    uint64_t time;
    double gb;
  };
  std::vector<Entry> files;
  std::string dir(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string pattern = dir + "/*.baff";
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 1;
  double sum = 0;
  do {
    std::string p = dir + "/" + fd.cFileName;
    // The kept file is neither counted nor removed. The test compares text, so keepPath must be
    // spelled as folder, slash and name.
    if (p == keepPath) continue;
    uint64_t t = (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) |
                 fd.ftLastWriteTime.dwLowDateTime;
    double gb = ((static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow) / kGB;
    files.push_back({p, t, gb});
    sum += gb;
  } while (FindNextFile(h, &fd));
  FindClose(h);
  std::sort(files.begin(), files.end(),
            [](const Entry& a, const Entry& b) { return a.time < b.time; });
  // Oldest first. With a budget of 10 and files of 4, 5 and 6 GB from old to new, the sum goes 15,
  // 11, 6 and the newest stays. A file that cannot be removed still counts, and the next one is
  // tried.
  for (const Entry& e : files) {
    if (sum <= budgetGB) break;
    if (unlink(e.path.c_str()) == 0) sum -= e.gb;
  }
  return sum <= budgetGB ? 1 : 0;
}

// The caller gets back one reader to own: the cache reader holding the source, or the source
// itself.
Reader* AttachDiskCache(Reader* source, const char* shotPath) {
  if (!source) return nullptr;
  Str folder;
  if (TheWFPrefs) TheWFPrefs->GetListString(&folder, PREF_FOLDERS, PREF_FOLDER_DISKCACHE);
  int n = source->FrameCount();
  if (!shotPath || !*shotPath || folder.IsEmpty() || n <= 0) return source;
  if (ResolveDiskCacheFolderHook) ResolveDiskCacheFolderHook(&folder);

  // Frame 0 is decoded just for its layout, with alpha asked for and no exposure; the whole file
  // is laid out after it.
  FrameReadParams p;
  p.alphaRequest = 1;
  p.depthCode = PrefInt(kPrefDiskCache8Bit) ? 0 : -1;
  p.exposureStops = 0;
  ImgBuffer* first = source->ReadFrame(0, &p);
  ImgLayout layout;
  int has = first ? first->GetLayout(&layout, nullptr, nullptr) : 0;
  delete first;
  if (!has) return source;

  int64_t colour = int64_t{layout.height} * layout.rowBytes;
  int64_t alpha = layout.hasAlpha ? int64_t{layout.height} * layout.alphaRowBytes : 0;
  // The same sum as the file length in BuildBAFFHeader: the 829857792 bytes of the example above
  // are about 0.77 GB.
  double s = ((RoundUp(colour) + RoundUp(alpha)) * static_cast<double>(n) + Slot0Offset(n)) / kGB;
  double maxDisk = PrefDouble(kPrefMaxDiskCache);
  if (s < PrefDouble(kPrefMinCacheShot) || s > PrefDouble(kPrefMaxCacheShot)) return source;

  Str name, cache;
  Str(shotPath).SplitPath(nullptr, nullptr, &name, nullptr);
  cache.MakePath(nullptr, folder.Text(), name.Text(), ".baff");
  // The other files must leave room for this one at full size: with a limit of 50 GB and a shot of
  // 0.77 GB they may keep 49.23. A shot that could not fit at all is turned away first, before
  // anything is removed for it.
  if (s >= maxDisk || !PurgeDiskCache(folder.Text(), cache.Text(), maxDisk - s)) return source;

  if (FileExists(cache.Text())) {
    BAFFReader* r = new BAFFReader;
    Str cp(cache);
    // A file that does not open as valid is left where it is, and the shot runs uncached.
    if (!r->Open(&cp)) {
      delete r;
      return source;
    }
    if (BAFFReader::AttachSource(r, shotPath, source, layout, n)) return r;
    delete r;
    // The file belongs to another shot or layout. It must go, because CreateCache refuses an
    // existing path; mappings of it still in use keep their pages after the unlink.
    if (unlink(cache.Text()) != 0) return source;
  }
  BAFFReader* r = new BAFFReader;
  if (BAFFReader::CreateCache(r, shotPath, cache.Text(), source, layout, n)) return r;
  // Without this the delete would take the source along, and the caller would get a dangling
  // pointer.
  r->DetachSource();
  delete r;
  return source;
}
