/*
 * Serves movie frames by index, decoding samples itself. Open reads the frame times, from a timing
 * file or by scanning the track, sets up the decompression session and decodes frame 0, whose size
 * later frames must match. A fetch then asks BVdecoder::GetFrame for a buffer, which comes from
 * the frames already out or from a run that feeds samples until OnDecoded delivers the awaited
 * time. The buffer is wrapped in a response whose pixels are made separately, by MakePixels. Runs
 * hold decodeMutex from start to end, while outputMutex is taken briefly, so that Cancel can reach
 * a run in progress.
 */
#include "image/bvfetch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/base/globals.h"
#include "image/avlayer/avlasset.h"
#include "image/avlayer/avldecode.h"
#include "image/frametimes.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

// Frames kept beside the current one; when a ninth is added, the one that has been in the list
// longest is released.
constexpr int kDecodedListMax = 8;
constexpr int kForwardReach = 12;  // samples a forward continuation may skip

struct DecodedFrame {
  AvlTime time;
  AvlPixelBuffer* buffer = nullptr;
  int status = 0;
};

// Drops the reference but leaves time and status as they were, so the callers here overwrite or
// erase the entry, or are being destroyed.
void ReleaseFrame(DecodedFrame* f) {
  if (f->buffer) f->buffer->Release();
  f->buffer = nullptr;
}

// The response holds a reference to the decoded buffer for its life; its
// pixels are converted from the decoded frame on the thread that asks.
class BVfResp : public ABResp {
 public:
  // Takes over the caller's reference without a Retain. The buffer must be locked before the
  // response is deleted, because the destructor unlocks it.
  explicit BVfResp(AvlPixelBuffer* held) : holder(held) {}
  ~BVfResp() override {
    if (holder) {
      holder->UnlockBaseAddress();
      holder->Release();
    }
  }
  bool MakePixels() override {
    // The address is asked for once and then kept. It belongs to the held buffer, so it is valid
    // only as long as this response.
    if (!pixels) pixels = holder->BaseAddress();
    return pixels != nullptr;
  }
  AvlPixelBuffer* holder;
};

// Maps one decimal digit of the decode mode to a pixel format; 0 makes CreateSession fail at once,
// so Setup moves on to its next choice.
uint32_t PixelFormatOfDigit(int digit) {
  switch (digit) {
    case 1:
      return kAvlPixel32ARGB;
    case 2:
      return kAvlPixel64RGBALE;
    case 3:
      return kAvlPixel64ARGBBE;
    default:
      return 0;  // digits above 3 are skipped like 0
  }
}

struct ProResFlavour {
  uint32_t subType;
  const char* name;
  // 1 for the 422 family and 2 for the 4444 family; Setup looks for alpha only in kind 2.
  int kind;
};
const ProResFlavour kProRes[] = {
    {AvlFourCC("apch"), "Apple ProRes 422 HQ", 1}, {AvlFourCC("apcn"), "Apple ProRes 422", 1},
    {AvlFourCC("apcs"), "Apple ProRes 422 LT", 1}, {AvlFourCC("apco"), "Apple ProRes 422 PROXY", 1},
    {AvlFourCC("ap4h"), "Apple ProRes 4444", 2},   {AvlFourCC("ap4x"), "Apple ProRes 4444 HQ", 2},
};

// The codes of this function and TransferCode only have to agree with the rows in ColorimetryName.
// The 0 of an unknown name occurs in no row, so such a movie gets no summary.
int PrimariesCode(const std::string& s) {
  if (s == "ITU_R_709_2") return 1;
  if (s == "EBU_3213") return 5;
  if (s == "SMPTE_C") return 6;
  if (s == "ITU_R_2020") return 9;
  return 0;
}

int TransferCode(const std::string& s) {
  if (s == "ITU_R_709_2") return 1;
  if (s == "SMPTE_ST_2084_PQ") return 16;
  if (s == "ITU_R_2100_HLG") return 18;
  return 0;
}

