// The mask-propagation script object, its background mask writers and the
// naming of mask files.
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "core/analyticsfields.h"
#include "core/base/str.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/writerchoice.h"
#include "ml/mlscript.h"
#include "ml/mlscript_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/values.h"
#include "ui/analytics.h"

using namespace mlscript;

namespace {


// Only a result of 1 counts as written. Empty settings are handed on as a null pointer, not as an
// empty text.
bool Write(const std::string& path, ImgBuffer* b, const std::string& settings, double aspect) {
  return WriteImageFile(path.c_str(), b, settings.empty() ? nullptr : settings.c_str(), aspect) == 1;
}

void Tag(ImgBuffer* b, int frame, bool valid) {
  b->frame = frame;
  b->MetaSet("mlStatus", valid ? "mlValid" : "mlInvalid");
}

}  // namespace

// --- writers ---

MaskWritingTask::MaskWritingTask(const std::string& path, const std::string& compression, ImgBuffer* image,
                                 double pixelAspect, MLOutputPool* pool, std::atomic<int>* failed)
    : path(path), compression(compression), image(image), pixelAspect(pixelAspect), pool(pool), failed(failed) {
  // A pooled mask is held too, so that an operator reset while the write is
  // pending cannot free it under the writer.
  image->AddRef();
}

// The slot goes back to the pool before the reference is dropped, so the image is still alive when
// the pool handles it. This happens whether or not Run was called, which AnalyzeFrame relies on to
// free a slot without writing.
MaskWritingTask::~MaskWritingTask() {
  if (pool) pool->Free(image);
  image->Release();
}

// May run on a writer thread, so failures are added to an atomic counter shared by the tasks of
// one handle. The success member serves the caller that runs the task itself and reads it before
// deleting the task.
void MaskWritingTask::Run(int) {
  success = Write(path, image, compression, pixelAspect);
  if (!success && failed) failed->fetch_add(1);
}

namespace {

// Writes an image that comes from the script, hence the null pool: the task holds a reference but
// has no slot to return. Without writer threads the file is written before this returns. Either
// way a failure shows up only in failedWrites.
void QueueMaskWrite(MLMaskPropagationHandle* h, const std::string& path, ImgBuffer* image,
                    const std::string& compression, double aspect) {
  auto* task = new MaskWritingTask(path, compression, image, aspect, nullptr, &h->failedWrites);
  if (h->threads > 0) {
    TaskQueue::Add(&h->writers, task);
  } else {
    task->Run(0);
    delete task;
  }
}

}  // namespace

// --- file names and base frames ---

int TrailingDigits(const std::string& path) {
  // Counts the digits that end the file name, with folder and extension split off: "shot_0012.png"
  // gives 4, "shot_12a.png" gives 0.
  Str drive, folder, name, ext;
  Str(path.c_str()).SplitPath(&drive, &folder, &name, &ext);
  const std::string base = name.Text();
  int n = 0;
  while (n < static_cast<int>(base.size()) && std::isdigit(static_cast<unsigned char>(base[base.size() - 1 - n]))) ++n;
  return n;
}

// Builds the mask's path by putting frame + offset in place of the template's frame number,
// keeping that number's width. With "plate_0100.png", frame 7 and offset 1, the run "0100" is
// replaced and the result is "plate_0008.png" in the same folder.
std::string MaskFilenameForFrame(const std::string& templatePath, const std::string& protectedText, int frame,
                                 int offset, int firstFileDigits, int lastFrame) {
  Str drive, folder, nameStr, ext;
  Str(templatePath.c_str()).SplitPath(&drive, &folder, &nameStr, &ext);
  const std::string name = nameStr.Text();
  std::string search = name;
  // Digits inside the protected text must not be taken for the frame number. Each occurrence is
  // overwritten by as many x's, so positions found in the search text still fit the real name.
  // Stepping past the replacement ends the loop even when the protected text itself consists of
  // x's.
  if (!protectedText.empty())
    for (size_t at = search.find(protectedText); at != std::string::npos; at = search.find(protectedText, at))
      search.replace(at, protectedText.size(), std::string(protectedText.size(), 'x')), at += protectedText.size();
  // The last run of three or more digits.
  int end = static_cast<int>(search.size());
  int start = -1, length = 0;
  // Scans from the end, one digit run at a time. In "v0012_05" the run "05" is too short and is
  // passed over, then "0012" is taken. When no run qualifies, start stays -1.
  while (end > 0) {
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(search[end - 1]))) --end;
    int begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(search[begin - 1]))) --begin;
    if (end - begin >= 3) {
      start = begin, length = end - begin;
      break;
    }
    end = begin;
  }
  std::string prefix, suffix;
  int width;
  // Widened before adding, so a large frame plus a large offset cannot overflow int.
  const long long number = static_cast<long long>(frame) + offset;
  if (start >= 0) {
    prefix = name.substr(0, start);
    suffix = name.substr(start + length);
    width = length;
  } else {
    // No number to replace: one is appended after a dot, as wide as the digits in the shot's first
    // file. "matte" with frame 7, offset 0 and four digits becomes "matte.0007".
    prefix = name + ".";
    width = firstFileDigits;
    // With no width to copy, the highest number decides, with a minimum of three: a last frame of
    // 1500 and offset 0 give 4.
    if (width == 0) width = std::max<int>(3, std::to_string(static_cast<long long>(lastFrame) + offset).size());
  }
  char digits[32];
  // The cap of 20 keeps the padded text within the buffer, and a 64-bit number needs no more than
  // 20 characters. The width is a minimum: longer numbers are written in full, and a minus sign
  // counts towards it, so -5 at width 4 gives "-005".
  std::snprintf(digits, sizeof digits, "%0*lld", std::min(width, 20), number);
  Str out;
  out.MakePath(nullptr, folder.Text(), (prefix + digits + suffix).c_str(), ext.Text());
  return out.Text();
}

