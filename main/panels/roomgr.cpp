// Rooms: the record and its stored form, the room manager and entering a
// room.
#include "panels/roomgr.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/localefree.h"
#include "panels/quadview.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "ui/carrier.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/translate.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr char kRoomsName[] = "Rooms";
constexpr char kRoomType[] = "Room Specification";

// The member order is the column order of the table below, whose rows are plain brace lists. A
// member added or moved here shifts the values in the rows after it.
struct FactoryRow {
  const char* name;
  const char* viewconfig;
  int button, panel, panel2nd, icon, flags;
  const char* tooltip;
};
// A row's position is its room index: FactoryRoom and the tooltip pairs both use it. Every button
// is above 0, so IsBuiltIn holds for all thirteen and DeleteRoom refuses them. The "Graphs" row
// alone has panel -2, which closes the control panel on entry, and flag bit 0, which hides the
// time bar.
const FactoryRow kFactoryRows[kFactoryRoomCount] = {
    {"Summary", "Camera", 1094, 9, -2, 9, 0, "Summary Control Room : Autotracking and overall control."},
    {"Roto Masking", "Camera", 1092, 8, -2, 8, 0, "Roto Room: Mask out garbage or object areas for autotracking"},
    {"Features", "Camera", 1090, 7, -2, 7, 0, "Feature Panel: Detailed control of the auto-tracker."},
    {"Trackers", "Camera", 1085, 0, 2, 0, 0, "Tracker Control Room: Supervised tracking and edit automatic trackers."},
    {"Planar", "Camera", 2147, 12, 13, 12, 0, "Planar Tracking Room: create and operate planar trackers."},
    {"GeoHTrack", "Perspective", 2196, 14, 15, 14, 0,
     "Geometric Tracking Room: create and track hierarchies of deformable meshes."},
    {"Graphs", "Graph Editor", 1087, -2, -2, 1, 1, "Graph Editor: examine trackers, camera/object paths, etc."},
    {"Lens", "Camera", 1095, 3, -2, 3, 0,
     "Lens Room: Set up the type of lens, plus single frame alignment controls. Also in the Solver room, if it "
     "fits."},
    {"Solver", "Solver Output", 1068, 4, 3, 4, 0, "Solver Room: Configure and run the solver."},
    {"Phases", "Phase Editor", 2115, 11, -2, 11, 0, "Phase editor: Create sophisticated multi-step solve procedures."},
    {"Coordinates", "Constrained Pts", 1088, 2, -2, 2, 0,
     "Coordinate System Room: control placement and alignment of the scene in 3-D space. Also in the Tracker "
     "room, if it fits."},
    {"3-D", "Quad", 1097, 5, -2, 5, 0, "3-D Room: Controls for meshes, texturing, opacity, etc."},
    {"Lights", "Quad", 1099, 6, -2, 6, 0, "Light Room: Determine light orientation or placement."},
};

// The factory rooms' tooltips (and the Flex panel's) for the translation.
const char* const kRoomTipPairs[] = {
    "Summary", kFactoryRows[0].tooltip, "Roto Masking", kFactoryRows[1].tooltip,
    "Features", kFactoryRows[2].tooltip, "Trackers", kFactoryRows[3].tooltip,
    "Planar", kFactoryRows[4].tooltip, "GeoHTrack", kFactoryRows[5].tooltip,
    "Graphs", kFactoryRows[6].tooltip, "Lens", kFactoryRows[7].tooltip,
    "Solver", kFactoryRows[8].tooltip, "Phases", kFactoryRows[9].tooltip,
    "Coordinates", kFactoryRows[10].tooltip, "3-D", kFactoryRows[11].tooltip,
    "Lights", kFactoryRows[12].tooltip, "Flex", "Flex panel, for determining 3-D curves in space from 2-D.",
    nullptr, nullptr};
// The pairs pick their tooltips by row number, so a factory row that is inserted or moved needs
// the same change in the pairs.
StringTable TheRoomTips("roomtips", kRoomTipPairs);