// The summary of the six combinations the movie writer also tags.
const char* ColorimetryName(const std::string& primaries, const std::string& transfer,
                            const std::string& matrix) {
  struct Row {
    int p, t;
    const char* m;
    const char* name;
  };
  static const Row kRows[] = {{1, 1, "ITU_R_709_2", "R.709"},    {9, 1, "ITU_R_2020", "R.2020"},
                              {9, 16, "ITU_R_2020", "ST2084PQ"}, {9, 18, "ITU_R_2020", "HLG10"},
                              {6, 1, "ITU_R_601_4", "SD_NTSC"},  {5, 1, "ITU_R_601_4", "SD_PAL"}};
  // All three tags must match one row: ITU_R_2020 primaries and matrix with SMPTE_ST_2084_PQ give
  // 9 and 16, hence "ST2084PQ". The same primaries with an ITU_R_709_2 matrix give null.
  int p = PrimariesCode(primaries), t = TransferCode(transfer);
  for (const Row& r : kRows)
    if (r.p == p && r.t == t && matrix == r.m) return r.name;
  return nullptr;
}

}  // namespace

int MovieDecodeModes() {
  // Any override from 0 up wins, 0 included; a negative one means that none was given.
  if (DecodeModesOverride >= 0) return DecodeModesOverride;
  return TheWFPrefs ? PrefInt(kPrefDecodeModes) : 23;
}

// ---- the decoder ------------------------------------------------------------

// Decodes samples in decode order from where the last run stopped. Every
// sample handed to the session is pending until its frame comes out; a
// frame that is not the one awaited goes to the decoded-frame list. FFmpeg's
// decoders may hold frames back, so pending entries outlive a run and a run
// feeds samples until the awaited frame is out.
class BVdecoder {
 public:
  explicit BVdecoder(BVfetch* owner) : owner(owner) {
    // An auto-reset event that starts unsignalled: one SetEvent lets one wait through and leaves
    // the event ready for the next cancel.
    cancelled = CreateEvent(nullptr, 0, 0, nullptr);
  }
  ~BVdecoder();
  bool Setup();
  // A new reference to the frame's buffer, or null.
  AvlPixelBuffer* GetFrame(int index);
  void Cancel();
  long samplesSent = 0;

 private:
  bool CreateSession(int digit, AvlHardware hardware);
  void OnDecoded(int status, AvlPixelBuffer* buffer, AvlTime time);
  bool IsPending(AvlTime t) const;
  bool ForwardReaches(AvlTime t) const;
  void Reseek(AvlTime t);
  bool Feed();  // one more sample (or the final flush); false when none
  void FinishRun();

  BVfetch* owner;
  // GetFrame takes decodeMutex first and outputMutex inside it. Cancel takes outputMutex alone; if
  // it needed decodeMutex it could not interrupt a run.
  std::recursive_mutex decodeMutex, outputMutex;
  std::unique_ptr<AvlDecompressionSession> session;
  std::unique_ptr<AvlSampleBufferGenerator> generator;
  int next = 0;          // decode index of the next sample to send
  bool flushed = false;  // the session gave up its last frame at the track's end
  // Valid while a run waits for this time. OnDecoded makes it invalid when the frame comes out,
  // and that is how the run learns of the arrival.
  AvlTime awaited;
  // The last awaited frame to come out, with one reference of its own, so asking again for the
  // same index decodes nothing.
  DecodedFrame current;
  // Presentation times of samples sent whose frames have not come out yet. Output whose time is
  // not listed here is ignored.
  std::vector<AvlTime> pending;
  // Frames that came out while another was awaited, oldest first, at most one per time, each with
  // a reference.
  std::vector<DecodedFrame> decoded;
  bool running = false, cancelFlag = false;
  HANDLE cancelled;
};

// Cancel comes first because it may still wait on the event, which is closed last.
BVdecoder::~BVdecoder() {
  Cancel();
  ReleaseFrame(&current);
  CloseHandle(cancelled);
}

// Replaces the session and the owner's format only on success, so a failed attempt leaves nothing
// behind for the next one to undo.
bool BVdecoder::CreateSession(int digit, AvlHardware hardware) {
  uint32_t format = PixelFormatOfDigit(digit);
  if (!format) return false;
  std::unique_ptr<AvlDecompressionSession> s;
  if (AvlDecompressionSession::Create(owner->track->FormatDescription(), format, hardware, &s) != 0)
    return false;
  session = std::move(s);
  // DepthCode and the layout chosen in FetchDecoded both follow this value, so it must name the
  // format the session really delivers.
  owner->decodePixelFormat = format;
  owner->hardware = session->UsingHardwareAcceleratedDecoder() ? 1 : 0;
  return true;
}

