// The model plug-in's logger: a level fixed when it is made, every line
// passed on to the host's logger of the moment.
#pragma once

#include <atomic>

#include "ml/mlplugin.h"

class PluginLogger : public ML::Logger {
public:
  explicit PluginLogger(int32_t level) : level(level) {}
  int32_t getLogLevel() override { return level; }
  // Dropped while there is no host logger.
  void log(const ML::StringPtr& text) override;

private:
  const int32_t level;
};

// The host's logger, replaced by each initialising call while other threads
// log, hence atomic; not owned.
extern std::atomic<ML::Logger*> g_hostLogger;
// The plug-in's own, made once and never freed.
extern std::atomic<PluginLogger*> g_pluginLogger;
