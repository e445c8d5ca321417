// The script classes of the scene's items and their lists. Each has its
// type name (the class name without "Thing"), which scripts see through
// typeof, which decides what compares with what, and which the command
// listener matches. Classes whose own attributes and members are not
// built yet answer as the frame's base does.
#pragma once

#include <cstdio>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/prepsets.h"
#include "script/meshthings.h"
#include "script/sceneframe.h"

class QilI;

// The boilerplate of a class: its constructors, copy and type name.
#define QIL_THING(Cls, Base, Type)                       \
public:                                                  \
  using Base::Base;                                      \
  TmsRef* Clone() override { return CloneAs<Cls>(); }    \
  const char* TypeName() override { return Type; }

// ---------------------------------------------------------------- items

// A camera or moving object (table 3).
class QilObjThing : public QilItemThing {
  QIL_THING(QilObjThing, QilItemThing, "QilObj")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }

protected:
  int SceneTable() const override;
  Tab<int>* Pending() override;
  // The related objects and the row's kind and solve state.
  TmsRef* CodeAttr(const char* name, int line) override;
  // The row's settings by name (objattrtable.cpp).
  const TmsAttr* Attributes() const override;
  // The links, path, pose, field of view, GeoH and lens names (objthingset.cpp).
  int SetCodeAttr(const char* name, TmsRef* value) override;

public:
  // Paths, solving and GeoH (objcalls.cpp), the lens and anamorphic
  // methods (objlenscalls.cpp), and a camera's lens calibration solvers.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// A tracker (table 2).
class QilTrkThing : public QilItemThing {
  QIL_THING(QilTrkThing, QilItemThing, "QilTrk")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }

protected:
  int SceneTable() const override;
  const TmsAttr* Attributes() const override;
  Tab<int>* Pending() override;
  // The related objects, positions and the 2-D state at the frame.
  TmsRef* CodeAttr(const char* name, int line) override;
  // Positions, flags, selection and the 2-D record at the frame
  // (trkthingset.cpp).
  int SetCodeAttr(const char* name, TmsRef* value) override;

public:
  // Tracking one frame, keys, zero-weighted and planar helpers (trkcalls.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// A mesh (table 4); meshthing.cpp.
class QilMeshThing : public QilItemThing {
  QIL_THING(QilMeshThing, QilItemThing, "QilMesh")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  // Elements, editing, numbering maps, edges, rays, links and files
  // (meshcalls.cpp and its neighbours).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int SceneTable() const override;
  Tab<int>* Pending() override;
  const TmsAttr* Attributes() const override;
  // Related objects, element lists, transforms, colour, counts, box,
  // texture, pins, illumination and the vertex cache.
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;
};

// A light (table 6); litething.cpp.
class QilLiteThing : public QilItemThing {
  QIL_THING(QilLiteThing, QilItemThing, "QilLite")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  // Only "ClearIllumination".
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int SceneTable() const override;
  Tab<int>* Pending() override;
  const TmsAttr* Attributes() const override;
  // The transform at the frame, the illumination links, colour and kind.
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;
};

// A shot (table 1); shotthing.cpp.
class QilShotThing : public QilItemThing {
  QIL_THING(QilShotThing, QilItemThing, "QilShot")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }

protected:
  int SceneTable() const override;
  const TmsAttr* Attributes() const override;
  // The image source's values, aspects, numbering and related objects.
  TmsRef* CodeAttr(const char* name, int line) override;
  // "nm", "alphaName", "aspect" and "skipFrame".
  int SetCodeAttr(const char* name, TmsRef* value) override;

public:
  // Reopening, resets, metadata, the frame's image, time shifts, cube
  // tables, roto tests and mattes, prep-set files (shotcalls.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// A helper point (table 5); extrathing.cpp.
class QilExtraPtThing : public QilItemThing {
  QIL_THING(QilExtraPtThing, QilItemThing, "QilExtraPt")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  // The projection into an object's view, and Clone.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int SceneTable() const override;
  Tab<int>* Pending() override;
  const TmsAttr* Attributes() const override;
  // The position, selection and the projection into the active view.
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;
};

