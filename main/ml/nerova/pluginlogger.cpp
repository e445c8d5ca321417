/*
 * Passes each plug-in log line to the current host logger, loading the pointer once so that check
 * and call agree.
 */
#include "ml/nerova/pluginlogger.h"

#include "ml/nerova/mllog.h"

std::atomic<ML::Logger*> g_hostLogger{nullptr};
std::atomic<PluginLogger*> g_pluginLogger{nullptr};

void PluginLogger::log(const ML::StringPtr& text) {
  if (ML::Logger* host = g_hostLogger.load()) host->log(text);
}

namespace ML::Util {
const char* const kLogTag = "[Nerova] [";
Logger* lineLogger() { return g_pluginLogger.load(); }
}  // namespace ML::Util
