// The object-segmentation script object, what both model script objects
// share, the callback gate and the scene object's members that make them.
#include "ml/mlscript.h"
#include "ml/mlscript_pvt.h"

#include <algorithm>
#include <cstring>

#include "core/analyticsfields.h"
#include "core/base/folders.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "ml/trainingcapture.h"
#include "ml/trainingfile.h"
#include "ml/trainingupload.h"
#include "platform/message.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/shots/shotimages.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/sceneframe.h"
#include "script/sceneservices.h"
#include "script/tamsel.h"
#include "script/trainingdata.h"
#include "script/values.h"
#include "ui/analytics.h"

using namespace mlscript;

namespace {

// Lets scripts drive the model operators. A scene member turns an object's row into a handle with
// an operator and wraps it in a script object; the script then calls Setup for size and model,
// adds prompts by frame, and calls AnalyzeFrame to prepare, render and write the mask. Plug-in
// reports reach the script's functions through a gate, which puts off those from other threads
// while the main thread is inside a request. Objects are kept by unique id and their rows looked
// up again at each use.
bool PointOf(TmsRef* v, double uv[2]) {
  double c[4] = {};
  // Fails without touching uv when the value is no point or has fewer than two components; further
  // components are ignored.
  if (!Is(v, kTmsPoint) || v->GetComponents(c) < 2) return false;
  uv[0] = c[0], uv[1] = c[1];
  return true;
}
TmsRef* NewBool(Tamsel* interp, double b) { return NewDoubleThing(interp, 0, b ? 1 : 0); }
TmsRef* NewNumber(Tamsel* interp, double v) { return NewDoubleThing(interp, 0, v); }

}  // namespace

// --- the gate ---

void MLCallbackGate::RequestStarts() {
  // Notes which thread makes the request and whether it is the main one; Invoke decides from these
  // what to do with a report.
  std::lock_guard<std::mutex> hold(state);
  running = true;
  onMain = IsMainThread();
  requestThread = std::this_thread::get_id();
}

void MLCallbackGate::RequestEnded() {
  std::vector<std::function<void()>> late;
  {
    std::lock_guard<std::mutex> hold(state);
    running = false;
    // The list is taken out under the lock and run after it is released, so a callback that comes
    // back into the gate does not deadlock on the state mutex. The calls run in the order they
    // arrived, on the thread that ends the request.
    late.swap(deferred);
  }
  for (const auto& call : late) {
    std::lock_guard<std::recursive_mutex> one(calling);
    call();
  }
}

void MLCallbackGate::Invoke(const std::function<void()>& call) {
  {
    std::lock_guard<std::mutex> hold(state);
    const bool otherThread = std::this_thread::get_id() != requestThread;
    // A plug-in thread still reporting after its request returned would meet
    // the script running on: its report is late and goes.
    if (!running && otherThread) return;
    // The main thread is busy inside the request, so a report from a plug-in thread waits in the
    // list until RequestEnded runs it there. A report made on the requesting thread itself goes
    // straight through.
    if (running && onMain && otherThread) {
      deferred.push_back(call);
      return;
    }
  }
  // One script callback runs at a time. The mutex is recursive so that a callback may cause
  // another report on the same thread.
  std::lock_guard<std::recursive_mutex> one(calling);
  call();
}

// --- the object ---

int MLScriptTarget::ObjectRow() const {
  // The row is searched for by unique id and not stored, so -1 also covers an object that is no
  // longer in the scene.
  if (!scene) return -1;
  return FindRowByRuid(scene, objectId, A_OBJ, ObjF::UniqueId);
}

int MLScriptTarget::ShotRow() const {
  const int row = ObjectRow();
  if (row < 0) return -1;
  const int shot = scene->GetInt(A_OBJ, row, ObjF::Shot);
  // The shot number comes from scene data and is used as a row index, so one outside the shot
  // table counts as no shot.
  return shot >= 0 && shot < scene->GetSafeCount(A_SHOT) ? shot : -1;
}

