// The undo and redo history menus and the one-time question about branching
// undo.
#pragma once

class QilI;

// Performs undo-history items 51400..51449 and redo-history items
// 51450..51499 (several steps at once), then refreshes the views.
void UndoRedoToMenuItem(QilI* scene, int menuId);
// After a redo from the toolbar: posts the branching question (message
// 3877) to the main window unless it was asked already or cannot be now.
void QueueBranchingQuestion(QilI* scene);
// The main window's answer to message 3877: asks once whether to enable
// branching undo and stores the answer.
void AskBranchingUndo(QilI* scene);

constexpr unsigned kMsgAskBranching = 3877;
constexpr int kFirstUndoMenuItem = 51400;
constexpr int kFirstRedoMenuItem = 51450;