bool BVdecoder::Setup() {
  const AvlFormatDesc& fd = owner->track->FormatDescription();
  // Colour tags, alpha and metadata are gathered only when the sub type is in the ProRes table;
  // other movies report none of them.
  for (const ProResFlavour& f : kProRes) {
    if (fd.mediaSubType != f.subType) continue;
    owner->AddMeta("compression", f.name);
    owner->proResKind = f.kind;
    if (f.kind == 2 && fd.depth == 32) owner->alpha = 1;
    if (!fd.colorPrimaries.empty()) owner->AddMeta("ColorPrimaries", fd.colorPrimaries);
    if (!fd.transferFunction.empty()) owner->AddMeta("TransferFunction", fd.transferFunction);
    if (!fd.ycbcrMatrix.empty()) {
      owner->AddMeta("YCbCrMatrix", fd.ycbcrMatrix);
      if (const char* c = ColorimetryName(fd.colorPrimaries, fd.transferFunction, fd.ycbcrMatrix))
        owner->AddMeta("colorimetry", c);
    }
    for (const AvlMetadataItem& m : owner->asset->Metadata()) owner->AddMeta(m.key, m.value);
    for (const AvlMetadataItem& m : owner->track->Metadata()) owner->AddMeta(m.key, m.value);
    break;
  }
  // The tens digit is tried with hardware required, then the units digit with hardware off. Mode
  // 23 thus asks for 64-bit RGBA little-endian in hardware and falls back to 64-bit ARGB
  // big-endian in software.
  int mode = MovieDecodeModes();
  bool ok = false;
  if (owner->proResKind != 0)
    ok = CreateSession(mode / 10 % 10, AvlHardware::kRequired) ||
         CreateSession(mode % 10, AvlHardware::kOff);
  // Other codecs, and ProRes when both digits failed or were 0, get 8-bit ARGB with the default
  // choice of hardware.
  if (!ok) ok = CreateSession(1, AvlHardware::kDefault);
  if (!ok) return false;
  generator = std::make_unique<AvlSampleBufferGenerator>(owner->asset.get());
  next = 0;
  return true;
}

bool BVdecoder::IsPending(AvlTime t) const {
  for (const AvlTime& p : pending)
    if (AvlTimeEqual(p, t)) return true;
  return false;
}

// Forward continuation: the target lies at most 12 samples ahead in decode
// order without a full sync sample before it.
bool BVdecoder::ForwardReaches(AvlTime t) const {
  const auto& s = owner->track->Samples();
  int n = static_cast<int>(s.size());
  // After the end of the track, or after an aborted run, there is nothing to continue from and the
  // caller must reseek.
  if (flushed || next >= n) return false;
  // With next at 40, samples 40 to 52 are looked at. The time is compared before the sync test, so
  // a target that is itself a sync sample still counts. A sync sample before the target ends the
  // search, since starting there costs less than decoding up to it.
  for (int k = next; k < n && k <= next + kForwardReach; ++k) {
    if (AvlTimeEqual(owner->track->TimeOf(s[k].pts), t)) return true;
    if (s[k].sync) return false;
  }
  return false;
}