// Prefers the middle keyframe inside the range, both ends included, and the lower of the two
// middle ones for an even count: 10, 20, 30, 40 within 0 to 50 gives index (4 - 1) / 2 = 1, so 20.
// With none inside, the keyframe nearest to either end wins: 10, 90, 230 against 100 to 200 lie
// 90, 10 and 30 away, so 90. No keyframes give 0.
int SuggestBaseFrame(const std::vector<int>& keyframes, int first, int last) {
  if (keyframes.empty()) return 0;
  std::vector<int> sorted = keyframes;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> inside;
  for (int k : sorted)
    if (k >= first && k <= last) inside.push_back(k);
  if (!inside.empty()) return inside[(inside.size() - 1) / 2];
  int best = sorted[0];
  long long bestDistance = LLONG_MAX;
  for (int k : sorted) {
    const long long d = std::min(std::llabs(static_cast<long long>(k) - first), std::llabs(static_cast<long long>(k) - last));
    // The strict comparison over ascending keys lets the lower keyframe win a tie.
    if (d < bestDistance) best = k, bestDistance = d;
  }
  return best;
}

// --- the object ---

MLMaskPropagationHandle::~MLMaskPropagationHandle() {
  // The writers stop first, because their tasks point to this handle's failure counter and to the
  // pool that came from the operator. The operator goes last.
  if (threads > 0) TaskQueue::Shutdown(&writers);
  if (lastOutput) lastOutput->Release();
  op.reset();
}

// Returns null without a scene or for a row outside the object table. A negative thread count is
// taken as 0, which makes every mask write synchronous.
MLMaskPropagationHandle* NewMaskPropagationHandle(QilI* scene, int row, int threads) {
  if (!scene || row < 0 || row >= scene->GetSafeCount(A_OBJ)) return nullptr;
  auto* h = new MLMaskPropagationHandle;
  h->threads = std::max(0, threads);
  if (h->threads > 0) TaskQueue::Init(&h->writers, 0, h->threads);
  h->target.scene = scene;
  // The object is remembered by its id, not its row. Later calls look the row up again and treat a
  // negative one as an object that is gone.
  scene->Get(DT_LONG, &h->target.objectId, sizeof h->target.objectId, A_OBJ, row, ObjF::UniqueId);
  // One more than the number of writer threads, so the count is at least 1 when writing is
  // synchronous.
  h->op = std::make_unique<MLMaskPropagationOperator>(h->target.ShotFile(), h->threads + 1);
  h->op->Initialise();
  return h;
}

// Shared attributes are tried first and win over the names below; an unknown name gives null.
TmsRef* QilMLMaskPropagationThing::GetAttr(const char* name, int line) {
  if (TmsRef* v = CommonAttr(handle->op.get(), name, line)) return v;
  if (!std::strcmp(name, "pixelAspect")) return NewDoubleThing(interp, line, handle->pixelAspect);
  if (!std::strcmp(name, "compression")) return NewStringThing(interp, handle->compression.c_str(), line);
  if (!std::strcmp(name, "threads")) return NewDoubleThing(interp, line, handle->threads);
  return nullptr;
}

// Returns 1 when the attribute was taken, 0 for an unknown name or a value of the wrong type. The
// compression and thread count read by GetAttr have no branch here; the compression is changed
// through the SetCompression call.
int QilMLMaskPropagationThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (CommonSetAttr(handle->op.get(), name, value)) return 1;
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (!std::strcmp(name, "pixelAspect") && Is(v, kTmsNumber)) {
    handle->pixelAspect = v->ToDouble();
    return 1;
  }
  if (!std::strcmp(name, "propagationBaseFrame") && Is(v, kTmsNumber)) {
    handle->op->propagationBaseFrame = Rounded(v);
    return 1;
  }
  return 0;
}