// A roto spline (table 8).
class QilSplineThing : public QilItemThing {
  QIL_THING(QilSplineThing, QilItemThing, "QilSpline")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  // PerimeterUV, CPFracUV and Clone (splinething.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int SceneTable() const override;
  Tab<int>* Pending() override;
  const TmsAttr* Attributes() const override;
  // The shot, object, vertices and the enable track at the frame.
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;
};

class QilPhaseThing : public QilItemThing {
  QIL_THING(QilPhaseThing, QilItemThing, "QilPhase")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  // The names of code, the user's attributes, then the kind's parameters
  // by name before the stored fields (phaseattrs.cpp).
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // The input slots, the tracker list, the parameters' names and signs,
  // and Clone (phasecalls.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int SceneTable() const override;
  const TmsAttr* Attributes() const override;
  Tab<int>* Pending() override;
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;
};
// The axis mode a phase kind names its parameters in: the script's
// axisMode to the nearest integer, as it is at the access.
int QilPhaseAxisMode(Tamsel* interp);

// A viewport note (table 15); notething.cpp.
class QilNoteThing : public QilItemThing {
  QIL_THING(QilNoteThing, QilItemThing, "QilNote")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }

protected:
  int SceneTable() const override;
  Tab<int>* Pending() override;
  const TmsAttr* Attributes() const override;
  // "nm" from the number, and the colour's "red", "green" and "blue".
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;
};

// A set of preprocessor settings: row is the table (A_SHOT for a shot's
// live settings, A_PREPSET for a saved set), second the row. Saved sets are
// deletable.
class QilPrepSetThing : public QilItemThing {
  QIL_THING(QilPrepSetThing, QilItemThing, "QilPrepSet")
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilPrepSet %d/%d", row, second); }

  // The set's own names, the lens preset and pre-lens names, then the
  // preprocessor table (prepsetthing.cpp).
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Activation, the stabiliser lists, the warp and the pre-lens members.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int KeyCount() const override { return 2; }
  Tab<int>* Pending() override;
  int PendingRow() const override { return second; }
};

