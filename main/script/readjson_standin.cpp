/*
 * Guards the preset store's reader against null text and a null error pointer.
 */
#include "script/readjson_standin.h"

WFJson* ReadJSONValue(const char* text, Str* error) {
  if (!text) {
    if (error) error->Set("No text");
    return nullptr;
  }
  Str ignored;
  return WFJSONread(text, error ? error : &ignored);
}