// Back to the full sync sample at or before the target in decode order, and
// further back while the target is shown before that sync sample (frames
// of an open group need the group before). The decoder starts afresh:
// FFmpeg's decoders cannot resume from an arbitrary earlier frame.
void BVdecoder::Reseek(AvlTime t) {
  const AvlTrack* track = owner->track;
  const auto& s = track->Samples();
  auto cursor = AvlSampleCursor::AtFirstSampleInDecodeOrder(track);
  bool pinned = false;
  // Steps from the first sample by the difference in presentation time, which lands on the sample
  // shown at the target time; its decode index is where the walk back begins.
  cursor->StepByPresentationTime(AvlTimeSubtract(t, cursor->PresentationTimeStamp()), &pinned);
  int k = cursor->DecodeIndex();
  while (k > 0 && !s[k].sync) --k;
  // Say the target has pts 8 and follows in decode order a sync sample with pts 10. Because 10 is
  // greater than 8, the walk goes on to the sync sample before that one.
  while (k > 0 && s[k].pts > track->Samples()[cursor->DecodeIndex()].pts) {
    --k;
    while (k > 0 && !s[k].sync) --k;
  }
  // The session is emptied before the pending list, so that frames of the old position are not
  // matched with samples sent from the new one. Frames in the decoded list stay usable.
  session->Reset();
  {
    std::lock_guard<std::recursive_mutex> out(outputMutex);
    pending.clear();
  }
  next = k;
  flushed = false;
}

bool BVdecoder::Feed() {
  const AvlTrack* track = owner->track;
  int n = static_cast<int>(track->Samples().size());
  auto handler = [this](int status, AvlPixelBuffer* b, AvlTime t) { OnDecoded(status, b, t); };
  if (next >= n) {
    if (flushed) return false;
    // With no samples left, each call draws on what the session still holds. Once it has nothing
    // more, flushed is set and the run ends.
    if (session->FlushNext(handler)) return true;
    flushed = true;
    return false;
  }
  AvlSampleCursor cursor(track, next);
  auto sample = generator->CreateSampleBufferForCursor(cursor);
  if (!sample) return false;
  // A discarded sample still goes to the session, but it is not made pending, so OnDecoded drops
  // its frame.
  if (!cursor.IsDiscarded()) {
    std::lock_guard<std::recursive_mutex> out(outputMutex);
    // Must come before DecodeFrame: the handler looks for the time in this list and would ignore a
    // frame not yet entered.
    pending.push_back(cursor.PresentationTimeStamp());
  }
  ++next;
  ++samplesSent;
  // Called without outputMutex, so a Cancel from another thread can set its flag while the sample
  // is being decoded.
  session->DecodeFrame(*sample, handler);
  return true;
}

void BVdecoder::OnDecoded(int status, AvlPixelBuffer* buffer, AvlTime time) {
  std::lock_guard<std::recursive_mutex> out(outputMutex);
  size_t k = 0;
  while (k < pending.size() && !AvlTimeEqual(pending[k], time)) ++k;
  if (k == pending.size()) return;
  pending.erase(pending.begin() + k);
  // Keeps the buffer beyond the callback; the reference then belongs to current or to a list
  // entry.
  if (buffer) buffer->Retain();
  DecodedFrame f{time, buffer, status};
  // A frame that failed to decode counts as arrived too. Its status is kept in current, and
  // GetFrame answers null for it instead of waiting on.
  if (awaited.IsValid() && AvlTimeEqual(time, awaited)) {
    ReleaseFrame(&current);
    current = f;
    awaited = AvlTime::Invalid();
    return;
  }
  // After a reseek a frame can come out a second time; the newer one replaces the entry, which
  // keeps times unique in the list.
  for (DecodedFrame& d : decoded) {
    if (!AvlTimeEqual(d.time, time)) continue;
    ReleaseFrame(&d);
    d = f;
    return;
  }
  decoded.push_back(f);
  if (static_cast<int>(decoded.size()) > kDecodedListMax) {
    ReleaseFrame(&decoded.front());
    decoded.erase(decoded.begin());
  }
}

// A cancel that came while the run worked is answered here, whichever way
// the run ended, so Cancel never waits for a run that is already over.
void BVdecoder::FinishRun() {
  std::lock_guard<std::recursive_mutex> out(outputMutex);
  running = false;
  if (cancelFlag) {
    // Cleared here so that the next run does not stop on a cancel already answered.
    cancelFlag = false;
    SetEvent(cancelled);
  }
}

