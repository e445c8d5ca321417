// What a reader reads of a control that has a value (a spin button, a
// slider): the number and its text, empty when the control gives none; and
// of one that selects (a list, a tab strip): the names of what it selects;
// and whether a control is in a state (checked, pressed, focusable).
#pragma once

#include <gtk/gtk.h>

#include <string>

struct ReadValue {
  double number = 0;
  std::string text;
};

inline ReadValue ReadAccessibleValue(AtkObject* acc) {
  ReadValue read;
  if (!ATK_IS_VALUE(acc)) return read;
  gchar* text = nullptr;
  atk_value_get_value_and_text(ATK_VALUE(acc), &read.number, &text);
  if (text) read.text = text;
  g_free(text);
  return read;
}

// The names of the control's selected children as its selection gives
// them, in order, comma-separated; "(none)" for one it cannot hand over.
inline std::string ReadSelection(AtkObject* acc) {
  std::string out;
  if (!ATK_IS_SELECTION(acc)) return out;
  for (int i = 0; i < atk_selection_get_selection_count(ATK_SELECTION(acc)); ++i) {
    AtkObject* chosen = atk_selection_ref_selection(ATK_SELECTION(acc), i);
    out += std::string(i ? "," : "") + (chosen ? atk_object_get_name(chosen) : "(none)");
    if (chosen) g_object_unref(chosen);
  }
  return out;
}

inline bool HasState(AtkObject* acc, AtkStateType state) {
  AtkStateSet* set = atk_object_ref_state_set(acc);
  const bool has = set && atk_state_set_contains_state(set, state);
  if (set) g_object_unref(set);
  return has;
}
