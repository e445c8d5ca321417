// GUInterface: how the panel layout engine (ui/panels/guiarea.h) reaches the value
// behind a control without knowing where it lives. A value is addressed by
// the four indices of a panel row's resolved path. QmGUInterface reads and
// writes the scene database (table, row, field, element); PrGUInterface the
// preferences (the first index is the preference id, the others unused).
//
// Every operation forwards at once: nothing is cached, converted or checked
// here. A missing scene path or a type that differs from the stored one is
// the scene's assertion; a missing preference reads as 0, 0.0 or "".
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"

class QilI;
class WFPrefs;

class GUInterface {
public:
  virtual ~GUInterface() = default;
  // The scene interface, or null for a preference binding (object lists and
  // animated channels need the scene).
  virtual QilI* GetSceneInterface() = 0;
  // The data-type code (scene DT_* codes; preferences 4 number, 5 text, 0
  // none); DT_NUL where the path leads past a table's end.
  virtual int GetType(int a0, int a1, int a2, int a3) = 0;
  virtual int GetInt(int a0, int a1, int a2, int a3) = 0;
  virtual double GetDouble(int a0, int a1, int a2, int a3) = 0;
  virtual void GetString(Str* out, int a0, int a1, int a2, int a3) = 0;
  // Preferences hold no 64-bit ids: an assertion there.
  virtual int64_t GetI64(int a0, int a1, int a2, int a3) = 0;
  virtual void SetInt(int value, int a0, int a1, int a2, int a3) = 0;
  virtual void SetDouble(int a0, int a1, int a2, int a3, double value) = 0;
  virtual void SetString(const char* text, int a0, int a1, int a2, int a3) = 0;
  virtual void SetI64(int64_t value, int a0, int a1, int a2, int a3) = 0;
  virtual int GetKind(int a0, int a1, int a2, int a3) { return GetType(a0, a1, a2, a3); }
  // The undo unit of one change: the scene's hold, or the application's
  // preset-store transaction (whatever preference map the binding reads).
  virtual void BeginUndo(const char* tag) = 0;
  virtual void ContinueUndo(const char* label) = 0;
  virtual void CancelUndo() = 0;
  virtual void AcceptUndo(const char* label) = 0;
  virtual int IsHolding() = 0;
};

class QmGUInterface : public GUInterface {
public:
  explicit QmGUInterface(QilI* scene) : scene(scene) {}
  QilI* GetSceneInterface() override { return scene; }
  int GetType(int a0, int a1, int a2, int a3) override;
  int GetInt(int a0, int a1, int a2, int a3) override;
  double GetDouble(int a0, int a1, int a2, int a3) override;
  void GetString(Str* out, int a0, int a1, int a2, int a3) override;
  int64_t GetI64(int a0, int a1, int a2, int a3) override;
  void SetInt(int value, int a0, int a1, int a2, int a3) override;
  void SetDouble(int a0, int a1, int a2, int a3, double value) override;
  void SetString(const char* text, int a0, int a1, int a2, int a3) override;
  void SetI64(int64_t value, int a0, int a1, int a2, int a3) override;
  void BeginUndo(const char* tag) override;
  void ContinueUndo(const char* label) override;
  void CancelUndo() override;
  void AcceptUndo(const char* label) override;
  int IsHolding() override;

private:
  QilI* scene;  // not owned
};

class PrGUInterface : public GUInterface {
public:
  explicit PrGUInterface(WFPrefs* prefs) : prefs(prefs) {}
  QilI* GetSceneInterface() override { return nullptr; }
  int GetType(int id, int, int, int) override;
  int GetInt(int id, int, int, int) override;
  double GetDouble(int id, int, int, int) override;
  void GetString(Str* out, int id, int, int, int) override;
  int64_t GetI64(int, int, int, int) override;
  void SetInt(int value, int id, int, int, int) override;
  void SetDouble(int id, int, int, int, double value) override;
  void SetString(const char* text, int id, int, int, int) override;
  void SetI64(int64_t, int, int, int, int) override;
  void BeginUndo(const char* tag) override;
  void ContinueUndo(const char* label) override;
  void CancelUndo() override;
  void AcceptUndo(const char* label) override;
  int IsHolding() override;

private:
  WFPrefs* prefs;  // not owned
};
