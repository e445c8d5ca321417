// Starting the assistant and Python tools on the listener: the first start
// in a process opens a listener with a fresh PIN; each process gets the
// port and PIN on its command line, one argument each, no shell between.
#pragma once

#include <string>
#include <vector>

#include "core/base/listenerpin.h"
#include "core/base/win32.h"
#include "platform/spawn.h"

class QilI;

// Opens a listener on a port from low up to high (exclusive; low alone when
// high is not above it), trying each once from a random place, then on a
// port the system picks; the port, or 0 when none could be opened.
int OpenListenerInRange(int low, int high, const std::string& pin);
// Opens the process's listener when none runs: a port of the preferences'
// range (from a random place in it, every one tried), else one the system
// picks. False, with *why (when not null) in words for the user, when no
// PIN could be drawn or no port opened: then nothing may be started, for
// the PIN would go to whoever holds the port, or be one a guess finds.
bool EnsureListener(std::string* why = nullptr);
// The assistant's executable: its bundle in the application folder, laid
// out as the program's own ("Parlune.app/Contents/MacOS/parlune").
std::string ParluneExecutable();

// Where the assistant's chat window (of the size given) opens, in screen
// pixels: beside the main window's frame when the work area has room
// there (right, then below, then left), else in the work area's top right
// under the main window's menu, tool and room bars, clear of the control
// panel on the left and of the time bar at the bottom.
POINT ParluneStartCorner(const RECT& mainFrame, const RECT& workArea, SIZE chat);

// Starts the assistant: option above 0 minimised, 0 normal, -1 normal from
// the Window menu. Nothing starts when no listener could be opened; that,
// and an assistant that cannot be run, are said in a message box.
void LaunchParlune(QilI* scene, int option);
// Starts a Python tool with the interpreter of QUILLMERE_PYTHON_PATH, else
// the "Python Executable" preference.
void LaunchPythonTool(QilI* scene, const char* path);
