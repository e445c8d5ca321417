/*
 * Writes OpenGL errors to a file opened at the first error and to the error log. CheckOpenGLError
 * fetches the code and LogOpenGLError words it; when the file cannot be opened, the error log
 * still gets the text.
 */
#include "ui/oglerrlog.h"

#include <GL/glu.h>

#include <cstdio>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"

int OGLErrorChecking = 1;

namespace {
// Opened once, truncating, and never closed: the process end closes it.
FILE* gLogFile = nullptr;
// Keeps a run of errors from retrying a failed open each time.
bool gOpenFailed = false;

void OpenLogFile() {
  if (gLogFile || gOpenFailed) return;
  // Without a user folder (before start-up set it) there is no file.
  if (!UserFolder) {
    gOpenFailed = true;
    return;
  }
  const std::string path = std::string(UserFolder) + "/openglog.txt";
  gLogFile = CreateRegularFile(path.c_str(), "w");
  // Unbuffered, so a line is written out even if the process dies right after it.
  if (gLogFile) std::setbuf(gLogFile, nullptr);
  else gOpenFailed = true;
}
}  // namespace

void LogOpenGLError(unsigned code, const char* tag) {
  OpenLogFile();
  const auto* description = reinterpret_cast<const char*>(gluErrorString(code));
  char text[512];
  std::snprintf(text, sizeof text, "*** OpenGL error %d %s: %s", static_cast<int>(code), tag ? tag : "",
                description ? description : "???");
  if (gLogFile) std::fprintf(gLogFile, "%s\n", text);
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, text);
}

bool CheckOpenGLError(const char* tag) {
  // With checking off the GL flag is not read, so an old error can surface at the first check
  // after it is turned on.
  if (!OGLErrorChecking) return false;
  const GLenum code = glGetError();
  if (code == GL_NO_ERROR) return false;
  LogOpenGLError(code, tag);
  return true;
}

void ResetOpenGLErrorLog() {
  if (gLogFile) std::fclose(gLogFile);
  gLogFile = nullptr;
  gOpenFailed = false;
}