// The room clock: when the room last changed, and the room left then.
struct RoomClock {
  // In MonotonicTicks units; SecondsPerTick turns a difference into seconds.
  uint64_t since = 0;
  // Empty until the first RoomMgr is made, which is how the constructor knows that the clock has
  // not started.
  Str lastRoomName;
};
// The clock outlives the managers, which last for one operation, so the time spent in a room can
// be measured from one manager to a later one.
RoomClock& TheRoomClock() {
  static RoomClock clock;
  return clock;
}

// A decimal integer as older scenes wrote it: an optional sign and the
// leading digits; 0 when there are none. Too many digits saturate.
int LeadingInt(const char* text, size_t length) {
  // The field ends at a tab inside a longer text, so it is copied out to give strtol a terminated
  // string.
  const std::string field(text, length);
  const long v = std::strtol(field.c_str(), nullptr, 10);
  // A long may be wider than an int, so the result is clamped: "12abc" gives 12 and "99999999999"
  // gives 2147483647.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

// ChangeRoom finds the dialog by its name in kLaunchableDialogs, which holds the newer name alone.
// Without the renaming, an older room would open no dialog.
void RenameOldLaunch(Str* launch) {
  if (std::strcmp(launch->Text(), "Image Preparation") == 0) launch->Set("Image Preprocessor");
}

// The icon a room shows when it stores none: "Graphs" without a panel
// gets 1, a room with the panel and button of a factory row that row's.
void DeriveIcon(Room* r) {
  // Negative ids are codes, not panels, so the table is not searched for them; "Graphs" has to be
  // recognised by its name.
  if (r->panel_id < 0) {
    if (std::strcmp(r->name.Text(), "Graphs") == 0) r->icon_id = 1;
    return;
  }
  // Both ids must match. Panel 7 with button 1090 gives icon 7, but a user's room with panel 7 and
  // button 0 matches no row and keeps the icon it had.
  for (const FactoryRow& f : kFactoryRows)
    if (f.panel == r->panel_id && f.button == r->button_id) {
      r->icon_id = f.icon;
      return;
    }
}

// Finds "Current" in the source and then "Rooms" below it. A null result makes the manager fall
// back on the factory rooms for reading and refuse writes. The reload operations call this again
// once their transaction is open.
WFPreset* RoomsPresetOf(int source) {
  if (!TheWFPStore || source < 0 || source >= TheWFPStore->NSource()) return nullptr;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(source), "Current", "CompletePreset");
  return TheWFPStore->FindChildOfType(current, kRoomsName, kRoomsName);
}

}  // namespace

// Rooms store the panel id, not the position here, so the order matters to the editor's lists
// alone; PanelPosition turns an id back into a position.
const RoomPanel kRoomPanels[kRoomPanelCount] = {
    {"3-D Object", 5}, {"Coordinates", 2}, {"Features", 7}, {"Flex", 10},      {"GeoHTrack", 14},
    {"Hierarchy", 15}, {"Lens", 3},        {"Lights", 6},   {"Phase", 11},     {"Planar", 12},
    {"Planar Options", 13}, {"Solver", 4}, {"Roto", 8},     {"Summary", 9},    {"Tracker", 0}};

// The name is what a room stores in its launch field, and the command is what ChangeRoom posts. A
// changed name needs a conversion like RenameOldLaunch, or stored rooms no longer find their
// dialog.
const LaunchableDialog kLaunchableDialogs[kLaunchableDialogCount] = {
    {"Add many trackers", 40220},     {"Clean up trackers", 40321},   {"Coalesce nearby trackers", 40232},
    {"Fine-tune trackers", 40308},    {"Floating Camera", 40231},     {"Floating Graph Editor", 40268},
    {"Floating Hierarchy", 40585},    {"Floating Perspective", 40376}, {"Floating RivadAduro", 40396},
    {"Hold Region Prep", 40248},      {"Image Preprocessor", 40147},  {"Notes Editor", 40543},
    {"Path Filtering", 40431},        {"Solver Locking", 40243},      {"Stereo Geometry", 40335},
    {"Texture Panel", 40348}};

