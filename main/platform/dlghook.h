// Hooks that let tests and headless runs answer or drive modal dialogs and
// message boxes without a person.
//
// The answer hook gets the template id (-1 for a message box), and for a
// message box its caption and text (either may be null; both are null for
// dialogs), and returns the answer, or kNoAnswer to let the dialog run as
// usual.
//
// The drive hook is called once a modal dialog or message box that was not
// answered is shown and its loop runs; it may send the dialog messages
// (set texts, click buttons) or end it. For message boxes `dialog` is null
// and PressMessageBoxButton ends the box.
#pragma once

#include "core/base/win32.h"

constexpr int kNoAnswer = -1000;
typedef int (*DialogAnswerHook)(int templateId, const char* caption, const char* text);
typedef void (*DialogDriveHook)(HWND dialog, int templateId);

// Returns the previous hook.
DialogAnswerHook SetDialogAnswerHook(DialogAnswerHook hook);
// kNoAnswer when no hook is set or the hook declines.
int AskDialogAnswerHook(int templateId, const char* caption, const char* text);

DialogDriveHook SetDialogDriveHook(DialogDriveHook hook);
void CallDialogDriveHook(HWND dialog, int templateId);
