// The script objects of the model plug-in: "QilObjectSegmentation" segments
// objects from point and rectangle prompts, "QilMaskPropagation" carries
// keyframe masks through a shot and writes the masks in the background.
// Both stand for a camera or moving object by its unique id, looked up at
// every use, so a deleted object makes them answer 0 without a request.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "ml/mloperator.h"
#include "script/tmsref.h"

class ImgBuffer;
class QilI;

// Script callbacks reach the interpreter one at a time. While a request runs
// on the main thread, callbacks from the plug-in's other threads could not
// reach it (it is inside the plug-in), so they are kept and delivered in
// order once the request has returned. Reports from other threads after the
// request has returned are dropped.
class MLCallbackGate {
public:
  void RequestStarts();
  void RequestEnded();
  void Invoke(const std::function<void()>& call);

private:
  std::mutex state;
  std::recursive_mutex calling;
  bool running = false;
  bool onMain = false;
  std::thread::id requestThread;
  std::vector<std::function<void()>> deferred;
};

// What both script objects share: the scene, the object's id and the
// callbacks' names.
struct MLScriptTarget {
  QilI* scene = nullptr;
  int64_t objectId = 0;
  // The object's row and its shot's, or -1 when the object has gone.
  int ObjectRow() const;
  int ShotRow() const;
  std::string ShotFile() const;
};

struct MLSegmentationHandle {
  MLScriptTarget target;
  std::unique_ptr<MLObjectSegmentationOperator> op;
  MLCallbackGate gate;
  int references = 0;
};

struct MLMaskPropagationHandle {
  ~MLMaskPropagationHandle();
  MLScriptTarget target;
  std::unique_ptr<MLMaskPropagationOperator> op;
  MLCallbackGate gate;
  TaskQueue writers;
  std::atomic<int> failedWrites{0};
  double pixelAspect = 1.0;
  std::string compression;
  int threads = 0;
  ImgBuffer* lastOutput = nullptr;  // held
  int references = 0;
};

// The callback names of a script object and their calls into the
// interpreter.
class QilMLThingBase : public TmsRef {
public:
  QilMLThingBase(Tamsel* interp, int line) : TmsRef(interp, line) {}
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  void OnModelLoading(bool loading);
  void OnProgress(float percent);

  std::string modelLoadingName, progressName;

protected:
  // Calls the named global with one argument, through the gate.
  void CallGlobal(const std::string& name, TmsRef* (*make)(Tamsel*, double), double value);
  // Hands the operator callbacks bound to this object.
  void BindCallbacks(MLOperator* op, MLCallbackGate* gate);
  // Drops them when they are bound to this object.
  void UnbindCallbacks(MLOperator* op);
  // The shared members: "Setup", "SubModels", "ModelLoaded" (of the host
  // kind's flag), the callbacks. 1 when the name was one of them (result in
  // *out).
  int CommonCall(MLOperator* op, MLCallbackGate* gate, const MLScriptTarget& t, const std::atomic<bool>& modelLoaded,
                 const char* name, Tab<TmsRef*>& args, int line, TmsRef** out);
  TmsRef* CommonAttr(MLOperator* op, const char* name, int line);
  int CommonSetAttr(MLOperator* op, const char* name, TmsRef* value);
};

// A script value sharing one handle with its copies; the last copy to go
// destroys the handle.
template <class H>
class QilMLSharedThing : public QilMLThingBase {
public:
  QilMLSharedThing(Tamsel* interp, int line, H* handle) : QilMLThingBase(interp, line), handle(handle) {
    ++handle->references;
  }
  ~QilMLSharedThing() override {
    if (--handle->references <= 0)
      delete handle;
    else
      UnbindCallbacks(handle->op.get());
  }
  // By handle address.
  double Compare(TmsRef* other) override {
    auto* o = dynamic_cast<QilMLSharedThing<H>*>(other ? other->Evaluate() : nullptr);
    if (!o) return TmsRef::Compare(other);
    return handle < o->handle ? -1 : handle > o->handle ? 1 : 0;
  }
  void Describe(char* buf) override { std::snprintf(buf, 256, "%s %p", TypeName(), static_cast<void*>(handle)); }
  H* handle;

protected:
  template <class T>
  TmsRef* CloneAs() {
    auto* copy = new T(interp, line, handle);
    copy->modelLoadingName = modelLoadingName;
    copy->progressName = progressName;
    return copy;
  }
};

class QilMLObjectSegmentationThing : public QilMLSharedThing<MLSegmentationHandle> {
public:
  using QilMLSharedThing::QilMLSharedThing;
  TmsRef* Clone() override { return CloneAs<QilMLObjectSegmentationThing>(); }
  const char* TypeName() override { return "QilObjectSegmentation"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

class QilMLMaskPropagationThing : public QilMLSharedThing<MLMaskPropagationHandle> {
public:
  using QilMLSharedThing::QilMLSharedThing;
  TmsRef* Clone() override { return CloneAs<QilMLMaskPropagationThing>(); }
  const char* TypeName() override { return "QilMaskPropagation"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// A new handle for the object row (reference count 0), or null for a row
// that is not there.
MLSegmentationHandle* NewSegmentationHandle(QilI* scene, int objectRow);
MLMaskPropagationHandle* NewMaskPropagationHandle(QilI* scene, int objectRow, int threads);

// Writes one mask; a pooled mask's slot is freed when the task goes.
class MaskWritingTask : public QueueTask {
public:
  // Holds its own reference to the image.
  MaskWritingTask(const std::string& path, const std::string& compression, ImgBuffer* image, double pixelAspect,
                  MLOutputPool* pool, std::atomic<int>* failed);
  ~MaskWritingTask() override;
  void Run(int threadIndex) override;

  std::string path, compression;
  ImgBuffer* image;
  double pixelAspect;
  MLOutputPool* pool;
  bool success = false;
  std::atomic<int>* failed;
};

// The mask file of frame + offset after the template's frame number: the
// last run of three or more digits of the name outside the protected text,
// else a new number after a "." as wide as the shot's first file's digits
// (or the shot's last frame + offset, at least 3).
std::string MaskFilenameForFrame(const std::string& templatePath, const std::string& protectedText, int frame,
                                 int offset, int firstFileDigits, int lastFrame);
// The trailing digits of a file's base name.
int TrailingDigits(const std::string& path);

// The keyframe to start from for the frames first .. last: the lower median
// of the keyframes inside, else the one nearest either end (the earlier on
// ties); 0 without keyframes.
int SuggestBaseFrame(const std::vector<int>& keyframes, int first, int last);

// The scene object's members "MLObjectSegmentation" and "MLMaskPropagation":
// 1 when the name was one of them, the new object (or null) in *result.
int CallSceneMLMember(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
// Installs those members and the training-data ones ("SaveANN",
// "ExplodeANN", "StartANNUpload").
void InstallSceneMLCalls();
