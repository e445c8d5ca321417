// The preset store: one tree of presets under a root whose children are the
// sources (the presets of one preset file, or of the current scene), the uid
// index of every attached preset, creation of missing presets on demand, and
// the transactions and undo history through which every change is made
// (wfptrans.h). One store per process: TheWFPStore.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "prefs/wfpreset.h"
#include "prefs/wfptrans.h"

// Source indices.
enum {
  WFSRC_BUILTIN = 0,   // factory presets; locked
  WFSRC_FACILITY = 1,  // an installation's presets; locked
  WFSRC_USER = 2,      // the user's presets and preferences
  WFSRC_SCENE = 3,     // presets kept in the current scene
  WFSRC_OTHER = 4,     // first library source
};

// The files of the sources (support folder, user folder) and the variables
// that name other files instead (the value is the whole path).
extern const char kBuiltinPresetsFile[];   // "builtin_presets.json"
extern const char kFacilityPresetsFile[];  // "facility_presets.json"
extern const char kUserPresetsFile[];      // "user_presets.json"
extern const char kFacilityPresetsEnv[];   // "QUILLMERE_FACILITY_PRESETS"
extern const char kUserPresetsEnv[];       // "QUILLMERE_USER_PRESETS"

class WFPStore : public WFPTransactions {
public:
  // Constructs the store (TheWFPStore) and loads the standard sources in
  // no-undo mode, which also makes TheWFPrefs. Called once by start-up.
  static void Create();
  WFPStore();
  // Deletes every source in no-undo mode; the root must then be the only
  // indexed preset.
  ~WFPStore() override;

  // Sources. Indices must be below NSource (an internal error otherwise).
  // Error texts collect one line per failed source: name, ": ", error, "\n".
  int LoadStandardSources(Str* error);  // 1 when no error was collected
  // Appends and loads a source; returns its index. A null name is derived
  // from the path; a null path means the scene source.
  int AddSource(const char* name, const char* path, Str* error);
  // 1 on success, 0 when reading failed (the source keeps its presets).
  int ReloadSource(int src, Str* error);
  int ReloadSourceAndSync(int src, Str* error);
  // Writes a source to its file (never in place: a temporary file is
  // written, flushed and renamed over the old one). 1 on success or when
  // there is nothing to write; 0 with an error text.
  int SaveSource(int src, Str* error);
  // Saves every unlocked source; with `all` 0 only those kept in files.
  void SaveSources(int all, Str* error);
  int IsSourceFromFile(int src) const;
  int IsSourceLocked(int src) const;
  const char* SourceFileName(int src) const;  // "" when none
  int FindSourceByName(const char* name) const;  // -1 when none
  void DescribeSource(int src, Str* out) const;
  int SetSourceLocked(int src, int flag);  // returns the previous flag
  void InitSceneSource();
  void RestoreCurrentSources(Str* error);
  void RecordCurrentSources();
  int NSource() const { return root.ChildCount(); }
  int SourceCount() const { return NSource(); }
  WFPreset* Source(int src) const;

  // Lookups: null rather than failure; a link is replaced by its resolving
  // target. Missing presets are created only where MayCreate allows.
  WFPreset* GetCurrent(int src);
  // The first child with both name and type; created when missing unless
  // `noCreate` is set.
  WFPreset* FindChild(WFPreset* parent, const char* name, const char* type, int noCreate = 0);
  // The last child of the type (the name is not compared), created likewise.
  WFPreset* FindChildOfType(WFPreset* parent, const char* name, const char* type,
                            int noCreate = 0);
  // In the user source: the last "MostRecentlyUsed" preset and in it the
  // last child of `type`. Missing levels are created only with a display
  // name, under an unlocked parent, where creation is allowed.
  WFPreset* GetMRUList(const char* displayName, const char* type);
  WFPreset* GetFolderPrefs(int src);
  // Walks from the root, each name selecting the first child of that name.
  WFPreset* FindByPath(const char* path);
  // Inside a transaction: replaces the children of `to` by mode-1 copies of
  // those of `from`. 1 when both exist.
  int CopyChildrenByPath(const char* fromPath, const char* toPath);
  // Makes detached presets fit for insertion (fresh uids for taken ones,
  // links retargeted). Returns the number of uids replaced.
  int PrepareForInsert(Tab<WFPreset*>& list, int selfContained);

