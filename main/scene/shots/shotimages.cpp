#include "scene/shots/shotimages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

ShotImages::ShotImages(QilI* sc, int s) : scene(sc), shot(s) {
  if (scene->GetSafeType(A_SHOT, shot, ShotF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &shotId, 8, A_SHOT, shot, ShotF::UniqueId);
}

ShotImages::~ShotImages() { Close(); }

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

void ShotImages::DropFetcher() {
  if (!ownFetcher) return;
  ownFetcher->Shutdown();
  if (fetcher == ownFetcher) fetcher = nullptr;
  delete ownFetcher;
  ownFetcher = nullptr;
}

void ShotImages::Open(const Str& image, const Str& alphaName) {
  imagePath = image;
  alphaPath = alphaName;
  Reader* next = scene->OpenShotReader(shot, image);
  DropFetcher();
  ReleaseReader();
  reader = next;
  if (!reader) return;
  alpha.Setup(image, AlphaNamingMode(reader->TypeCode()), alphaName);
  if (reader->TypeCode() != kReaderBAFF) reader = AttachDiskCache(reader, image.Text());
  int f = scene->GetShotFieldFactor(shot);
  int start = scene->GetInt(A_SHOT, shot, ShotF::Start), stop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  int frames = stop / f - start / f + 1;
  ownFetcher = new Fetcher(reader, frames > 0 ? frames : 1, image, alpha);
  fetcher = ownFetcher;
}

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
  if (!TheFramePrefs.rawcache.load() || !FetchServices().preprocess) return cached;
  // Raw caching keeps the early image; the rest of the preprocessing runs
  // here, on the calling thread.
  FetchSpec late;
  FetchSpec::Build(&late, scene, shot, frame, LATE_STAGE);
  PrepSpecHolder holder{&late};
  ImgBuffer* out = FetchServices().preprocess(&holder, option, cached, 1);
  if (out) {
    out->frame = cached->frame;
    out->SetSourceDepth(cached->GetSourceDepth());
    out->AddRef();
  }
  cached->Release();
  return out;
}

ImgBuffer* ShotImages::ReadFrame(int frame) {
  Fetcher* f = GetFetcher();
  if (!f) return nullptr;
  FetchSpec spec;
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
  int stride = (w + 3) & ~3;
  ImageRegion16* region = ReserveRegionBlock(nullptr, r.left, r.top, w, h, stride);
  region->fullWidth = img->Wid();
  region->fullHeight = img->Hei();
  for (int y = 0; y < h; ++y) GetRegionRow16(img, r.left, r.top + y, w, region->At(r.left, r.top + y));
  img->Release();
  return region;
}

double SampleShotAlpha(ShotImages* images, int frame, double u, double v) {
  if (!images) return 0;
  ImgBuffer* img = images->GetFrame(frame, 0);
  if (!img) return 0;
  const int w = img->Wid(), h = img->Hei();
  double result = 0;
  if (w > 0 && h > 0 && std::isfinite(u) && std::isfinite(v)) {
    const double x = std::clamp((u + 1) * 0.5 * w - 0.5, 0.0, w - 1.0);
    const double y = std::clamp((v + 1) * 0.5 * h - 0.5, 0.0, h - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    uint8_t top[2], bottom[2];
    img->GetAlphaRow(x0, y0, 1, &top[0]);
    img->GetAlphaRow(x1, y0, 1, &top[1]);
    img->GetAlphaRow(x0, y1, 1, &bottom[0]);
    img->GetAlphaRow(x1, y1, 1, &bottom[1]);
    const double fx = x - x0, fy = y - y0;
    const double a = top[0] + (top[1] - top[0]) * fx, b = bottom[0] + (bottom[1] - bottom[0]) * fx;
    result = (a + (b - a) * fy) / 255.0;
  }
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

void ShotImages::GetValidRect(int, double out[4]) {
  int wi, hi;
  GetSize(&wi, &hi);
  double w = wi, h = hi;
  out[0] = 2 * 0.5 / w - 1;
  out[1] = 2 * 0.5 / h - 1;
  out[2] = 2 * (w - 0.5) / w - 1;
  out[3] = 2 * (h - 0.5) / h - 1;
}

bool ShotImages::IsFrameCached(int frame) {
  Fetcher* f = GetFetcher();
  if (!f) return false;
  Tab<uint8_t> present;
  f->Cache().CopyPresence(&present);
  return frame >= 0 && frame < present.Count() && present[frame];
}

char* ShotImages::GetAlphaFrameName(int frame) {
  if (!reader || alpha.Mode() == 0) return nullptr;
  char* file = reader->GetFrameFileName(frame);
  Str path = alpha.GetFramePath(frame, file ? file : imagePath.Text());
  std::free(file);
  if (path.Len() == 0) return nullptr;
  return strdup(path.Text());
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
  const int frame = start / (interlace == 1 || interlace == 2 ? 2 : 1);
  char* frameName = nullptr;
  if (frame >= 0 && images->reader && frame < images->reader->FrameCount())
    frameName = images->reader->GetFrameFileName(frame);
  Str name = frameName ? Str(frameName) : RowName(scene, shot, ShotF::Name);
  std::free(frameName);
  if (name.IsEmpty()) return false;
  FILE* f = std::fopen(name.Text(), "rb");
  if (!f) return false;
  std::fclose(f);
  images->GetSize(width, height);
  return true;
}
