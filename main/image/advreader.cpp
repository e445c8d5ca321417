/*
 * Asks a helper process for camera-raw frames and stills over a link and turns the answers into
 * image buffers. A read takes a slot of the link, exchanges one request for one reply through it,
 * builds the buffer from the pixels the slot then gives access to, and frees the slot. Pixels come
 * in shared-memory blocks or inline, and both forms feed the same row-by-row assembly. A reader
 * counts its reads in progress, so that its destructor can let them finish before it drops the
 * link.
 */
#include "image/advreader.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "image/advlink.h"
#include "image/factory.h"
#include "image/halfbuf.h"
#include "image/halfconv.h"
#include "image/imgbuffer.h"

namespace {

// Builds the buffer of a frame reply from its rows; `colourRow(y)` and
// `alphaRow(y)` give each row's first byte. Null for an unknown format.
template <class ColourRow, class AlphaRow>
ImgBuffer* Assemble(const AdvNetSlot& s, ColourRow colourRow, AlphaRow alphaRow) {
  // g is the depth the request asked for, f the format the helper sent. Where they agree, or g is
  // -1, 16-bit and half rows go in as they came; otherwise each row is converted on the way.
  int w = s.width, h = s.height, g = s.depthCode;
  int f = s.pixelFormat & kAdvPixelCodeMask;
  bool alpha = (s.pixelFormat & ADVPIX_ALPHA) != 0;
  ImgBuffer* b = nullptr;
  switch (f) {
    case ADVPIX_BGR8:
      b = NewImgBuffer(w, h, g, 0);
      for (int y = 0; y < h; ++y) b->PutRow8(0, y, w, colourRow(y));
      break;
    case ADVPIX_BGR16:
      if (g == 1 || g == -1) {
        b = NewGeneric48(w, h, nullptr, 1);
        for (int y = 0; y < h; ++y)
          b->PutRowOther(0, y, w, reinterpret_cast<const uint16_t*>(colourRow(y)));
      } else {
        b = NewImgBuffer(w, h, g, 1);
        // The wire has three values per pixel in blue, green, red order; this row has four, red
        // first. The fourth keeps the 0 the vector was created with.
        std::vector<uint16_t> row(4 * static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
          const uint8_t* src = colourRow(y);
          for (int x = 0; x < w; ++x) {
            uint16_t bgr[3];
            std::memcpy(bgr, src + 6 * x, 6);
            row[4 * x] = bgr[2];
            row[4 * x + 1] = bgr[1];
            row[4 * x + 2] = bgr[0];
          }
          b->PutRow16(0, y, w, row.data());
        }
      }
      break;
    case ADVPIX_RGBHALF:
      if (g == 2 || g == -1) {
        b = NewGenericHalf(w, h, nullptr, 1, 1.0f);
        for (int y = 0; y < h; ++y)
          b->PutRowHalf(0, y, w, reinterpret_cast<const uint16_t*>(colourRow(y)));
      } else {
        b = NewImgBuffer(w, h, g, 2);
        // This buffer is filled through PutRowFloat, so the halves are widened first. Both vectors
        // are allocated once and reused for every row.
        std::vector<uint16_t> halves(3 * static_cast<size_t>(w));
        std::vector<float> row(3 * static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
          std::memcpy(halves.data(), colourRow(y), 6 * static_cast<size_t>(w));
          HalfToFloatRow(halves.data(), row.data(), 3 * w);
          b->PutRowFloat(0, y, w, row.data());
        }
      }
      break;
    case ADVPIX_RGBFLOAT: {
      b = NewImgBuffer(w, h, g, 3);
      std::vector<float> row(3 * static_cast<size_t>(w));
      for (int y = 0; y < h; ++y) {
        std::memcpy(row.data(), colourRow(y), 12 * static_cast<size_t>(w));
        b->PutRowFloat(0, y, w, row.data());
      }
      break;
    }
    default:
      return nullptr;
  }
  if (alpha) {
    b->AllocAlpha(kAlphaPlane);
    for (int y = 0; y < h; ++y) b->PutAlphaRow(0, y, w, alphaRow(y));
  }
  // Records the format code received, 0 to 3, not the depth asked for.
  b->SetSourceDepth(f);
  return b;
}

// The frame of a slot after its reply (blocks, inline pixels or nothing)
// with the reply's metadata; the slot's list is freed either way.
ImgBuffer* TakeFrame(AdvNetLink* link, int slot) {
  AdvNetSlot& s = link->Slot(slot);
  ImgBuffer* b = nullptr;
  if (!s.blocks.empty())
    b = AdvNetLink::TakeShmFrame(link, slot);
  else if (s.width != 0 && s.height != 0 && s.inlineLength > 0)
    b = AdvNetLink::TakeInlineFrame(link, slot);
  // The metadata is deleted and the pointer cleared even when no buffer was built, so a later use
  // of the slot cannot merge or delete it again.
  if (s.meta) {
    if (b) b->MetaMerge(s.meta);
    delete s.meta;
    s.meta = nullptr;
  }
  return b;
}

// Accepts a null buffer, so SendReadStill can pass on TakeFrame's result unchecked. Buffers whose
// FloatKind is 0 keep their white level.
void ApplyExposure(ImgBuffer* b, const ReadOptions* options) {
  if (!b || !options || b->FloatKind() == 0) return;
  float level = ExposureWhiteLevel(options->exposureStops);
  if (level != 0) b->SetWhiteLevel(level);
}

}  // namespace

