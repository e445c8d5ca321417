#include "core/base/threadstart.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace {

void* RunBody(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

// 0 or the reason no thread started.
int StartDetached(std::function<void()>* body, size_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return EAGAIN;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackBytes != 0) pthread_attr_setstacksize(&attr, stackBytes);
  auto* own = new std::function<void()>(std::move(*body));
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, RunBody, own);
  pthread_attr_destroy(&attr);
  if (error != 0) delete own;
  return error;
}

int StartJoinable(std::function<void()>* body, std::thread* joinable) {
  try {
    *joinable = std::thread(std::move(*body));
    return 0;
  } catch (const std::system_error& e) {
    return e.code().value() ? e.code().value() : EAGAIN;
  }
}

}  // namespace

std::string ThreadRefusalText(const char* what, int error) {
  char reason[128];
  const char* said = strerror_r(error, reason, sizeof reason);
  return std::string("No thread could be started for ") + (what && *what ? what : "a task") + " (" +
         said + ").";
}

bool StartThread(const char* what, std::function<void()> body, std::thread* joinable, size_t stackBytes) {
  const int error = joinable ? StartJoinable(&body, joinable) : StartDetached(&body, stackBytes);
  if (error == 0) return true;
  // What the body holds (a job, a reference) goes before the caller looks.
  body = nullptr;
  SayThreadRefused(ThreadRefusalText(what, error));
  errno = error;
  return false;
}
