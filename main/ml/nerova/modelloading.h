// Tells the host that a model load begins and, on every way out of the
// scope, also when the load throws, that it ended: a host left with its
// busy state set would stay busy.
#pragma once

#include "ml/mlplugin.h"

namespace ML::Util {

class ModelLoadingScope {
public:
  ModelLoadingScope(Plugin::Host& host, MLCallContext* callContext)
      : host(host), callContext(callContext) {
    host.setModelLoading(callContext, 1);
  }
  ~ModelLoadingScope() { host.setModelLoading(callContext, 0); }
  ModelLoadingScope(const ModelLoadingScope&) = delete;
  ModelLoadingScope& operator=(const ModelLoadingScope&) = delete;

private:
  Plugin::Host& host;
  MLCallContext* callContext;
};

}  // namespace ML::Util
