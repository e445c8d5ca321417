// The channel node of one mesh: its name, colour, visibility and selection
// in the tree, the per-frame texture enable track, and the red, green and
// blue illumination that colours the mesh over time. Colour and visibility
// edits of a selected mesh apply to every selected mesh.
#pragma once

#include "graph/channel.h"

class ChannelMesh : public ChannelNode {
 public:
  ChannelMesh(GreditCore* context, int mesh);
  void GetName(Str* out) override;
  int SetName(const char* name) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int DeleteUnderlying() override;
  int Flags() override { return kChanSwatch | kChanSelectable | kChanEnable | kChanVisible; }
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  void SetSelected(bool on, bool keepOthers) override;
  bool IsEnabled(int frame) override;
  void SetEnable(int frame, bool on) override;
  bool IsVisible() override;
  void SetVisible(bool on) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int MeshID() override { return mesh; }
  int NChannel() override { return 4; }
  void ChannelName(int value, Str* out) override;
  // "Texture Enable" is absent while the track is a single word at frame 0
  // (its curve is still fetched); the colours while no colour has a key.
  bool IsChannelPresent(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  // The illumination shot, else the texture shot, else the active shot.
  int GetShot() override;
  // Over the shots the mesh names, else 0 to the last stop of all shots.
  void FrameRange(int* first, int* last) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;
  int HasEnableChannel() override { return 0; }
  bool HasTrackEnable(int value) override { return value == 0; }
  bool GetTrackEnable(int value, int frame) override;

  int mesh;

 private:
  bool Illuminated();
  // Field `field` of every selected mesh (this one when it is not
  // selected, which it then becomes) becomes `v`.
  void SetOnSelection(int field, int v);
};
