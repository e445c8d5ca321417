#include "image/readerpool.h"

#include <mutex>

#include "image/readerchoice.h"

namespace {

// Built before any start-up code runs; pooled readers left at exit are not
// deleted (their holders may still run during shutdown).
std::recursive_mutex PoolLock;
Tab<Reader*> Pooled;
int PoolTagValue;

}  // namespace

void* ReaderPool::Tag() { return &PoolTagValue; }

Reader* ReaderPool::Open(Str* path) {
  if (path->IsEmpty()) return new NullReader;
  Reader* found = nullptr;
  int poolable = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(PoolLock);
    for (int i = 0; i < Pooled.Count(); ++i) {
      if (!Pooled[i]->IsPath(*path)) continue;
      found = Pooled[i];
      Pooled.RemoveAt(i);
      poolable = found->IsPoolable();
      break;
    }
  }
  if (found && poolable) return found;
  delete found;  // stale: the file changed or went
  Reader* r = OpenReaderForFile(path);
  r->SetPath(*path);
  r->SetClientData(Tag());
  return r;
}

void ReaderPool::Release(Reader* reader) {
  if (!reader) return;
  if (!reader->IsPoolable()) {
    delete reader;
    return;
  }
  Str path;
  reader->GetPath(&path);
  std::lock_guard<std::recursive_mutex> hold(PoolLock);
  for (int i = 0; i < Pooled.Count(); ++i) {
    if (!Pooled[i]->IsPath(path)) continue;
    delete Pooled[i];
    Pooled.RemoveAt(i);
    break;
  }
  if (Pooled.Count() >= kCapacity) {
    delete Pooled[Pooled.Count() - 1];
    Pooled.SetCount(Pooled.Count() - 1);
  }
  Pooled.InsertAt(0, reader);
}

void ReaderPool::Flush() {
  std::lock_guard<std::recursive_mutex> hold(PoolLock);
  for (Reader* r : Pooled) delete r;
  Pooled.Clear();
}

int ReaderPool::Count() {
  std::lock_guard<std::recursive_mutex> hold(PoolLock);
  return Pooled.Count();
}

Reader* ReaderPool::At(int idx) {
  std::lock_guard<std::recursive_mutex> hold(PoolLock);
  return Pooled[idx];
}