  // The preset file format for whole sources and uid lists.
  int SourceToJSON(int linkCopyMode, int src, Str* out, Tab<int64_t>* uids, Str* error,
                   int noTimes);
  int WriteSourceFile(int linkCopyMode, int src, const char* path, Tab<int64_t>* uids, Str* error,
                      int noTimes);
  int LoadSourceFile(const char* path, WFPreset* target, double* version, Str* error);
  int LoadPresetsFromText(const char* text, WFPreset* target, double* version, Str* error);

  // Copy and paste. The non-null presets of the list, in order, go to the
  // clipboard as a "collection" with link copies and times; 1 when the text
  // was built. Reading takes the clipboard's text as outside input (the
  // JSON reader's depth limit holds) and parses it with the version starting
  // at the current one: 0 when the clipboard holds no text or no preset
  // text, else 1 with detached presets appended to `out` (the caller owns
  // them; see PrepareForInsert).
  int CopyPresetsToClipboard(const Tab<WFPreset*>& list, Str* error);
  int ReadClipboardPresets(Tab<WFPreset*>* out, Str* error);

  // Fields after the transaction state, in order.
  WFPreset root;
  int userPresetsCreated = 0;
  const char* sceneTag = "<QILI>";

private:
  void CheckSource(int src) const;
  WFPreset* Resolved(WFPreset* p) const;
  // The user source came up empty: keep its unreadable file aside, seed it
  // from the facility or built-in source and write it back.
  void SeedUserSource(int loadResult, const Str& loadError, double version);

  // A file that was read, but not whole (a preset or value it holds could
  // not be read): before it is first replaced, the file as it is is copied
  // aside and the user told. Returns 0 when that copy failed: the file must
  // not be replaced then.
  int KeepPartlyReadFile(const char* path, Str* error);

  // Files read with something left out, and why (the reader's messages).
  struct PartlyRead {
    std::string path, reason;
  };
  std::vector<PartlyRead> partlyRead;

  // How the last ReloadSource went, for the seeding of the user source.
  int lastReadResult = 1;
  double lastReadVersion = 0;
  Str lastReadError;
};

// How the scene source reaches the presets kept in the current scene. The
// scene database is built above the store, so start-up installs these
// (script/scenesource.h). Each answers 1 without reading or writing when no
// scene is open or its settings table has no presets field; with no hooks
// installed the scene source likewise reads and writes nothing.
struct WFPSceneHooks {
  // Replaces the children of `target` by the presets kept in the scene.
  int (*load)(WFPStore* store, WFPreset* target, double* version, Str* error) = nullptr;
  // Writes the whole source `src` into the scene, in a scene hold.
  int (*save)(WFPStore* store, int src, Str* error) = nullptr;
};
extern WFPSceneHooks TheWFPSceneHooks;

// "Unspecified" (-1), "Built-in", "Facility", "User", "Scene", "Other".
void SourceKindName(int index, Str* out);
int SourceKindFromName(const char* name);  // -1 for any other text

extern WFPStore* TheWFPStore;

// Transaction tags name the caller: "Begin() at " + source path + "::" + line.
#define QM_STRINGIZE2(x) #x
#define QM_STRINGIZE(x) QM_STRINGIZE2(x)
#define WFP_BEGIN_TAG "Begin() at " __FILE__ "::" QM_STRINGIZE(__LINE__)

// One change of the store made in a scope: opens a transaction unless the
// store records no undo or this thread already holds one, in which case the
// change belongs to that transaction and its owner accepts it (a window's
// creation holds its view state's while its children set themselves up).
// Accepts under `label` at the end of the scope when it opened one.
class WFPStoreUnit {
public:
  explicit WFPStoreUnit(const char* label, const char* tag = WFP_BEGIN_TAG) : label_(label) {
    if (!TheWFPStore || TheWFPStore->noUndo > 0 || TheWFPStore->HoldingHere()) return;
    TheWFPStore->Begin(tag);
    opened_ = true;
  }
  ~WFPStoreUnit() {
    if (opened_) TheWFPStore->Accept(label_);
  }
  WFPStoreUnit(const WFPStoreUnit&) = delete;
  WFPStoreUnit& operator=(const WFPStoreUnit&) = delete;

private:
  const char* label_;
  bool opened_ = false;
};
