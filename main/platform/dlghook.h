// A hook that answers modal dialogs and message boxes without a person, for
// tests and headless runs. The hook gets the template id (-1 for a message
// box), the caption (may be null) and the text or dialog parameter text, and
// returns the answer, or kNoAnswer to let the dialog run as usual.
#pragma once

constexpr int kNoAnswer = -1000;
typedef int (*DialogAnswerHook)(int templateId, const char* caption, const char* text);

// Returns the previous hook.
DialogAnswerHook SetDialogAnswerHook(DialogAnswerHook hook);
// kNoAnswer when no hook is set or the hook declines.
int AskDialogAnswerHook(int templateId, const char* caption, const char* text);
