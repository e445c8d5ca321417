// Until the procedure library has its quit and exit procedures: an "exit"
// that ends the assistant, and the two rules that reach it when no
// ground-rules file could be read at all, so the window can still close.
#pragma once

class RCLWorld;

// Gives "LLexit" a function while the library has none.
void InstallExitStandin(RCLWorld* world);
// "_top" := "_sentence" and "_sentence" := "exit".
void InstallExitRules(RCLWorld* world);