float ExposureWhiteLevel(double e) {
  if (e == 0) return 0;  // NaN compares unequal and so sets a level
  // exp(x ln 2) is 2^x: an offset of 2 gives a level of 2, an offset of -2 gives 0.5.
  return static_cast<float>(std::exp(e * 0.5 * std::log(2.0)));
}

ImgBuffer* AdvNetLink::TakeShmFrame(AdvNetLink* link, int slot) {
  AdvNetSlot& s = link->Slot(slot);
  int code = s.pixelFormat & kAdvPixelCodeMask;
  bool alpha = (s.pixelFormat & ADVPIX_ALPHA) != 0;
  // The receiver checked the list against this plan and the area's range.
  AdvBlockPlan plan = AdvPlanBlocks(s.width, s.height, code, alpha, link->BlockSize());
  ImgBuffer* b = nullptr;
  // A list that does not match the plan gives no image, but its blocks are still returned below.
  if (plan.colourRows > 0 && plan.Total() == static_cast<int64_t>(s.blocks.size())) {
    const AdvShm* area = link->Area();
    // For 1920 x 1080 in half with alpha and blocks of 1048576 bytes, a row takes 11520 bytes, so
    // 91 colour rows fit a block and 12 blocks hold the colour. Row 100 is then row 9 of
    // s.blocks[1]. Alpha has 546 rows per block, so its row 600 is row 54 of s.blocks[13].
    int64_t rowBytes = int64_t{s.width} * AdvBytesPerPixel(code);
    b = Assemble(
        s,
        [&](int y) {
          return area->Block(s.blocks[y / plan.colourRows]) + (y % plan.colourRows) * rowBytes;
        },
        [&](int y) {
          return area->Block(s.blocks[plan.colourBlocks + y / plan.alphaRows]) +
                 (y % plan.alphaRows) * int64_t{s.width};
        });
  }
  // Must follow the assembly, which reads straight from the shared area: once returned, a block
  // may be filled with another frame.
  link->ReturnBlocks(s);
  return b;
}

ImgBuffer* AdvNetLink::TakeInlineFrame(AdvNetLink* link, int slot) {
  AdvNetSlot& s = link->Slot(slot);
  int code = s.pixelFormat & kAdvPixelCodeMask;
  int64_t rowBytes = int64_t{s.width} * AdvBytesPerPixel(code);
  const uint8_t* p = s.inlinePixels.get();
  // Colour rows have no padding, so alpha starts right after the last one: at byte 24 for 4 x 2 in
  // BGR8.
  const uint8_t* alphaStart = p + rowBytes * s.height;
  return Assemble(
      s, [&](int y) { return p + y * rowBytes; },
      [&](int y) { return alphaStart + int64_t{y} * s.width; });
}

ImgBuffer* AdvNetLink::SendReadStill(AdvNetLink* link, const char* path,
                                     const FrameReadParams* params, Str* error) {
  error->Empty();
  if (!AdvTextFits(path)) {
    ReportError(link, "Path too long for the image-reading server.");
    return nullptr;
  }
  int slot = AllocSlot(link, kAdvNoClip);
  if (slot < 0) {
    ReportError(link, "Server task likely crashed, no free slot to ReadStill.");
    return nullptr;
  }
  FrameReadParams p = params ? *params : FrameReadParams{};
  int32_t n = static_cast<int32_t>(std::strlen(path) + 1);
  // The body is the parameters, the text length and the text. For "/a.ari" n is 7, as it counts
  // the NUL, and 11 bytes follow the parameters.
  std::vector<uint8_t> body(sizeof p + 4 + n);
  std::memcpy(body.data(), &p, sizeof p);
  std::memcpy(body.data() + sizeof p, &n, 4);
  std::memcpy(body.data() + sizeof p + 4, path, n);
  AdvNetRequest rq = {ADVCMD_READSTILL, slot, kAdvNoClip, -1};
  int got = Exchange(link, slot, rq, body.data(), static_cast<int64_t>(body.size()));
  if (got == 0) {
    ReportError(link, "Server task likely crashed, couldn't send ReadStill request.");
    return nullptr;
  }
  if (got < 0) return nullptr;
  ImgBuffer* b = TakeFrame(link, slot);
  *error = link->Slot(slot).errorText;
  // The error text was copied first, because the slot must not be read once it is given up.
  FreeSlot(link, slot);
  ApplyExposure(b, params);
  return b;
}