std::string MLScriptTarget::ShotFile() const {
  const int shot = ShotRow();
  if (shot < 0) return std::string();
  Str name;
  scene->GetString(&name, A_SHOT, shot, ShotF::Name);
  return name.Text();
}

namespace {

MLScriptTarget TargetOf(QilI* scene, int row) {
  MLScriptTarget t;
  t.scene = scene;
  scene->Get(DT_LONG, &t.objectId, sizeof t.objectId, A_OBJ, row, ObjF::UniqueId);
  return t;
}

// "Setup": the shot's size, the model and the scene rows of the request.
void SetupOperator(MLOperator* op, const MLScriptTarget& t, int model) {
  const int row = t.ObjectRow(), shot = t.ShotRow();
  // If the object or its shot is gone, the operator keeps its earlier setup.
  if (row < 0 || shot < 0) return;
  ShotImages* images = t.scene->GetShotImages(shot);
  const int w = images ? images->GetWidth() : 0, h = images ? images->GetHeight() : 0;
  op->output.rect = {0, 0, w, h};
  op->modelIndex = model;
  op->scene = t.scene;
  op->objectId = t.objectId;
  op->shotIndex = shot;
  op->objectIndex = row;
  // Buffers of the old size cannot serve the new one: the pool would go on lending them, as it
  // looks at the size only when it is empty. The fresh flag makes the next request empty the
  // host's cache too. Setup with an unchanged size keeps the outputs.
  if (op->output.outputWidth != w || op->output.outputHeight != h) {
    op->store.Reset();
    op->fresh = true;
  }
  // Copied at this point, so a script that changes exportColorized must call Setup again before
  // requests see it.
  op->output.wantColorized = op->exportColorized;
  op->output.outputWidth = w;
  op->output.outputHeight = h;
  op->output.monoOutputs = true;
  op->output.noAllocation = false;
}

}  // namespace

void QilMLThingBase::CallGlobal(const std::string& name, TmsRef* (*make)(Tamsel*, double), double value) {
  if (name.empty() || !interp) return;
  // The function is looked up by name at each call, so a script that redefines it gets the new
  // one.
  TmsRef* function = interp->GetGlobal(name.c_str());
  Tab<TmsRef*> args;
  args.Add(make(interp, value)->AddRef());
  TmsHold answer(function->Call(name.c_str(), args, 0));
  for (int i = 0; i < args.Count(); ++i) args[i]->Release();
}

void QilMLThingBase::OnModelLoading(bool loading) { CallGlobal(modelLoadingName, NewBool, loading); }
void QilMLThingBase::OnProgress(float percent) { CallGlobal(progressName, NewNumber, percent); }

void QilMLThingBase::BindCallbacks(MLOperator* op, MLCallbackGate* gate) {
  // The lambdas hold plain pointers to this object and to the gate, so both must outlive the
  // binding. Binding again, from this or another script object, replaces the earlier callbacks and
  // their owner.
  op->modelLoadingCallback = [this, gate](bool b) { gate->Invoke([this, b] { OnModelLoading(b); }); };
  op->progressCallback = [this, gate](float p) { gate->Invoke([this, p] { OnProgress(p); }); };
  op->beforeRequest = [gate] { gate->RequestStarts(); };
  op->afterRequest = [gate] { gate->RequestEnded(); };
  op->callbackOwner = this;
}

void QilMLThingBase::UnbindCallbacks(MLOperator* op) {
  // If another script object has bound the operator since, the callbacks are its own and stay. The
  // two request hooks are left in place, as they use only the gate and not this object.
  if (op->callbackOwner != this) return;
  op->modelLoadingCallback = nullptr;
  op->progressCallback = nullptr;
  op->callbackOwner = nullptr;
}

TmsRef* QilMLThingBase::CommonAttr(MLOperator* op, const char* name, int line) {
  if (!std::strcmp(name, "exportColorized")) return NewDoubleThing(interp, line, op->exportColorized ? 1 : 0);
  if (!std::strcmp(name, "filename")) return NewStringThing(interp, op->filename.c_str(), line);
  if (!std::strcmp(name, "colorizedFilename")) return NewStringThing(interp, op->colorizedFilename.c_str(), line);
  // Null tells the caller to try the names of its own.
  return nullptr;
}

