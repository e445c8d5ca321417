#include "image/readerpool.h"

#include <mutex>

#include "image/readerchoice.h"

namespace {

// Built before any start-up code runs and never destroyed: pooled readers
// left at exit are not deleted (their holders may still run during
// shutdown, and may still give readers back), so the list and its lock
// outlive every static destructor, and the readers stay reachable to the
// end (a list destroyed at exit dropped them).
std::recursive_mutex& PoolLock = *new std::recursive_mutex;
Tab<Reader*>& Pooled = *new Tab<Reader*>;
int PoolTagValue;

// A null reader stands for a file that nothing opened. Pooled, it would hand
// that failure to every later open of the path, though its cause (a camera
// maker's library refused, a helper that could not start) may be mended by
// then: the next open tries again.
bool Keeps(Reader* reader) { return reader->TypeCode() != kReaderNull && reader->IsPoolable(); }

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
  if (found && poolable) {
    found->SetPooled(false);
    return found;
  }
  delete found;  // stale: the file changed or went
  Reader* r = OpenReaderForFile(path);
  r->SetPath(*path);
  r->SetClientData(Tag());
  return r;
}

void ReaderPool::Release(Reader* reader) {
  if (!reader) return;
  if (!Keeps(reader)) {
    delete reader;
    return;
  }
  reader->SetPooled(true);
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