AvlPixelBuffer* BVdecoder::GetFrame(int index) {
  if (index < 0 || index >= static_cast<int>(owner->frameTimes.size())) return nullptr;
  AvlTime t = owner->frameTimes[index];
  std::lock_guard<std::recursive_mutex> dec(decodeMutex);
  {
    std::lock_guard<std::recursive_mutex> out(outputMutex);
    if (!(current.time.IsValid() && AvlTimeEqual(current.time, t))) {
      // A hit moves from the list to current along with its reference, hence the erase without a
      // release.
      for (size_t k = 0; k < decoded.size(); ++k) {
        if (!AvlTimeEqual(decoded[k].time, t)) continue;
        ReleaseFrame(&current);
        current = decoded[k];
        decoded.erase(decoded.begin() + k);
        break;
      }
    }
    if (current.time.IsValid() && AvlTimeEqual(current.time, t)) {
      // A frame known to have failed gives null at once, with no new attempt while it stays
      // current.
      if (current.status != 0 || !current.buffer) return nullptr;
      // The caller gets a reference of its own and must release it; current keeps the other.
      current.buffer->Retain();
      return current.buffer;
    }
    // Set under the same lock as the lookup, so a Cancel from here on knows that there is a run to
    // wait for.
    running = true;
  }
  // A pending target is already in the session and needs only more feeding. One a few samples
  // ahead is reached by going on, and anything else starts from a sync sample.
  if (!IsPending(t) && !ForwardReaches(t)) Reseek(t);
  {
    std::lock_guard<std::recursive_mutex> out(outputMutex);
    awaited = t;
  }
  bool arrived = false, aborted = false;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> out(outputMutex);
      // Tested before awaited, because Cancel invalidates awaited as well, and that alone would
      // look like an arrival.
      if (cancelFlag) {
        aborted = true;
        break;
      }
      arrived = !awaited.IsValid();
      if (arrived) break;
    }
    if (!Feed()) {
      aborted = true;
      break;
    }
  }
  AvlPixelBuffer* answer = nullptr;
  {
    std::lock_guard<std::recursive_mutex> out(outputMutex);
    if (aborted) {
      // What the session still holds is not tracked any more: start afresh
      // next time.
      pending.clear();
      awaited = AvlTime::Invalid();
      // With pending empty, next at the end and flushed set, neither IsPending nor ForwardReaches
      // can hold, so the next request that has to decode goes through Reseek.
      next = static_cast<int>(owner->track->Samples().size());
      flushed = true;
    } else if (current.status == 0 && current.buffer && AvlTimeEqual(current.time, t)) {
      current.buffer->Retain();
      answer = current.buffer;
    }
  }
  FinishRun();
  return answer;
}

void BVdecoder::Cancel() {
  bool wait = false;
  {
    std::lock_guard<std::recursive_mutex> out(outputMutex);
    awaited = AvlTime::Invalid();
    if (running) {
      cancelFlag = true;
      wait = true;
    }
  }
  // Waits with outputMutex released, since the run needs it to see the flag and to signal from
  // FinishRun.
  if (wait) WaitForSingleObject(cancelled, INFINITE);
  std::lock_guard<std::recursive_mutex> out(outputMutex);
  // Only the list is emptied; current survives a cancel and can still answer a request for its
  // time.
  for (DecodedFrame& d : decoded) ReleaseFrame(&d);
  decoded.clear();
}

// ---- the fetcher --------------------------------------------------------------

BVfetch::BVfetch() : decoder(std::make_unique<BVdecoder>(this)) {}

// The decoder uses the owner's track and asset through a plain pointer, so it goes while all the
// other members still exist.
BVfetch::~BVfetch() { decoder.reset(); }

// Keys and values share an index, and a repeated key is added again rather than replaced.
void BVfetch::AddMeta(const std::string& key, const std::string& value) {
  metaKeys.push_back(key);
  metaValues.push_back(value);
}

const char* BVfetch::MetaKey(int i) {
  return i >= 0 && i < MetaCount() ? metaKeys[i].c_str() : nullptr;
}

const char* BVfetch::MetaValue(int i) {
  return i >= 0 && i < MetaCount() ? metaValues[i].c_str() : nullptr;
}

long BVfetch::SamplesDecoded() const { return decoder ? decoder->samplesSent : 0; }

int BVfetch::DepthCode() {
  switch (decodePixelFormat) {
    case kAvlPixel32ARGB:
      return 0;
    case kAvlPixel64RGBALE:
      return 1;
    case kAvlPixel64ARGBBE:
      return 2;
    default:
      // No session has been made yet.
      return -1;
  }
}