namespace {

// A copy for the script: pooled buffers go back to the pool and are
// written again by later frames.
TmsRef* CopiedImageObject(Tamsel* interp, int line, ImgBuffer* b) {
  return b ? new QilImageThing(interp, line, b->Clone()) : nullptr;
}

// Renders one frame and gets its mask to disk, returning 1 for done and 0 for not. A pooled result
// goes to a writing task; otherwise the operator's own outputs are written directly. With writer
// threads, 1 means only that the write was queued, and a later failure is seen through
// FailedMaskWriteCount.
int AnalyzeFrame(MLMaskPropagationHandle* h, int f) {
  MLMaskPropagationOperator* op = h->op.get();
  if (h->target.ObjectRow() < 0) return 0;
  op->Prepare(f);
  MLOutputPool* pool = nullptr;
  bool failed = true;
  ImgBuffer* b = op->Render(f, &pool, &failed);
  if (b && pool) {
    Tag(b, f, true);
    // The handle takes its own reference for outputMask, apart from the one the task holds. It is
    // added before the old one is released, so that the same buffer coming back from the pool
    // never drops to zero references.
    b->AddRef();
    if (h->lastOutput) h->lastOutput->Release();
    h->lastOutput = b;
    auto* task = new MaskWritingTask(op->filename, h->compression, b, h->pixelAspect, pool, &h->failedWrites);
    if (f < 0) {
      delete task;  // nothing is written for a negative frame; the slot is freed
      return 1;
    }
    if (h->threads > 0) {
      TaskQueue::Add(&h->writers, task);
      return 1;
    }
    task->Run(0);
    // Read before the task is deleted, since the flag lives in it.
    const bool ok = task->success;
    delete task;
    return ok ? 1 : 0;
  }
  // The object may have gone during the request. A failed render of a shot
  // frame leaves outputs that are not its mask (a network that did not load
  // leaves them black): nothing is written and the frame is not done. A
  // negative frame writes no mask either way and keeps its answer.
  if (h->target.ObjectRow() < 0 || (failed && f >= 0)) return 0;
  MLOutputSnapshot outputs = op->GetOutputs();
  for (ImgBuffer* x : outputs.indexed)
    if (x) Tag(x, f, b != nullptr);
  bool ok = true;
  // The colorized picture is written without compression settings and with square pixels, unlike
  // the masks.
  if (outputs.colorized) ok = Write(op->colorizedFilename, outputs.colorized, "", 1.0);
  if (f >= 0) {
    // The write stands before "&& ok", so an earlier failure does not keep the remaining masks
    // from being written, yet still makes the result 0.
    for (ImgBuffer* x : outputs.indexed)
      if (x) ok = Write(op->filename, x, h->compression, h->pixelAspect) && ok;
  } else if (!outputs.indexed.empty()) {
    // Nothing was due for a negative frame, so the outcome of the colorized write is not reported
    // when indexed outputs exist.
    ok = true;
  }
  return ok ? 1 : 0;
}

}  // namespace