// A flex (table 11); flexthing.cpp. Only its own names: no user-defined
// attributes and no table. Its points are seen in the script's axes.
class QilFlexThing : public QilItemThing {
  QIL_THING(QilFlexThing, QilItemThing, "QilFlex")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Pt, Interpolate, EquiSpace, EquiStep, EquiLength and Clone.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// A 2-D curve (table 12) and its control points (table 13); curvething.cpp.
class QilCurveThing : public QilItemThing {
  QIL_THING(QilCurveThing, QilItemThing, "QilCurve")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Pt at the frame, and Clone.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// The stereo settings of a pair, held by its left shot (stereoshot.cpp).
class QilStereoShotThing : public QilItemThing {
  QIL_THING(QilStereoShotThing, QilItemThing, "QilStereoShot")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // SetWithKey, SetViaStereo and Truncate of the lock words.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// One preference definition (row: its index) and one interface colour
// (row: its index in the colour table); prefthings.cpp.
class QilPrefThing : public QilItemThing {
  QIL_THING(QilPrefThing, QilItemThing, "QilPref")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
};

class QilColorPrefThing : public QilItemThing {
  QIL_THING(QilColorPrefThing, QilItemThing, "QilColorPref")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
};

// Two keys: the owner's row and an index inside it.
class QilChecklineThing : public QilItemThing {
  QIL_THING(QilChecklineThing, QilItemThing, "QilCheckline")
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilCheckline %d.%d", row, second); }

protected:
  int KeyCount() const override { return 2; }
  // "type", "beginning" and "ending" of the line.
  TmsRef* CodeAttr(const char* name, int line) override;
  int SetCodeAttr(const char* name, TmsRef* value) override;

public:
  // Only the line's own names: no user-defined attributes, no table, and
  // "No such attribute" for anything else.
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Lines are deleted at once, not at the end of the run.
  int Delete() override;
};

// second is the mode: 0 text, 1 number.
class QilShotMetaThing : public QilItemThing {
  QIL_THING(QilShotMetaThing, QilItemThing, "QilShotMeta")
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilShotMeta %d %d", row, second); }
  // Any name is a metadata key of the frame's image (shotmeta.cpp).
  TmsRef* GetAttr(const char* name, int line) override;

protected:
  int KeyCount() const override { return 2; }
};

// second is the curve's index from 0; shown from 1.
class QilKurveThing : public QilItemThing {
  QIL_THING(QilKurveThing, QilItemThing, "QilKurve")
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilKurve %d.%d", row, second + 1); }
  // Resets, copies, control points, keys and corners (kurvething.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int KeyCount() const override { return 2; }
};

class QilSplineVtxThing : public QilItemThing {
  QIL_THING(QilSplineVtxThing, QilItemThing, "QilSplineVtx")
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilSplineVtx %d.%d", row, second); }
  // Corner, selection, keys and positions at the frame (splinevtx.cpp).
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // ReCalc and Kill.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // A vertex goes at once.
  int Delete() override;

protected:
  int KeyCount() const override { return 2; }
};

// row the curve, second the control point from 0.
class QilCurveCPThing : public QilItemThing {
  QIL_THING(QilCurveCPThing, QilItemThing, "QilCurveCP")
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilCurveCP %d.%d", row, second); }
  // "curve", and "pt" and "isKeyed" at the frame.
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;

protected:
  int KeyCount() const override { return 2; }
};

// Shot row, frame, blip index: a slot, which reads whatever record lies
// there now (blipthing.cpp).
class QilBlipThing : public QilItemThing {
  QIL_THING(QilBlipThing, QilItemThing, "QilBlip")
  void Describe(char* buf) override { DescribeRow(this, row, buf); }
  TmsRef* GetAttr(const char* name, int line) override;
  // 1 stored; 0 for a slot without a blip and for a refused value.
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;

protected:
  int KeyCount() const override { return 3; }
};

// The anamorphic-distance compensator of a camera (row) at a frame
// (second), frozen when made (adcompthing.cpp). Without Build it
// compensates nothing.
class QilADCompensatorThing : public QilItemThing {
public:
  using QilItemThing::QilItemThing;
  const char* TypeName() override { return "QilADCompensator"; }
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilADCompensator %d f%d", row, second); }
  double Compare(TmsRef* other) override { return other ? QilItemThing::Compare(other) : 1; }
  // A new compensator from the same inputs, over the scene as it is now.
  TmsRef* Clone() override;
  // "Compensate" and "Decompensate" of one vector.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // Reads the scene: the camera's distance and pose at the frame, the
  // mesh's when there is one (mesh -1 none).
  void Build(int mesh, int applyScale, const double input[12]);

