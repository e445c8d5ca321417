// The channel node of one light: its name, colour, visibility and selection
// in the tree, its red, green and blue illumination, and for a light placed
// from its trackers frame by frame its position as read-only curves (the
// stored position where no position can be solved).
#pragma once

#include "graph/channel.h"

class ChannelLight : public ChannelNode {
 public:
  ChannelLight(GreditCore* context, int light);
  void GetName(Str* out) override;
  int SetName(const char* name) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  // Deletes the row; a selection of the light goes, one of a later light
  // moves down with its row.
  int DeleteUnderlying() override;
  int Flags() override { return kChanSwatch | kChanSelectable | kChanVisible; }
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  void SetSelected(bool on, bool keepOthers) override;
  bool IsVisible() override;
  void SetVisible(bool on) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 6; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  // The light's shot, else the active shot.
  int GetShot() override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;

  int light;

 private:
  bool Illuminated();
  bool Placed();  // solved from its trackers at every frame
};
