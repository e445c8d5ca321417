/*
 * Passes the panel engine's typed reads, writes and undo calls on to one of two stores. The scene
 * versions hand over a type code, a buffer and its byte size, which must agree with each other,
 * and use all four indices. The preference versions use the first index alone. Values go through
 * the bound preference object, but undo goes through the global TheWFPStore, so writes belong
 * between its Begin and Accept or Cancel.
 */
#include "ui/panels/guinterface.h"

#include <cstring>

#include "core/base/assert.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/qili.h"

// ---- the scene ----

int QmGUInterface::GetType(int a0, int a1, int a2, int a3) { return scene->GetSafeType(a0, a1, a2, a3); }

int QmGUInterface::GetInt(int a0, int a1, int a2, int a3) {
  // Starts at 0, so the result is defined even if Get writes nothing.
  int32_t v = 0;
  scene->Get(DT_INT, &v, 4, a0, a1, a2, a3);
  return v;
}

double QmGUInterface::GetDouble(int a0, int a1, int a2, int a3) {
  double v = 0;
  scene->Get(DT_DBL, &v, 8, a0, a1, a2, a3);
  return v;
}

void QmGUInterface::GetString(Str* out, int a0, int a1, int a2, int a3) {
  scene->GetString(out, a0, a1, a2, a3);
}

int64_t QmGUInterface::GetI64(int a0, int a1, int a2, int a3) {
  int64_t v = 0;
  scene->Get(DT_LONG, &v, 8, a0, a1, a2, a3);
  return v;
}

void QmGUInterface::SetInt(int value, int a0, int a1, int a2, int a3) {
  int32_t v = value;
  scene->Set(DT_INT, &v, 4, a0, a1, a2, a3);
}

void QmGUInterface::SetDouble(int a0, int a1, int a2, int a3, double value) {
  scene->Set(DT_DBL, &value, 8, a0, a1, a2, a3);
}

void QmGUInterface::SetString(const char* text, int a0, int a1, int a2, int a3) {
  // The size counts the terminator: "abc" passes 4 bytes and an empty text 1.
  scene->Set(DT_STR, text, static_cast<int>(std::strlen(text)) + 1, a0, a1, a2, a3);
}

void QmGUInterface::SetI64(int64_t value, int a0, int a1, int a2, int a3) {
  scene->Set(DT_LONG, &value, 8, a0, a1, a2, a3);
}

void QmGUInterface::BeginUndo(const char* tag) { scene->Begin(tag); }
void QmGUInterface::ContinueUndo(const char* label) { scene->Continue(label); }
void QmGUInterface::CancelUndo() { scene->Cancel(); }
void QmGUInterface::AcceptUndo(const char* label) { scene->Accept(label); }
int QmGUInterface::IsHolding() { return scene->holding; }

// ---- the preferences ----

int PrGUInterface::GetType(int id, int, int, int) { return prefs->GetType(id); }
int PrGUInterface::GetInt(int id, int, int, int) { return prefs->GetInt(id); }
double PrGUInterface::GetDouble(int id, int, int, int) { return prefs->GetDouble(id); }
void PrGUInterface::GetString(Str* out, int id, int, int, int) { prefs->GetString(out, id); }
// No value is returned after the assertion, so AssertFailAt must not come back.
int64_t PrGUInterface::GetI64(int, int, int, int) { AssertFailAt("0", __FILE__, __LINE__); }
void PrGUInterface::SetInt(int value, int id, int, int, int) { prefs->SetInt(value, id); }
void PrGUInterface::SetDouble(int id, int, int, int, double value) { prefs->SetDouble(id, value); }
void PrGUInterface::SetString(const char* text, int id, int, int, int) { prefs->SetString(text, id); }
void PrGUInterface::SetI64(int64_t, int, int, int, int) { AssertFailAt("0", __FILE__, __LINE__); }

// The preset store's transaction asserts "!holding" and "holding" itself.
void PrGUInterface::BeginUndo(const char* tag) { TheWFPStore->Begin(tag); }
void PrGUInterface::ContinueUndo(const char* label) { TheWFPStore->Continue(label); }
void PrGUInterface::CancelUndo() { TheWFPStore->Cancel(); }
void PrGUInterface::AcceptUndo(const char* label) { TheWFPStore->Accept(label); }
// The store is shared by all preference bindings, so this also reports a unit that another binding
// opened.
int PrGUInterface::IsHolding() { return TheWFPStore->holding; }