const Room& FactoryRoom(int index) {
  // Built on the first call and kept for the life of the program, so the references handed out
  // stay valid. No launch is set, which leaves it empty in the factory rooms.
  static const Room* rooms = [] {
    static Room made[kFactoryRoomCount];
    for (int i = 0; i < kFactoryRoomCount; ++i) {
      const FactoryRow& f = kFactoryRows[i];
      Room& r = made[i];
      r.name.Set(f.name);
      r.viewconfig.Set(f.viewconfig);
      r.tooltip.Set(f.tooltip);
      r.button_id = f.button;
      r.panel_id = f.panel;
      r.panel_2nd = f.panel2nd;
      r.icon_id = f.icon;
      r.flags = f.flags;
    }
    return made;
  }();
  // An index outside the table gives row 0, so the caller always gets a usable room.
  return rooms[index >= 0 && index < kFactoryRoomCount ? index : 0];
}

// ---- the record ----

void Room::ReadPreset(const WFPreset* p) {
  *this = Room{};
  // The room's name is the preset's own name, not one of its fields; WritePreset stores it the
  // same way.
  name.Set(p->name);
  p->GetStr("viewconfig", &viewconfig);
  p->GetStr("tooltip", &tooltip);
  p->GetStr("launch", &launch);
  RenameOldLaunch(&launch);
  p->GetInt("button_id", &button_id);
  p->GetInt("panel_id", &panel_id);
  p->GetInt("panel_2nd", &panel_2nd);
  p->GetInt("flags", &flags);
  // Runs after the panel and button are read, because it looks them up, and before the stored icon
  // is read, so that a stored icon replaces the derived one.
  DeriveIcon(this);
  p->GetInt("icon_id", &icon_id);
}

// Sets the name and the fields but not the preset's type; SetRoom gives a new child its type
// before calling this.
void Room::WritePreset(WFPreset* p) const {
  p->SetName(name.Text());
  p->PutStr("viewconfig", viewconfig.Text(), nullptr);
  p->PutStr("tooltip", tooltip.Text(), nullptr);
  p->PutStr("launch", launch.Text(), nullptr);
  p->PutInt("button_id", button_id, nullptr);
  p->PutInt("panel_id", panel_id, nullptr);
  p->PutInt("panel_2nd", panel_2nd, nullptr);
  p->PutInt("icon_id", icon_id, nullptr);
  p->PutInt("flags", flags, nullptr);
}

// Reads name, layout, tooltip, launch, button, panel, flags, secondary panel and icon, in that
// order. "Lens", "Camera", a tooltip, an empty launch, 1095, 3, 0 and -2, each followed by a tab,
// give panel 3; with no ninth field the icon is derived from the "Lens" row as 3.
void Room::ParseOldSpec(const char* text) {
  // These two are reset for every text, while the other fields may still hold what the previous
  // text left in the record.
  panel_2nd = -2;
  icon_id = -1;
  const char* at = text ? text : "";
  // Each field ends with a tab; parsing stops at the first without one.
  auto next = [&](size_t* length) {
    // When no tab is left the position does not move, so text after the last tab is never taken as
    // a field.
    const char* tab = std::strchr(at, '\t');
    // The cast keeps both returns of the lambda at one type; a bare nullptr would make the deduced
    // return types differ.
    if (!tab) return static_cast<const char*>(nullptr);
    const char* start = at;
    *length = static_cast<size_t>(tab - at);
    at = tab + 1;
    return start;
  };
  Str* strings[] = {&name, &viewconfig, &tooltip, &launch};
  size_t n = 0;
  for (Str* s : strings) {
    const char* field = next(&n);
    if (!field) return;
    s->Set(std::string(field, n).c_str());
  }
  RenameOldLaunch(&launch);
  int* numbers[] = {&button_id, &panel_id, &flags, &panel_2nd};
  for (int* v : numbers) {
    const char* field = next(&n);
    if (!field) return;
    *v = LeadingInt(field, n);
  }
  // Needs the panel and button just read. A text that ended earlier has already returned, which
  // leaves the icon at -1.
  DeriveIcon(this);
  if (const char* field = next(&n)) icon_id = LeadingInt(field, n);
}

