// The host's model-loading notice around one load: on when made, off again
// on every way out, a throwing load included.
#pragma once

#include "ml/mlplugin.h"

namespace ML {

class ModelLoadingNotice {
public:
  ModelLoadingNotice(Plugin::Host& host, MLCallContext* c) : host(host), c(c) { host.setModelLoading(c, 1); }
  ~ModelLoadingNotice() { host.setModelLoading(c, 0); }
  ModelLoadingNotice(const ModelLoadingNotice&) = delete;
  ModelLoadingNotice& operator=(const ModelLoadingNotice&) = delete;

private:
  Plugin::Host& host;
  MLCallContext* c;
};

}  // namespace ML
