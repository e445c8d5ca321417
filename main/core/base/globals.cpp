#include "core/base/globals.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
QilI* TheSceneInterface = nullptr;
ErrorLog* TheErrorLog = nullptr;
ParallelPool* ThePool = nullptr;
char* AppIconPath = nullptr;
Tab<char*> ScriptFolders;
Tab<char*> ScriptArgs;
char* RunMenuScript = nullptr;
char* StartScriptFile = nullptr;
char* StartImportFile = nullptr;
uint8_t BatchMode = 0;
int DecodeModesOverride = -1;
int NumProcessors = 1;
int KeyPressCount = 0;
