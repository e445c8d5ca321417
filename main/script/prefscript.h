// What a script preference (the new-scene script, the post-solve script)
// names, and running it: a script file by its name, or a script tool by its
// menu title.
#pragma once

class QilI;

enum class ScriptTextKind { None, File, Tool };

// Empty text names nothing; text ending in ".py" (3 characters or more),
// ".tms" or ".plu" (4 or more), compared case-sensitively, is a script
// file; anything else is a tool title.
ScriptTextKind ClassifyScriptText(const char* text);
// The script tool whose title is exactly `title`: its index, or -1.
int FindScriptTool(const char* title);
// Runs what the text names: a file through RunScriptFile, a tool by posting
// its menu command to the main window; a title that matches no tool does
// nothing and says nothing.
void RunScriptText(QilI* scene, const char* text);
