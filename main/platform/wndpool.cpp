// The window record pool, the global window list and the child lists.
#include "platform/macwindow.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPoolSize = 4096;

MacWindow* gPool = nullptr;
MacWindow* gFreeHead = nullptr;
MacWindow* gFreeTail = nullptr;
int gPoolInUse = 0;

// The desktop record: style WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS |
// WS_CLIPCHILDREN; its client rectangle is filled when the display opens.
MacWindow gDesktop = [] {
  MacWindow d{};
  d.style = 0x96000000u;
  return d;
}();

void ResetRecord(MacWindow* w) {
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->clientRect.left = kNoClientRect;
  w->ownerThread = pthread_self();
}

void MakePool() {
  // Zero-filled once, on the first window creation, and kept for the run.
  gPool = static_cast<MacWindow*>(std::calloc(kPoolSize, sizeof(MacWindow)));
  for (int i = 0; i < kPoolSize; ++i) {
    ResetRecord(&gPool[i]);
    gPool[i].nextInList = i + 1 < kPoolSize ? &gPool[i + 1] : nullptr;
  }
  gFreeHead = &gPool[0];
  gFreeTail = &gPool[kPoolSize - 1];
}

}  // namespace

MacWindow* DesktopRecord() { return &gDesktop; }

bool IsPoolRecord(const MacWindow* w) {
  return gPool && w >= gPool && w < gPool + kPoolSize &&
         (reinterpret_cast<uintptr_t>(w) - reinterpret_cast<uintptr_t>(gPool)) % sizeof(MacWindow) == 0;
}

MacWindow* AllocWindowRecord() {
  if (!gPool) MakePool();
  MacWindow* w = gFreeHead;
  if (!w) {
    // Out of pool records: one record of its own, released when freed.
    w = static_cast<MacWindow*>(std::malloc(sizeof(MacWindow)));
    ResetRecord(w);
    return w;
  }
  gFreeHead = w->nextInList;
  if (!gFreeHead) gFreeTail = nullptr;
  ResetRecord(w);
  w->alive = 1;
  ++gPoolInUse;
  return w;
}

void FreeWindowRecord(MacWindow* w) {
  if (!IsPoolRecord(w)) {
    std::free(w);
    return;
  }
  ResetRecord(w);
  w->alive = 0;
  // Appended at the tail so a freed handle comes back as late as possible.
  if (gFreeTail) {
    gFreeTail->nextInList = w;
  } else {
    gFreeHead = w;
  }
  gFreeTail = w;
  --gPoolInUse;
}

void LinkWindowRecord(MacWindow* w) {
  MacWindow* last = &gDesktop;
  while (last->nextInList) last = last->nextInList;
  last->nextInList = w;
  w->nextInList = nullptr;
}

void UnlinkWindowRecord(MacWindow* w) {
  for (MacWindow* p = &gDesktop; p; p = p->nextInList) {
    if (p->nextInList == w) {
      p->nextInList = w->nextInList;
      w->nextInList = nullptr;
      return;
    }
  }
}

void AppendChild(MacWindow* parent, MacWindow* child) {
  child->nextSibling = nullptr;
  if (!parent->firstChild) {
    parent->firstChild = child;
    return;
  }
  MacWindow* c = parent->firstChild;
  while (c->nextSibling) c = c->nextSibling;
  c->nextSibling = child;
}

void PushFrontChild(MacWindow* parent, MacWindow* child) {
  child->nextSibling = parent->firstChild;
  parent->firstChild = child;
}

void UnlinkChild(MacWindow* parent, MacWindow* child) {
  for (HWND* link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
    if (*link == child) {
      *link = child->nextSibling;
      child->nextSibling = nullptr;
      return;
    }
  }
}

MacWindow* ListHolder(MacWindow* w) {
  if (IsChildView(w) && w->parent) return w->parent;
  return &gDesktop;
}