int BVfetch::Open(const char* path) {
  asset = AvlAsset::Open(path);
  if (!asset) return 0;
  auto tracks = asset->TracksWithKind(AvlMediaKind::kVisual);
  if (tracks.empty()) return 0;
  if (tracks.size() > 1)
    std::fprintf(stderr, "Found %d tracks in one movie, using first\n", int(tracks.size()));
  track = tracks[0];
  if (!track->CanProvideSampleCursors()) return 0;
  frameRate = track->NominalFrameRate();
  width = track->NaturalWidth();
  height = track->NaturalHeight();
  aspect = height != 0 ? double(width) / height : 1.0;

  std::string moviePath = asset->Path();
  auto add = [this](AvlTime t) { frameTimes.push_back(t); };
  // A timing file that cannot be used may leave some times behind, so the list is cleared before
  // the scan. Only a fresh scan is written out.
  if (!ReadTimingFile(moviePath, ".bvtimes", add, [this] { frameTimes.clear(); })) {
    frameTimes.clear();
    if (!ScanTrackWithCursor(track, false, add)) return 0;
    if (writeTimingFile) WriteTimingFile(moviePath, ".bvtimes", frameTimes);
  }
  frameCount = static_cast<int>(frameTimes.size());
  ReadTimecodeTrack();

  int n = frameCount;
  if (n > 1) {
    int lo = 0, hi = n - 1;
    // Measures between the 20% and 80% marks, which leaves out irregular times at either end. For
    // 100 frames, lo is 20 and hi is 80; 60 intervals over 2.002 seconds give about 29.97 before
    // snapping.
    if (n >= 10) lo = int(0.2 * n + 0.5), hi = int(0.8 * n + 0.5);
    if (hi > n - 1) hi = n - 1;
    double dt = AvlTimeGetSeconds(frameTimes[hi]) - AvlTimeGetSeconds(frameTimes[lo]);
    // With a single frame or equal times the nominal rate of the track stays.
    if (dt != 0) frameRate = SnapFrameRate((hi - lo) / dt);
  }
  if (!decoder->Setup()) return 0;
  // Needs the frame times and the session, so it comes after both. Frame 0 replaces the natural
  // size with the decoded one, and an empty movie fails here.
  AvlPixelBuffer* first = decoder->GetFrame(0);
  if (!first) return 0;
  width = first->Width();
  height = first->Height();
  // A movie whose frames cannot be converted is refused here.
  const bool made = first->BaseAddress() != nullptr;
  first->Release();
  return made ? 1 : 0;
}

int BVfetch::Cancel() {
  if (decoder) decoder->Cancel();
  return 1;
}

int BVfetch::FetchFrame(int index, int wantAlpha, ABResp** out) {
  // Pixels are made in this call, on the calling thread; if that fails, the response is freed and
  // the caller gets null.
  if (!FetchDecoded(index, wantAlpha, out)) return 0;
  if ((*out)->MakePixels()) return 1;
  delete *out;
  *out = nullptr;
  return 0;
}

// The alpha request is not used: the channel count depends on the alpha found by Setup.
int BVfetch::FetchDecoded(int index, int, ABResp** out) {
  *out = nullptr;
  AvlPixelBuffer* buf = decoder ? decoder->GetFrame(index) : nullptr;
  if (!buf) return 0;
  // A frame of another size than frame 0, or a planar one, is refused; its
  // response is freed here rather than left to the caller.
  if (buf->Width() != width || buf->Height() != height || buf->IsPlanar()) {
    buf->Release();
    return 0;
  }
  // From here the response owns the reference that GetFrame returned.
  auto* r = new BVfResp(buf);
  r->bytesPerRow = buf->BytesPerRow();
  switch (decodePixelFormat) {
    case kAvlPixel32ARGB:
      r->bitsPerComponent = 8, r->bitsPerPixel = 32, r->channels = 3;
      break;
    case kAvlPixel64ARGBBE:
      // The 17 here and the 16 below tell the two layouts of 64 bits per pixel apart.
      r->bitsPerComponent = 17, r->bitsPerPixel = 64, r->channels = alpha ? 4 : 3;
      break;
    case kAvlPixel64RGBALE:
      r->bitsPerComponent = 16, r->bitsPerPixel = 64, r->channels = alpha ? 4 : 3;
      break;
  }
  r->seconds = AvlTimeGetSeconds(frameTimes[index]);
  // TimecodeOfFrame reads the last value, so it must not be called with an empty list.
  if (!timecodes.empty()) {
    std::string tc =
        FormatTimecode(TimecodeOfFrame(timecodes, index), timecodeQuanta, timecodeFlags);
    r->timecode = strdup(tc.c_str());
  }
  // Pairs with the unlock in the response's destructor; no path between the constructor and this
  // line may delete the response.
  buf->LockBaseAddress();
  *out = r;
  return 1;
}

