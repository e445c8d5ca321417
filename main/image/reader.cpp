#include "image/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

constexpr int kDefaultWidth = 1920, kDefaultHeight = 1080, kDefaultFrames = 10;
// A side-car line is read into this many bytes; a longer one continues as
// the next line.
constexpr int kSideCarLineBytes = 20000;
// Every line of a side file becomes a whole list of the header's keys, so a
// few kilobytes of keys and blank lines would otherwise make gigabytes. Past
// this many bytes of kept keys and values (about 10,000 frames of 100 keys)
// the rest of the file is left out.
constexpr size_t kSideCarMetaBytes = size_t(128) << 20;
// What one kept entry costs beyond its texts (the entry, two heap blocks).
constexpr size_t kSideCarEntryBytes = 96;
constexpr int kMaxSide = 65536;

// The tab-separated fields of a line; a trailing empty field after the last
// tab is dropped only when asked (header lines).
void SplitFields(const char* line, Tab<Str*>* fields, bool dropTrailingEmpty) {
  const char* p = line;
  for (;;) {
    const char* tab = std::strchr(p, '\t');
    size_t n = tab ? static_cast<size_t>(tab - p) : std::strlen(p);
    if (!tab && n == 0 && dropTrailingEmpty && fields->Count() > 0) break;
    Str* f = new Str;
    f->SetMidC(p, 0, static_cast<int>(n));
    fields->Add(f);
    if (!tab) break;
    p = tab + 1;
  }
}

void FreeFields(Tab<Str*>* fields) {
  for (Str* f : *fields) delete f;
  fields->Clear();
}

// One line of at most kSideCarLineBytes - 1 characters, cut at its first
// carriage return or line feed; false at the end of the file.
bool ReadLine(std::FILE* f, char* buf) {
  if (!std::fgets(buf, kSideCarLineBytes, f)) return false;
  buf[std::strcspn(buf, "\r\n")] = 0;
  return true;
}

}  // namespace

uint64_t FileModificationTime(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  uint64_t t = 0;
  if (fstat(fd, &st) == 0) t = FileTimeFromPosix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  ::close(fd);
  return t;
}

// ---------------------------------------------------------------------------
// Reader

Reader::~Reader() {
  for (ImgMetadata* m : frameMeta) delete m;
}

void* Reader::GetClientData() { return clientData; }
void Reader::SetClientData(void* data) { clientData = data; }

void Reader::SetPath(const Str& p) {
  path = p;
  fileTime = path.IsEmpty() ? 0 : FileModificationTime(path.Text());
}

int Reader::GetPath(Str* out) {
  *out = path;
  return out->Len();
}

int Reader::IsPath(const Str& p) { return std::strcmp(p.Text(), path.Text()) == 0 ? 1 : 0; }

