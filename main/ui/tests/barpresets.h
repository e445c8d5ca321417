// Toolbar definitions put straight into the preset store, for the tests of
// the views whose toolbar preset commands copy them between sources.
#pragma once

#include <initializer_list>

#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"

// The definitions preset `name` of a source's "Current" preset, emptied
// (made when missing), with one bar `bar` holding one button of `buttonId`.
inline WFPreset* PutBarDefinitions(int src, const char* name, const char* bar, const char* buttonId) {
  WFPreset* current = TheWFPStore->GetCurrent(src);
  if (!current) return nullptr;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  int k = current->FindChildIndexByName(name);
  if (k < 0) {
    auto* defs = new WFPreset;
    defs->SetName(name);
    defs->SetType("Movable Toolbar Definitions");
    current->InsertChild(defs, -1);
    k = current->FindChildIndexByName(name);
  }
  WFPreset* defs = current->Child(k);
  while (defs->ChildCount() > 0) defs->DeleteChild(0);
  auto* one = new WFPreset;
  one->SetName(bar);
  one->SetType("Movable Toolbar Definition");
  auto* button = new WFPreset;
  button->SetName("Red");
  button->PutStr("id", buttonId, nullptr);
  one->InsertChild(button, -1);
  defs->InsertChild(one, -1);
  TheWFPStore->Accept("Test toolbars");
  return defs;
}

// Takes the definitions preset `name` out of the listed sources again.
inline void DropBarDefinitions(const char* name, std::initializer_list<int> sources) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  for (int src : sources) {
    WFPreset* current = TheWFPStore->GetCurrent(src);
    const int k = current ? current->FindChildIndexByName(name) : -1;
    if (k >= 0) current->DeleteChild(k);
  }
  TheWFPStore->Accept("Test toolbars gone");
}
