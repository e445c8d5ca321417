/*
 * Sends a line to whichever logger lineLogger names at that moment, so nothing here holds a logger
 * between calls; the four short forms only fix the level.
 */
#include "ml/nerova/mllog.h"

void g_log(const std::string& text, ML::Logger::Level level) {
  ML::Logger* logger = ML::Util::lineLogger();
  // Higher numbers are chattier: a logger at Warning (1) passes levels 0 and 1 and drops Info (2).
  if (!logger || logger->getLogLevel() < level) return;
  logger->log(ML::makeString(ML::Util::kLogTag + ML::Util::getLogLevelChar(level) + "] " + text));
}

void g_logException(const std::string& text) { g_log(text, ML::Logger::Error); }
void g_logWarning(const std::string& text) { g_log(text, ML::Logger::Warning); }
void g_logInfo(const std::string& text) { g_log(text, ML::Logger::Info); }
void g_logVerbose(const std::string& text) { g_log(text, ML::Logger::Verbose); }

namespace ML::Util {

std::string getLogLevelChar(int32_t level) {
  static const char* const kLetters[] = {"E", "W", "I", "V"};
  // The range test keeps a stray level from reading outside the table.
  return level >= 0 && level <= 3 ? kLetters[level] : "?";
}

}  // namespace ML::Util
