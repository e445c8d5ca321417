/*
 * Turns an image list, a numbered sequence or a single still into frames of one size. Open fills
 * files, from the list or by probing successive names, then settles the size to which Fitted
 * brings each image read later. files and sizes run in parallel, and equal counts are taken as the
 * sign that the images have been measured. relocation and pendingList carry a list that needs
 * rewriting from Open to CheckRelocated, which therefore has to come after it.
 */
#include "image/ifl.h"

#include <cstdlib>
#include <utility>

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "image/capsule.h"
#include "image/imgbuffer.h"
#include "image/numname.h"
#include "image/placeholder.h"
#include "image/readimage.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

IFLSaveDialogFn IFLSaveDialog = nullptr;

namespace {

constexpr useconds_t kProbeRetryMicros = 25000;

const char* const kRelocatedText =
    "The IFL's images are not at their original locations,\rbut have been found with the IFL "
    "itself. "
    "\rRe-write the IFL?";
const char* const kNotWrittenText = "The IFL file could not be written, select a new location?\r";

bool CanRead(const char* path) {
  std::FILE* f = OpenRegularFile(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

// One line of any length without its trailing CR and LF; false at the end.
bool ReadListLine(std::FILE* f, char** line, size_t* cap) {
  if (getline(line, cap, f) < 0) return false;
  // A NUL ends the text as it ends the entry's path.
  size_t n = std::strlen(*line);
  while (n > 0 && ((*line)[n - 1] == '\n' || (*line)[n - 1] == '\r')) (*line)[--n] = 0;
  return true;
}

// Frame rate from the image's metadata; 0 when it names none or a rate no
// clock can run at.
double RateFromMeta(ImgBuffer* img) {
  double rate = 0, num, den;
  if (img->MetaHas("rational_framesPerSecond") &&
      CScan(img->MetaFind("rational_framesPerSecond"), "%lg/%lg", &num, &den) == 2) {
    // 24000/1001 gives about 23.976. A pair that parses with den at 0 or below leaves the rate at
    // 0, and the keys below are not tried; they serve only when the pair is absent or does not
    // parse.
    if (den > 0) rate = num / den;
  } else {
    for (const char* key : {"double_framesPerSecond", "float_framesPerSecond", "framesPerSecond"}) {
      if (!img->MetaHas(key)) continue;
      if (CScan(img->MetaFind(key), "%lg", &rate) != 1) rate = 0;
      // The first key present decides, even when its text does not parse.
      break;
    }
  }
  // Written as a negation so that a not-a-number, which fails every comparison, is caught together
  // with negative rates.
  if (!(rate >= 0) || std::isinf(rate)) rate = 0;
  return rate;
}

const ReadOptions kProbeOptions = {0, 0, 0};

}  // namespace

IFLReader::~IFLReader() { FreeFiles(); }

void IFLReader::FreeFiles() {
  // The entries come from strdup, so they are released with free.
  for (char* f : files) std::free(f);
  files.Clear();
}

// Leaves sizes alone: after a measured list grows, the counts differ and the next ScanImageSizes
// measures every file again.
void IFLReader::AddFile(const char* file) { files.Add(strdup(file)); }

void IFLReader::RemoveFile(int idx) {
  std::free(files[idx]);
  files.RemoveAt(idx);
  // sizes may be shorter than files, or empty, when the list has not been measured.
  if (idx < sizes.Count()) sizes.RemoveAt(idx);
}

void IFLReader::InsertFile(int idx, const char* file) {
  // Must be taken before files grows. Two empty lists count as measured, so a first insertion is
  // probed at once.
  const bool measured = sizes.Count() == files.Count();
  files.Add(nullptr);
  // Moves from the end downwards so that no entry is overwritten before it has been copied: a, b,
  // c with idx 1 becomes a, x, b, c.
  for (int i = files.Count() - 1; i > idx; --i) files[i] = files[i - 1];
  files[idx] = strdup(file);
  if (!measured) return;  // the next scan measures them all
  sizes.Add(Size{0, 0});
  for (int i = sizes.Count() - 1; i > idx; --i) sizes[i] = sizes[i - 1];
  // Until this call, the slot at idx does not hold the new file's size.
  ProbeImageSize(this, idx);
}

void IFLReader::SwapFiles(int a, int b) {
  std::swap(files[a], files[b]);
  if (a < sizes.Count() && b < sizes.Count()) std::swap(sizes[a], sizes[b]);
}

int ReadIFLFile(IFLReader* reader, const char* path) {
  std::FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  // The count and the pad mode are kept so that a failed read can be undone, leaving entries the
  // reader already had.
  const int before = reader->FileCount();
  const int padMode = reader->PadMode();
  char* line = nullptr;
  size_t cap = 0;
  while (ReadListLine(f, &line, &cap)) {
    if (line[0] != ';') {
      reader->AddFile(line);
      continue;
    }
    // The longer directive is tested first because "; PAD" is also the start of "; PADDBL". When a
    // list has several directives, the last one wins.
    if (std::strncmp(line, "; PADDBL", 8) == 0)
      reader->SetPadMode(2);
    else if (std::strncmp(line, "; RESIZE", 8) == 0)
      reader->SetPadMode(3);
    else if (std::strncmp(line, "; PAD", 5) == 0)
      reader->SetPadMode(1);
  }
  std::free(line);
  // Half a list is another shot: a read that failed takes none of it (and a
  // later save cannot write the half back over the whole).
  if (std::ferror(f)) {
    SayReadFailed(path, errno, "its images were not taken");
    std::fclose(f);
    while (reader->FileCount() > before) reader->RemoveFile(reader->FileCount() - 1);
    reader->SetPadMode(padMode);
    return 0;
  }
  std::fclose(f);
  // Set only after the whole list was read, so a failed read keeps the former list path.
  reader->listPath = path;
  return 1;
}

int WriteIFLFile(IFLReader* reader, const char* path) {
  std::FILE* f = path ? OpenReplacing(path) : nullptr;
  if (!f) return 0;
  static const char* const kDirective[4] = {nullptr, "; PAD", "; PADDBL", "; RESIZE"};
  int mode = reader->PadMode();
  bool ok = true;
  // The range test also guards the index into the four-entry table; any other mode writes no
  // directive.
  if (mode >= 1 && mode <= 3) ok = std::fprintf(f, "%s\n", kDirective[mode]) >= 0;
  for (int i = 0; ok && i < reader->FileCount(); ++i)
    ok = std::fprintf(f, "%s\n", reader->File(i)) >= 0;
  // The result of CloseReplacing replaces ok, so a failure it reports at the close makes the whole
  // write count as failed.
  ok = CloseReplacing(f, ok);
  return ok ? 1 : 0;
}

void ProbeImageSize(IFLReader* reader, int idx) {
  // sizes must already have a slot at idx; this function fills it but does not add it.
  ImgBuffer* img = ReadImageFile(reader->files[idx], &kProbeOptions, nullptr);
  IFLReader::Size s = {0, 0};
  if (img) {
    s = {img->Wid(), img->Hei()};
    delete img;
  }
  reader->sizes[idx] = s;
}

void ScanImageSizes(IFLReader* reader) {
  int n = reader->files.Count();
  // Only the count is compared, so a file changed on disk under the same entry is not measured
  // again here.
  if (reader->sizes.Count() != n) {
    reader->sizes.SetCount(n);
    for (int i = 0; i < n; ++i) ProbeImageSize(reader, i);
  }
  int maxW = 0, maxH = 0, minW = 1000000, minH = 1000000;
  for (const IFLReader::Size& s : reader->sizes) {
    if (s.w > maxW) maxW = s.w;
    if (s.h > maxH) maxH = s.h;
    if (s.w < minW) minW = s.w;
    if (s.h < minH) minH = s.h;
  }
  reader->width = maxW;
  reader->height = maxH;
  reader->aspect = maxH > 0 ? static_cast<double>(maxW) / maxH : 0;
  reader->frameCount = n;
  // Sizes 1920x1080 and 1280x720 give a 1920x1080 list and mode 1. An unreadable file counts as
  // 0x0, so it too makes the sizes differ.
  reader->SetPadMode(n > 0 && (minW != maxW || minH != maxH) ? 1 : 0);
}

int IFLReader::ProbeSequence(Str* p) {
  Str name(*p);
  for (;;) {
    bool found = CanRead(name);
    if (!found) {
      // Each missing name costs this wait once, including the one that ends the sequence. A gap
      // ends it as well: with frames 1, 2 and 4 present, only 1 and 2 are taken.
      usleep(kProbeRetryMicros);  // a network share may show a file late
      found = CanRead(name);
    }
    if (!found) break;
    AddFile(name);
    NextNumberedName(&name);
  }
  if (files.Count() == 0) return 0;
  if (PrefInt(kPrefWriteIFL)) {
    Str folder, base, list;
    p->SplitPath(nullptr, &folder, &base, nullptr);
    list.MakePath(nullptr, folder, base, ".ifl");
    *p = list;
    if (WriteIFLFile(this, list)) {
      listPath = list;
    } else {
      // A list that cannot be written does not fail the open: the files found are still used, and
      // CheckRelocated asks for another place later.
      pendingList = list;
      relocation = 2;
    }
  }
  return 1;
}

// Needs at least one entry in files. An unreadable first image makes Open fail, whereas
// ScanImageSizes tolerates unreadable files.
int IFLReader::MeasureFirst() {
  ImgBuffer* img = ReadImageFile(files[0], &kProbeOptions, nullptr);
  if (!img) return 0;
  width = img->Wid();
  height = img->Hei();
  aspect = height > 0 ? static_cast<double>(width) / height : 0;
  double pixelAspect;
  // A 1440x1080 image with a pixel aspect of 1.3333 gets an image aspect of about 1.7778. Zero,
  // negative or unparsable values leave the square-pixel aspect.
  if (img->MetaHas("pixelAspect") &&
      CScan(img->MetaFind("pixelAspect"), "%lg", &pixelAspect) == 1 && pixelAspect > 0)
    aspect *= pixelAspect;
  frameCount = files.Count();
  frameRate = RateFromMeta(img);
  delete img;
  return 1;
}

int IFLReader::Open(Str* p) {
  if (p->IsEmpty()) return 0;
  Str folder, name, ext;
  p->SplitPath(nullptr, &folder, &name, &ext);
  if (AsciiCaseCompare(ext.Text(), ".ifl") == 0) {
    if (!ReadIFLFile(this, *p) || files.Count() == 0) return 0;
    // Only the first entry is tested. If it is missing but a file of its name lies beside the
    // list, every entry is redirected to the list's folder without a check of its own.
    if (!CanRead(files[0])) {
      Str entryName, entryExt, moved;
      Str(files[0]).SplitPath(nullptr, nullptr, &entryName, &entryExt);
      entryName.AppendStr(entryExt);
      moved.MakePath(nullptr, folder, entryName, nullptr);
      if (CanRead(moved)) {
        for (char*& file : files) {
          Str own, ownExt, redirected;
          Str(file).SplitPath(nullptr, nullptr, &own, &ownExt);
          own.AppendStr(ownExt);
          redirected.MakePath(nullptr, folder, own, nullptr);
          std::free(file);
          file = strdup(redirected);
        }
        pendingList = listPath;
        relocation = 1;
      }
    }
  } else if (!ProbeSequence(p)) {
    return 0;
  }
  if (PadMode() != 0)
    ScanImageSizes(this);
  else if (!MeasureFirst())
    return 0;
  ReadSideCarMeta(*p);
  Str digits;
  GetNameDigits(digits, Str(files[0]));
  long long first = 0;
  // Stopping at a billion keeps the value below ten billion, well within long long, before it is
  // clamped to the int32 range. Digits "0101" give 101, and no digits give 0.
  for (int i = 0; i < digits.Len() && first < 1000000000; ++i)
    first = first * 10 + (digits[i] - '0');
  firstFrame = static_cast<int32_t>(first < 2147483647 ? first : 2147483647);
  return 1;
}

int IFLReader::Width() { return width; }
int IFLReader::Height() { return height; }
double IFLReader::FrameRate() { return frameRate; }
double IFLReader::ImageAspect() { return aspect; }
int IFLReader::FrameCount() { return frameCount; }
int IFLReader::TypeCode() { return kReaderImageList; }
int IFLReader::AllowsParallelReads() { return 1; }
int IFLReader::FirstFrameNumber() { return firstFrame; }

char* IFLReader::GetFrameFileName(int frame) {
  // Unlike FileOf, this does not let a single still stand for later frames: they get null. The
  // name returned is a strdup copy, for the caller to free.
  if (frame < 0 || frame >= files.Count()) return nullptr;
  return strdup(files[frame]);
}

int IFLReader::FileOf(int frame) const {
  if (frame < 0) return -1;
  if (frame < files.Count()) return frame;
  return files.Count() == 1 ? 0 : -1;  // one still stands for every frame
}

ImgBuffer* IFLReader::EmptyFrame() const {
  // Null when no size is known.
  return width > 0 && height > 0 ? NewEmptyImgBuffer(width, height) : nullptr;
}

ImgBuffer* IFLReader::ReadFrame(int frame, const ReadOptions* options) {
  const int file = FileOf(frame);
  return file < 0 ? EmptyFrame() : Fitted(ReadImageFile(files[file], options, nullptr), frame);
}

bool IFLReader::LoadFrameBytes(int frame, FrameBytes* out, const ReadOptions*) {
  const int file = FileOf(frame);
  return file >= 0 && LoadImageFileBytes(files[file], out);
}

ImgBuffer* IFLReader::DecodeFrameBytes(int frame, const FrameBytes& in, const ReadOptions* options) {
  return Fitted(in.decode ? in.decode(in.bytes.data(), in.bytes.size(), options) : nullptr, frame);
}

// Takes over img: the caller must use only the returned pointer, since an oversized image is
// deleted here and a smaller one is wrapped in a capsule.
ImgBuffer* IFLReader::Fitted(ImgBuffer* img, int frame) {
  if (!img) return nullptr;
  AttachFrameMeta(img, frame);
  int w = img->Wid(), h = img->Hei();
  if (w == width && h == height) return img;
  if (w > width || h > height) {
    delete img;
    return EmptyFrame();
  }
  int expected = 0;
  // Parallel reads may arrive here together, hence the atomic exchange. It changes only mode 0 to
  // 1, so modes 2 and 3 survive.
  padMode.compare_exchange_strong(expected, 1, std::memory_order_relaxed);
  // A 1280x720 image in a 1920x1080 list is placed at (320, 180). An odd difference is halved
  // downwards.
  return new ImgCapsule(img, width, height, (width - w) / 2, (height - h) / 2);
}

// Returns -1 when the user cancels, 1 when the list was saved at a chosen place and *p changed to
// it, and 0 otherwise. Where the user declines, relocation stays set, so a later call asks again.
int IFLReader::CheckRelocated(HWND owner, Str* p) {
  if (relocation == 0) return 0;
  UINT buttons = MB_OKCANCEL;
  if (relocation == 1) {
    int answer =
        MessageBox(owner, kRelocatedText, kSequenceReaderCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return -1;
    if (answer == IDNO) return 0;
    // Success returns 0 rather than 1 because the list is rewritten under its own path and *p need
    // not change.
    if (WriteIFLFile(this, pendingList)) {
      relocation = 0;
      return 0;
    }
    buttons = MB_YESNOCANCEL;
  }
  for (;;) {
    int answer =
        MessageBox(owner, kNotWrittenText, kSequenceReaderCaption, buttons | MB_ICONQUESTION);
    if (answer == IDCANCEL) return -1;
    if (answer == IDNO) return 0;
    // The save dialog starts from the path that could not be written.
    Str chosen(pendingList);
    if (!IFLSaveDialog || !IFLSaveDialog(&chosen, MainWindow)) return 0;
    if (WriteIFLFile(this, chosen)) {
      *p = chosen;
      listPath = chosen;
      relocation = 0;
      return 1;
    }
    // A failed write at the chosen place asks again, until a write succeeds or the user gives up.
    buttons = MB_OKCANCEL;
  }
}
