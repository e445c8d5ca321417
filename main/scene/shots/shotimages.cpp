/*
 * Turns a shot row into pixels. Open joins a reader, an alpha sequence and a fetcher; the frame
 * methods build a FetchSpec from the row's settings at each call and ask the fetcher for it, and
 * the size, bounds, region and alpha queries rest on GetFrame. A frame handed out carries one
 * reference that the receiver releases. The fetcher works over the reader, so it is shut down
 * before the reader is given back. The functions behind the hook match these objects to the
 * scene's rows when the shots change.
 */
#include "scene/shots/shotimages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "image/baff.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "image/reader.h"
#include "image/readerpool.h"
#include "image/region16.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {
constexpr int kDefaultWidth = 1920, kDefaultHeight = 1080;

// The added reference is the caller's, so a blank frame is released just like a fetched one.
ImgBuffer* BlankFrame() {
  ImgBuffer* img = NewEmptyImgBuffer(kDefaultWidth, kDefaultHeight);
  img->AddRef();
  return img;
}

// The naming mode of the alpha sequence for a reader type.
int AlphaNamingMode(int typeCode) {
  if (typeCode == kReaderImageList) return 1;
  if (typeCode == kReaderDNG) return 2;
  return 3;
}
}  // namespace

// shotId stays 0 when the row has no stored id of the long type.
ShotImages::ShotImages(QilI* sc, int s) : scene(sc), shot(s) {
  if (scene->GetSafeType(A_SHOT, shot, ShotF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &shotId, 8, A_SHOT, shot, ShotF::UniqueId);
}

ShotImages::~ShotImages() { Close(); }

// Client data is what marks a pooled reader. Null is accepted, so ReleaseReader can call this
// without a check.
void GiveBackReader(Reader* reader) {
  if (!reader) return;
  if (reader->GetClientData())
    ReaderPool::Release(reader);
  else
    delete reader;
}

void ShotImages::ReleaseReader() {
  GiveBackReader(reader);
  reader = nullptr;
}

// Must run before ReleaseReader, because the fetcher was built over that reader. Only the shot's
// own fetcher is shut down and deleted; one put into the public field from outside stays there and
// stays its owner's.
void ShotImages::DropFetcher() {
  if (lastShown) lastShown->Release();
  lastShown = nullptr;
  if (!ownFetcher) return;
  ownFetcher->Shutdown();
  if (fetcher == ownFetcher) fetcher = nullptr;
  delete ownFetcher;
  ownFetcher = nullptr;
}

void ShotImages::Open(const Str& image, const Str& alphaName) {
  imagePath = image;
  alphaPath = alphaName;
  // The new reader is opened while the old one is still held, so a file used by both does not lose
  // its last user in between.
  Reader* next = scene->OpenShotReader(shot, image);
  DropFetcher();
  ReleaseReader();
  reader = next;
  if (!reader) return;
  // The naming mode comes from the source reader's type, so this precedes AttachDiskCache: a shot
  // that reads through the disk cache answers kReaderBAFF, which would give mode 3 even for an
  // image list or DNG.
  alpha.Setup(image, AlphaNamingMode(reader->TypeCode()), alphaName);
  if (reader->TypeCode() != kReaderBAFF) reader = AttachDiskCache(reader, image.Text());
  int f = scene->GetShotFieldFactor(shot);
  int start = scene->GetInt(A_SHOT, shot, ShotF::Start), stop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  // Shot frames are turned into reader frames before counting: start 10, stop 21 and factor 2 give
  // 10 - 5 + 1 = 6. A reversed range could give zero or less, so the fetcher gets at least 1.
  int frames = stop / f - start / f + 1;
  ownFetcher = new Fetcher(reader, frames > 0 ? frames : 1, image, alpha);
  fetcher = ownFetcher;
  // With no thread to read it (said by the fetcher), the shot stays with
  // its empty frames, as with no reader.
  if (!ownFetcher->HasWorkers()) DropFetcher();
}

// Each pointer is null after its release, so a second call, such as the destructor's after
// ReleaseImages, does nothing more.
void ShotImages::Close() {
  DropFetcher();
  ReleaseReader();
  if (rotoMatte) {
    rotoMatte->Release();
    rotoMatte = nullptr;
  }
  imagePath.Empty();
  alphaPath.Empty();
}

bool ShotImages::IsCurrent() {
  if (!reader) return false;
  Str name;
  if (scene->GetSafeType(A_SHOT, shot, ShotF::Name) == DT_STR) scene->GetString(&name, A_SHOT, shot, ShotF::Name);
  return reader->IsPath(name) && reader->IsPoolable();
}

ImgBuffer* ShotImages::GetFrame(int frame, int option) {
  Fetcher* f = GetFetcher();
  if (!f) return BlankFrame();
  FetchSpec spec;
  FetchSpec::Build(&spec, scene, shot, frame, EARLY_STAGE);
  ImgBuffer* cached = f->Fetch(spec);
  if (!cached) return BlankFrame();
  // Without raw caching, or with no preprocessor installed, the fetched image is the final one and
  // its reference passes to the caller.
  if (!TheFramePrefs.rawcache.load() || !FetchServices().preprocess) return cached;
  // Raw caching keeps the early image; the rest of the preprocessing runs
  // here, on the calling thread.
  FetchSpec late;
  FetchSpec::Build(&late, scene, shot, frame, LATE_STAGE);
  PrepSpecHolder holder{&late};
  ImgBuffer* out = FetchServices().preprocess(&holder, option, cached, 1);
  if (out) {
    // The preprocessed image takes over what later calls read from it: GetShownFrame tests
    // standIn, and GetShotFrameDepth reports the source depth.
    out->frame = cached->frame;
    out->standIn = cached->standIn;
    out->SetSourceDepth(cached->GetSourceDepth());
    out->AddRef();
  }
  // Released last, after its fields are copied. Should the preprocessor return this same buffer,
  // the reference added above keeps it alive.
  cached->Release();
  return out;
}

ImgBuffer* ShotImages::GetShownFrame(int frame) {
  ImgBuffer* img = GetFrame(frame, 0);
  if (!img) return nullptr;
  if (!img->standIn) {
    // The reference from GetFrame goes to the caller; this added one belongs to lastShown.
    img->AddRef();
    if (lastShown) lastShown->Release();
    lastShown = img;
    return img;
  }
  Fetcher* f = GetFetcher();
  if (!lastShown || !f || !f->ReaderStopped()) return img;
  img->Release();
  lastShown->AddRef();
  return lastShown;
}

ImgBuffer* ShotImages::ReadFrame(int frame) {
  Fetcher* f = GetFetcher();
  if (!f) return nullptr;
  FetchSpec spec;
  // This spec supplies only the reader's frame number and the read parameters; no cache lookup is
  // made with it.
  FetchSpec::Build(&spec, scene, shot, frame, FULL_STAGE);
  ImgBuffer* img = f->ReadRawFrame(spec.frame, spec.ReadParams());
  if (img) img->AddRef();
  return img;
}

void GetRegionRow16(ImgBuffer* image, int x, int y, int n, uint16_t* row) { image->GetRowRgba16(x, y, n, row); }

ImageRegion16* ShotImages::GetRegion16(int frame, const RECT* rect) {
  ImgBuffer* img = GetFrame(frame, 0);
  if (!img) img = BlankFrame();
  RECT r = rect ? *rect : RECT{0, 0, img->Wid(), img->Hei()};
  int w = r.right - r.left, h = r.bottom - r.top;
  // Rounds the width up to a multiple of 4: 718 becomes 720, and 720 stays.
  int stride = (w + 3) & ~3;
  ImageRegion16* region = ReserveRegionBlock(nullptr, r.left, r.top, w, h, stride);
  region->fullWidth = img->Wid();
  region->fullHeight = img->Hei();
  const int parity = FieldParity(frame);
  Tab<uint16_t> above, below;
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* out = region->At(r.left, y);
    if (parity < 0 || (y & 1) == parity) {
      GetRegionRow16(img, r.left, y, w, out);
      continue;
    }
    // A row of the other field: the mean of its neighbours, which belong to
    // this one.
    above.SetCount(4 * w);
    below.SetCount(4 * w);
    // At the first and last rows the clamp puts the row itself in place of the missing neighbour:
    // row 0 with parity 1 becomes the mean of rows 0 and 1.
    GetRegionRow16(img, r.left, std::max(y - 1, 0), w, above.begin());
    GetRegionRow16(img, r.left, std::min(y + 1, img->Hei() - 1), w, below.begin());
    // The sum is formed as int, so two samples of 65535 do not overflow before the halving.
    for (int k = 0; k < 4 * w; ++k) out[k] = static_cast<uint16_t>((above[k] + below[k]) / 2);
  }
  img->Release();
  return region;
}

