// The main menu's commands of viewport notes and of the layout manager.
#include "app/menu.h"
#include "app/menu_pvt.h"
#include "scene/qili.h"
#include "ui/panels/notedlg.h"
#include "ui/panels/vumgrdlg.h"

namespace {

// Three menu commands record an event and open their note or layout dialog, bound by the table at
// the end.
constexpr int kLayoutManagerCommand = 40062;  // IDM_WINDOW_VUMGR

void AddNoteCommand(QilI* s, int) {
  MenuEvent("AddNote");
  // AddNote runs first and its result tells EditNote which note to open, so the note exists before
  // its dialog.
  EditNote(s, s->mainWindow, AddNote(s));
}

void NotesEditor(QilI* s, int) {
  UsageEvent("LaunchEditNotes");
  OpenNotesEditor(s);
}

void LayoutManagerCommand(QilI* s, int) {
  UsageEvent("LaunchViewManager");
  OpenLayoutManager(s, s->mainWindow);
}

}  // namespace

const MenuHandlerRow kNoteMenuHandlers[] = {
    {kAddNoteCommand, AddNoteCommand},
    {kNotesEditorCommand, NotesEditor},
    {kLayoutManagerCommand, LayoutManagerCommand},
    {0, nullptr},
};
