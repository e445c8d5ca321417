// The base runtime's words for what a save that landed could not keep: the
// error log and the status line, or stderr in a process that keeps no log.
#include <cstdio>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"

void SaySaveNote(const std::string& text) {
  if (TheErrorLog)
    ErrorLog::Message(TheErrorLog, text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}