// ---- the manager ----

RoomMgr::RoomMgr(QilI* o, int src) : owner(o), source(src < 0 ? WFSRC_SCENE : src) {
  rooms = RoomsPresetOf(source);
  RoomClock& clock = TheRoomClock();
  // The first manager of the run starts the clock, so the first usage record counts the time
  // before any room was entered under "(startup)".
  if (clock.lastRoomName.IsEmpty()) {
    clock.since = MonotonicTicks();
    clock.lastRoomName.Set("(startup)");
  }
}

RoomMgr::~RoomMgr() {
  // The label is set only where this manager began a transaction. One that worked inside somebody
  // else's has an empty label and leaves the accepting to whoever opened it.
  if (label[0] && TheWFPStore) TheWFPStore->Accept(label);
}

void RoomMgr::OpenOnDemand(const char* what) {
  // With a transaction already held, the edit joins it. A later call in the same operation
  // therefore keeps the first label: the SetRoom calls of ReloadFactoryRooms do not rename its
  // transaction.
  if (!TheWFPStore || TheWFPStore->holding || TheWFPStore->noUndo > 0) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // The pointer itself is kept until the destructor uses it, so pass a string literal or one that
  // outlives the manager.
  label = what;
}

bool RoomMgr::Writable() const { return rooms && !rooms->IsLocked(); }

void RoomMgr::DeleteAllRooms() {
  // Goes from the last child down, so a deletion does not shift the ones still to go. The callers
  // test Writable first, since a null preset is not handled here.
  for (int i = rooms->ChildCount() - 1; i >= 0; --i) rooms->DeleteChild(i);
}

int RoomMgr::RoomCount() { return rooms ? rooms->ChildCount() : kFactoryRoomCount; }

bool RoomMgr::GetRoom(int index, Room* out) {
  QM_ASSERT(index >= 0);
  // The room is filled in even when the answer is false. With 5 stored rooms, index 7 yields the
  // factory "Lens" room and returns false, so a caller that cares must test the result or the
  // range.
  if (rooms && index < rooms->ChildCount())
    out->ReadPreset(rooms->Child(index));
  else
    *out = FactoryRoom(index);
  return index < RoomCount();
}

bool RoomMgr::SetRoom(int index, const Room& room) {
  // An index equal to the count is allowed and means append; anything beyond it would leave a gap
  // and is refused.
  if (!Writable() || index < 0 || index > RoomCount()) return false;
  OpenOnDemand("Update a room");
  if (index < RoomCount()) {
    room.WritePreset(rooms->Child(index));
    return true;
  }
  auto* kid = new WFPreset;
  kid->SetName(room.name.Text());
  kid->SetType(kRoomType);
  rooms->InsertChild(kid, -1);
  room.WritePreset(kid);
  return true;
}

// An index past the stored rooms is answered from the factory row and so counts as built in;
// callers check the range themselves.
bool RoomMgr::IsBuiltIn(int index) {
  if (index < 0) return false;
  Room r;
  GetRoom(index, &r);
  return r.button_id > 0;
}

void RoomMgr::DeleteRoom(int index) {
  if (!Writable() || index < 0 || index >= RoomCount() || IsBuiltIn(index)) return;
  OpenOnDemand("Delete a room");
  rooms->DeleteChild(index);
}

// Compares with case and returns the first of several rooms with the same name. Without a preset
// it searches the factory rooms.
int RoomMgr::FindRoom(const char* name) {
  if (!name) return -1;
  for (int i = 0, n = RoomCount(); i < n; ++i) {
    Room r;
    GetRoom(i, &r);
    if (std::strcmp(r.name.Text(), name) == 0) return i;
  }
  return -1;
}

