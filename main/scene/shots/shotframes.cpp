// The shot accessor's image side: the reader choice of a shot row and the
// per-shot image queries, each handed on to the row's ShotImages.
#include <cstdio>
#include <cstdlib>

#include "image/fetcher.h"
#include "core/base/localefree.h"
#include "image/fetchspec.h"
#include "image/framecache.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/readerpool.h"
#include "mesh/data/gmcache.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Null both for a row without images and for one without a fetcher, so the callers below handle
// the two alike.
Fetcher* FetcherOf(ShotAccess* shots, int shot) {
  ShotImages* images = shots->GetShotImages(shot);
  return images ? images->GetFetcher() : nullptr;
}

Reader* ReaderOf(ShotAccess* shots, int shot) {
  ShotImages* images = shots->GetShotImages(shot);
  return images ? images->reader : nullptr;
}

// Opening the file is the test, so one that exists but may not be read counts as missing.
bool FileReadable(const char* path) {
  FILE* f = std::fopen(path, "rbe");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The frame's image for a metadata query (a reference the caller drops).
struct FrameImage {
  // GetShotFrame gives one reference and the destructor drops it on every return path, so img must
  // not be used once the holder is gone.
  FrameImage(ShotAccess* shots, int shot, int frame) : img(shots->GetShotFrame(shot, frame, 0)) {}
  ~FrameImage() {
    if (img) img->Release();
  }
  ImgBuffer* img;
};
}  // namespace

// An empty path gets a NullReader made here, outside the pool. A file that cannot be read is
// replaced, when the preference asks for it, by a made-up name that carries the saved size,
// aspect, length and rate. With 1920 x 1080, aspect 1.778, 100 frames, field factor 1 and rate 24
// the name is the prefix followed by 1920_1080_1.778_100_24.
Reader* ShotAccess::OpenShotReader(int shot, const Str& path) {
  if (path.IsEmpty()) return new NullReader();
  Str name;
  path.SplitPath(nullptr, nullptr, &name, nullptr);
  Str use = path;
  Scene* db = Qil();
  // A name that already has the prefix is not looked for on disk, and the row is touched only for
  // shot >= 0. Both saved sizes must be stored as integers before they are read below.
  if (!name.StartsWith(kEmptyShotPrefix) && shot >= 0 && !FileReadable(path.Text()) && PrefInt(kPrefKeepMissingRez) &&
      db->GetSafeType(A_SHOT, shot, ShotF::SavedWidth) == DT_INT &&
      db->GetSafeType(A_SHOT, shot, ShotF::SavedHeight) == DT_INT) {
    int w = db->GetInt(A_SHOT, shot, ShotF::SavedWidth), h = db->GetInt(A_SHOT, shot, ShotF::SavedHeight);
    if (w > 0 && h > 0) {
      char text[200];
      CFormat(text, sizeof text, "%s%d_%d_%lg_%d_%lg", kEmptyShotPrefix, w, h,
                    db->GetDouble(A_SHOT, shot, ShotF::ReferenceAspect),
                    db->GetInt(A_SHOT, shot, ShotF::FrameCount) * GetShotFieldFactor(shot),
                    db->GetDouble(A_SHOT, shot, ShotF::Rate));
      use.Set(text);
    }
  }
  return ReaderPool::Open(&use);
}

// The shot must be a valid index into shotImages; Revalidate checks that first. The names are read
// from the scene here, so they must hold their new values before the call.
void ShotAccess::ReopenShot(int shot) {
  ShotImages* old = shotImages[shot];
  if (old && old->GetFetcher()) {
    // The lock covers the clearing only and is released at the end of this block, before Close
    // shuts the fetcher down.
    std::lock_guard<std::recursive_mutex> g(FrameCacheList::Lock());
    old->GetFetcher()->Cache().Clear();
  }
  if (old) {
    old->Close();
    delete old;
  }
  shotImages[shot] = nullptr;
  Str name, alpha;
  Scene* db = Qil();
  if (db->GetSafeType(A_SHOT, shot, ShotF::Name) == DT_STR) db->GetString(&name, A_SHOT, shot, ShotF::Name);
  if (db->GetSafeType(A_SHOT, shot, ShotF::AlphaName) == DT_STR) db->GetString(&alpha, A_SHOT, shot, ShotF::AlphaName);
  ShotImages* fresh = new ShotImages(Qil(), shot);
  // The new object is in its slot before Open runs, so a lookup by row during the opening finds it
  // and not null.
  shotImages[shot] = fresh;
  fresh->Open(name, alpha);
}