// Dispatches on the name together with the number and types of the arguments, after the calls
// shared with other objects. Null is the answer of commands without a result and also of a call
// that matches nothing.
TmsRef* QilMLMaskPropagationThing::Call(const char* name, Tab<TmsRef*>& args, int line) {
  MLMaskPropagationHandle* h = handle;
  MLMaskPropagationOperator* op = h->op.get();
  const auto [n, a0, a1, a2, a3] = ArgsOf(args);
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };
  TmsRef* out = nullptr;
  if (CommonCall(op, &h->gate, h->target, NerovaHost::modelLoaded<MaskPropagationHost>, name, args, line, &out))
    return out;
  if (is("AnalyzeFrame") && n == 1 && Is(a0, kTmsNumber)) return NewDoubleThing(interp, line, AnalyzeFrame(h, Rounded(a0)));
  if (is("SetMaskKeyframes") && n == 1 && Is(a0, kTmsList)) {
    // Keyed by the frame number stored in each image: of two images for one frame the later in the
    // list wins. Elements that are not images, or are empty, are skipped.
    std::map<int, ImgBuffer*> masks;
    for (int i = 0; i < a0->ElementCount(); ++i) {
      QilImageThing* image = AsImageThing(a0->ElementAt(i));
      if (image && image->image) masks[image->image->frame] = image->image;
    }
    op->SetKeyframeMasks(masks);
    op->fresh = true;
    return nullptr;
  }
  if (is("Baseframe") && n == 2 && Is(a0, kTmsNumber) && Is(a1, kTmsNumber)) {
    std::vector<int> keys;
    for (const auto& [frame, mask] : op->keyframeMasks) keys.push_back(frame);
    // Only suggests a frame; propagationBaseFrame is left as it was.
    return NewDoubleThing(interp, line, SuggestBaseFrame(keys, Rounded(a0), Rounded(a1)));
  }
  if (is("StoreAnalytics") && n == 2 && Is(a0, kTmsNumber) && Is(a1, kTmsNumber)) {
    AnalyticsFields fields;
    fields.AddInt("KeyCount", static_cast<int>(op->keyframeMasks.size()));
    fields.AddInt("BaseFrame", op->propagationBaseFrame);
    fields.AddInt("FirstMaskingFrame", Rounded(a0));
    fields.AddInt("LastMaskingFrame", Rounded(a1));
    Analytics::Write(&TheAnalytics, "VuvaRI-Propagation", fields, nullptr);
    return nullptr;
  }
  if (is("outputMask") && n == 0) {
    // The last pooled mask is preferred, as a copy. Without one, the operator's first indexed
    // output is used, or null if there is none.
    if (h->lastOutput) return CopiedImageObject(interp, line, h->lastOutput);
    MLOutputSnapshot outputs = op->GetOutputs();
    return outputs.indexed.empty() ? nullptr : ImageObject(interp, line, outputs.indexed[0]);
  }
  if (is("FileExists") && n == 1 && Is(a0, kTmsString)) {
    std::error_code ec;
    // The link itself is examined, so a dangling link counts as existing, while a failed query
    // gives 0.
    return NewDoubleThing(interp, line, std::filesystem::exists(std::filesystem::symlink_status(TextOf(a0), ec)) ? 1 : 0);
  }
  if (is("WriteDummyFrame") && n == 1 && Is(a0, kTmsString)) {
    const int shot = h->target.ShotRow();
    ShotImages* images = shot >= 0 ? h->target.scene->GetShotImages(shot) : nullptr;
    if (!images) return NewDoubleThing(interp, line, 0);
    // An all-black mask in the size of the shot's images, written at once on the calling thread.
    // One row of zeros serves for every line.
    ImgBuffer* blank = NewMono24(images->GetWidth(), images->GetHeight(), nullptr, 1);
    blank->AddRef();
    std::vector<uint8_t> zeros(blank->Wid());
    for (int y = 0; y < blank->Hei(); ++y) blank->PutGrayRow8(0, y, blank->Wid(), zeros.data());
    const bool ok = Write(TextOf(a0), blank, "", 1.0);
    blank->Release();
    return NewDoubleThing(interp, line, ok ? 1 : 0);
  }
  if (is("MaskFilenameForFrame") && n == 4 && Is(a0, kTmsString) && Is(a1, kTmsString) && Is(a2, kTmsNumber) &&
      Is(a3, kTmsNumber)) {
    // Both serve only a template without a usable number. Without a shot they stay 0, and the
    // width then comes from the offset alone, with a minimum of three.
    int digits = 0, last = 0;
    const int shot = h->target.ShotRow();
    if (shot >= 0) {
      last = h->target.scene->GetInt(A_SHOT, shot, ShotF::Stop);
      ShotImages* images = h->target.scene->GetShotImages(shot);
      if (images && images->reader) {
        if (char* first = images->reader->GetFrameFileName(0)) {
          digits = TrailingDigits(first);
          // The name is handed over as allocated memory, which the caller must free.
          free(first);
        }
      }
    }
    const std::string file = MaskFilenameForFrame(TextOf(a0), TextOf(a1), Rounded(a2), Rounded(a3), digits, last);
    return NewStringThing(interp, file.c_str(), line);
  }
  if (is("SetCompression") && n == 1 && Is(a0, kTmsString)) {
    h->compression = TextOf(a0);
    return nullptr;
  }
  if (is("QueuedImageWrite") && n >= 2 && n <= 4 && Is(a0, kTmsString)) {
    QilImageThing* image = AsImageThing(a1);
    if (!image || !image->image) return nullptr;
    // A missing argument, or one of the wrong type, falls back to the handle's own setting; the
    // same goes for the aspect.
    const std::string compression = n >= 3 && Is(a2, kTmsString) ? TextOf(a2) : h->compression;
    const double aspect = n >= 4 && Is(a3, kTmsNumber) ? a3->ToDouble() : h->pixelAspect;
    QueueMaskWrite(h, TextOf(a0), image->image, compression, aspect);
    return nullptr;
  }
  if (is("FailedMaskWriteCount") && n == 0) {
    // Failures are counted as tasks run, so the queue must drain first for the number to cover all
    // writes queued so far. Reading does not clear the count.
    if (h->threads > 0) TaskQueue::WaitIdle(&h->writers);
    return NewDoubleThing(interp, line, h->failedWrites.load());
  }
  if (is("ResetFailedMaskWriteCount") && n == 0) {
    h->failedWrites = 0;
    return nullptr;
  }
  return nullptr;
}
