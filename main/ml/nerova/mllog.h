// Logging of both machine-learning libraries: each line goes to the
// library's logger as the library's tag, the level letter, "] " and the
// text, when the logger's level lets it through. Any thread may log.
#pragma once

#include <string>

#include "ml/mlplugin.h"

void g_log(const std::string& text, ML::Logger::Level level);
void g_logException(const std::string& text);  // level 0
void g_logWarning(const std::string& text);    // level 1
void g_logInfo(const std::string& text);       // level 2
void g_logVerbose(const std::string& text);    // level 3

namespace ML::Util {

// "E", "W", "I", "V"; "?" for any other value.
std::string getLogLevelChar(int32_t level);

// Each library defines these two: its tag ("[Nerova] [") and the logger its
// lines go to now (null: lines are dropped).
extern const char* const kLogTag;
Logger* lineLogger();

}  // namespace ML::Util
