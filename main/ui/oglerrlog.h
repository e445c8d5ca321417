// The OpenGL error log shared by every OpenGL view: after its important GL
// steps a view checks glGetError (only while error checking is on) and a
// pending error goes to "openglog.txt" in the user folder and to the error
// log, which shows it on the status line. Main thread (the GL threads).
#pragma once

// The copy of "Show and log OpenGL errors" (preference 112), set at start-up
// and after preference changes; on until then.
extern int OGLErrorChecking;

// Records one error: "*** OpenGL error %d %s: %s" with the code, the tag
// ("on <call> at <source> line <n>", or "at <source> line <n>") and the
// code's description ("???" without one).
void LogOpenGLError(unsigned code, const char* tag);
// The check every caller uses: with checking on, reads the first pending
// error and logs it; true when one was pending.
bool CheckOpenGLError(const char* tag);
// Tests: forgets the open file and the failed open, so the next error opens
// the file in the user folder again.
void ResetOpenGLErrorLog();
