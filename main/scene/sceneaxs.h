// The scene settings (table 0) and their accessors, the layout of an empty
// scene database, and the helper points of table 5. All writes go through
// the path interface and must run inside the caller's hold.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "scene/nodetab.h"

class QilI;
class Scene;

// The accessor bases reach the scene interface object through this.
class ISceneAccessor {
public:
  virtual QilI* Qil() = 0;
  virtual const QilI* Qil() const = 0;

protected:
  ~ISceneAccessor() = default;
};

// The five header integers of a saved key selection: the channel path in the
// graph editor's tree (a negative value ends it) and a fifth key integer.
struct KeySelectionHeader {
  int32_t k[5];
};

// The tag every scene information text begins with (26 characters).
constexpr char kSceneInfoTag[] = "[[QUILLMERE_SCENE_INFO]]: ";
constexpr char kLockedText[] = "Trying to change something that is locked!";

class SceneAccess : public ISceneAccessor {
public:
  int64_t GetSceneUniqueID();
  void GetSceneInfo(Str* out);           // the text after the tag
  void SetSceneInfo(const char* text);
  void StampSceneDate(bool creation);    // field 36 (creation) or 37
  int GetOnlySelected();
  void SetOnlySelected(int v);
  int GetRunTextures();
  void SetRunTextures(int v);
  int GetEditMesh();
  void SetEditMesh(int mesh);
  void SetExportFile(const char* text);
  void SetExportType(const char* text);
  const char* GetExportUnits();
  int SetExportUnits(const char* name);  // 0 for an unknown name, nothing changed
  void LoadFineTuneSettings();
  void SaveFineTuneSettings();
  void ResetPerspSettings();
  void LoadPerspSettings(int mask);      // 1 fields 14-22, 2 fields 60-61, 4 field 108
  void SavePerspSettings();
  double GetPerspTrackerSize(double worldSize);
  double GetPerspCameraSize(double worldSize);
  double GetPerspBigVertexSize();
  double GetPerspSmallVertexSize();
  void ResetHoldSettings();
  int NewHelper();
  int DuplicateHelper(int helper);
  bool HelperNameExists(const char* name);
  void SetHelperPos(int helper, const Vector& pos);
  void ClearKeySelections();
  void GetKeySelection(int index, KeySelectionHeader* header, Tab<int>* entries);
  // Found: the index and the stored entries. Not found: the insertion index
  // and an emptied list. `index` may be null.
  bool FindKeySelection(const KeySelectionHeader& header, Tab<int>* entries, int* index);
  void StoreKeySelection(int index, const KeySelectionHeader& header, const Tab<int>& entries);
  void ChangeKeySelection(const KeySelectionHeader& header, const Tab<int>& entries, bool add);
  int GetGeoHDirection();
  void SetGeoHDirection(int direction);

private:
  Scene* Db();
};

// Refused change of a locked item: the status text, and the alert sound
// (when preference 339 is on and 1.25 s have passed since the last one,
// program-wide).
void LockedItemAlert(QilI* scene);
// Where the report goes: the clock (seconds), the alert sound and the
// status-line post. Tests replace them; ResetLockoutHooks restores the
// system's and forgets the last sound.
struct LockoutHooks {
  double (*now)();
  void (*sound)();
  void (*post)(QilI* scene, const char* text);
};
void SetLockoutHooks(const LockoutHooks& hooks);
void ResetLockoutHooks();
// The order of saved key selections: -1, 0 or 1.
int CompareKeySelectionHeaders(const KeySelectionHeader& a, const KeySelectionHeader& b);
// Run encoding of ascending distinct entries: a run of two or more is its
// first entry then -(last + 1).
void EncodeKeyEntries(const Tab<int>& entries, Tab<int32_t>* out);
void DecodeKeyEntries(const int32_t* words, int n, Tab<int>* out);
// The local time then the same instant in GMT, as fields 36 and 37 hold it.
void FormatSceneDate(int64_t unixSeconds, Str* out);

// An empty root table at root indexes 0 to 15.
void CreateRootTables(Scene* scene);
// Empties the database and writes the scene settings of a fresh scene.
void ResetSceneDatabase(QilI* scene);
