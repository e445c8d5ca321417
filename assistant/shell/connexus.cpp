/*
 * Runs each web request only after Ready has found a configured server and set the Host line; the
 * host argument still decides where the connection goes. Failures come back as null or 0.
 */
#include "assistant/shell/connexus.h"

#include <time.h>

#include <cstdlib>

#include "core/encode.h"

namespace {

int64_t MonotonicNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

const char* ParluneServer() {
  const char* server = std::getenv("QUILLMERE_PARLUNE_SERVER");
  return server ? server : "";
}

Connexus::Connexus() {
  requireLength = true;
  emptyDownloadOk = true;
  maxBodyBytes = kDefaultMaxBodyBytes;
  maxDownloadBytes = kDefaultMaxBodyBytes;
}

// An unset and an empty variable end alike: no request starts and error reads as a failed lookup.
bool Connexus::Ready() {
  hostLine = ParluneServer();
  if (*hostLine) return true;
  error = HttpError::kLookup;
  return false;
}

char* Connexus::HTTP_POST(const char* path, const char* body, const char* host) {
  return Ready() ? Post(path, body, host, nullptr) : nullptr;
}

char* Connexus::HTTP_GET_DATA(const char* path, const char* host) {
  return Ready() ? Get(path, host, nullptr) : nullptr;
}

int Connexus::HTTP_GET_FILE(const char* path, const char* localFile, const char* host) {
  downloadRate = 0;
  if (!Ready()) return 0;
  const int64_t start = MonotonicNanoseconds();
  if (!Download(path, localFile, host, nullptr)) return 0;
  // The division drops fractions: 5,000,000 bytes in 2.7 s count as 2 s, giving 2,500,000. Under a
  // second counts as 1, which also avoids dividing by zero.
  const int64_t seconds = (MonotonicNanoseconds() - start) / 1000000000;  // whole seconds
  downloadRate = static_cast<double>(len) / static_cast<double>(seconds > 0 ? seconds : 1);
  return 1;
}

void Connexus::URLEncode(const char* text, Str& out) { ::URLEncode(text, out); }
