// Shared by the undo sources: the lock guard every operation of the undo
// state takes, and the assertion that releases it first.
#pragma once

#include <cstdint>

class Scene;

constexpr int64_t kUndoMegabyte = 1048576;

// Locks the scene's undo state and counts the operation as in progress.
class UndoGuard {
public:
  explicit UndoGuard(Scene* scene);
  ~UndoGuard();
  UndoGuard(const UndoGuard&) = delete;
  UndoGuard& operator=(const UndoGuard&) = delete;
  void Release();
  [[noreturn]] void Fail(const char* expr, const char* file, int line);

private:
  Scene* scene;
  bool locked;
};

#define UNDO_ASSERT(guard, cond)                               \
  do {                                                         \
    if (!(cond)) (guard).Fail(#cond, __FILE__, __LINE__);      \
  } while (0)
