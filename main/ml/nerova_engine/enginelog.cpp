/*
 * Keeps one process-wide logger pointer, null at start, which lineLogger loads atomically and
 * hands out unchecked.
 */
#include "ml/nerova_engine/enginelog.h"

#include "ml/nerova/mllog.h"

__attribute__((visibility("default"))) std::atomic<ML::Logger*> g_hostLogger{nullptr};

namespace ML::Util {
const char* const kLogTag = "[NerovaEngine_coreml] [";
Logger* lineLogger() { return g_hostLogger.load(); }
}  // namespace ML::Util