  int mesh = -1, applyScale = 0;
  double input[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The record: whether it moves points, the distance, the depth limit and
  // the two transforms.
  int active = 0;
  double distance = 0, depthLimit = 0;
  double toCamera[12] = {}, fromCamera[12] = {};

protected:
  int KeyCount() const override { return 2; }
};

// A folder preference, named.
class QilFolderPrefThing : public TmsRef {
public:
  QilFolderPrefThing(Tamsel* interp, int line, const char* name) : TmsRef(interp, line), name(name) {}
  TmsRef* Clone() override { return new QilFolderPrefThing(interp, line, name.Text()); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "QilFolderPref"; }
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilFolderPref %s", name.Text()); }
  double Compare(TmsRef* other) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  Str name;
};

// ---------------------------------------------------------------- lists

// Every camera and moving object.
class QilObjListThing : public QilItemListThing {
  QIL_THING(QilObjListThing, QilItemListThing, "QilObjList")

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override { return new QilObjThing(interp, line, row); }
  int ItemTable() const override;
  int NameField() const override;
  int ExtraKind() const override { return ItemTable(); }
};

// The cameras: the objects that host themselves. "new" makes a camera on
// a new shot (shotthing.cpp).
class QilCamListThing : public QilObjListThing {
  QIL_THING(QilCamListThing, QilObjListThing, "QilCamList")
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  int RowAt(int index) override;
  int ExtraKind() const override { return -1; }
};

// A whole table of items of one class, in row order.
template <class Item, int Table, int Name, bool Extras>
class QilTableListThing : public QilItemListThing {
public:
  using QilItemListThing::QilItemListThing;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override { return new Item(interp, line, row); }
  int ItemTable() const override { return Table; }
  int NameField() const override { return Name; }
  int ExtraKind() const override { return Extras ? Table : -1; }
};

int QilTableRows(Tamsel* interp, int table);
// The camera an object's host links end at; -1 when they end anywhere else
// (a negative link, one past the table, a cycle).
int QilCameraRow(Tamsel* interp, int objectRow);
// Whether a write at the frame to a per-frame list of the shot may go on.
// Such a write pads the list up to the frame, so a frame past the larger of
// the shot's length and the list's count, or a negative one, reports "frame
// outside the shot" and answers false.
bool QilFrameWritable(Tamsel* interp, int shot, int listCount, int frame, int line);
template <class Item, int Table, int Name, bool Extras>
int QilTableListThing<Item, Table, Name, Extras>::RowCount() {
  return QilTableRows(interp, Table);
}

class QilTrkListThing : public QilTableListThing<QilTrkThing, A_TRACKER, TrkF::Name, true> {
  QIL_THING(QilTrkListThing, QilTableListThing, "QilTrkList")
};
class QilMeshListThing : public QilTableListThing<QilMeshThing, A_MESH, MeshF::Name, true> {
  QIL_THING(QilMeshListThing, QilTableListThing, "QilMeshList")
  TmsRef* OperatorNew() override;  // listnew.cpp
};
class QilExtraPtListThing : public QilTableListThing<QilExtraPtThing, A_HELPER, HelpF::Name, true> {
  QIL_THING(QilExtraPtListThing, QilTableListThing, "QilExtraPtList")
  TmsRef* OperatorNew() override;  // listnew.cpp
};
class QilLiteListThing : public QilTableListThing<QilLiteThing, A_LIGHT, LightF::Name, true> {
  QIL_THING(QilLiteListThing, QilTableListThing, "QilLiteList")
  TmsRef* OperatorNew() override;  // listnew.cpp
};
class QilShotListThing : public QilTableListThing<QilShotThing, A_SHOT, ShotF::Name, true> {
  QIL_THING(QilShotListThing, QilTableListThing, "QilShotList")
};
class QilFlexListThing : public QilTableListThing<QilFlexThing, A_FLEX, FlexF::Name, false> {
  QIL_THING(QilFlexListThing, QilTableListThing, "QilFlexList")
  TmsRef* OperatorNew() override;  // listnew.cpp
};
class QilCurveListThing : public QilTableListThing<QilCurveThing, A_CURVE, CurveF::Name, false> {
  QIL_THING(QilCurveListThing, QilTableListThing, "QilCurveList")
  TmsRef* OperatorNew() override;  // listnew.cpp
};
class QilPhaseListThing : public QilTableListThing<QilPhaseThing, A_PHASE, PhzF::Name, true> {
  QIL_THING(QilPhaseListThing, QilTableListThing, "QilPhaseList")
  const char* RangeError() const override { return "phase index out of range"; }
};
class QilNoteListThing : public QilTableListThing<QilNoteThing, A_NOTE, -1, true> {
  QIL_THING(QilNoteListThing, QilTableListThing, "QilNoteList")
  TmsRef* OperatorNew() override;  // listnew.cpp
  // The first note named "Note<number>" (notething.cpp).
  TmsRef* KeyedGet(TmsRef* key, int line) override;
};

// The preference definitions (prefthings.cpp): every preference by its
// name as an attribute, and one definition per element; numbers are shown
// in the definition's display units.
class QilPrefListThing : public QilItemListThing {
  QIL_THING(QilPrefListThing, QilItemListThing, "QilPrefList")
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // Applying and saving the preferences, the factory rooms and the list
  // preferences.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override;
};
// The user interface's colours, by position or description.
class QilColorPrefListThing : public QilItemListThing {
  QIL_THING(QilColorPrefListThing, QilItemListThing, "QilColorPrefList")
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  // ByKind(n): the colour whose colour number is n.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override;
};

// The folder preferences of the user's presets, each element held by its
// value's name (prefthings.cpp).
class QilFolderPrefListThing : public QilItemListThing {
  QIL_THING(QilFolderPrefListThing, QilItemListThing, "QilFolderPrefList")
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) override;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override;
};

// The names of the colour maps and of the lens maps loaded so far, as
// strings copied when read (scenelists.cpp): frame workers load maps while
// a script lists them, so each name is copied out under its cache's lock.
class QilColorMapListThing : public QilItemListThing {
  QIL_THING(QilColorMapListThing, QilItemListThing, "QilColorMapList")

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override;
};
class QilLensPresetListThing : public QilItemListThing {
  QIL_THING(QilLensPresetListThing, QilItemListThing, "QilLensPresetList")

protected:
  int RowCount() override;
  TmsRef* MakeItem(int row, int line) override;
};


// A flex's seed or way points as vectors in the script's axes
// (flexthing.cpp); an element one past the end appends. "Clear" empties
// the list, whatever the lock.
class QilFlexPointListThing : public QilOwnerListThing {
public:
  using QilOwnerListThing::QilOwnerListThing;
  double Compare(TmsRef* other) override { return 1; }
  int ObjectCount() override;
  TmsRef* ObjectAt(int index, int line) override;
  int SetObjectAt(int index, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

protected:
  virtual int Field() const = 0;
  virtual void Store(QilI* scene, int index, const Vector& point);
};
class QilFlexWayListThing : public QilFlexPointListThing {
  QIL_THING(QilFlexWayListThing, QilFlexPointListThing, "QilFlexWayList")

protected:
  int Field() const override { return FlexF::SolvedPoints; }
};
// Seed points go through the flex's lock; "new" appends the origin.
class QilFlexSeedListThing : public QilFlexPointListThing {
  QIL_THING(QilFlexSeedListThing, QilFlexPointListThing, "QilFlexSeedList")
  TmsRef* OperatorNew() override;

protected:
  int Field() const override { return FlexF::SeedPoints; }
  void Store(QilI* scene, int index, const Vector& point) override;
};

// The control points of one curve; "new" appends one without keys
// (curvething.cpp).
class QilCurveCPListThing : public QilOwnerListThing {
  QIL_THING(QilCurveCPListThing, QilOwnerListThing, "QilCurveCPList")
  double Compare(TmsRef* other) override { return 1; }
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int cp, int line) override { return new QilCurveCPThing(interp, line, owner, cp); }
};

// The curves whose flex is this one, in table order; "new" makes one for
// it (flexthing.cpp).
class QilFlexCurveListThing : public QilOwnerListThing {
  QIL_THING(QilFlexCurveListThing, QilOwnerListThing, "QilFlexCurveList")
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  int RowAt(int index) override;
  TmsRef* MakeItem(int row, int line) override { return new QilCurveThing(interp, line, row); }
  int ItemTable() const override { return A_CURVE; }
  int NameField() const override { return CurveF::Name; }
};

// The blips of one shot at the script's frame; "new" appends one there,
// "Reset" empties the frame and "ResetAll" the whole shot (blipthing.cpp).
class QilBlipListThing : public QilOwnerListThing {
  QIL_THING(QilBlipListThing, QilOwnerListThing, "QilBlipList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  int ObjectCount() override;
  TmsRef* ObjectAt(int index, int line) override;
  TmsRef* OperatorNew() override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// An object's check lines in stored order; "new" appends one.
class QilChecklineListThing : public QilOwnerListThing {
  QIL_THING(QilChecklineListThing, QilOwnerListThing, "QilChecklineList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int index, int line) override { return new QilChecklineThing(interp, line, owner, index); }
};

// An object's GeoH children, in the order of its list of their unique ids;
// an id that names no object (a deleted child) gives nothing.
class QilGeoHChildrenListThing : public QilOwnerListThing {
  QIL_THING(QilGeoHChildrenListThing, QilOwnerListThing, "QilGeoHChildrenList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }

protected:
  int RowCount() override;
  int RowAt(int index) override;
  TmsRef* MakeItem(int row, int line) override { return row < 0 ? nullptr : new QilObjThing(interp, line, row); }
};

// The cameras and objects of one shot; "new" adds a moving object to it.
class QilShotObjListThing : public QilOwnerListThing {
  QIL_THING(QilShotObjListThing, QilOwnerListThing, "QilShotObjList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  int RowAt(int index) override;
  TmsRef* MakeItem(int row, int line) override { return new QilObjThing(interp, line, row); }
  int ItemTable() const override { return A_OBJ; }
  int NameField() const override { return ObjF::Name; }
};

// The trackers of one object, in the order of its tracker list.
class QilObjTrkListThing : public QilOwnerListThing {
  QIL_THING(QilObjTrkListThing, QilOwnerListThing, "QilObjTrkList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  TmsRef* OperatorNew() override;  // listnew.cpp

protected:
  int RowCount() override;
  int RowAt(int index) override;
  TmsRef* MakeItem(int row, int line) override { return new QilTrkThing(interp, line, row); }
  int ItemTable() const override { return A_TRACKER; }
  int NameField() const override { return TrkF::Name; }
};

// The roto splines of one shot; it manages the splines' user-defined
// attributes.
class QilShotSplineListThing : public QilOwnerListThing {
  QIL_THING(QilShotSplineListThing, QilOwnerListThing, "QilShotSplineList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  TmsRef* OperatorNew() override;  // listnew.cpp

protected:
  int RowCount() override;
  int RowAt(int index) override;
  TmsRef* MakeItem(int row, int line) override { return new QilSplineThing(interp, line, row); }
  int ItemTable() const override { return A_SPLINE; }
  int NameField() const override { return SplF::Name; }
  int ExtraKind() const override { return A_SPLINE; }
  const char* RangeError() const override { return "spline index out of range"; }
};

// The saved prep sets of one shot, in row order; "new" adds one made from
// the live settings (prepsetthing.cpp).
class QilShotPrepListThing : public QilOwnerListThing {
  QIL_THING(QilShotPrepListThing, QilOwnerListThing, "QilShotPrepList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  int RowAt(int index) override;
  TmsRef* MakeItem(int row, int line) override { return new QilPrepSetThing(interp, line, A_PREPSET, row); }
  int ItemTable() const override { return A_PREPSET; }
  int NameField() const override { return PrepSetF::Name; }
};

// The five colour curves of a shot (kurvething.cpp).
class QilKurveListThing : public QilOwnerListThing {
  QIL_THING(QilKurveListThing, QilOwnerListThing, "QilKurveList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }

protected:
  int RowCount() override { return 5; }
  TmsRef* MakeItem(int k, int line) override { return new QilKurveThing(interp, line, owner, k); }
  const char* RangeError() const override { return "kurve index out of range"; }
};

// The vertices of one spline; "new" appends one (splinevtx.cpp).
class QilSplineVtxListThing : public QilOwnerListThing {
  QIL_THING(QilSplineVtxListThing, QilOwnerListThing, "QilSplineVtxList")
  void Describe(char* buf) override { DescribeRow(this, owner, buf); }
  TmsRef* OperatorNew() override;

protected:
  int RowCount() override;
  TmsRef* MakeItem(int v, int line) override { return new QilSplineVtxThing(interp, line, owner, v); }
  const char* RangeError() const override { return "spline vertex index out of range"; }
};

#undef QIL_THING