void ShotAccess::CloseAllShots() {
  for (int i = 0; i < shotImages.Count(); ++i) {
    if (!shotImages[i]) continue;
    shotImages[i]->Close();
    delete shotImages[i];
  }
  shotImages.SetCount(0);
}

int64_t ShotAccess::GetShotUniqueID(int shot) {
  int64_t uid = 0;
  Qil()->Get(DT_LONG, &uid, 8, A_SHOT, shot, ShotF::UniqueId);
  return uid;
}

int ShotAccess::InvalidateShotFrames(int shot, int evict) {
  Fetcher* f = FetcherOf(this, shot);
  return f ? f->InvalidateShot(Qil(), shot, evict) : 0;
}

void ShotAccess::FlushShotCache(int shot) {
  if (Fetcher* f = FetcherOf(this, shot)) f->DropPending();
}

int ShotAccess::RequestShotFrame(int shot, int frame) {
  Fetcher* f = FetcherOf(this, shot);
  if (!f) return 0;
  FetchSpec spec;
  // Built at EARLY_STAGE, as GetFrame and IsFrameCached build theirs, so the frame requested here
  // is the one they later look for.
  FetchSpec::Build(&spec, Qil(), shot, frame, EARLY_STAGE);
  return f->Request(spec);
}

int ShotAccess::PrefetchShotFrame(int shot, int frame) {
  Fetcher* f = FetcherOf(this, shot);
  if (!f) return 0;
  FetchSpec spec;
  FetchSpec::Build(&spec, Qil(), shot, frame, EARLY_STAGE);
  return f->Prefetch(spec);
}

bool ShotAccess::HasShotCacheChanged(int shot) {
  Fetcher* f = FetcherOf(this, shot);
  if (!f) return false;
  std::lock_guard<std::recursive_mutex> g(FrameCacheList::Lock());
  return f->Cache().HasChanged() != 0;
}

void ShotAccess::GetShotCachedFrames(int shot, Tab<uint8_t>* out) {
  // Without a fetcher the output keeps what it held; it is not emptied.
  if (Fetcher* f = FetcherOf(this, shot)) f->Cache().CopyPresence(out);
}

ImgBuffer* ShotAccess::GetShotFrame(int shot, int frame, int option) {
  ShotImages* images = GetShotImages(shot);
  if (!images) {
    // A temporary object has no fetcher, so GetFrame answers the blank frame. That frame carries
    // its own reference and outlives the temporary.
    ShotImages none(Qil(), shot);
    return none.GetFrame(frame, option);
  }
  return images->GetFrame(frame, option);
}

// This and the next three index the list directly, so the shot must be a row whose images exist.
void ShotAccess::GetShotValidRect(int shot, int frame, double out[4]) { shotImages[shot]->GetValidRect(frame, out); }
int ShotAccess::GetShotWidth(int shot) { return shotImages[shot]->GetWidth(); }
int ShotAccess::GetShotHeight(int shot) { return shotImages[shot]->GetHeight(); }
void ShotAccess::GetShotImageSize(int shot, int* width, int* height) { shotImages[shot]->GetSize(width, height); }

double ShotAccess::GetShotPixelAspect(int shot) {
  int w, h;
  GetShotImageSize(shot, &w, &h);
  // The image aspect divided by the width-to-height ratio in pixels: 720 x 480 at an image aspect
  // of 1.3333 gives 480 * 1.3333 / 720, about 0.889.
  return h * Qil()->GetDouble(A_SHOT, shot, ShotF::ImageAspect) / w;
}

void ShotAccess::GetShotReaderPath(int shot, Str* out) {
  out->Empty();
  if (Reader* r = ReaderOf(this, shot)) r->GetPath(out);
}

