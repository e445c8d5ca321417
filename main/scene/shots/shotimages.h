// The run-time image side of one shot row: its reader, frame fetcher and
// alpha-sequence loader, and the door through which every part of the
// program gets the shot's pixels and size. Nothing of it is saved;
// ShotAccess keeps one per shot row, in row order, matched to the rows by
// the shot's unique id (ResyncShots).
//
// A shot without a reader or fetcher answers 1920 x 1080 empty frames in
// the missing-image colour, so that consumers need no special case.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/undo.h"
#include "image/alphaseq.h"
#include "core/base/win32.h"
#include "scene/shotaxs.h"

class Fetcher;
class ImgBuffer;
class Reader;
struct ImageRegion16;
class QilI;

class ShotImages {
 public:
  // Nothing open; reads the shot's unique id.
  ShotImages(QilI* scene, int shot);
  ~ShotImages();
  ShotImages(const ShotImages&) = delete;
  ShotImages& operator=(const ShotImages&) = delete;

  // (Re)opens the shot's images from these names (copied): a new reader
  // from ShotAccess::OpenShotReader (the previous one goes back to the
  // pool), the alpha sequence, the disk cache where it applies, and a new
  // fetcher over the reader (none when no thread could read it: the shot
  // then answers empty frames).
  void Open(const Str& imageName, const Str& alphaName);
  // Shuts the fetcher down and frees it, hands the reader back, frees the
  // scratch image and the names. The object stays usable for Open.
  void Close();
  // True when the reader is open on the row's current image name and its
  // file is present and unchanged; false without a reader.
  bool IsCurrent();
  bool IsUpToDate() { return IsCurrent(); }

  // The frame as the shot's settings produce it; the caller owns one
  // reference. Null only when the preprocessor produced nothing.
  ImgBuffer* GetFrame(int frame, int option);
  // The frame as a view shows it (GetFrame, option 0): past the cache of a
  // shot whose reader has stopped, where the frame can only stand in, the
  // last frame shown that was read, as the stopped helper's words promise.
  // The caller owns one reference; null as for GetFrame. Main thread.
  ImgBuffer* GetShownFrame(int frame);
  // The frame as the reader gives it (no cache, no preprocessor, no
  // separate alpha sequence merged), read with the parameters the shot's
  // settings ask at that frame; null without a reader or an image. The
  // caller owns one reference.
  ImgBuffer* ReadFrame(int frame);
  // A new region of the frame's rectangle (frame pixels, end-exclusive,
  // inside the frame; null for the whole frame) in four 16-bit channels,
  // the fourth the alpha: stride the width padded to a multiple of 4,
  // offset 0, full size the frame's. On an interlaced shot the rows of the
  // other field are the mean of the rows above and below. The caller
  // releases it.
  ImageRegion16* GetRegion16(int frame, const RECT* rect);
  int GetWidth();
  int GetHeight();
  void GetSize(int* width, int* height);
  // The frame's valid area (ImgBuffer::GetBounds) as pixel centres in
  // -1..1 coordinates: {left, top, right, bottom}.
  void GetValidRect(int frame, double out[4]);
  // True when the cache holds the frame as the shot's settings now make it.
  bool IsFrameCached(int frame);
  // The alpha file of a reader frame, a new string the caller frees, or
  // null without a separate alpha sequence.
  char* GetAlphaFrameName(int frame);

  // The cache file's path when the shot reads through the disk cache, else
  // empty.
  void GetDiskCachePath(Str* out);
  // False unless the shot reads through the disk cache; then its size and
  // how much of it, and of the shot's range, is loaded
  // (DiskCacheStatusText).
  bool GetDiskCacheStatus(Str* out);
  // Marks every frame of the shot's disk cache not stored, so each is read
  // from the source again; nothing without a disk cache.
  void ForgetDiskCacheFrames();

  // The image rows (y & 1) of the frame's field on an interlaced shot,
  // -1 on a progressive one.
  int FieldParity(int frame);

  // The fetcher in use: the shot's own, or one a test or tool put there.
  Fetcher* GetFetcher() { return static_cast<Fetcher*>(fetcher); }

  QilI* scene;
  int shot;
  int64_t shotId = 0;
  Str imagePath;
  Str alphaPath;
  void* fetcher = nullptr;  // a Fetcher; see GetFetcher
  Reader* reader = nullptr;
  ImgBuffer* rotoMatte = nullptr;
  AlphaSequenceLoader alpha;

 private:
  Fetcher* ownFetcher = nullptr;
  ImgBuffer* lastShown = nullptr;  // held; dropped with the fetcher
  void ReleaseReader();
  void DropFetcher();
};

// The alpha (0 to 1) of the shot's frame at (u, v), -1 to 1 across its
// width and height: that of the nearest pixel (ImgBuffer::GetAlphaAt; 0
// outside the frame), on an interlaced shot of the frame's field; 0
// without images.
double SampleShotAlpha(ShotImages* images, int frame, double u, double v);

// Pixels x .. x + n - 1 of row y of the image as GetRegion16 gives them:
// four 16-bit samples a pixel, the fourth the alpha.
void GetRegionRow16(ImgBuffer* image, int x, int y, int n, uint16_t* row);

// The disk cache's status line: "%.1lf GB disk cache, %.1lf%% loaded" of
// its size in bytes and the share of stored frames (one byte a frame, 1
// stored), with "\r%.1lf%% of the active range" when the share among the
// shot's frames first .. last differs.
void DiskCacheStatusText(const Tab<uint8_t>& stored, int64_t bytes, int first, int last, Str* out);

// Hands a reader back: to the pool when it came from there, else deleted.
void GiveBackReader(Reader* reader);

// Brackets a change of what a shot's images show: undo (the record of the
// undo side, once armed) and redo (the record of the redo side) reopen
// the shot's images, or without the reopen flag evict its cached frames
// that no longer match its settings.
class UndoValidateShot : public IUndo {
 public:
  UndoValidateShot(QilI* scene, int shot, int redoSide, int armed, int reopen)
      : scene(scene), shot(shot), redoSide(redoSide), armed(armed), reopen(reopen) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override { return 40; }
  void Arm() { armed = 1; }

 private:
  void Revalidate();
  QilI* scene;
  int shot, redoSide, armed, reopen;
};

// The shot accessor's side of the images: start-up installs it with
// InstallShotImages.
extern const ShotImagesHook kShotImagesOfShots;

// The size of a shot's images when the file of its first frame (or, without
// such a frame from the reader, its image name) opens for reading; false
// otherwise. The image-coordinate upgrade of older scenes measures with it.
bool ShotImageFileSize(QilI* scene, int shot, int* width, int* height);