int ShotImages::FieldParity(int frame) {
  const int mode = scene->GetSafeType(A_SHOT, shot, ShotF::Interlace) == DT_INT
                       ? scene->GetInt(A_SHOT, shot, ShotF::Interlace)
                       : 0;
  if (mode < 1 || mode > 4) return -1;
  // Modes 1 and 2 change parity with the frame, 3 and 4 keep it fixed, and 2 and 4 are inverted.
  // Frame 5 gives 1, 0, 0, 1 for modes 1 to 4; frame 4 gives 0, 1, 0, 1.
  return ((mode == 1 || mode == 2) ? (frame & 1) : 0) ^ ((mode == 2 || mode == 4) ? 1 : 0);
}

// The pixel nearest to the position, as the roto object bands expect of a
// matte; on an interlaced shot the row of the field in the position's row
// pair.
double SampleShotAlpha(ShotImages* images, int frame, double u, double v) {
  if (!images || !std::isfinite(u) || !std::isfinite(v)) return 0;
  ImgBuffer* img = images->GetFrame(frame, 0);
  if (!img) return 0;
  // Pixel centres lie on whole numbers, so u = -1 is -0.5, the outer edge of the first pixel, and
  // u = 0 on a width of 1920 is 959.5.
  const double x = (u + 1) / 2 * img->Wid() - 0.5;
  double y = (v + 1) / 2 * img->Hei() - 0.5;
  const int parity = images->FieldParity(frame);
  // Moves y to the field's row in its pair and keeps the fraction: 10.3 with parity 1 becomes
  // 11.3, and 11.2 with parity 0 becomes 10.2. The limit keeps the conversion to an integer in
  // range.
  if (parity >= 0 && std::fabs(y) < 1e9) {
    const double n = std::nearbyint(y);
    y = y - n + ((static_cast<int64_t>(n) & ~int64_t{1}) | parity);
  }
  const double result = img->GetAlphaAt(x, y);
  img->Release();
  return result;
}

