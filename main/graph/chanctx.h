// What a channel tree reads of the graph editor window it is built for, and
// the state the graph editors of a scene share. The window itself
// (graph/editor/gredit.h) derives from GreditCore; trees and tests see only this.
#pragma once

class QilI;
class XmlNode;
class ErrorCurve;
class TkErrorCache;

// The part of the scene interface object the graph editors share.
struct GreditScene {
  GreditScene() = default;
  GreditScene(const GreditScene&) = delete;
  GreditScene& operator=(const GreditScene&) = delete;
  ~GreditScene();
  XmlNode* keyClipboard = nullptr;  // one reference held
};

// One graph editor window as its channel trees see it.
struct GreditCore {
  GreditScene* scene;
  int index;  // the view number: 0 the pane, 1 to 60 floating windows
  int graff;  // graphs mode when not 0, else tracks mode
  QilI* db = nullptr;
  int sortMode = 0;      // the tracker sort setting, 0 to 3
  int onlySelected = 0;  // list only the selected trackers
  // The window's error caches (owned by whoever made the record); a tree
  // that needs one while it is null computes without a cache.
  ErrorCurve* errorCurve = nullptr;
  TkErrorCache* trackerErrors = nullptr;
};