// Returns 1 when the value was taken. A known name with a value of the wrong type changes nothing
// and returns 0, as an unknown name does.
int QilMLThingBase::CommonSetAttr(MLOperator* op, const char* name, TmsRef* value) {
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (!std::strcmp(name, "exportColorized") && Is(v, kTmsNumber)) {
    op->exportColorized = Rounded(v) != 0;
    return 1;
  }
  if (!std::strcmp(name, "filename") && Is(v, kTmsString)) {
    op->filename = TextOf(v);
    return 1;
  }
  if (!std::strcmp(name, "colorizedFilename") && Is(v, kTmsString)) {
    op->colorizedFilename = TextOf(v);
    return 1;
  }
  return 0;
}

// Returns 1 when the call was handled, even if *out stays null, as after Setup. A wrong argument
// count or type gives 0, and the caller goes on to its own members.
int QilMLThingBase::CommonCall(MLOperator* op, MLCallbackGate* gate, const MLScriptTarget& t,
                               const std::atomic<bool>& modelLoaded, const char* name, Tab<TmsRef*>& args, int line,
                               TmsRef** out) {
  const int n = args.Count();
  TmsRef* a0 = Arg(args, 0);
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };
  *out = nullptr;
  if (is("Setup") && n == 1 && Is(a0, kTmsNumber)) {
    SetupOperator(op, t, Rounded(a0));
    return 1;
  }
  if (is("ModelLoaded") && n == 0) {
    *out = NewDoubleThing(interp, line, modelLoaded ? 1 : 0);
    return 1;
  }
  if (is("SubModels") && n == 0) {
    ListThing* list = NewListThing(interp, line);
    for (const std::string& id : GetModelNames(op->Host())) list->AddKeyed(nullptr, NewStringThing(interp, id.c_str(), line));
    *out = list;
    return 1;
  }
  if ((is("SetModelLoadingCallback") || is("SetProgressCallback")) && n == 1 && a0) {
    (is("SetProgressCallback") ? progressName : modelLoadingName) = TextOf(a0);
    // Both callbacks are bound whichever name was set; the one without a name does nothing, since
    // CallGlobal returns on an empty name.
    BindCallbacks(op, gate);
    return 1;
  }
  return 0;
}

// --- object segmentation ---

MLSegmentationHandle* NewSegmentationHandle(QilI* scene, int row) {
  if (!scene || row < 0 || row >= scene->GetSafeCount(A_OBJ)) return nullptr;
  auto* h = new MLSegmentationHandle;
  h->target = TargetOf(scene, row);
  // The shot file is read from the scene once, here. The operator keeps it and passes it along
  // each time it asks for its host.
  h->op = std::make_unique<MLObjectSegmentationOperator>(h->target.ShotFile());
  h->op->Initialise();
  return h;
}

TmsRef* QilMLObjectSegmentationThing::GetAttr(const char* name, int line) {
  MLObjectSegmentationOperator* op = handle->op.get();
  if (TmsRef* v = CommonAttr(op, name, line)) return v;
  if (!std::strcmp(name, "outputMasks")) {
    ListThing* list = NewListThing(interp, line);
    // The masks come in rising frame order, but without their frame numbers, and frames without a
    // prompt entry are left out.
    for (const auto& [frame, b] : op->GetOutputs().perFrame)
      if (b) list->AddKeyed(nullptr, ImageObject(interp, line, b));
    return list;
  }
  return nullptr;
}

int QilMLObjectSegmentationThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  return CommonSetAttr(handle->op.get(), name, value);
}