void ShotImages::GetSize(int* width, int* height) {
  Fetcher* f = GetFetcher();
  if (!f) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
    return;
  }
  f->GetImageSize(width, height);
  // A width of 4 or less is not taken as the image size; a frame is then fetched and measured
  // instead, so a size query can cost a frame fetch.
  if (*width > 4) return;
  // A shot may start before its first image; the size is that of frame 0.
  const int first = scene->GetInt(A_SHOT, shot, ShotF::Start) / scene->GetShotFieldFactor(shot);
  ImgBuffer* img = GetFrame(first > 0 ? first : 0, 0);
  if (!img) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
    return;
  }
  *width = img->Wid();
  *height = img->Hei();
  img->Release();
}

int ShotImages::GetWidth() {
  int w, h;
  GetSize(&w, &h);
  return w;
}

int ShotImages::GetHeight() {
  int w, h;
  GetSize(&w, &h);
  return h;
}

// The frame's own bounds: a padded frame (a capsule around the picture)
// is valid only where its source lies.
void ShotImages::GetValidRect(int frame, double out[4]) {
  ImgBuffer* img = GetFrame(frame, 0);
  RECT b{0, 0, kDefaultWidth, kDefaultHeight};
  double w = kDefaultWidth, h = kDefaultHeight;
  if (img) {
    img->GetBounds(&b);
    w = img->Wid();
    h = img->Hei();
    img->Release();
  }
  // The bounds are end-exclusive, hence + 0.5 on the near sides and - 0.5 on the far ones. A full
  // width of 1920 gives about -0.99948 and 0.99948.
  out[0] = 2 * (b.left + 0.5) / w - 1;
  out[1] = 2 * (b.top + 0.5) / h - 1;
  out[2] = 2 * (b.right - 0.5) / w - 1;
  out[3] = 2 * (b.bottom - 0.5) / h - 1;
}

