// IFLReader: the reader of every shot that is not a movie or camera-raw
// clip: an image list (".ifl", one image path per line), a numbered
// sequence given by one of its files, or a single still. Frames are read
// through ReadImageFile; a discovered sequence is written as an ".ifl"
// beside it when the preference "writeIFL" is on.
//
// List file: one entry per line; "; PADDBL" sets pad mode 2, "; RESIZE" 3,
// "; PAD" 1, other ";" lines are comments; every other line (an empty one
// too) is a frame's path as written. Written form: the directive of the
// pad mode (none for 0), then each path and "\n". Lines have no length
// limit here.
//
// Pad modes: 0 none, 1 PAD, 2 PADDBL, 3 RESIZE. The three make the reader
// measure every image; only PAD pads, the others are kept and written back.
#pragma once

#include <atomic>
#include <cstdint>

#include "image/reader.h"

class QilI;

class IFLReader : public Reader {
 public:
  IFLReader() = default;
  ~IFLReader() override;

  // Empty path: 0. ".ifl": the list (entries moved beside the list are
  // redirected there and the list marked for rewriting). Any other path:
  // probes it and its numbered successors. Then size and rate from the
  // first image (or every image with a pad mode), the side-car of the path
  // as it now stands, and the first frame number. The path becomes the
  // written list's when one was written.
  int Open(Str* path) override;
  int Width() override;
  int Height() override;
  double FrameRate() override;
  double ImageAspect() override;
  int FrameCount() override;
  int TypeCode() override;
  int AllowsParallelReads() override;
  // Offers to rewrite a relocated list, or to place a list that could not
  // be written; see Reader.
  int CheckRelocated(HWND owner, Str* path) override;
  // Frames before 0 (and past the end of a list of several files) are empty
  // images of the list's size; one file stands for every frame. A smaller
  // image is centred (and sets pad mode 1), a larger one is an empty frame.
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;
  // The frame's file when its format decodes from memory (LoadImageFileBytes).
  bool LoadFrameBytes(int frame, FrameBytes* out, const ReadOptions* options) override;
  ImgBuffer* DecodeFrameBytes(int frame, const FrameBytes& in, const ReadOptions* options) override;
  char* GetFrameFileName(int frame) override;
  int FirstFrameNumber() override;

  int PadMode() const { return padMode.load(std::memory_order_relaxed); }
  int RelocationState() const { return relocation; }
  const Str& PendingListPath() const { return pendingList; }
  const Str& ListPath() const { return listPath; }
  int FileCount() const { return files.Count(); }
  const char* File(int idx) const { return files[idx]; }
  void AddFile(const char* file);
  // The survey editor's changes: a file and its measured size together.
  void RemoveFile(int idx);
  // Inserts before idx (idx = count appends) and measures the file.
  void InsertFile(int idx, const char* file);
  void SwapFiles(int a, int b);
  void SetPadMode(int mode) { padMode.store(mode, std::memory_order_relaxed); }

  // Reads the list into the reader (appending entries, setting the pad
  // mode) and records it as the list path; 0 when it does not open.
  friend int ReadIFLFile(IFLReader* reader, const char* path);
  friend void ScanImageSizes(IFLReader* reader);
  friend void ProbeImageSize(IFLReader* reader, int idx);

  // The survey editor's link (scene and shot, -1 none).
  QilI* editorScene = nullptr;
  int editorShot = -1;

 private:
  // The file of a frame, or -1 for an empty frame.
  int FileOf(int frame) const;
  ImgBuffer* EmptyFrame() const;
  // A frame's image as read from its file, with its side-car metadata and
  // fitted to the list's size (null stays null).
  ImgBuffer* Fitted(ImgBuffer* img, int frame);
  struct Size {
    int32_t w, h;
  };
  int ProbeSequence(Str* path);
  int MeasureFirst();
  void FreeFiles();

  std::atomic<int32_t> padMode{0};
  int32_t width = 0, height = 0;
  double frameRate = 0;
  double aspect = 0;
  int32_t frameCount = 0;
  Str pendingList;
  int32_t relocation = 0;  // 0 none, 1 images found beside the list, 2 list not written
  Tab<char*> files;
  int32_t firstFrame = 0;
  Str listPath;
  Tab<Size> sizes;
};

int ReadIFLFile(IFLReader* reader, const char* path);
// Writes the reader's pad mode and files; 0 when the file cannot be made.
int WriteIFLFile(IFLReader* reader, const char* path);
// Measures every file (when the size list is not complete), takes the
// largest width and height, and sets pad mode 1 when sizes differ, else 0.
void ScanImageSizes(IFLReader* reader);
// Reads one file and records its size, (0, 0) when it does not read.
void ProbeImageSize(IFLReader* reader, int idx);

// The save dialog through which CheckRelocated asks for a new list place:
// (path in and out, owner) -> true when the user chose one. Installed by
// the toolkit's file dialogs at start-up; without it the dialog counts as
// cancelled.
typedef bool (*IFLSaveDialogFn)(Str* path, HWND owner);
extern IFLSaveDialogFn IFLSaveDialog;

constexpr const char* kSequenceReaderCaption = "Quillmere Image Sequence Reader";
