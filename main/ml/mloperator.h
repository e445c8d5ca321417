// One model operation of the plug-in bound to one shot: what its requests
// need, the outputs the plug-in writes, and the prepare and render requests
// sent to the operator's host. Object segmentation drives target 7 with
// per-frame prompts; mask propagation target 4 with keyframe masks and a pool
// of output buffers for its mask writers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ml/mloutputs.h"
#include "ml/nerovahost.h"

class ImgBuffer;
class QilI;

struct MLOutputSnapshot {
  std::map<int, ImgBuffer*> perFrame;
  ImgBuffer* colorized = nullptr;
  std::vector<ImgBuffer*> indexed;
};

class MLOperator {
public:
  MLOperator(const std::string& shotFile, int poolSize);
  virtual ~MLOperator();
  MLOperator(const MLOperator&) = delete;
  MLOperator& operator=(const MLOperator&) = delete;

  // Makes and registers the host and reads its model list once.
  virtual bool Initialise();
  // Call mode 3 for the frame; true when the plug-in answered 0 or 1.
  virtual bool Prepare(int frame);
  virtual int Target() = 0;
  virtual NerovaHost* Host() = 0;
  // The outputs, without references.
  virtual MLOutputSnapshot GetOutputs();

  MLOutputDescription output;
  QilI* scene = nullptr;
  int64_t objectId = 0;
  int shotIndex = -1;
  int objectIndex = 0;
  int modelIndex = 0;
  bool exportColorized = false;
  std::string filename;
  std::string colorizedFilename;
  std::function<void(bool)> modelLoadingCallback;
  std::function<void(float)> progressCallback;
  MLOutputStore store;
  std::string shotFile;
  bool fresh = true;
  // Run around every request, on the requesting thread (may be empty).
  std::function<void()> beforeRequest, afterRequest;
  // The script object the two callbacks are bound to.
  const void* callbackOwner = nullptr;

protected:
  // The context of a request of that mode for the frame.
  virtual MLCallContext Context(int frame, int mode);
  // Empties the host's cache on the first request, then sends.
  int Send(MLCallContext* context);
};

class MLObjectSegmentationOperator : public MLOperator {
public:
  explicit MLObjectSegmentationOperator(const std::string& shotFile) : MLOperator(shotFile, 1) {}
  int Target() override { return 7; }
  NerovaHost* Host() override;
  // The frame's per-frame output after the request, or null. A request the
  // plug-in answered with an error leaves the frame no output (what it left
  // there is not the frame's mask) and sets *failed when given.
  ImgBuffer* Render(int frame, bool* failed = nullptr);
  // Only frames that still have prompts.
  MLOutputSnapshot GetOutputs() override;

  std::map<int, MLPromptSet> prompts;

protected:
  MLCallContext Context(int frame, int mode) override;
};

class MLMaskPropagationOperator : public MLOperator {
public:
  MLMaskPropagationOperator(const std::string& shotFile, int poolSize) : MLOperator(shotFile, poolSize) {}
  ~MLMaskPropagationOperator() override;
  int Target() override { return 4; }
  NerovaHost* Host() override;
  // The pooled buffer the plug-in wrote (its slot stays in use until the
  // writer frees it) and its pool; null on error or without a free slot.
  // `failed`, when given, tells the two apart: true when the plug-in
  // answered an error (its outputs are then not this frame's mask).
  ImgBuffer* Render(int frame, MLOutputPool** pool, bool* failed = nullptr);
  // Holds a reference to each mask; the old ones are released.
  void SetKeyframeMasks(const std::map<int, ImgBuffer*>& masks);

  std::map<int, ImgBuffer*> keyframeMasks;
  int propagationBaseFrame = -1;
  // Tries for a free pool slot, 0.1 s apart.
  int poolTries = 10;
  int poolWaitMs = 100;

protected:
  MLCallContext Context(int frame, int mode) override;
};

// The process's two hosts, made and registered on first use; a change of
// shot file empties the host's compute cache.
NerovaHost* GetObjectSegmentationHost(const std::string& shotFile);
NerovaHost* GetMaskPropagationHost(const std::string& shotFile);
// The identifiers of the host's models; "Not Supported" without the gate.
std::vector<std::string> GetModelNames(NerovaHost* host);
