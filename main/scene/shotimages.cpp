/*
 * Supplies a shot's pixels and size, and keeps the scene's list of image sets in step with its
 * shot rows. GetRegion16 builds on GetFrame: it copies the colour rows, fills in the alpha and
 * drops the frame reference it was given. The resync matches sets to rows by unique id, opens new
 * sets for unmatched rows and closes the leftovers. Both functions reach the scene through the
 * hook at the end.
 */
#include "scene/shotimages.h"

#include <cstdlib>

#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "image/region16.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {
constexpr int kDefaultWidth = 1920, kDefaultHeight = 1080;
}

ShotImages::ShotImages(QilI* sc, int s) : scene(sc), shot(s) {
  // A row whose id field has another type leaves shotId at 0.
  if (scene->GetSafeType(A_SHOT, shot, ShotF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &shotId, 8, A_SHOT, shot, ShotF::UniqueId);
}

ShotImages::~ShotImages() { Close(); }

void ShotImages::Open(const Str& image, const Str& alpha) {
  imagePath = image;
  alphaPath = alpha;
}

void ShotImages::Close() {
  if (rotoMatte) {
    rotoMatte->Release();
    rotoMatte = nullptr;
  }
  imagePath.Empty();
  alphaPath.Empty();
}

bool ShotImages::IsUpToDate() { return reader != nullptr; }

ImgBuffer* ShotImages::GetFrame(int, int) {
  ImgBuffer* img = NewEmptyImgBuffer(kDefaultWidth, kDefaultHeight);
  // This reference belongs to the caller, who must release it.
  img->AddRef();
  return img;
}

ImageRegion16* ShotImages::GetRegion16(int frame, const RECT* rect) {
  ImgBuffer* img = GetFrame(frame, 0);
  RECT r = rect ? *rect : RECT{0, 0, img->Wid(), img->Hei()};
  int w = r.right - r.left, h = r.bottom - r.top;
  // Rounds up to a multiple of 4: 1918 becomes 1920, and 1920 stays.
  int stride = (w + 3) & ~3;
  ImageRegion16* region = ReserveRegionBlock(nullptr, r.left, r.top, w, h, stride);
  region->fullWidth = img->Wid();
  region->fullHeight = img->Hei();
  // At least one byte is requested, since malloc(0) may return null.
  uint8_t* alpha = static_cast<uint8_t*>(std::malloc(w > 0 ? w : 1));
  for (int y = 0; y < h; ++y) {
    uint16_t* row = region->At(r.left, r.top + y);
    img->GetRow16(r.left, r.top + y, w, row);
    img->GetAlphaRow(r.left, r.top + y, w, alpha);
    // Multiplying by 257 spreads 8 bits over 16, so 255 gives 65535 and 128 gives 32896. It
    // follows GetRow16 so that the alpha is what remains in the fourth channel.
    for (int x = 0; x < w; ++x) row[4 * x + 3] = static_cast<uint16_t>(alpha[x] * 257);
  }
  std::free(alpha);
  img->Release();
  return region;
}

int ShotImages::GetWidth() { return kDefaultWidth; }
int ShotImages::GetHeight() { return kDefaultHeight; }

void ShotImages::GetSize(int* width, int* height) {
  *width = kDefaultWidth;
  *height = kDefaultHeight;
}

void ShotImages::GetValidRect(int, double out[4]) {
  double w = kDefaultWidth, h = kDefaultHeight;
  // Centres lie half a pixel inside the edges: at width 1920 the left one is 1/1920 - 1, about
  // -0.9995, and the right one its mirror.
  out[0] = 2 * 0.5 / w - 1;
  out[1] = 2 * 0.5 / h - 1;
  out[2] = 2 * (w - 0.5) / w - 1;
  out[3] = 2 * (h - 0.5) / h - 1;
}

bool ShotImages::IsFrameCached(int) { return false; }

namespace {
void ResyncShotImages(QilI* scene) {
  Scene* db = scene;
  Tab<ShotImages*>& shotImages = scene->shotImages;
  int n = db->GetSafeCount(A_SHOT);
  Tab<ShotImages*> next;
  for (int s = 0; s < n; ++s) {
    int64_t uid = 0;
    db->Get(DT_LONG, &uid, 8, A_SHOT, s, ShotF::UniqueId);
    ShotImages* keep = nullptr;
    for (int i = 0; i < shotImages.Count(); ++i) {
      ShotImages* si = shotImages[i];
      if (si && si->shotId == uid && si->IsUpToDate()) {
        keep = si;
        // A claimed slot is cleared so that no second row takes the set and the final loop does
        // not delete it.
        shotImages[i] = nullptr;
        break;
      }
    }
    if (!keep) {
      keep = new ShotImages(scene, s);
      Str name, alpha;
      db->GetString(&name, A_SHOT, s, ShotF::Name);
      if (db->GetSafeType(A_SHOT, s, ShotF::AlphaName) == DT_STR) db->GetString(&alpha, A_SHOT, s, ShotF::AlphaName);
      keep->Open(name, alpha);
    }
    // A kept set may have come from another row index.
    keep->shot = s;
    next.Add(keep);
  }
  // What is still in the old list belongs to removed shots or to sets that were not up to date.
  for (int i = 0; i < shotImages.Count(); ++i) {
    if (!shotImages[i]) continue;
    shotImages[i]->Close();
    delete shotImages[i];
  }
  shotImages = next;
}

void ReleaseImages(ShotImages* images) {
  images->Close();
  delete images;
}
}  // namespace

const ShotImagesHook kShotImagesOfShots = {ResyncShotImages, ReleaseImages};
