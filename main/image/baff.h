// The shot disk cache: every decoded frame of a shot kept in one memory-
// mapped ".baff" file in the disk-cache folder. BAFFReader is the Reader over
// such a file, in front of the shot's own reader (its source): stored frames
// are handed out as buffers over the mapping without copying, others are
// read from the source, copied into their slot and handed out the same way.
//
// File layout (little-endian): a 4096-byte header page, a frame table of
// one byte per frame (1 stored), then one slot per frame: the colour plane
// exactly as the buffer's pixel memory lies, then at a page boundary the
// alpha plane. A file is used only when every header field agrees with the
// others and with the file's length; its space is reserved on disk before
// it is mapped, so a full disk never shows up as a fault in a mapped page.
//
// Buffers of stored frames keep the mapping alive: they may outlive their
// reader.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/str.h"
#include "image/imgbuffer.h"
#include "image/reader.h"

constexpr int PREF_FOLDER_DISKCACHE = 9;  // the "Disk Cache" entry of the folder list

// Header offsets of the fields that tests and tools read.
struct BAFFHeader {
  char magic[4];     // "Baff"
  ImgLayout layout;  // of the cached frames
  uint8_t zero1[256];
  uint32_t tableOffset;  // 4096
  uint32_t slot0Offset;  // 4096 + N rounded up to 4096
  uint32_t slotSize;     // colour and alpha bytes, each rounded up to 4096
  uint32_t frameCount;   // N
  uint32_t zero2;
  double frameRate;
  double aspect;
  int32_t firstFrame;
  uint32_t zero3;
  uint32_t colourBytes;    // height x row bytes
  uint32_t colourRounded;  // the alpha plane's offset in a slot
  uint32_t alphaBytes;     // height x alpha row bytes, or 0
  uint8_t zero4[256];
  uint32_t modTime[2];  // of the source, upper word first
  char sourcePath[2044];
};
static_assert(offsetof(BAFFHeader, tableOffset) == 292 && offsetof(BAFFHeader, frameRate) == 312 &&
                  offsetof(BAFFHeader, colourBytes) == 336 &&
                  offsetof(BAFFHeader, modTime) == 604 && offsetof(BAFFHeader, sourcePath) == 612 &&
                  sizeof(BAFFHeader) == 2656,
              "the header fields at their file offsets");

class BAFFMapping;

// The header of a cache of n frames of the layout, with the file's length;
// 0 when no such file can be made. Source fields are left 0.
int BuildBAFFHeader(const ImgLayout& layout, int n, BAFFHeader* out, int64_t* length);

class BAFFReader : public Reader {
 public:
  BAFFReader() = default;
  // Unmaps (once no frame holds the mapping), closes, deletes the source.
  ~BAFFReader() override;

  // A ".baff" file opened directly (no source): 1 when it is valid.
  int Open(Str* path) override;
  int Width() override;
  int Height() override;
  double FrameRate() override;
  double ImageAspect() override;
  int FrameCount() override;
  int TypeCode() override { return kReaderBAFF; }
  int AllowsParallelReads() override { return 1; }
  int CheckRelocated(HWND owner, Str* path) override;
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;
  char* GetFrameFileName(int frame) override;
  int FirstFrameNumber() override;
  // The source's: frames not stored yet come from it.
  int HasStopped() override { return srcrdr && srcrdr->HasStopped() ? 1 : 0; }
  void StoppedReason(Str* text) override {
    if (srcrdr) srcrdr->StoppedReason(text); else Reader::StoppedReason(text);
  }

  // Takes the source when the file was made for exactly this shot path,
  // frame count and layout; a changed source time clears the frame table.
  static int AttachSource(BAFFReader* reader, const char* shotPath, Reader* source,
                          const ImgLayout& layout, int frameCount);
  // Creates a new file for the source (it must not exist yet) with its
  // space reserved, and takes the source. 0 on any failure (a new file that
  // could not get its space is removed again).
  static int CreateCache(BAFFReader* reader, const char* shotPath, const char* cachePath,
                         Reader* source, const ImgLayout& layout, int frameCount);
  // Gives the source back without deleting it.
  Reader* DetachSource();

  bool IsStored(int frame) const;
  // Bytes of the cache file (header, frame table and every slot); 0 when
  // no file is mapped.
  int64_t FileBytes() const;
  // Marks every frame not stored, so each is read from the source again
  // (a reader without a source then answers empty frames). Buffers already
  // handed out keep their pixels until their slot is filled again.
  void ForgetFrames();
  const BAFFHeader* Header() const { return header; }
  // The cache file's path (the file information report lists it).
  const Str& CachePath() const { return cachePath; }

 private:
  int MapFile(int fd, int64_t length);
  ImgBuffer* Wrap(int frame, const ReadOptions* options);

  Reader* srcrdr = nullptr;
  int srcIsSequence = 1;
  Str cachePath;
  std::recursive_mutex lock;
  BAFFMapping* mapping = nullptr;  // counted; frames hold it too
  const BAFFHeader* header = nullptr;
  uint8_t* table = nullptr;
  uint8_t* slot0 = nullptr;
};

Reader* NewBAFFReader();

// The reader a shot uses: a BAFFReader over its cache file that owns the
// source, or the source itself when the disk cache does not apply or fails.
Reader* AttachDiskCache(Reader* source, const char* shotPath);

// Removes the least recently modified ".baff" files of the folder (all but
// keepPath) until the rest take at most budgetGB; 1 when they then do.
int PurgeDiskCache(const char* folder, const char* keepPath, double budgetGB);

// Where the disk-cache folder's path tokens are resolved and the folder
// made; start-up may install the script tools' resolver. Default: makes it.
extern int (*ResolveDiskCacheFolderHook)(Str* folder);