int ShotAccess::GetShotReaderType(int shot) {
  Reader* r = ReaderOf(this, shot);
  return r ? r->TypeCode() : kReaderNull;
}

bool ShotAccess::GetShotDiskCacheStats(int shot, Str* out) {
  ShotImages* images = GetShotImages(shot);
  return images && images->GetDiskCacheStatus(out);
}

void ShotAccess::ClearShotDiskCacheFlags(int shot) {
  if (ShotImages* images = GetShotImages(shot)) images->ForgetDiskCacheFrames();
}

int ShotAccess::GetShotReaderLength(int shot) {
  Reader* r = ReaderOf(this, shot);
  // Reader frames become shot frames: 50 with a field factor of 2 make 100. Without a reader the
  // length is 10.
  return r ? r->FrameCount() * GetShotFieldFactor(shot) : 10;
}

char* ShotAccess::GetShotFrameFileName(int shot, int frame) {
  Reader* r = ReaderOf(this, shot);
  if (!r) return nullptr;
  // With a field factor of 2, shot frames 6 and 7 both come from reader frame 3. The string
  // returned is freed by the caller with free, as GetAlphaFrameName does.
  int f = frame / GetShotFieldFactor(shot);
  if (f < 0 || f >= r->FrameCount()) return nullptr;
  return r->GetFrameFileName(f);
}

char* ShotAccess::GetShotAlphaFrameFileName(int shot, int frame) {
  ShotImages* images = GetShotImages(shot);
  return images ? images->GetAlphaFrameName(frame / GetShotFieldFactor(shot)) : nullptr;
}

int ShotAccess::GetShotFrameDepth(int shot, int frame) {
  FrameImage fi(this, shot, frame);
  // A shot without images answers for the blank frame; -1 comes only when GetShotFrame returns
  // null.
  return fi.img ? fi.img->GetSourceDepth() : -1;
}

int ShotAccess::GetShotFrameMetaCount(int shot, int frame) {
  FrameImage fi(this, shot, frame);
  return fi.img ? fi.img->MetaCount() : 0;
}

void ShotAccess::GetShotFrameMetaKey(int shot, int frame, int index, Str* out) {
  out->Empty();
  FrameImage fi(this, shot, frame);
  if (fi.img && index >= 0 && index < fi.img->MetaCount()) out->Set(fi.img->MetaKey(index));
}

void ShotAccess::GetShotFrameMetaValue(int shot, int frame, int index, Str* out) {
  out->Empty();
  FrameImage fi(this, shot, frame);
  if (fi.img && index >= 0 && index < fi.img->MetaCount()) out->Set(fi.img->MetaValue(index));
}

bool ShotAccess::HasShotFrameMeta(int shot, int frame, const char* key) {
  FrameImage fi(this, shot, frame);
  return fi.img && fi.img->MetaHas(key);
}

void ShotAccess::GetShotFrameMetaByKey(int shot, int frame, const char* key, Str* out) {
  out->Empty();
  FrameImage fi(this, shot, frame);
  if (fi.img) out->Set(fi.img->MetaFind(key));
}

// The views' mesh data may hold textures made from the stale frames, so it
// goes even when the shot itself is gone.
void UndoValidateShot::Revalidate() {
  // The row may have been deleted since the record was made, so the index is checked against the
  // current list.
  if (shot >= 0 && shot < scene->shotImages.Count()) {
    if (reopen)
      scene->ReopenShot(shot);
    else
      scene->InvalidateShotFrames(shot, 1);
  }
  FlushMeshGLCaches(scene);
}

// The flag redoSide splits the work: a record acts in Undo or in Redo, never in both. The undo
// side does nothing until Arm is called or armed is passed to the constructor, while Redo does not
// look at armed.
void UndoValidateShot::Undo() {
  if (!redoSide && armed) Revalidate();
}

void UndoValidateShot::Redo() {
  if (redoSide) Revalidate();
}

void UndoValidateShot::GetName(Str* out) { out->Set(reopen ? "Flush Shot" : "Validate Shot"); }
