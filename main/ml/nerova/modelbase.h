// The base of every model class of the plug-in. The plug-in context makes at
// most one object per model type, from the model context and the shared
// model state of the back end and device in use, and calls its render with
// the chosen model of each call.
#pragma once

#include <memory>

#include "ml/mlplugin.h"
#include "ml/nerova/modelinfo.h"

namespace ML {

class ModelContext;
struct ModelCommon;

class ModelBase {
public:
  // Both references are kept for the object's life, so a context that the
  // plug-in context has replaced stays alive while a render still runs.
  ModelBase(std::shared_ptr<ModelContext> modelContext, std::shared_ptr<ModelCommon> modelCommon)
      : modelContext(std::move(modelContext)), modelCommon(std::move(modelCommon)) {}
  virtual ~ModelBase() = default;
  ModelBase(const ModelBase&) = delete;
  ModelBase& operator=(const ModelBase&) = delete;

  // One render call of the host. flag: true for the host's first (prepare)
  // mode, false for the second; info: the model the host chose, which may
  // differ between calls to one object. Calls may overlap on several
  // threads: each model class guards its own state. Failures throw (a
  // cancellation as CancellationException).
  virtual void render(Plugin::Host& host, MLCallContext* callContext, bool flag,
                      const ModelInfo& info, Plugin::Target target) = 0;

protected:
  const std::shared_ptr<ModelContext> modelContext;
  const std::shared_ptr<ModelCommon> modelCommon;
};

}  // namespace ML