// A frame cached for settings the shot no longer has is not the frame.
bool ShotImages::IsFrameCached(int frame) {
  Fetcher* f = GetFetcher();
  if (!f || frame < 0) return false;
  FetchSpec spec;
  // The stage must match the one GetFrame fetches with, or the cache would be asked for a
  // different image.
  FetchSpec::Build(&spec, scene, shot, frame, EARLY_STAGE);
  return spec.frame >= 0 && f->Cache().Holds(spec) != 0;
}

char* ShotImages::GetAlphaFrameName(int frame) {
  if (!reader || alpha.Mode() == 0) return nullptr;
  char* file = reader->GetFrameFileName(frame);
  // The frame is a reader frame, already divided by the field factor. Where the reader has no file
  // name for it, the shot's image path serves as the base. The name is freed only after the path
  // has been built from it.
  Str path = alpha.GetFramePath(frame, file ? file : imagePath.Text());
  std::free(file);
  if (path.Len() == 0) return nullptr;
  return strdup(path.Text());
}

namespace {
// The type code is what makes the cast valid, so disk cache queries go through here and do nothing
// for other readers.
BAFFReader* DiskCacheOf(Reader* reader) {
  return reader && reader->TypeCode() == kReaderBAFF ? static_cast<BAFFReader*>(reader) : nullptr;
}
}  // namespace

void ShotImages::GetDiskCachePath(Str* out) {
  out->Empty();
  if (BAFFReader* cache = DiskCacheOf(reader)) *out = cache->CachePath();
}

bool ShotImages::GetDiskCacheStatus(Str* out) {
  BAFFReader* cache = DiskCacheOf(reader);
  if (!cache) return false;
  Tab<uint8_t> stored;
  const int n = cache->FrameCount();
  for (int f = 0; f < n; ++f) stored.Add(cache->IsStored(f) ? 1 : 0);
  DiskCacheStatusText(stored, cache->FileBytes(), scene->GetInt(A_SHOT, shot, ShotF::Start),
                      scene->GetInt(A_SHOT, shot, ShotF::Stop), out);
  return true;
}

void ShotImages::ForgetDiskCacheFrames() {
  if (BAFFReader* cache = DiskCacheOf(reader)) cache->ForgetFrames();
}

void DiskCacheStatusText(const Tab<uint8_t>& stored, int64_t bytes, int first, int last, Str* out) {
  const int n = stored.Count();
  // The range is clamped to the stored table and end is exclusive. With 100 frames of which 0 to
  // 49 are stored, a shot range of 0 to 49 gives 50% overall and 100% of the range, so both
  // figures are shown.
  const int end = std::min(last + 1, n), begin = std::max(first, 0);
  int all = 0, inRange = 0;
  for (int f = 0; f < n; ++f) {
    if (!stored[f]) continue;
    ++all;
    inRange += f >= begin && f < end;
  }
  const double allPct = n > 0 ? 100.0 * all / n : 0;
  // The divisor is at least 1, so a range outside the table gives 0% instead of a division by
  // zero.
  const double rangePct = 100.0 * inRange / std::max(end - begin, 1);
  const double gb = static_cast<double>(bytes) / (1 << 30);
  char text[160];
  // When the range covers the whole table both shares come from the same arithmetic, so the exact
  // comparison finds them equal.
  if (rangePct != allPct)
    CFormat(text, sizeof text, "%.1lf GB disk cache, %.1lf%% loaded\r%.1lf%% of the active range", gb, allPct,
                  rangePct);
  else
    CFormat(text, sizeof text, "%.1lf GB disk cache, %.1lf%% loaded", gb, allPct);
  out->Set(text);
}

