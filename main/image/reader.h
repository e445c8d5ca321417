// Reader: the one interface through which every source of shot frames is
// read (image lists and sequences, movies, camera-raw clips, disk-cache
// files, synthetic empty shots, no file at all). A shot gets its reader
// from ReaderPool::Open (readerpool.h), asks it for size, rate, aspect and
// frame count, and the frame fetcher's workers call ReadFrame.
//
// Order of calls on a new reader: construction, SetWriteIndex, Open (path),
// SetPath (the path as Open left it), SetClientData. The getters are valid
// after a successful Open; ReadFrame may then run on several fetcher threads
// at once when AllowsParallelReads answers 1, else on one at a time. A
// reader whose files decode from memory, or whose frames come out of one
// decoder, also splits a read in two (LoadFrameBytes, DecodeFrameBytes), so
// that reading one at a time need not make the images one at a time.
//
// Contract of Open for file readers: 0 without throwing when the file
// cannot be read; on success the getters are set and ReadSideCarMeta has
// been called with the path. ReadFrame answers a new buffer (count 0, owned
// by the caller) or null, and calls AttachFrameMeta on every buffer it
// returns from its file. Frame numbers count from 0 in the reader's order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "image/readparams.h"
#include "core/base/win32.h"

class ImgBuffer;
class ImgMetadata;

// The per-read request {keep alpha, depth kind, range adjustment}, passed
// unchanged to the still-image dispatch and every format reader.
using ReadOptions = FrameReadParams;

// Type codes: the character TypeCode answers for each reader kind.
constexpr int kReaderNull = '0', kReaderEmpty = 'e', kReaderImageList = 'i', kReaderMovie = 'q',
              kReaderDNG = 'n', kReaderBAFF = 'b';

// What a reader keeps of a frame between the halves of a split read when
// it is not a file's bytes.
struct FrameSample {
  virtual ~FrameSample() = default;
};

// A frame's file read whole, and the decoder of its format; or the reader's
// own sample of the frame.
struct FrameBytes {
  std::vector<uint8_t> bytes;
  ImgBuffer* (*decode)(const uint8_t* bytes, size_t size, const ReadOptions* options) = nullptr;
  std::unique_ptr<FrameSample> sample;
};

class Reader {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // Frees the frame metadata lists.
  virtual ~Reader();

  // Non-null exactly for readers handed out by ReaderPool::Open.
  virtual void* GetClientData();
  virtual void SetClientData(void* data);
  // Copies the path and records the file's modification time (0 when the
  // file does not open).
  virtual void SetPath(const Str& path);
  // Copies the path out; answers its length.
  virtual int GetPath(Str* out);
  // 1 when the text equals the path byte for byte.
  virtual int IsPath(const Str& path);
  // 1 when the reader may be kept and reused: an "empty_shot_" name, or a
  // file whose modification time is still the recorded one.
  virtual int IsPoolable();
  // The pool took the reader (true) or handed it out again (false): while
  // pooled it serves no shot.
  virtual void SetPooled(bool pooled) {}
  // 1 once no frame can be read until the file is opened again (a helper
  // that decodes for the reader stopped): a read that fails then says
  // nothing of memory.
  virtual int HasStopped() { return 0; }
  // Why, once HasStopped: a few words that fit after "could not be read: ".
  virtual void StoppedReason(Str* text);
  // Reads <folder>/<name>_meta.txt of the path into the frame metadata; a
  // missing or malformed file leaves what was read (never an error).
  virtual void ReadSideCarMeta(const char* path);
  // Merges the frame's side-car metadata into the buffer (frames past the
  // last line use the last line), replacing the file's own values.
  virtual void AttachFrameMeta(ImgBuffer* buffer, int frame);
  // 1 success, 0 failure; a reader may replace the path.
  virtual int Open(Str* path) = 0;
  virtual void SetWriteIndex(int flag);
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual double FrameRate() = 0;    // 0 when the source does not say
  virtual double ImageAspect() = 0;  // displayed width / height
  virtual int FrameCount() = 0;
  virtual int TypeCode() = 0;
  virtual int AllowsParallelReads();  // base 0
  // -1 the user cancelled, 0 nothing to do or declined, 1 the reader's list
  // was written to a new place, now in *path. Base 0.
  virtual int CheckRelocated(HWND owner, Str* path);
  virtual ImgBuffer* ReadFrame(int frame, const ReadOptions* options) = 0;
  // The half of ReadFrame that takes the reader's turn: the frame's file,
  // or its decoded sample, into *out. False (base) when the frame is not
  // read that way; ReadFrame then reads it whole. It runs where ReadFrame
  // would (one at a time unless parallel reads are allowed).
  virtual bool LoadFrameBytes(int frame, FrameBytes* out, const ReadOptions* options);
  // The other half, on any thread, beside other reads of the reader: the
  // frame as ReadFrame answers it, from what LoadFrameBytes read.
  virtual ImgBuffer* DecodeFrameBytes(int frame, const FrameBytes& in, const ReadOptions* options);
  // A malloc'ed copy of the frame's file path (the caller frees it), or
  // null; base null.
  virtual char* GetFrameFileName(int frame);
  virtual int FirstFrameNumber();  // base 0

  // The side-car lists read so far (tests and the metadata tools).
  int FrameMetaCount() const { return frameMeta.Count(); }
  const ImgMetadata* FrameMeta(int idx) const { return frameMeta[idx]; }
  uint64_t FileTime() const { return fileTime; }

 protected:
  void* clientData = nullptr;
  Str path;
  uint64_t fileTime = 0;  // 100 ns since 1601, as Win32 file times
  Tab<ImgMetadata*> frameMeta;
};

// The reader of a shot without a file: 1920 x 1080, 10 frames, the default
// frame rate; every frame an empty image.
class NullReader : public Reader {
 public:
  int Open(Str* path) override;  // 1 for any path
  int Width() override;
  int Height() override;
  double FrameRate() override;
  double ImageAspect() override;
  int FrameCount() override;
  int TypeCode() override;
  int AllowsParallelReads() override;
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;
};

// The reader of a synthetic shot named
// "empty_shot_<w>_<h>_<aspect>_<frames>_<rate>"; a negative aspect is a
// pixel aspect with its sign changed.
class EmptyReader : public Reader {
 public:
  EmptyReader();
  // Parses the file name (no folder); 0 for fewer than five values or a
  // size outside 1 .. 65536.
  int Open(Str* name) override;
  int Width() override;
  int Height() override;
  double FrameRate() override;
  double ImageAspect() override;
  int FrameCount() override;
  int TypeCode() override;
  int AllowsParallelReads() override;
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;

 private:
  int32_t width, height;
  int32_t frameCount;
  double aspect;
  double frameRate;
  int32_t typeCode;
};

// The prefix of synthetic shot names.
constexpr const char* kEmptyShotPrefix = "empty_shot_";
// The file's modification time in 100-ns units since 1601; 0 when it does
// not open.
uint64_t FileModificationTime(const char* path);