void BVfetch::ReadTimecodeTrack() {
  auto tracks = asset->TracksWithKind(AvlMediaKind::kTimecode);
  if (tracks.empty()) return;
  if (tracks.size() > 1)
    std::fprintf(stderr, "Found %d timecode tracks in one movie, using first\n",
                 int(tracks.size()));
  AvlAssetReader reader(asset.get(), tracks[0], false);
  if (!reader.StartReading()) return;
  while (reader.GetStatus() == AvlAssetReader::kReading) {
    auto sample = reader.CopyNextSampleBuffer();
    if (!sample) break;
    // Taken from each sample in turn, so those of the last one apply to the whole movie.
    timecodeFlags = sample->format->timeCodeFlags;
    timecodeQuanta = sample->format->frameQuanta;
    const uint8_t* p = sample->Data();
    // Values are big-endian: the bytes 00 01 51 80 give 86400. A tail shorter than four bytes is
    // ignored.
    for (int k = 0; k + 4 <= sample->Size(); k += 4)
      timecodes.push_back(
          static_cast<int32_t>(uint32_t(p[k]) << 24 | p[k + 1] << 16 | p[k + 2] << 8 | p[k + 3]));
  }
  if (reader.GetStatus() != AvlAssetReader::kCompleted) reader.CancelReading();
}

// ---- timecodes ------------------------------------------------------------------

int32_t TimecodeOfFrame(const std::vector<int32_t>& values, int i) {
  int e = static_cast<int>(values.size());
  if (i < e) return values[i];
  // With the values 100, 101, 102, frame 5 gives 102 + (5 - 3 + 1) = 105. The list must not be
  // empty.
  return static_cast<int32_t>(static_cast<int64_t>(values[e - 1]) + (i - e + 1));
}

std::string FormatTimecode(int32_t v, int32_t q, int32_t flags) {
  if (q < 1) return std::string();
  bool drop = flags & 1, max24 = flags & 2, negOk = flags & 4;
  // Negated in 64 bits, so the lowest 32-bit value has a magnitude too.
  int64_t f = v < 0 ? -int64_t(v) : int64_t(v);
  if (drop && q > 1) {
    // Two frame numbers dropped each minute except every tenth.
    int64_t per10 = 600LL * q - 18, perMin = 60LL * q;
    // At 30 frames, ten minutes hold 17982 values and the first minute 1800. Value 1800 gains 2
    // and reads 0:01:00;02; value 17982 gains 18 and reads 0:10:00;00.
    int64_t d = f / per10, m = f % per10;
    f += 18 * d;
    if (m >= perMin) f += 2 + 2 * ((m - perMin) / (perMin - 2));
  }
  int64_t frames = f % q, s = f / q;
  int64_t hours = s / 3600, minutes = s / 60 % 60, seconds = s % 60;
  const char* prefix = "";
  if (max24) {
    hours %= 24;
    if (v < 0) {
      if (negOk)
        prefix = "-";
      else
        hours = 23 - hours;
    }
  } else if (v < 0) {
    // Without the 24-hour maximum the sign is shown whether or not bit 2 is set.
    prefix = "-";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld%s%02lld", prefix, (long long)hours,
                (long long)minutes, (long long)seconds, drop ? ";" : ":", (long long)frames);
  return text;
}