TmsRef* QilMLObjectSegmentationThing::Call(const char* name, Tab<TmsRef*>& args, int line) {
  MLObjectSegmentationOperator* op = handle->op.get();
  const auto [n, a0, a1, a2, a3] = ArgsOf(args);
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };
  TmsRef* out = nullptr;
  if (CommonCall(op, &handle->gate, handle->target, NerovaHost::modelLoaded<ObjectSegmentationHost>, name, args, line,
                 &out))
    return out;
  if (is("AnalyzeFrame") && n == 1 && Is(a0, kTmsNumber)) {
    const int f = Rounded(a0);
    if (handle->target.ObjectRow() < 0) return NewDoubleThing(interp, line, 0);
    // The answer is not looked at; the outcome of Render decides whether the frame failed.
    op->Prepare(f);
    bool failed = true;
    ImgBuffer* r = op->Render(f, &failed);
    // Nothing a failed request left is this frame's mask: no file is written.
    if (failed) return NewDoubleThing(interp, line, 0);
    // The snapshot leaves out frames without a prompt entry, so for such a frame no mask file is
    // written even if Render returned a buffer.
    MLOutputSnapshot outputs = op->GetOutputs();
    auto it = outputs.perFrame.find(f);
    if (it != outputs.perFrame.end() && it->second) {
      it->second->frame = f;
      it->second->MetaSet("mlStatus", r ? "mlValid" : "mlInvalid");
      if (!op->filename.empty()) WriteImageFile(op->filename.c_str(), it->second, nullptr, 1.0);
    }
    if (outputs.colorized) WriteImageFile(op->colorizedFilename.c_str(), outputs.colorized, nullptr, 1.0);
    return NewDoubleThing(interp, line, r ? 1 : 0);
  }
  double uv[2], uv2[2];
  if ((is("AddPositivePoint") || is("AddNegativePoint")) && n == 3 && Is(a0, kTmsString) && PointOf(a1, uv) &&
      Is(a2, kTmsNumber)) {
    // Makes the frame's prompt set if there is none. Points are stored by name, so adding a name
    // again moves that point; positive and negative points have separate maps.
    MLPromptSet& p = op->prompts[Rounded(a2)];
    (is("AddPositivePoint") ? p.positive : p.negative)[TextOf(a0)] = {uv[0], uv[1]};
    return nullptr;
  }
  if (is("AddPositiveRect") && n == 4 && Is(a0, kTmsString) && PointOf(a1, uv) && PointOf(a2, uv2) &&
      Is(a3, kTmsNumber)) {
    // The two corners may come in any order: (30, 10) and (5, 40) are stored as 5, 10, 30, 40, the
    // smaller x and y first.
    op->prompts[Rounded(a3)].rects[TextOf(a0)] = {
        std::min({1e30, uv[0], uv2[0]}), std::min({1e30, uv[1], uv2[1]}),
        std::max({-1e30, uv[0], uv2[0]}), std::max({-1e30, uv[1], uv2[1]})};
    return nullptr;
  }
  if (is("PositivePointCount") && n == 1 && Is(a0, kTmsNumber)) {
    // Uses find because operator[] would add an empty set, and the frame would then count as one
    // with prompts in GetOutputs and StoreAnalytics.
    auto it = op->prompts.find(Rounded(a0));
    return NewDoubleThing(interp, line, it == op->prompts.end() ? 0 : static_cast<double>(it->second.positive.size()));
  }
  if (is("DeletePointOrRect") && n == 2 && Is(a0, kTmsString) && Is(a1, kTmsNumber)) {
    auto it = op->prompts.find(Rounded(a1));
    if (it != op->prompts.end()) {
      const std::string key = TextOf(a0);
      MLPromptSet& p = it->second;
      // Stops at the first map that has the name: positive points, then negative points, then
      // rectangles. If a positive point and a rectangle are both called "a", the first call
      // removes the point and a second one the rectangle.
      if (!p.positive.erase(key) && !p.negative.erase(key)) p.rects.erase(key);
    }
    return nullptr;
  }
  if (is("DeleteAllPointsAndRects") && n == 1 && Is(a0, kTmsNumber)) {
    auto it = op->prompts.find(Rounded(a0));
    // The frame keeps an empty set, so its output is still listed; clearing all frames removes the
    // entries themselves.
    if (it != op->prompts.end()) it->second = MLPromptSet();
    return nullptr;
  }
  if (is("DeleteAllPointsAndRectsAllFrames") && n == 0) {
    op->prompts.clear();
    return nullptr;
  }
  if (is("defaultMaskDir") && n == 0)
    return NewStringThing(interp, (std::string(UserFolder ? UserFolder : "") + "/ExportOut/").c_str(), line);
  if (is("outputMaskForFrame") && n == 1 && Is(a0, kTmsNumber)) {
    MLOutputSnapshot outputs = op->GetOutputs();
    auto it = outputs.perFrame.find(Rounded(a0));
    return it == outputs.perFrame.end() ? nullptr : ImageObject(interp, line, it->second);
  }
  if (is("StoreAnalytics") && n == 0) {
    const int k = static_cast<int>(op->prompts.size());
    double p = 0, q = 0, r = 0;
    for (const auto& [frame, set] : op->prompts) p += set.positive.size(), q += set.negative.size(), r += set.rects.size();
    AnalyticsFields fields;
    fields.AddInt("KeyCount", k);
    // Dividing by 1 when there are no frames gives averages of 0. Two frames with 3 and 2 positive
    // points give 2.5; a frame whose set was emptied still counts as a key.
    const double per = k ? k : 1;
    fields.Add("PositivePointsPerKey", "%.10g", p / per);
    fields.Add("NegativePointsPerKey", "%.10g", q / per);
    fields.Add("PositiveRectanglesPerKey", "%.10g", r / per);
    Analytics::Write(&TheAnalytics, "VuvaRI-Segmentation", fields, nullptr);
    return nullptr;
  }
  return nullptr;
}

