// What a reader reads of a control that has a value (a spin button, a
// slider): the number and its text, empty when the control gives none.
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
