#include "assistant/link/qilface_standin.h"

#include "assistant/shell/hotstream.h"

namespace {
constexpr int kEventQuillmereClosed = 9;
}

QilFace::QilFace(RCLWorld* w) : world(w) {}

bool QLTalker::Send(const char* word) {
  if (!connected) return false;
  line += word ? word : "";
  return true;
}

void QLTalker::EndLine() {
  lines.push_back(line);
  line.clear();
}

int QilFace::Sync() {
  if (!link || !link->connected) return 0;
  link->EndLine();
  return 0;
}

bool QilFace::IsOpen() {
  if (link && !link->connected) CloseLink();
  return link != nullptr;
}

void QilFace::CloseLink() {
  delete link;
  link = nullptr;
  lockState = 0;
}

QilFace::~QilFace() {
  delete link;
  if (snoopQueue) snoopQueue->SendSnoop(kEventQuillmereClosed, nullptr, 0, nullptr, false);
}
