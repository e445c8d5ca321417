// The assistant and the main program under the user's control: ending the
// assistant (with or without the main program, with or without saving),
// its window, saving the rules, the halt request, speech and traces,
// starting the main program, running a command file and the question about
// the cloud features.
#pragma once

#include <string>

#include "assistant/procs/atom.h"

#define QM_CONTROL_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_CONTROL_PROC(LLhide);
QM_CONTROL_PROC(LLrestore);
QM_CONTROL_PROC(LLchkpnt);
QM_CONTROL_PROC(LLhalt);
QM_CONTROL_PROC(LLquit);
QM_CONTROL_PROC(LLexit);
QM_CONTROL_PROC(LLabort);
QM_CONTROL_PROC(LLspeechen);
QM_CONTROL_PROC(LLdebug);
QM_CONTROL_PROC(LLregress);
QM_CONTROL_PROC(LLlaunch);
QM_CONTROL_PROC(LLlaunched);
QM_CONTROL_PROC(LLrun);
QM_CONTROL_PROC(LLcloud);
#undef QM_CONTROL_PROC

// The main program closed or crashed: its link is dropped at once, so no
// question finds it still there, and an assistant it started ends too.
void MainProgramEnded(RCLWorld* world);
// The chat window's close box: the assistant saves and ends as after
// "exit", whatever the rules now make of that word.
void CloseBoxExit(RCLWorld* world);

// The main program beside the assistant's bundle in the application folder.
std::string QuillmereExecutable();
