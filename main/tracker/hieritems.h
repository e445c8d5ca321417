// The two rows of the hierarchy tree that stand for a group rather than one
// scene item: the "Trackers" row of a camera or moving object and the
// "Splines" row of a camera's shot. They are selection items like any other,
// so the view's visibility and export toggles work on them; what such an
// operation does to the group it does to every member. Members are read when
// asked (the object's tracker list, field 8; the shot's spline list, field
// 9), and every write joins the caller's open hold.
#pragma once

#include "scene/thing.h"

enum : int { KIND_HIER_TRACKERS = -1, KIND_HIER_SPLINES = -2 };

class HierGroupThing : public Thing {
 public:
  // `object`: the row (table 3) whose trackers, or whose shot's splines,
  // the group holds.
  HierGroupThing(QilI* scene, int kind, int object) : Thing(scene, object), kind(kind) {}
  int GetKind() override { return kind; }
  int GetIndex() override { return code; }
  ObjRef GetObject() override { return ObjRef{code}; }
  void SetName(const char*) override {}
  void Delete() override {}
  void GetLocalTransform(int, Transform& out) override { out = IdentityTransform(); }
  void SetLocalTransform(int, const Transform&) override {}
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }

  int kind;
};

class HierTrackersThing : public HierGroupThing {
 public:
  HierTrackersThing(QilI* scene, int object) : HierGroupThing(scene, KIND_HIER_TRACKERS, object) {}
  Thing* Clone() override { return new HierTrackersThing(scene, code); }
  void GetName(Str& out) override { out.Set("Trackers"); }
  // Hidden when no member is shown (an empty group too).
  bool IsHidden() override;
  void SetHidden(bool hidden) override;
  // Exported when any member is.
  bool IsExported() override;
  void SetExported(bool on) override;
  int GetCapabilities() override { return CAN_SHOWHIDE | CAN_EXPORT; }
};

class HierSplinesThing : public HierGroupThing {
 public:
  HierSplinesThing(QilI* scene, int camera) : HierGroupThing(scene, KIND_HIER_SPLINES, camera) {}
  Thing* Clone() override { return new HierSplinesThing(scene, code); }
  void GetName(Str& out) override { out.Set("Splines"); }
  bool IsHidden() override;
  void SetHidden(bool hidden) override;
  int GetCapabilities() override { return CAN_SHOWHIDE; }
};

// The members of a group: the object's tracker rows, in list order; the
// spline rows of the camera's shot, in list order.
void HierTrackerMembers(QilI* scene, int object, Tab<int>* out);
void HierSplineMembers(QilI* scene, int camera, Tab<int>* out);
