// The preset store: every preset and preference as a tree of typed values
// with its own transactions (same shape as the scene's holds).
#pragma once

class WFPStore {
public:
  // Creates TheWFPStore and TheWFPrefs and loads the standard sources.
  static void Create();
  void Begin(const char* tag);
  void Accept(const char* label);
  void Cancel();
  bool holding = false;
  // Set when loading the user source created the user preset file anew.
  bool userPresetsCreated = false;
  int SourceCount() const;
  bool IsSourceLocked(int source) const;
  bool IsSourceFromFile(int source) const;
  // Writes a source's presets to its file; null on success, else an error text.
  const char* SaveSource(int source);
};

extern WFPStore* TheWFPStore;

// Transaction tags name the caller: "Begin() at " + source path + "::" + line.
#define WFP_BEGIN_TAG "Begin() at " __FILE__ "::" QM_STRINGIZE(__LINE__)
#define QM_STRINGIZE2(x) #x
#define QM_STRINGIZE(x) QM_STRINGIZE2(x)