// ---- the reader ----

AdvNetReader::AdvNetReader(AdvNetLink* l, int type) : link(l), readerType(type) {}

AdvNetReader* AdvNetReader::Create(int type, const char* path) {
  AdvNetLink* link = AdvNetLink::BuildConfigText(type);
  if (!link) return nullptr;
  // From here the reader holds the link, and its destructor releases it; the failure path below
  // therefore needs no Release of its own.
  AdvNetReader* r = new AdvNetReader(link, type);
  if (!AdvNetLink::SendOpen(link, path, r)) {
    delete r;
    return nullptr;
  }
  AdvNetLink::ReaderServes(r, true);
  return r;
}

// ReadFrame counts itself before it tests closing. A call that still saw 0 there is thus already
// in calls when the destructor starts to wait.
AdvNetReader::CallGuard::CallGuard(AdvNetReader* r) : reader(r) {
  std::lock_guard<std::mutex> hold(r->callLock);
  ++r->calls;
}

// The count drops under the lock, so the destructor cannot see zero and
// free the lock before this call is done with it.
AdvNetReader::CallGuard::~CallGuard() {
  std::lock_guard<std::mutex> hold(reader->callLock);
  if (--reader->calls == 0) reader->callsDone.notify_all();
}

AdvNetReader::~AdvNetReader() {
  AdvNetLink::ReaderServes(this, false);
  // Set before the close is sent and before the wait, so that reads arriving from now on turn back
  // without using the link.
  closing = 1;
  AdvNetLink::SendClose(link, clipid);
  // The answered requests' callers still finish their frames on this reader
  // (metadata, exposure): wait for them to leave it. SendClose bounded the
  // waits on the helper, so this one is bounded too.
  {
    std::unique_lock<std::mutex> hold(callLock);
    callsDone.wait(hold, [this] { return calls == 0; });
  }
  // Last, because the reads just waited for still used the link.
  link->Release();
  link = nullptr;
}

// Create sends its open directly, so the side-car metadata is read only on this path, and only
// after the open succeeded.
int AdvNetReader::Open(Str* p) {
  if (!AdvNetLink::SendOpen(link, p->Text(), this)) return 0;
  ReadSideCarMeta(p->Text());
  return 1;
}

// The flag is inverted: a pooled reader counts as not serving.
void AdvNetReader::SetPooled(bool pooled) { AdvNetLink::ReaderServes(this, !pooled); }

// A failed link overrides whatever the base class would answer.
int AdvNetReader::IsPoolable() { return link->HasFailed() ? 0 : Reader::IsPoolable(); }

int AdvNetReader::HasStopped() { return link->HasFailed() ? 1 : 0; }

void AdvNetReader::StoppedReason(Str* text) {
  text->Printf("the %s has stopped", AdvNetLink::HelperNamed(link->ReaderType()).c_str());
}

ImgBuffer* AdvNetReader::ReadFrame(int frame, const ReadOptions* options) {
  CallGuard call(this);
  if (closing) return nullptr;
  int slot = AdvNetLink::AllocSlot(link, clipid);
  if (slot < 0) {
    AdvNetLink::ReportError(link, "Server task likely crashed, no free slot to GetFrame.");
    return nullptr;
  }
  FrameReadParams p = options ? *options : FrameReadParams{};
  AdvNetRequest rq = {ADVCMD_GETFRAME, slot, clipid, frame};
  // Only a positive result leads to a frame. 0 is reported here as a failed send, while a negative
  // one returns null without a message from this method.
  int got = AdvNetLink::Exchange(link, slot, rq, &p, sizeof p);
  if (got == 0) {
    AdvNetLink::ReportError(link, "Server task likely crashed, couldn't send GetFrame request.");
    return nullptr;
  }
  if (got < 0) return nullptr;
  // TakeFrame has merged the reply's metadata by the time AttachFrameMeta runs below, and the slot
  // is freed whether or not a buffer came out.
  ImgBuffer* b = TakeFrame(link, slot);
  AdvNetLink::FreeSlot(link, slot);
  if (!b) return nullptr;
  b->frame = frame;
  ApplyExposure(b, options);
  AttachFrameMeta(b, frame);
  return b;
}

ImgBuffer* ReadARRIStill(const char* path, const ReadOptions* options) {
  AdvNetLink* link = AdvNetLink::BuildConfigText('A');
  if (!link) return nullptr;
  Str error;
  ImgBuffer* b = AdvNetLink::SendReadStill(link, path, options, &error);
  // SendReadStill reports its own failures and leaves error empty for them, so nothing is said
  // twice. A buffer that came with an error text is still returned.
  if (!error.IsEmpty()) AdvNetLink::ReportError(link, error.Text());
  link->Release();
  return b;
}

Reader* NewAdvNetReader(char kind, const char* path) { return AdvNetReader::Create(kind, path); }