int RoomMgr::FindRoomByPanel(int panel) {
  // Without this, -2 would match rooms that close the panel, such as "Graphs", as if it were a
  // panel id.
  if (panel < 0) return -1;
  for (int i = 0, n = RoomCount(); i < n; ++i) {
    Room r;
    GetRoom(i, &r);
    if (r.panel_id == panel) return i;
  }
  return -1;
}

void RoomMgr::GetCurrentRoomName(Str* out) {
  out->Empty();
  // The index may be left over from a larger room set, so it is checked against the present count.
  if (!owner || owner->roomIndex < 0 || owner->roomIndex >= RoomCount()) return;
  Room r;
  GetRoom(owner->roomIndex, &r);
  out->Set(r.name);
}

void RoomMgr::SelectRoomByName(const char* name) {
  if (!owner) return;
  const int at = FindRoom(name);
  // Becomes -1 when neither the name nor the panel is found; GetCurrentRoomName and ChangeRoom
  // both accept that as no room.
  owner->roomIndex = at >= 0 ? at : FindRoomByPanel(owner->currentPanel);
}

void RoomMgr::ReloadFactoryRooms() {
  OpenOnDemand("Reload rooms from factory");
  // Inside the transaction a missing "Rooms" preset can be made.
  if (!rooms) rooms = RoomsPresetOf(source);
  if (!Writable()) return;
  DeleteAllRooms();
  // The set is empty by now, so each index equals the count and SetRoom appends.
  for (int i = 0; i < kFactoryRoomCount; ++i) SetRoom(i, FactoryRoom(i));
}

void RoomMgr::ReloadRooms(int fromSource) {
  WFPreset* from = RoomsPresetOf(fromSource);
  // Reloading a set from itself is refused, because the deletion below would destroy the rooms to
  // be copied.
  if (!from || from == rooms || (rooms && rooms->IsLocked())) return;
  OpenOnDemand("Reload rooms from preferences");
  if (!rooms) rooms = RoomsPresetOf(source);
  if (!Writable()) return;
  DeleteAllRooms();
  // Copies are inserted, so the source keeps its own rooms.
  for (int i = 0; i < from->ChildCount(); ++i) rooms->InsertChild(from->Child(i)->Copy(1), -1);
}

void RoomMgr::LoadRooms() {
  if (!owner) return;
  OpenOnDemand("Load rooms from old scene");
  if (Writable()) DeleteAllRooms();
  constexpr int kOld = ScnF::OldRooms;
  const int type = owner->GetSafeType(A_SCENE, kOld);
  // Anything other than a list or node counts as no old rooms.
  const int n = type == DT_NOD || type == DT_LIS ? owner->GetCount(A_SCENE, kOld) : 0;
  // One record for all: a text that ends early keeps the fields of the one
  // before.
  Room r;
  for (int i = 0; i < n; ++i) {
    Str text;
    if (owner->GetSafeType(A_SCENE, kOld, i) == DT_STR) owner->GetString(&text, A_SCENE, kOld, i);
    r.ParseOldSpec(text.Text());
    SetRoom(i, r);
  }
  // The index is taken as stored; the code that uses it checks the range.
  if (owner->GetSafeType(A_SCENE, ScnF::RoomAtSave) == DT_INT)
    owner->roomIndex = owner->GetInt(A_SCENE, ScnF::RoomAtSave);
}

void ImportOldViewSettings(QilI* scene) {
  InitViewportLayouts(scene);
  {
    // The block ends the manager before the view states load, so a transaction it had to open is
    // accepted by then.
    RoomMgr rooms(scene, -1);
    rooms.LoadRooms();
  }
  VuCache::LoadOldSceneViewState(&TheVuCache, scene, 0);
}

