// The inference back end's logger: the one the latest initialising request
// brought. Exported under its plain name; replaced while other threads log,
// hence atomic; not owned.
#pragma once

#include <atomic>

#include "ml/mlplugin.h"

extern std::atomic<ML::Logger*> g_hostLogger;