int Reader::IsPoolable() {
  if (path.IsEmpty()) return 0;
  Str name;
  path.SplitPath(nullptr, nullptr, &name, nullptr);
  if (name.StartsWith(kEmptyShotPrefix)) return 1;
  int fd = ::open(path.Text(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ::close(fd);
  return FileModificationTime(path.Text()) == fileTime ? 1 : 0;
}

namespace {
void LogSideCarCut(const Str& sideCar, int linesKept) {
  if (!TheErrorLog) return;
  Str text;
  text.Printf("Side file %s holds more metadata than can be kept: only its first %d lines are used",
              sideCar.Text(), linesKept);
  ErrorLog::Log(TheErrorLog, text);
}
}  // namespace

void Reader::ReadSideCarMeta(const char* p) {
  Str folder, name, sideCar;
  Str(p).SplitPath(nullptr, &folder, &name, nullptr);
  name.Append("_meta");
  sideCar.MakePath(nullptr, folder, name, "txt");
  std::FILE* f = OpenRegularFile(sideCar.Text());
  if (!f) return;
  char* line = static_cast<char*>(std::malloc(kSideCarLineBytes));
  Tab<Str*> keys, values, fields;
  const int before = frameMeta.Count();
  if (line && ReadLine(f, line)) {
    SplitFields(line, &keys, true);
    for (int i = 0; i < keys.Count(); ++i) values.Add(new Str);
    size_t kept = 0;
    while (ReadLine(f, line)) {
      SplitFields(line, &fields, false);
      for (int i = 0; i < fields.Count() && i < keys.Count(); ++i)
        if (!fields[i]->IsEmpty()) *values[i] = *fields[i];
      FreeFields(&fields);
      size_t bytes = 0;
      for (int i = 0; i < keys.Count(); ++i)
        if (!keys[i]->IsEmpty())
          bytes += static_cast<size_t>(keys[i]->Len()) + values[i]->Len() + kSideCarEntryBytes;
      if (bytes > kSideCarMetaBytes - kept) {
        LogSideCarCut(sideCar, frameMeta.Count());
        break;
      }
      kept += bytes;
      ImgMetadata* list = new ImgMetadata;
      for (int i = 0; i < keys.Count(); ++i)
        if (!keys[i]->IsEmpty()) list->Set(keys[i]->Text(), values[i]->Text());
      frameMeta.Add(list);
    }
  }
  FreeFields(&keys);
  FreeFields(&values);
  std::free(line);
  // The frames' metadata comes whole or not at all: a read that failed
  // leaves none of this file's.
  if (std::ferror(f)) {
    SayReadFailed(sideCar.Text(), errno, "no frame's metadata was taken from it");
    for (int i = before; i < frameMeta.Count(); ++i) delete frameMeta[i];
    frameMeta.SetCount(before);
  }
  std::fclose(f);
}

void Reader::AttachFrameMeta(ImgBuffer* buffer, int frame) {
  int n = frameMeta.Count();
  int idx = (n == 0 || frame < n) ? frame : n - 1;
  if (buffer && idx >= 0 && idx < n) buffer->MetaMerge(frameMeta[idx]);
}

void Reader::SetWriteIndex(int) {}
int Reader::AllowsParallelReads() { return 0; }

void Reader::StoppedReason(Str* text) { *text = "its reader has stopped"; }
int Reader::CheckRelocated(HWND, Str*) { return 0; }
bool Reader::LoadFrameBytes(int, FrameBytes*, const ReadOptions*) { return false; }
ImgBuffer* Reader::DecodeFrameBytes(int, const FrameBytes&, const ReadOptions*) { return nullptr; }
char* Reader::GetFrameFileName(int) { return nullptr; }
int Reader::FirstFrameNumber() { return 0; }

// ---------------------------------------------------------------------------
// NullReader

int NullReader::Open(Str*) { return 1; }
int NullReader::Width() { return kDefaultWidth; }
int NullReader::Height() { return kDefaultHeight; }
double NullReader::FrameRate() { return PrefDouble(kPrefDefaultFPS); }
double NullReader::ImageAspect() { return static_cast<double>(kDefaultWidth) / kDefaultHeight; }
int NullReader::FrameCount() { return kDefaultFrames; }
int NullReader::TypeCode() { return kReaderNull; }
int NullReader::AllowsParallelReads() { return 1; }
ImgBuffer* NullReader::ReadFrame(int, const ReadOptions*) {
  return NewEmptyImgBuffer(Width(), Height());
}

// ---------------------------------------------------------------------------
// EmptyReader

EmptyReader::EmptyReader()
    : width(kDefaultWidth),
      height(kDefaultHeight),
      frameCount(kDefaultFrames),
      aspect(16.0 / 9.0),
      frameRate(PrefDouble(kPrefDefaultFPS)),
      typeCode(kReaderEmpty) {}

int EmptyReader::Open(Str* name) {
  int w, h, n;
  double a, rate;
  if (CScan(name->Text(), "empty_shot_%d_%d_%lg_%d_%lg", &w, &h, &a, &n, &rate) < 5) return 0;
  // The name is outside input (a scene file can hold any): a size no buffer
  // can have is refused rather than handed to the frame cache.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return 0;
  width = w;
  height = h;
  frameCount = n;
  frameRate = rate;
  aspect = a < 0 ? static_cast<double>(w) / h * -a : a;
  return 1;
}

int EmptyReader::Width() { return width; }
int EmptyReader::Height() { return height; }
double EmptyReader::FrameRate() { return frameRate; }
double EmptyReader::ImageAspect() { return aspect; }
int EmptyReader::FrameCount() { return frameCount; }
int EmptyReader::TypeCode() { return typeCode; }
int EmptyReader::AllowsParallelReads() { return 1; }
ImgBuffer* EmptyReader::ReadFrame(int, const ReadOptions*) {
  return NewEmptyImgBuffer(width, height);
}