namespace {

// A room's panels and views replaced, the keyboard is on a control the
// user sees (the new panel's, which its opening named before it showed),
// never on one that went or hides.
void KeyboardToShownControl(QilI* owner) {
  // The focus stays where it is while the main window is hidden or lies behind a modal dialog.
  HWND main = owner->mainWindow;
  if (main && IsWindow(main) && IsWindowVisible(main) && !IsWindowBehindModal(main)) FocusShownControl(main, nullptr);
}

}  // namespace

void RoomMgr::ChangeRoom(int index, int panelOnly) {
  if (index < 0 || index >= RoomCount() || !owner) return;
  Room r;
  GetRoom(index, &r);
  RoomClock& clock = TheRoomClock();
  // Rooms are compared by name, so entering the same room again writes no record and its time
  // keeps running.
  if (std::strcmp(r.name.Text(), clock.lastRoomName.Text()) != 0) {
    FlushTrackingRepeats();
    const uint64_t now = MonotonicTicks();
    AnalyticsFields fields;
    fields.Add("RoomName", clock.lastRoomName.Text());
    fields.Add("DurationSec", "%.1lf", static_cast<double>(now - clock.since) * SecondsPerTick());
    fields.Add("NextRoomName", r.name.Text());
    fields.Add("NextViewConfig", r.viewconfig.Text());
    Analytics::Write(&TheAnalytics, "ChangeRoom", fields, nullptr);
    clock.since = now;
    clock.lastRoomName.Set(r.name);
  }
  owner->roomIndex = index;
  // Panel -1 takes neither branch, which leaves the open panel as it is.
  if (r.panel_id >= 0)
    CarrierOpenPanel(owner, r.panel_id, r.panel_2nd);
  else if (r.panel_id == -2)
    CarrierClosePanel(owner);
  // Leaves before the layout, the time bar and the dialog, but still refreshes the views and
  // places the keyboard.
  if (panelOnly) {
    UpdateAllViews(owner, 0);
    KeyboardToShownControl(owner);
    return;
  }
  if (!r.viewconfig.IsEmpty()) {
    ChangeViewLayout(owner, r.viewconfig.Text());
    UpdateToolbar(owner, 1);
  }
  const bool hide = (r.flags & 1) != 0;
  // The time bar is switched only when its state differs from what the room wants.
  if (hide && owner->timeBar) ShowTimeBar(owner, 0);
  if (!hide && !owner->timeBar) ShowTimeBar(owner, 1);
  UpdateAllViews(owner, 0);
  KeyboardToShownControl(owner);
  if (r.launch.IsEmpty()) return;
  for (const LaunchableDialog& d : kLaunchableDialogs)
    if (AsciiCaseCompare(d.name, r.launch.Text()) == 0) {
      // Posted, not sent, so the dialog opens from the message loop after the room change has
      // finished. A name that matches no entry opens nothing.
      PostMessage(owner->mainWindow, WM_COMMAND, static_cast<WPARAM>(d.command), 0);
      return;
    }
}

void ChangeRoom(QilI* scene, int panel, int panelOnly) {
  RoomMgr rooms(scene, WFSRC_SCENE);
  // When no room shows the panel the index is -1, which the member function ignores.
  rooms.ChangeRoom(rooms.FindRoomByPanel(panel), panelOnly);
}

int RoomShowingPanel(QilI* scene, int panel) {
  RoomMgr rooms(scene, WFSRC_SCENE);
  Room current;
  const int at = scene->roomIndex;
  // The current room is preferred because several rooms may show the same panel, and the first
  // match could be a different one.
  if (at >= 0 && rooms.GetRoom(at, &current) && current.panel_id == panel) return at;
  return rooms.FindRoomByPanel(panel);
}

int ChooseNewSceneRoom(QilI* scene) {
  RoomMgr rooms(scene, -1);
  Str name;
  // The name is read before the reload, since the same index may mean another room afterwards.
  rooms.GetCurrentRoomName(&name);
  rooms.ReloadRooms(WFSRC_USER);
  int room = rooms.FindRoom(name);
  if (room < 0) room = rooms.FindRoomByPanel(scene->panelPair[0]);
  return room < 0 ? 0 : room;
}