namespace {
void ReleaseImages(ShotImages* images) {
  images->Close();
  delete images;
}

Str RowName(Scene* db, int row, int field) {
  Str s;
  if (db->GetSafeType(A_SHOT, row, field) == DT_STR) db->GetString(&s, A_SHOT, row, field);
  return s;
}

// Objects are matched to rows by unique id, so reordering rows keeps their
// readers and frame caches; an object survives only while its reader still
// fits its row's image name. New objects open before the old ones close,
// so a reader another row still uses stays pooled across the change.
void ResyncShotImages(QilI* scene) {
  Scene* db = scene;
  Tab<ShotImages*>& list = scene->shotImages;
  int n = db->GetSafeCount(A_SHOT);
  // The list is copied and then filled with nulls. An object that is kept moves from the copy to
  // its new row, and what remains in the copy is released at the end.
  Tab<ShotImages*> old = list;
  list.SetCount(0);
  for (int i = 0; i < n; ++i) list.Add(nullptr);
  for (int i = 0; i < n; ++i) {
    int64_t uid = 0;
    if (db->GetSafeType(A_SHOT, i, ShotF::UniqueId) == DT_LONG) db->Get(DT_LONG, &uid, 8, A_SHOT, i, ShotF::UniqueId);
    for (int k = 0; k < old.Count(); ++k) {
      ShotImages* si = old[k];
      if (!si || si->shotId != uid) continue;
      si->shot = i;
      if (si->reader && si->reader->IsPath(RowName(db, i, ShotF::Name)) && si->reader->IsPoolable()) {
        list[i] = si;
        old.RemoveAt(k);
        break;
      }
    }
  }
  int empty = 0;
  for (int i = 0; i < n; ++i) empty += list[i] == nullptr;
  // With two or more rows to fill, each gets an object opened on empty names first, so no slot is
  // null while the loop below opens the real ones.
  if (empty >= 2) {
    for (int i = 0; i < n; ++i) {
      if (list[i]) continue;
      list[i] = new ShotImages(scene, i);
      list[i]->Open(Str(""), Str(""));
    }
  }
  for (int k = 0; k < n; ++k) {
    if (!list[k]) list[k] = new ShotImages(scene, k);
    list[k]->shot = k;
    // Kept objects are checked again here and reopened if their file has changed since the match.
    if (!list[k]->IsCurrent()) list[k]->Open(RowName(db, k, ShotF::Name), RowName(db, k, ShotF::AlphaName));
  }
  for (int k = 0; k < old.Count(); ++k) ReleaseImages(old[k]);
  for (int k = 0; k < n; ++k) list[k]->shot = k;
}

int FirstFileFrame(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  if (!images || !images->reader) return 0;
  return images->reader->FirstFrameNumber() * scene->GetShotFieldFactor(shot);
}
// The reader's own size, with no fallback: without a reader the outputs are left untouched.
bool ReaderSize(ShotImages* images, int* width, int* height) {
  if (!images->reader) return false;
  *width = images->reader->Width();
  *height = images->reader->Height();
  return true;
}
}  // namespace

const ShotImagesHook kShotImagesOfShots = {ResyncShotImages, ReleaseImages, FirstFileFrame, ReaderSize};

bool ShotImageFileSize(QilI* scene, int shot, int* width, int* height) {
  ShotImages* images = scene->GetShotImages(shot);
  if (!images) return false;
  const int interlace = scene->GetSafeType(A_SHOT, shot, ShotF::Interlace) == DT_INT
                            ? scene->GetInt(A_SHOT, shot, ShotF::Interlace)
                            : 0;
  const int start = scene->GetSafeType(A_SHOT, shot, ShotF::Start) == DT_INT ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0;
  // Only modes 1 and 2 halve the start, so 10 becomes reader frame 5; in other modes it stays 10.
  const int frame = start / (interlace == 1 || interlace == 2 ? 2 : 1);
  char* frameName = nullptr;
  if (frame >= 0 && images->reader && frame < images->reader->FrameCount())
    frameName = images->reader->GetFrameFileName(frame);
  Str name = frameName ? Str(frameName) : RowName(scene, shot, ShotF::Name);
  std::free(frameName);
  if (name.IsEmpty()) return false;
  // GetSize answers 1920 x 1080 when there is nothing to measure, so the file must open first, or
  // that default would pass for a measured size.
  FILE* f = std::fopen(name.Text(), "rbe");
  if (!f) return false;
  std::fclose(f);
  images->GetSize(width, height);
  return true;
}