// --- the scene's members ---

namespace {

// The object row of a "QilObj" wrapper, else -1.
int ObjectRowOf(TmsRef* v) {
  // The type name is checked before the cast, since a static_cast does not check it.
  if (!v || std::strcmp(v->TypeName(), "QilObj") != 0) return -1;
  return static_cast<QilItemThing*>(v)->row;
}

}  // namespace

// Returns 0 for a name that is not handled here. For the two known names it returns 1 even when no
// object could be made, with *result left null.
int CallSceneMLMember(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result) {
  const bool segmentation = std::strcmp(name, "MLObjectSegmentation") == 0;
  const bool propagation = std::strcmp(name, "MLMaskPropagation") == 0;
  if (!segmentation && !propagation) return 0;
  *result = nullptr;
  TmsRef* a0 = Arg(args, 0);
  TmsRef* a1 = Arg(args, 1);
  const int row = ObjectRowOf(a0);
  if (!interp || !interp->scene || row < 0) return 1;
  if (segmentation && args.Count() == 1) {
    if (MLSegmentationHandle* h = NewSegmentationHandle(interp->scene, row))
      *result = new QilMLObjectSegmentationThing(interp, line, h);
  } else if (propagation && args.Count() == 2 && Is(a1, kTmsNumber)) {
    // Out of range counts are pulled in and not refused: -3 becomes 0 and 100 becomes 64.
    const int threads = std::clamp(Rounded(a1), 0, 64);
    if (MLMaskPropagationHandle* h = NewMaskPropagationHandle(interp->scene, row, threads))
      *result = new QilMLMaskPropagationThing(interp, line, h);
  }
  return 1;
}

void InstallSceneMLCalls() {
  // Starts from the current services and sets only mlCall, so the other entries are installed
  // again as they were.
  SceneScriptServices services = TheSceneScriptServices();
  services.mlCall = CallSceneMLMember;
  InstallSceneScriptServices(services);
  // The training files: captured from the scene, exploded into images, a
  // folder uploaded.
  TrainingDataHooks training;
  training.save = SaveTrainingData;
  training.explode = ExplodeTrainingFile;
  training.startUpload = [](const char* folder) { return StartTrainingUpload(folder); };
  InstallTrainingDataHooks(training);
}
