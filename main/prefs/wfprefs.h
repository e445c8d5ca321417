// Typed access to the numbered preferences and colours. A missing preference
// reads as 0, 0.0 or the empty text; setters skip locked sources silently.
#pragma once

#include "core/str.h"

class WFPrefs {
public:
  int GetInt(int id);
  double GetDouble(int id);
  void GetString(Str* out, int id);
  // The colour as 0x00BBGGRR; `list` is the colour list preference.
  int GetColor(int list, int colour);
  void SetColor(int value, int list, int colour);
  void SetInt(int value, int id);
  void SetDouble(int id, double value);
  void SetString(const char* text, int id);
  void Begin(const char* tag);
  void Cancel();
};

// The colour list preference that GetColor's `list` names for the UI colours.
constexpr int kPrefColorList = 0;

extern WFPrefs* TheWFPrefs;

// Typed shortcuts through TheWFPrefs (0 / 0.0 / empty while it is null).
int PrefInt(int id);
double PrefDouble(int id);
int PrefColor(int colour);
