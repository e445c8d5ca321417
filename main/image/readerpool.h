// The pool of recently released readers: at most three, newest first, never
// two for one path. A file that was just opened (and indexed) by one holder
// is handed to the next one that opens the same unchanged file without the
// cost. One pool per process, guarded by a recursive mutex; used from the
// main thread.
//
// Holders follow one rule: a reader whose GetClientData is non-null goes
// back through Release; any other reader is deleted.
#pragma once

#include "image/reader.h"

class ReaderPool {
 public:
  static constexpr int kCapacity = 3;

  // A new NullReader (empty path, no client data) for an empty path; else
  // a pooled reader of the same path that is still poolable, or a new one
  // from OpenReaderForFile given the path (as Open left it: a caller that
  // opened a numbered image file gets back the list's path) and the pool's
  // tag as client data.
  static Reader* Open(Str* path);
  // Null is ignored; a reader that is not poolable, or a NullReader (a file
  // nothing opened, tried again at the next open), is deleted; else it
  // replaces a pooled reader of its path, the oldest goes when the pool is
  // full, and it goes to the front.
  static void Release(Reader* reader);
  // Deletes every pooled reader.
  static void Flush();
  // The pooled readers, newest first (tests).
  static int Count();
  static Reader* At(int idx);
  // The client data of every reader the pool hands out.
  static void* Tag();
};
