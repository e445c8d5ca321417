// A cache of GDI objects by key: each object is made on its first request
// and deleted with the cache (at exit for a static one), as a Windows
// program deletes the pens and brushes it made before it ends. Main thread.
#pragma once

#include <map>

#include "platform/gdi.h"

template <typename Key, typename Handle>
class GdiObjectCache {
 public:
  GdiObjectCache() = default;
  GdiObjectCache(const GdiObjectCache&) = delete;
  GdiObjectCache& operator=(const GdiObjectCache&) = delete;
  ~GdiObjectCache() {
    for (auto& entry : objects_) DeleteObject(entry.second);
  }

  // The object of `key`, made by `make()` when there is none yet.
  template <typename Make>
  Handle Get(const Key& key, Make make) {
    Handle& object = objects_[key];
    if (!object) object = make();
    return object;
  }

 private:
  std::map<Key, Handle> objects_;
};
