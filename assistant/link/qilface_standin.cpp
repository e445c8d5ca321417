#include "assistant/link/qilface_standin.h"

#include "assistant/shell/hotstream_standin.h"

namespace {
constexpr int kEventQuillmereClosed = 9;
}

QilFace::QilFace(RCLWorld* w) : world(w) {}

QilFace::~QilFace() {
  if (snoopQueue) snoopQueue->SendSnoop(kEventQuillmereClosed, nullptr, 0, nullptr, false);
}
