// The scene of the fuzz targets that read files into one: made once per
// process in LLVMFuzzerInitialize, after fuzzinput::SetUp().
#pragma once

#include "scene/master.h"
#include "scene/qili.h"

namespace fuzzinput {

// A new empty scene whose edits record no undo steps, so runs do not pile
// up history.
inline QilI* NewQuietScene() {
  QilI* scene = new QilI(1);
  NewScene(scene);
  scene->mondoDepth++;
  return scene;
}

}  // namespace fuzzinput
