// Process-wide values that start-up sets and the rest of the program reads.
// Texts are heap copies owned by the process and never freed.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;
class ErrorLog;
class ParallelPool;

extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern QilI* TheSceneInterface;
extern ErrorLog* TheErrorLog;
extern ParallelPool* ThePool;
extern char* AppIconPath;
extern Tab<char*> ScriptFolders;
extern Tab<char*> ScriptArgs;
extern char* RunMenuScript;
extern char* StartScriptFile;
extern char* StartImportFile;
extern uint8_t BatchMode;
extern int DecodeModesOverride;
extern int NumProcessors;
extern int KeyPressCount;
