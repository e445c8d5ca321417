/*
 * Builds the objects of an FBX document in memory and turns them into file records. The manager
 * owns the objects that the Create functions make, while links between nodes, attributes,
 * materials and curves are plain pointers. A property is a handle of owner and index into that
 * object's property list. For writing, WriteBody and WriteTail fill an object's record and Sources
 * names the objects that feed it; FbxScene::Destroy follows the same links to find what to free.
 * The global time mode is shared by the whole process.
 */
#include "interchange/fbxkit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <unordered_set>

// ---------------------------------------------------------------- time

namespace {

// Process-wide, not per scene: changing the mode changes what eDefaultMode means in every later
// frame conversion.
FbxTime::EMode globalMode = FbxTime::eFrames30;
double globalCustomRate = 30.0;
int timeCodeDefinition = 1;

// Searched both ways, by mode in GetFrameRate and by rate in ConvertFrameRateToTimeMode, so one
// table keeps the two in step.
struct ModeRate {
  FbxTime::EMode mode;
  double rate;
};
// Conversion order: the first mode of a rate wins, so full-frame modes come
// before the drop-frame ones of the same rate.
const ModeRate kModeRates[] = {
    {FbxTime::eFrames120, 120},
    {FbxTime::eFrames100, 100},
    {FbxTime::eFrames60, 60},
    {FbxTime::eFrames50, 50},
    {FbxTime::eFrames48, 48},
    {FbxTime::eFrames30, 30},
    {FbxTime::eNTSCFullFrame, 29.97002997002997},
    {FbxTime::ePAL, 25},
    {FbxTime::eFrames24, 24},
    {FbxTime::eFrames1000, 1000},
    {FbxTime::eFilmFullFrame, 23.976023976023978},
    {FbxTime::eFrames96, 96},
    {FbxTime::eFrames72, 72},
    {FbxTime::eFrames59dot94, 59.94005994005994},
    {FbxTime::eFrames119dot88, 119.88011988011988},
};

}  // namespace

// A custom rate of zero or less leaves the earlier one in force, so the mode can be switched
// without giving a rate, and the stored rate is always positive.
void FbxSetGlobalTimeMode(FbxTime::EMode mode, double customRate) {
  globalMode = mode;
  if (customRate > 0) globalCustomRate = customRate;
}
void FbxTCSetDefinition(int definition) { timeCodeDefinition = definition; }
int FbxTCGetDefinition() { return timeCodeDefinition; }

double FbxTime::GetFrameRate(EMode mode) {
  if (mode == eDefaultMode) mode = globalMode;
  // eDefaultMode can still be seen here if the global mode was itself set to it; the custom rate
  // then ends the chain.
  if (mode == eCustom || mode == eDefaultMode) return globalCustomRate;
  // The two drop-frame modes are answered here and are absent from kModeRates, so a conversion
  // from a rate never yields them: 30 becomes eFrames30.
  if (mode == eFrames30Drop) return 30;
  if (mode == eNTSCDropFrame) return 29.97002997002997;
  for (const ModeRate& m : kModeRates)
    if (m.mode == mode) return m.rate;
  return globalCustomRate;
}

void FbxTime::SetFrame(int64_t frame, EMode mode) {
  const double rate = GetFrameRate(mode);
  // One frame is rounded to whole ticks before multiplying, which makes all frames equally long
  // and lets GetFrameCount divide back without a remainder.
  const int64_t perFrame = rate > 0 ? std::llround(static_cast<double>(kTicksPerSecond) / rate) : 0;
  ticks = frame * perFrame;
}

// Takes the first rate within the precision, not the nearest. For 23.98 a precision of 0.01 passes
// over 24 and finds eFilmFullFrame, while 0.05 already stops at eFrames24. Without a match the
// result is eDefaultMode, which GetFrameRate reads as the global rate.
FbxTime::EMode FbxTime::ConvertFrameRateToTimeMode(double rate, double precision) {
  for (const ModeRate& m : kModeRates)
    if (std::fabs(m.rate - rate) <= precision) return m.mode;
  return eDefaultMode;
}

// ---------------------------------------------------------------- properties

namespace {
// The pointer leads into the owner's property list, and a later Declare may move that list, so
// fetch it anew for each use. Null for an invalid handle is what turns the setters below into
// no-ops and makes the getters return zero or empty.
FbxPropertyRec* Rec(const FbxProperty* p) {
  return p->owner && p->index >= 0 ? &p->owner->props[p->index] : nullptr;
}
}  // namespace

std::string FbxProperty::GetName() const {
  const FbxPropertyRec* r = Rec(this);
  return r ? r->name : "";
}
void FbxProperty::Set(bool v) { Set(v ? 1 : 0); }
// Numbers of all kinds share d[0], so a property set as an int can be read as a double and the
// other way round. The set mark tells an assigned value from a declared one, even if the two are
// equal.
void FbxProperty::Set(int v) {
  if (FbxPropertyRec* r = Rec(this)) {
    r->d[0] = v;
    r->set = true;
  }
}
void FbxProperty::Set(double v) {
  if (FbxPropertyRec* r = Rec(this)) {
    r->d[0] = v;
    r->set = true;
  }
}
void FbxProperty::Set(const FbxDouble3& v) {
  if (FbxPropertyRec* r = Rec(this)) {
    for (int k = 0; k < 3; ++k) r->d[k] = v[k];
    r->set = true;
  }
}
// Text is kept apart from the numbers: setting it leaves d as it was, and GetInt or GetDouble will
// not parse it. Null is stored as an empty string.
void FbxProperty::Set(const char* v) {
  if (FbxPropertyRec* r = Rec(this)) {
    r->s = v ? v : "";
    r->set = true;
  }
}
void FbxProperty::Set(const FbxTime& v) {
  if (FbxPropertyRec* r = Rec(this)) {
    // Ticks go into the integer field because a double cannot hold every count above 2^53 exactly.
    // GetDouble therefore does not see a time.
    r->i = v.Get();
    r->set = true;
  }
}
// Goes through GetInt, which drops the fraction, so 0.5 reads as false here although
// FbxNode::GetVisibility takes any non-zero value as visible.
bool FbxProperty::GetBool() const { return GetInt() != 0; }
int FbxProperty::GetInt() const {
  const FbxPropertyRec* r = Rec(this);
  // Values read from files may be anything: out of range reads as 0.
  return r && std::isfinite(r->d[0]) && std::fabs(r->d[0]) < 2147483647.0 ? static_cast<int>(r->d[0]) : 0;
}
double FbxProperty::GetDouble() const {
  const FbxPropertyRec* r = Rec(this);
  return r ? r->d[0] : 0;
}
FbxDouble3 FbxProperty::GetDouble3() const {
  const FbxPropertyRec* r = Rec(this);
  return r ? FbxDouble3(r->d[0], r->d[1], r->d[2]) : FbxDouble3();
}
std::string FbxProperty::GetString() const {
  const FbxPropertyRec* r = Rec(this);
  return r ? r->s : "";
}

namespace {
// Gives the number of curves a property of this type can carry. Zero, as for strings, times and
// objects, makes GetCurveNode refuse to create a node.
int ChannelCount(FbxProperty::Type t) {
  switch (t) {
    case FbxProperty::kDouble3:
    case FbxProperty::kColor:
    case FbxProperty::kVector:
      return 3;
    case FbxProperty::kDouble:
    case FbxProperty::kNumber:
    case FbxProperty::kInt:
    case FbxProperty::kBool:
    case FbxProperty::kEnum:
      return 1;
    default:
      return 0;
  }
}
// The short names the curve nodes of the transform carry.
const char* CurveNodeName(const std::string& prop) {
  if (prop == "Lcl Translation") return "T";
  if (prop == "Lcl Rotation") return "R";
  if (prop == "Lcl Scaling") return "S";
  // Returns a pointer into the caller's string, valid only while that string lives; GetCurveNode
  // passes it straight to a constructor that copies it into the object's name.
  return prop.c_str();
}
}  // namespace

// Finds the property's node in this layer or, with create, makes one. The type's channel count is
// fixed on the node here, and GetCurve later goes by it to decide which channel names are valid.
FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) {
  FbxPropertyRec* r = Rec(this);
  if (!r || !layer) return nullptr;
  if (r->curveNode && r->curveNode->layer == layer) return r->curveNode;
  const int channels = ChannelCount(r->type);
  if (!create || channels == 0) return nullptr;
  FbxAnimCurveNode* node = owner->GetFbxManager()->Adopt(
      new FbxAnimCurveNode(owner->GetFbxManager(), CurveNodeName(r->name)));
  node->layer = layer;
  node->target = owner;
  node->targetProperty = r->name;
  node->channelCount = channels;
  r->curveNode = node;
  // Registered with the layer as well as with the property, so FbxAnimLayer::Sources still reports
  // the node once the property's own slot holds a node of another layer.
  layer->curveNodes.push_back(node);
  return node;
}

// A property of three channels needs exactly "X", "Y" or "Z", which become 0, 1 and 2 by distance
// from 'X'; lower case and longer names are refused. A property of one channel takes null or an
// empty name and uses curve 0.
FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, const char* channel, bool create) {
  FbxAnimCurveNode* node = GetCurveNode(layer, create);
  if (!node) return nullptr;
  int k = 0;
  if (node->channelCount == 3) {
    if (!channel || !channel[0] || channel[1]) return nullptr;
    k = channel[0] - 'X';
    if (k < 0 || k > 2) return nullptr;
  } else if (channel && channel[0]) {
    return nullptr;
  }
  // Curves are made one channel at a time, on demand. The others stay null, which Sources skips
  // and EvaluateValue3 answers with the stored value.
  if (!node->curves[k] && create) {
    node->curves[k] = owner->GetFbxManager()->Adopt(new FbxAnimCurve(owner->GetFbxManager(), ""));
  }
  return node->curves[k];
}

// Connecting the same source twice succeeds but keeps a single link. The source is not taken over
// by the property; FbxScene::Destroy follows these links to find it.
bool FbxProperty::ConnectSrcObject(FbxObject* source) {
  FbxPropertyRec* r = Rec(this);
  if (!r || !source) return false;
  if (std::find(r->sources.begin(), r->sources.end(), source) == r->sources.end())
    r->sources.push_back(source);
  return true;
}

// ---------------------------------------------------------------- objects

FbxObject::FbxObject(FbxManager* manager, const char* n) : name(n ? n : ""), manager(manager) {}

// Appends and returns the position, which is what a FbxProperty handle stores; since shown
// declarations only append, handles made earlier keep pointing at the right entry. The declared
// value is kept a second time in def, which the setters leave alone.
int FbxObject::Declare(const char* propName, FbxProperty::Type type, bool animatable, double a,
                       double b, double c) {
  FbxPropertyRec r;
  r.name = propName;
  r.type = type;
  r.animatable = animatable;
  r.d[0] = a;
  r.d[1] = b;
  r.d[2] = c;
  for (int k = 0; k < 3; ++k) r.def[k] = r.d[k];
  props.push_back(r);
  return static_cast<int>(props.size()) - 1;
}
// The value must not be null, since it is assigned to the strings without a check.
int FbxObject::DeclareString(const char* propName, const char* value) {
  int k = Declare(propName, FbxProperty::kString);
  props[k].s = props[k].defS = value;
  return k;
}

// Compares whole names, case included, and returns the first match. A miss gives an invalid handle
// whose setters do nothing, so a misspelt name passes without any error.
FbxProperty FbxObject::FindProperty(const char* propName) {
  for (size_t k = 0; k < props.size(); ++k)
    if (props[k].name == propName) return FbxProperty(this, static_cast<int>(k));
  return FbxProperty();
}

// Deletes the object at once but does not clear pointers that others hold to it, so unlink it
// first. FbxScene has its own version that takes the linked objects along.
void FbxObject::Destroy() { manager->Free(this); }

FbxManager::FbxManager() : registry(new FbxIOPluginRegistry), nextId(1) {}
FbxManager::~FbxManager() = default;
FbxManager* FbxManager::Create() { return new FbxManager; }
// Works only for a manager made with new, as Create does. The objects it still holds are deleted
// with it, so no pointer to them may be used afterwards.
void FbxManager::Destroy() { delete this; }
// Removes many objects in one pass, where calling Free for each would search and shift the list
// every time. The objects that stay keep their order.
void FbxManager::FreeAll(const std::unordered_set<FbxObject*>& doomed) {
  std::vector<std::unique_ptr<FbxObject>> going;
  auto keep = std::stable_partition(objects.begin(), objects.end(), [&](const auto& o) {
    return doomed.count(o.get()) == 0;
  });
  // The doomed objects move to a local list first and are deleted when it goes out of scope, after
  // objects has been shortened, so no destructor runs while the list is half changed.
  std::move(keep, objects.end(), std::back_inserter(going));
  objects.erase(keep, objects.end());
}
// Deletes the object by erasing its owning pointer; a pointer the manager does not hold is
// ignored.
void FbxManager::Free(FbxObject* object) {
  for (size_t k = 0; k < objects.size(); ++k) {
    if (objects[k].get() == object) {
      objects.erase(objects.begin() + static_cast<long>(k));
      return;
    }
  }
}

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxIOSettings(manager, name));
}
// Flags live in the same list as strings, as "1" or "0". GetBoolProp takes only "1" as true, so a
// flag stored as "true" reads as false.
void FbxIOSettings::SetBoolProp(const char* path, bool v) { SetStringProp(path, v ? "1" : "0"); }
// The fallback serves only a path that was never set; a path set to anything else, even an empty
// string, has its own answer.
bool FbxIOSettings::GetBoolProp(const char* path, bool fallback) const {
  for (const auto& kv : values)
    if (kv.first == path) return kv.second == "1";
  return fallback;
}
// Overwrites an existing entry, so each path occurs once and the getters can stop at the first
// match.
void FbxIOSettings::SetStringProp(const char* path, const char* v) {
  for (auto& kv : values) {
    if (kv.first == path) {
      kv.second = v ? v : "";
      return;
    }
  }
  values.emplace_back(path, v ? v : "");
}
std::string FbxIOSettings::GetStringProp(const char* path) const {
  for (const auto& kv : values)
    if (kv.first == path) return kv.second;
  return "";
}

// Null past the last format lets a caller count upward until it meets null.
const char* FbxIOPluginRegistry::GetWriterFormatDescription(int index) const {
  switch (index) {
    case 0:
      return "FBX binary (*.fbx)";
    case 1:
      return "FBX ascii (*.fbx)";
    default:
      return nullptr;
  }
}

// The scale of each unit is its length in centimetres, which is why cm is 1.0 and Inch 2.54.
const FbxSystemUnit FbxSystemUnit::mm(0.1), FbxSystemUnit::cm(1.0), FbxSystemUnit::dm(10.0),
    FbxSystemUnit::m(100.0), FbxSystemUnit::km(100000.0), FbxSystemUnit::Inch(2.54),
    FbxSystemUnit::Foot(30.48), FbxSystemUnit::Yard(91.44), FbxSystemUnit::Mile(160934.4);

FbxDateTime FbxDateTime::currentDateTimeGMT() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  gmtime_r(&now.tv_sec, &parts);
  FbxDateTime t;
  // The C library counts years from 1900 and months from 0, so both are shifted to calendar
  // numbers.
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return t;
}
// Day comes before month. Fields of normal width take 23 characters, and snprintf cuts off
// anything beyond the buffer.
std::string FbxDateTime::toString() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d.%03d", day, month, year, hour,
                minute, second, millisecond);
  return buf;
}

// ---------------------------------------------------------------- nodes

FbxNode::FbxNode(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  Declare("PreRotation", FbxProperty::kVector);
  // The members hold this object's address and an index, which spares callers the search by name.
  // They would still point to the first node if a node were copied.
  RotationOrder = FbxProperty(this, Declare("RotationOrder", FbxProperty::kEnum));
  Declare("RotationActive", FbxProperty::kBool);
  Declare("InheritType", FbxProperty::kEnum);
  // Visible and, below, scaled by 1 from the start, so a new node needs no settings to show its
  // attribute at its own size.
  Declare("Visibility", FbxProperty::kNumber, true, 1);
  LclTranslation = FbxProperty(this, Declare("Lcl Translation", FbxProperty::kDouble3, true));
  LclRotation = FbxProperty(this, Declare("Lcl Rotation", FbxProperty::kDouble3, true));
  LclScaling = FbxProperty(this, Declare("Lcl Scaling", FbxProperty::kDouble3, true, 1, 1, 1));
}
FbxNode* FbxNode::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxNode(manager, name));
}
// The scene only records the node for its clean-up. The node has no parent until AddChild puts it
// into the tree.
FbxNode* FbxNode::Create(FbxScene* scene, const char* name) {
  FbxNode* node = Create(scene->GetFbxManager(), name);
  scene->Own(node);
  return node;
}
// Moves the child: it leaves its former parent first, so a node has one parent at a time. Adding
// it again to the same parent puts it last.
bool FbxNode::AddChild(FbxNode* child) {
  if (!child || child == this) return false;
  // Walks up from this node to see whether the child is an ancestor. A loop would keep
  // EvaluateGlobalTransform and CollectNodes from ever ending.
  for (FbxNode* up = this; up; up = up->parent)
    if (up == child) return false;  // would close a loop
  if (child->parent) {
    auto& siblings = child->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
  }
  child->parent = this;
  children.push_back(child);
  return true;
}
// Hands back the replaced attribute, which is not freed; it stays with the manager.
FbxNodeAttribute* FbxNode::SetNodeAttribute(FbxNodeAttribute* a) {
  FbxNodeAttribute* old = attribute;
  attribute = a;
  return old;
}
void FbxNode::SetVisibility(bool visible) { FindProperty("Visibility").Set(visible ? 1.0 : 0.0); }
// The result is the material's slot on this node. The same material added twice takes two slots.
int FbxNode::AddMaterial(FbxSurfaceMaterial* material) {
  if (!material) return -1;
  materials.push_back(material);
  return static_cast<int>(materials.size()) - 1;
}
const char* FbxNode::FbxSubClass() const { return attribute ? attribute->FbxSubClass() : "Null"; }
// Changes the node as well as the record: a RotationOrder that was ever set, even to 0, switches
// RotationActive on. For that to reach the file, the properties have to be written after this
// body. EvaluateLocalTransform then also applies the order and the pre- and post-rotation.
void FbxNode::WriteBody(FbxRecord* rec) {
  rec->Add("Version", FbxValue::Int(232));
  // Readers apply the rotation order only to nodes whose rotation is active.
  if (props[RotationOrder.index].set) FindProperty("RotationActive").Set(true);
}
void FbxNode::WriteTail(FbxRecord* rec) {
  rec->Add("Shading", FbxValue::Bool(true));
  rec->Add("Culling", FbxValue::String("CullingOff"));
}
// Materials go out in slot order. Children are not sources, which is why FbxScene::Destroy
// collects the node tree separately.
void FbxNode::Sources(std::vector<FbxObject*>* out) const {
  if (attribute) out->push_back(attribute);
  for (FbxSurfaceMaterial* m : materials) out->push_back(m);
}

// Empty by default, for attributes such as meshes that write all their data in WriteTail.
void FbxNodeAttribute::WriteBody(FbxRecord* rec) {}

FbxNull::FbxNull(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("Color", FbxProperty::kColor, false, 0.8, 0.8, 0.8);
  Declare("Size", FbxProperty::kDouble, false, 100);
  Declare("Look", FbxProperty::kEnum, false, 1);
}
FbxNull* FbxNull::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxNull(manager, name));
}
void FbxNull::WriteBody(FbxRecord* rec) { rec->Add("TypeFlags", FbxValue::String("Null")); }

FbxCamera::FbxCamera(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("Color", FbxProperty::kColor, false, 0.8, 0.8, 0.8);
  Declare("AspectRatioMode", FbxProperty::kEnum);
  Declare("AspectWidth", FbxProperty::kDouble, false, 320);
  Declare("AspectHeight", FbxProperty::kDouble, false, 200);
  Declare("PixelAspectRatio", FbxProperty::kDouble, false, 1);
  Declare("ApertureMode", FbxProperty::kEnum, false, 2);
  Declare("ApertureFormat", FbxProperty::kEnum, false, 2);
  Declare("FilmWidth", FbxProperty::kDouble, false, 0.816);
  Declare("FilmHeight", FbxProperty::kDouble, false, 0.612);
  // About 1.333. It is derived from the two values above, and the aperture setters recompute it
  // when either changes.
  Declare("FilmAspectRatio", FbxProperty::kDouble, false, 0.816 / 0.612);
  Declare("FieldOfView", FbxProperty::kNumber, true, 25.114999771118164);
  Declare("FieldOfViewX", FbxProperty::kNumber, true, 40);
  Declare("FieldOfViewY", FbxProperty::kNumber, true, 40);
  Declare("FocalLength", FbxProperty::kNumber, true, 34.89327);
  Declare("LockMode", FbxProperty::kBool);
  Declare("BackPlateFitImage", FbxProperty::kBool);
  Declare("ShowBackplate", FbxProperty::kBool, false, 1);
  Declare("BackPlaneDistance", FbxProperty::kNumber, true, 100);
  Declare("BackPlaneDistanceMode", FbxProperty::kEnum, false, 1);
  Declare("Background Texture", FbxProperty::kObject);
  Declare("NearPlane", FbxProperty::kDouble, false, 10);
  Declare("FarPlane", FbxProperty::kDouble, false, 4000);
  Declare("AutoComputeClipPanes", FbxProperty::kBool);
}
FbxCamera* FbxCamera::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxCamera(manager, name));
}
void FbxCamera::SetAspect(int mode, double width, double height) {
  FindProperty("AspectRatioMode").Set(mode);
  FindProperty("AspectWidth").Set(width);
  FindProperty("AspectHeight").Set(height);
}
void FbxCamera::SetPixelRatio(double ratio) { FindProperty("PixelAspectRatio").Set(ratio); }
void FbxCamera::SetApertureMode(int mode) { FindProperty("ApertureMode").Set(mode); }
void FbxCamera::SetApertureFormat(int format) { FindProperty("ApertureFormat").Set(format); }
// Keeps the stored ratio in step with the width: 1.224 over the default height of 0.612 gives 2. A
// height of zero leaves the old ratio rather than dividing by it.
void FbxCamera::SetApertureWidth(double inches) {
  FindProperty("FilmWidth").Set(inches);
  FbxProperty h = FindProperty("FilmHeight");
  if (h.GetDouble() > 0) FindProperty("FilmAspectRatio").Set(inches / h.GetDouble());
}
// Counterpart of SetApertureWidth. Whichever of the two is called last computes the ratio from
// both new values, so their order does not matter for positive sizes.
void FbxCamera::SetApertureHeight(double inches) {
  FindProperty("FilmHeight").Set(inches);
  if (inches > 0)
    FindProperty("FilmAspectRatio").Set(FindProperty("FilmWidth").GetDouble() / inches);
}
void FbxCamera::SetBackPlateFitImage(bool fit) { FindProperty("BackPlateFitImage").Set(fit); }
void FbxCamera::WriteBody(FbxRecord* rec) {
  rec->Add("TypeFlags", FbxValue::String("Camera"));
  rec->Add("GeometryVersion", FbxValue::Int(124));
  // Position, up and look-at are constants here and do not follow the camera's node.
  rec->Add("Position", {FbxValue::Double(0), FbxValue::Double(0), FbxValue::Double(0)});
  rec->Add("Up", {FbxValue::Double(0), FbxValue::Double(1), FbxValue::Double(0)});
  rec->Add("LookAt", {FbxValue::Double(1), FbxValue::Double(0), FbxValue::Double(0)});
  rec->Add("ShowInfoOnMoving", FbxValue::Int(1));
  rec->Add("ShowAudio", FbxValue::Int(0));
  rec->Add("AudioColor", {FbxValue::Double(0), FbxValue::Double(1), FbxValue::Double(0)});
  rec->Add("CameraOrthoZoom", FbxValue::Double(1));
}

FbxLight::FbxLight(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("LightType", FbxProperty::kEnum);
  Declare("CastLightOnObject", FbxProperty::kBool, false, 1);
  Declare("CastShadows", FbxProperty::kBool);
  Declare("Color", FbxProperty::kColor, true, 1, 1, 1);
  Declare("Intensity", FbxProperty::kNumber, true, 100);
}
FbxLight* FbxLight::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxLight(manager, name));
}
void FbxLight::WriteBody(FbxRecord* rec) {
  rec->Add("TypeFlags", FbxValue::String("Light"));
  rec->Add("GeometryVersion", FbxValue::Int(124));
}

FbxMarker::FbxMarker(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("Look", FbxProperty::kEnum, false, 1);
  Declare("Size", FbxProperty::kDouble, false, 100);
  Declare("ShowLabel", FbxProperty::kBool);
  Declare("Color", FbxProperty::kColor, false, 1, 0, 0);
}
FbxMarker* FbxMarker::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxMarker(manager, name));
}
void FbxMarker::WriteBody(FbxRecord* rec) {
  static const char* kTypes[] = {"Marker", "OpticalMarker", "FKEffector", "IKEffector"};
  // An unknown marker type is written as a plain marker instead of reading past the table.
  rec->Add("TypeFlags",
           FbxValue::String(kTypes[markerType >= 0 && markerType < 4 ? markerType : 0]));
}

FbxLine::FbxLine(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("Color", FbxProperty::kColor, false, 0.8, 0.8, 0.8);
  Declare("Renderable", FbxProperty::kBool, false, 1);
}
FbxLine* FbxLine::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxLine(manager, name));
}
// Only overwrites points that exist; an index outside the array is dropped without a message, so
// the array has to be sized first.
void FbxLine::SetControlPointAt(const FbxVector4& p, int k) {
  if (k >= 0 && k < static_cast<int>(points.size())) points[k] = p;
}
// Clears as well as resizes: all indices return to 0 and all line ends to false, so call it before
// SetPointIndexAt. Both arrays get the same length, which lets that method check only one of them.
void FbxLine::SetIndexArraySize(int count) {
  indices.assign(count > 0 ? count : 0, 0);
  ends.assign(indices.size(), false);
}
bool FbxLine::SetPointIndexAt(int pointIndex, int k, bool endOfLine) {
  if (k < 0 || k >= static_cast<int>(indices.size())) return false;
  indices[k] = pointIndex;
  ends[k] = endOfLine;
  return true;
}
// Has to be called again after points change, since SetControlPointAt does not update the box. The
// first point seeds both limits, so x values of 5 and 8 give 5 to 8 without pulling in the origin;
// with no points the box is zero.
void FbxLine::ComputeBBox() {
  for (int c = 0; c < 3; ++c) {
    double lo = 0, hi = 0;
    for (size_t k = 0; k < points.size(); ++k) {
      lo = k ? std::min(lo, points[k].v[c]) : points[k].v[c];
      hi = k ? std::max(hi, points[k].v[c]) : points[k].v[c];
    }
    bboxMin.v[c] = lo;
    bboxMax.v[c] = hi;
  }
}
void FbxLine::WriteBody(FbxRecord* rec) {}
void FbxLine::WriteTail(FbxRecord* rec) {
  rec->Add("Type", FbxValue::String("Line"));
  rec->Add("Version", FbxValue::Int(100));
  std::vector<double> xyz;
  for (const FbxVector4& p : points) xyz.insert(xyz.end(), p.v, p.v + 3);
  rec->Add("Points", FbxValue::Doubles(xyz));
  // The last point of each line is stored as -(index + 1).
  std::vector<int64_t> idx;
  // A line through points 0, 1 and 2 is written as 0, 1, -3. The extra 1 is what lets index 0 be
  // marked as an end, as -1.
  for (size_t k = 0; k < indices.size(); ++k) idx.push_back(ends[k] ? -indices[k] - 1 : indices[k]);
  rec->Add("PointsIndex", FbxValue::Ints(idx));
}

// ---------------------------------------------------------------- meshes

FbxMesh* FbxNode::GetMesh() const { return dynamic_cast<FbxMesh*>(attribute); }

FbxMesh::FbxMesh(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {
  Declare("Casts Shadows", FbxProperty::kBool, false, 1);
  Declare("Receive Shadows", FbxProperty::kBool, false, 1);
}
FbxMesh::~FbxMesh() = default;
FbxMesh* FbxMesh::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxMesh(manager, name));
}
FbxMesh* FbxMesh::Create(FbxScene* scene, const char* name) {
  FbxMesh* m = Create(scene->GetFbxManager(), name);
  scene->Own(m);
  return m;
}
void FbxMesh::SetControlPointAt(const FbxVector4& p, int k) {
  if (k >= 0 && k < static_cast<int>(points.size())) points[k] = p;
}
// Returns the new layer's index; the mesh owns the layer.
int FbxMesh::CreateLayer() {
  layers.emplace_back(new FbxLayer);
  return static_cast<int>(layers.size()) - 1;
}
// The mesh owns the element from here on, but no layer uses it yet: it is written only once it has
// been set on a layer. The normal and UV versions below work the same way.
FbxLayerElementMaterial* FbxLayerElementMaterial::Create(FbxMesh* owner, const char* name) {
  FbxLayerElementMaterial* e = new FbxLayerElementMaterial;
  owner->elements.emplace_back(e);
  e->name = name ? name : "";
  return e;
}
FbxLayerElementNormal* FbxLayerElementNormal::Create(FbxMesh* owner, const char* name) {
  FbxLayerElementNormal* e = new FbxLayerElementNormal;
  owner->elements.emplace_back(e);
  e->name = name ? name : "";
  return e;
}
FbxLayerElementUV* FbxLayerElementUV::Create(FbxMesh* owner, const char* name) {
  FbxLayerElementUV* e = new FbxLayerElementUV;
  owner->elements.emplace_back(e);
  e->name = name ? name : "";
  return e;
}
// Each channel has one entry, so setting it again replaces the pointer. The replaced element is
// not freed, as the mesh's own list still holds it.
void FbxLayer::SetUVs(FbxLayerElementUV* element, int channel) {
  for (auto& u : uvs)
    if (u.first == channel) {
      u.second = element;
      return;
    }
  uvs.emplace_back(channel, element);
}
FbxLayerElementUV* FbxLayer::GetUVs(int channel) const {
  for (const auto& u : uvs)
    if (u.first == channel) return u.second;
  return nullptr;
}
int FbxMesh::AddDeformer(FbxObject* deformer) {
  deformers.push_back(deformer);
  return GetDeformerCount() - 1;
}
void FbxMesh::Sources(std::vector<FbxObject*>* out) const {
  out->insert(out->end(), deformers.begin(), deformers.end());
}

FbxCache::FbxCache(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  DeclareString("CacheFile", "");
  DeclareString("CacheFileAbsolutePath", "");
  Declare("CacheFileType", FbxProperty::kEnum);
}
FbxCache* FbxCache::Create(FbxScene* scene, const char* name) {
  FbxCache* c = scene->GetFbxManager()->Adopt(new FbxCache(scene->GetFbxManager(), name));
  scene->Own(c);
  return c;
}
// The names are kept both as members and as properties, so change them through this method to keep
// the two equal.
void FbxCache::SetCacheFileName(const char* relative, const char* absolute) {
  relativeName = relative ? relative : "";
  absoluteName = absolute ? absolute : "";
  FindProperty("CacheFile").Set(relativeName.c_str());
  FindProperty("CacheFileAbsolutePath").Set(absoluteName.c_str());
}
// The member keeps the caller's constant while the property gets the file's own number; any format
// other than eMayaCache is recorded as 1.
void FbxCache::SetCacheFileFormat(int format) {
  fileFormat = format;
  // The file records the cache type: 0 the Maya cache, 1 the PC2 file.
  FindProperty("CacheFileType").Set(format == eMayaCache ? 0 : 1);
}

FbxVertexCacheDeformer::FbxVertexCacheDeformer(FbxManager* manager, const char* name)
    : FbxObject(manager, name) {
  Declare("Active", FbxProperty::kBool);
  DeclareString("ChannelName", "");
  DeclareString("CacheSet", "");
}
FbxVertexCacheDeformer* FbxVertexCacheDeformer::Create(FbxScene* scene, const char* name) {
  FbxVertexCacheDeformer* d =
      scene->GetFbxManager()->Adopt(new FbxVertexCacheDeformer(scene->GetFbxManager(), name));
  scene->Own(d);
  return d;
}
void FbxVertexCacheDeformer::Sources(std::vector<FbxObject*>* out) const {
  if (cache) out->push_back(cache);
}

namespace {

const char* MappingName(int mode) {
  static const char* kMapping[] = {
      "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
  // The mode indexes the table directly, so the strings have to stay in the order of the mapping
  // constants. Anything outside falls back to "AllSame".
  return kMapping[mode >= 0 && mode <= 5 ? mode : 5];
}
const char* ReferenceName(int mode) {
  static const char* kReference[] = {"Direct", "Index", "IndexToDirect"};
  return kReference[mode >= 0 && mode <= 2 ? mode : 2];
}
// Writes the fields that all layer elements share and returns the record, so that the caller can
// add the data arrays after them.
FbxRecord& ElementHead(FbxRecord* rec, const char* type, int typedIndex, int version,
                       const FbxLayerElement& e) {
  FbxRecord& r = rec->Add(type, FbxValue::Int(typedIndex));
  r.Add("Version", FbxValue::Int(version));
  r.Add("Name", FbxValue::String(e.name));
  r.Add("MappingInformationType", FbxValue::String(MappingName(e.mappingMode)));
  r.Add("ReferenceInformationType", FbxValue::String(ReferenceName(e.referenceMode)));
  return r;
}
std::vector<int64_t> Indices(const std::vector<int>& items) {
  return std::vector<int64_t>(items.begin(), items.end());
}
// Type and index must repeat those given to ElementHead, as this pair is the only link from a
// layer to its element.
void LayerRef(FbxRecord* layer, const char* type, int typedIndex) {
  FbxRecord& e = layer->Add("LayerElement");
  e.Add("Type", FbxValue::String(type));
  e.Add("TypedIndex", FbxValue::Int(typedIndex));
}

}  // namespace

// Lists each edge once, as the position of its first corner in the list of polygon corners.
// Triangles 0, 1, 2 and 2, 1, 3 give 0, 1, 2, 4, 5: corner 3 starts edge 2-1, already seen as 1-2.
// Run it after the polygons are complete.
void FbxMesh::BuildMeshEdgeArray() {
  edges.clear();
  std::unordered_set<uint64_t> seen;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const int n = GetPolygonSize(p);
    // A single corner would otherwise form an edge from a point to itself.
    if (n < 2) continue;
    for (int k = 0; k < n; ++k) {
      const uint32_t a = static_cast<uint32_t>(GetPolygonVertex(p, k));
      const uint32_t b = static_cast<uint32_t>(GetPolygonVertex(p, (k + 1) % n));
      // The smaller index goes in the upper 32 bits, so both directions of an edge give the same
      // key.
      const uint64_t key = static_cast<uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
      if (seen.insert(key).second) edges.push_back(polygonStarts[p] + k);
    }
  }
}

void FbxMesh::WriteTail(FbxRecord* rec) {
  rec->Add("GeometryVersion", FbxValue::Int(124));
  std::vector<double> xyz;
  for (const FbxVector4& p : points) xyz.insert(xyz.end(), p.v, p.v + 3);
  rec->Add("Vertices", FbxValue::Doubles(xyz));
  // The last corner of each polygon is stored as -(index + 1).
  std::vector<int64_t> corners(polygonVertices.begin(), polygonVertices.end());
  for (size_t k = 0; k < polygonStarts.size(); ++k) {
    const size_t end = k + 1 < polygonStarts.size() ? polygonStarts[k + 1] : corners.size();
    // An empty polygon has no last corner; without the test the marker would fall on the polygon
    // before it. For corners 0, 1, 2 the result is 0, 1, -3.
    if (end > static_cast<size_t>(polygonStarts[k])) corners[end - 1] = -corners[end - 1] - 1;
  }
  rec->Add("PolygonVertexIndex", FbxValue::Ints(corners));
  if (!edges.empty()) rec->Add("Edges", FbxValue::Ints(Indices(edges)));
  // Normals and materials sit in their layer's record; the UV sets of all
  // layers are numbered in turn and each gets a layer record of its own
  // from its number on, as readers take one UV set per layer.
  std::vector<const FbxLayerElementUV*> uvSets;
  for (size_t l = 0; l < layers.size(); ++l) {
    if (const FbxLayerElementNormal* n = layers[l]->normals) {
      // Normals and materials are numbered by layer, so a layer without them leaves a gap in the
      // numbers.
      FbxRecord& e = ElementHead(rec, "LayerElementNormal", static_cast<int>(l), 102, *n);
      std::vector<double> xyz;
      for (const FbxVector4& v : n->direct.items) xyz.insert(xyz.end(), v.v, v.v + 3);
      e.Add("Normals", FbxValue::Doubles(xyz));
      // Directly mapped data has no index list, so the record is left out rather than written
      // empty.
      if (n->referenceMode != FbxLayerElement::eDirect)
        e.Add("NormalsIndex", FbxValue::Ints(Indices(n->index.items)));
    }
    for (const auto& u : layers[l]->uvs)
      if (u.second) uvSets.push_back(u.second);
  }
  for (size_t k = 0; k < uvSets.size(); ++k) {
    const FbxLayerElementUV* u = uvSets[k];
    FbxRecord& e = ElementHead(rec, "LayerElementUV", static_cast<int>(k), 101, *u);
    std::vector<double> uv;
    for (const FbxVector2& v : u->direct.items) uv.insert(uv.end(), v.v, v.v + 2);
    e.Add("UV", FbxValue::Doubles(uv));
    if (u->referenceMode != FbxLayerElement::eDirect)
      e.Add("UVIndex", FbxValue::Ints(Indices(u->index.items)));
  }
  for (size_t l = 0; l < layers.size(); ++l) {
    const FbxLayerElementMaterial* m = layers[l]->materials;
    if (!m) continue;
    FbxRecord& e = ElementHead(rec, "LayerElementMaterial", static_cast<int>(l), 101, *m);
    e.Add("Materials", FbxValue::Ints(Indices(m->indices.items)));
  }
  // One layer with three UV sets gives three layer records: the first refers to normals, materials
  // and UV set 0, the other two to UV sets 1 and 2 alone.
  const size_t layerCount = std::max(layers.size(), uvSets.size());
  for (size_t l = 0; l < layerCount; ++l) {
    FbxRecord& layer = rec->Add("Layer", FbxValue::Int(static_cast<int>(l)));
    layer.Add("Version", FbxValue::Int(100));
    // Records beyond the mesh's own layers exist only for UV sets, so there is no layer to look
    // at.
    const FbxLayer* own = l < layers.size() ? layers[l].get() : nullptr;
    if (own && own->normals) LayerRef(&layer, "LayerElementNormal", static_cast<int>(l));
    if (own && own->materials) LayerRef(&layer, "LayerElementMaterial", static_cast<int>(l));
    if (l < uvSets.size()) LayerRef(&layer, "LayerElementUV", static_cast<int>(l));
  }
}

// ---------------------------------------------------------------- materials and media

void FbxSurfaceMaterial::Sources(std::vector<FbxObject*>* out) const {}

FbxSurfacePhong::FbxSurfacePhong(FbxManager* manager, const char* name)
    : FbxSurfaceMaterial(manager, name) {
  DeclareString("ShadingModel", "Phong");
  Declare("EmissiveColor", FbxProperty::kColor, true);
  Declare("EmissiveFactor", FbxProperty::kNumber, true, 1);
  Declare("AmbientColor", FbxProperty::kColor, true, 0.2, 0.2, 0.2);
  Declare("AmbientFactor", FbxProperty::kNumber, true, 1);
  Declare("DiffuseColor", FbxProperty::kColor, true, 0.8, 0.8, 0.8);
  Declare("DiffuseFactor", FbxProperty::kNumber, true, 1);
  Declare("TransparentColor", FbxProperty::kColor, true);
  Declare("TransparencyFactor", FbxProperty::kNumber, true);
  Declare("SpecularColor", FbxProperty::kColor, true, 0.2, 0.2, 0.2);
  Declare("SpecularFactor", FbxProperty::kNumber, true, 1);
  Declare("ShininessExponent", FbxProperty::kNumber, true, 20);
}
FbxSurfacePhong* FbxSurfacePhong::Create(FbxScene* scene, const char* name) {
  FbxSurfacePhong* m =
      scene->GetFbxManager()->Adopt(new FbxSurfacePhong(scene->GetFbxManager(), name));
  scene->Own(m);
  return m;
}
void FbxSurfacePhong::WriteBody(FbxRecord* rec) {
  rec->Add("Version", FbxValue::Int(102));
  rec->Add("ShadingModel", FbxValue::String("phong"));
  rec->Add("MultiLayer", FbxValue::Int(0));
}

FbxFileTexture::FbxFileTexture(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  Declare("CurrentTextureBlendMode", FbxProperty::kEnum, false, 1);
  UVSet = FbxProperty(this, DeclareString("UVSet", "default"));
  Declare("UseMaterial", FbxProperty::kBool);
  Declare("Translation", FbxProperty::kVector, true);
  Declare("Rotation", FbxProperty::kVector, true);
  Declare("Scaling", FbxProperty::kVector, true, 1, 1, 1);
}
FbxFileTexture* FbxFileTexture::Create(FbxScene* scene, const char* name) {
  FbxFileTexture* t =
      scene->GetFbxManager()->Adopt(new FbxFileTexture(scene->GetFbxManager(), name));
  scene->Own(t);
  return t;
}
void FbxFileTexture::SetTranslation(double u, double v) {
  FindProperty("Translation").Set(FbxDouble3(u, v, 0));
}
// The third component is 1 and not 0, so that the unused axis keeps its size.
void FbxFileTexture::SetScale(double u, double v) {
  FindProperty("Scaling").Set(FbxDouble3(u, v, 1));
}
void FbxFileTexture::SetRotation(double u, double v, double w) {
  FindProperty("Rotation").Set(FbxDouble3(u, v, w));
}
void FbxFileTexture::WriteBody(FbxRecord* rec) {
  rec->Add("Type", FbxValue::String("TextureVideoClip"));
  rec->Add("Version", FbxValue::Int(202));
  rec->Add("TextureName", FbxValue::ObjectName(name, "Texture"));
  // Settled only now, from materialUse, so the properties must be written after this body for the
  // value to reach the file.
  FindProperty("UseMaterial").Set(materialUse == eModelMaterial);
  rec->Add("Media", FbxValue::ObjectName(video ? video->name : "", "Video"));
  rec->Add("FileName", FbxValue::String(fileName));
  rec->Add("RelativeFilename", FbxValue::String(fileName));
  // These two are written as neutral constants; what SetTranslation and SetScale store goes into
  // properties instead.
  rec->Add("ModelUVTranslation", {FbxValue::Double(0), FbxValue::Double(0)});
  rec->Add("ModelUVScaling", {FbxValue::Double(1), FbxValue::Double(1)});
  static const char* kAlphaSources[] = {"None", "RGB_Intensity", "Alpha_Black"};
  rec->Add("Texture_Alpha_Source",
           FbxValue::String(kAlphaSources[alphaSource >= 0 && alphaSource <= 2 ? alphaSource : 0]));
  rec->Add("Cropping", {FbxValue::Int(0), FbxValue::Int(0), FbxValue::Int(0), FbxValue::Int(0)});
}
void FbxFileTexture::Sources(std::vector<FbxObject*>* out) const {
  if (video) out->push_back(video);
}

FbxVideo::FbxVideo(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  Declare("Path", FbxProperty::kString);
  Declare("Width", FbxProperty::kInt);
  Declare("Height", FbxProperty::kInt);
  Declare("FrameRate", FbxProperty::kDouble);
  Declare("LastFrame", FbxProperty::kInt);
  Declare("Offset", FbxProperty::kTime);
  Declare("StartFrame", FbxProperty::kInt);
  Declare("StopFrame", FbxProperty::kInt);
  Declare("PlaySpeed", FbxProperty::kDouble, false, 1);
  Declare("FreeRunning", FbxProperty::kBool);
  Declare("Loop", FbxProperty::kBool);
  Declare("InterlaceMode", FbxProperty::kEnum);
  Declare("ImageSequence", FbxProperty::kBool);
  Declare("ImageSequenceOffset", FbxProperty::kInt);
}
// A texture as container is linked to the new video at once, replacing any earlier link. Any other
// container only supplies the manager. The video is not recorded with a scene, so
// FbxScene::Destroy reaches it through the texture's Sources.
FbxVideo* FbxVideo::Create(FbxObject* container, const char* name) {
  FbxManager* manager = container->GetFbxManager();
  FbxVideo* v = manager->Adopt(new FbxVideo(manager, name));
  if (FbxFileTexture* t = dynamic_cast<FbxFileTexture*>(container)) t->video = v;
  return v;
}
void FbxVideo::SetImageSequence(bool on) { FindProperty("ImageSequence").Set(on); }
void FbxVideo::SetImageSequenceOffset(int offset) {
  FindProperty("ImageSequenceOffset").Set(offset);
}
void FbxVideo::SetPlaySpeed(double speed) { FindProperty("PlaySpeed").Set(speed); }
void FbxVideo::SetInterlaceMode(int mode) { FindProperty("InterlaceMode").Set(mode); }
void FbxVideo::SetFreeRunning(bool on) { FindProperty("FreeRunning").Set(on); }
void FbxVideo::SetLoop(bool on) { FindProperty("Loop").Set(on); }
// Only stores the path; the file is not looked for, so success says nothing about it.
bool FbxVideo::SetFileName(const char* path) {
  fileName = path ? path : "";
  FindProperty("Path").Set(fileName.c_str());
  return true;
}
void FbxVideo::WriteBody(FbxRecord* rec) { rec->Add("Type", FbxValue::String("Clip")); }
void FbxVideo::WriteTail(FbxRecord* rec) {
  rec->Add("UseMipMap", FbxValue::Int(0));
  rec->Add("Filename", FbxValue::String(fileName));
  rec->Add("RelativeFilename", FbxValue::String(fileName));
  // Present only when the media itself is embedded; otherwise the file names are all a reader
  // gets.
  if (!content.empty()) rec->Add("Content", FbxValue::Raw(content));
}

// ---------------------------------------------------------------- animation

FbxAnimCurve* FbxAnimCurve::Create(FbxScene* scene, const char* name) {
  FbxAnimCurve* c = scene->GetFbxManager()->Adopt(new FbxAnimCurve(scene->GetFbxManager(), name));
  scene->Own(c);
  return c;
}
// Inserts in time order, which the binary search in Evaluate depends on. Adding 20 between 10 and
// 30 gives index 1 and moves the later key to 2, so indices taken earlier may shift. If the time
// already has a key, its index is returned and its value kept; a new key holds 0 until KeySet
// fills it.
int FbxAnimCurve::KeyAdd(FbxTime time, int* last) {
  auto at = std::lower_bound(times.begin(), times.end(), time.Get());
  const int k = static_cast<int>(at - times.begin());
  if (at == times.end() || *at != time.Get()) {
    times.insert(at, time.Get());
    values.insert(values.begin() + k, 0.0f);
    flags.insert(flags.begin() + k,
                 FbxAnimCurveDef::eInterpolationCubic | FbxAnimCurveDef::eTangentAuto);
  }
  if (last) *last = k;
  return k;
}
// Overwrites the key in place without sorting again, so the time has to stay between its
// neighbours; pass the one given to KeyAdd. The unnamed arguments are accepted but not stored.
void FbxAnimCurve::KeySet(int index, FbxTime time, float value, int interpolation, int tangentMode,
                          float, float, int, float, float, float, float) {
  if (index < 0 || index >= KeyGetCount()) return;
  times[index] = time.Get();
  values[index] = value;
  flags[index] = interpolation | tangentMode;
}
void FbxAnimCurve::WriteBody(FbxRecord* rec) {
  rec->Add("Default", FbxValue::Double(values.empty() ? 0.0 : values[0]));
  rec->Add("KeyVer", FbxValue::Int(4009));
  rec->Add("KeyTime", FbxValue::Longs(times));
  rec->Add("KeyValueFloat", FbxValue::Floats(std::vector<double>(values.begin(), values.end())));
  // Runs of keys with the same flags share one attribute.
  std::vector<int64_t> attrFlags, refCounts;
  std::vector<double> attrData;
  for (size_t k = 0; k < flags.size(); ++k) {
    // Only neighbours are compared. Flags A, A, B give two attributes with counts 2 and 1, while
    // A, B, A gives three; the counts always add up to the number of flags.
    if (!attrFlags.empty() && attrFlags.back() == flags[k]) {
      ++refCounts.back();
      continue;
    }
    attrFlags.push_back(flags[k]);
    refCounts.push_back(1);
    // Every attribute takes four floats, so this array has to stay four times as long as
    // attrFlags.
    attrData.insert(attrData.end(), {0.0, 0.0, 0.0, 0.0});
  }
  rec->Add("KeyAttrFlags", FbxValue::Ints(attrFlags));
  rec->Add("KeyAttrDataFloat", FbxValue::Floats(attrData));
  rec->Add("KeyAttrRefCount", FbxValue::Ints(refCounts));
}

FbxAnimCurveNode::FbxAnimCurveNode(FbxManager* manager, const char* name)
    : FbxObject(manager, name) {}
void FbxAnimCurveNode::Sources(std::vector<FbxObject*>* out) const {
  for (FbxAnimCurve* c : curves)
    if (c) out->push_back(c);
}

// The layer is recorded with the scene but belongs to no stack yet. Until it is given one,
// EvaluateValue3 uses its curves only if the current stack offers none.
FbxAnimLayer* FbxAnimLayer::Create(FbxScene* scene, const char* name) {
  FbxAnimLayer* l = scene->GetFbxManager()->Adopt(new FbxAnimLayer(scene->GetFbxManager(), name));
  scene->Own(l);
  return l;
}
void FbxAnimLayer::Sources(std::vector<FbxObject*>* out) const {
  out->insert(out->end(), curveNodes.begin(), curveNodes.end());
}

FbxAnimStack::FbxAnimStack(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  Declare("LocalStart", FbxProperty::kTime);
  Declare("LocalStop", FbxProperty::kTime);
  Declare("ReferenceStart", FbxProperty::kTime);
  Declare("ReferenceStop", FbxProperty::kTime);
}
// Both links are needed: SetCurrentAnimationStack accepts only stacks in the scene's list, and
// EvaluateValue3 asks the stack's scene which one is current. The first stack made is the current
// one by default.
FbxAnimStack* FbxAnimStack::Create(FbxScene* scene, const char* name) {
  FbxAnimStack* s = scene->GetFbxManager()->Adopt(new FbxAnimStack(scene->GetFbxManager(), name));
  scene->Own(s);
  scene->stacks.push_back(s);
  s->scene = scene;
  return s;
}
// The span is kept twice, as a member for callers and as two time properties for the file, so both
// have to change together.
void FbxAnimStack::SetLocalTimeSpan(const FbxTimeSpan& span) {
  local = span;
  FindProperty("LocalStart").Set(span.start);
  FindProperty("LocalStop").Set(span.stop);
}
void FbxAnimStack::SetReferenceTimeSpan(const FbxTimeSpan& span) {
  reference = span;
  FindProperty("ReferenceStart").Set(span.start);
  FindProperty("ReferenceStop").Set(span.stop);
}
void FbxAnimStack::Sources(std::vector<FbxObject*>* out) const {
  out->insert(out->end(), layers.begin(), layers.end());
}

// ---------------------------------------------------------------- document

FbxDocumentInfo::FbxDocumentInfo(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  // The bar is part of the name: FindProperty compares the whole string and knows no nesting.
  Original_ApplicationVendor = FbxProperty(this, DeclareString("Original|ApplicationVendor", ""));
  Original_ApplicationName = FbxProperty(this, DeclareString("Original|ApplicationName", ""));
  Original_ApplicationVersion = FbxProperty(this, DeclareString("Original|ApplicationVersion", ""));
  Original_DateTime_GMT =
      FbxProperty(this, Declare("Original|DateTime_GMT", FbxProperty::kDateTime));
  Original_FileName = FbxProperty(this, DeclareString("Original|FileName", ""));
}
FbxDocumentInfo* FbxDocumentInfo::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxDocumentInfo(manager, name));
}

FbxScene::FbxScene(FbxManager* manager, const char* name) : FbxObject(manager, name) {
  ActiveAnimStackName = FbxProperty(this, DeclareString("ActiveAnimStackName", ""));
}
// Create scenes through here: the constructor makes no root, and Destroy walks from the root
// without testing for null.
FbxScene* FbxScene::Create(FbxManager* manager, const char* name) {
  FbxScene* s = manager->Adopt(new FbxScene(manager, name));
  s->root = FbxNode::Create(manager, "RootNode");
  s->Own(s->root);
  return s;
}

namespace {
// Lists a node before its children. It calls itself once per level, so the depth of the tree is
// also the depth of the stack.
void CollectNodes(FbxNode* node, std::vector<FbxObject*>* out) {
  out->push_back(node);
  for (FbxNode* c : node->children) CollectNodes(c, out);
}
}  // namespace

void FbxScene::Destroy() {
  // Everything under the root and everything the scene's objects link to
  // was made for this scene. Sets keep this linear in the object count:
  // scenes read from files can hold very many objects.
  std::vector<FbxObject*> doomed;
  std::unordered_set<FbxObject*> seen;
  // The set serves twice: it stops objects linked from several places, or in a circle, from being
  // taken again, and it is later the list that FreeAll works from.
  auto Add = [&](FbxObject* o) {
    if (o && seen.insert(o).second) doomed.push_back(o);
  };
  for (FbxObject* o : owned) Add(o);
  std::vector<FbxObject*> nodes;
  CollectNodes(root, &nodes);
  for (FbxObject* o : nodes) Add(o);
  // The list grows while it is walked, as each object adds what it links to. An index with the
  // size read anew each time copes with that; iterators would not survive the push_back.
  for (size_t k = 0; k < doomed.size(); ++k) {
    std::vector<FbxObject*> more;
    doomed[k]->Sources(&more);
    // Property links are followed as well, since Sources does not report them: a texture connected
    // to a material's colour is found only here or in the owned list.
    for (FbxPropertyRec& p : doomed[k]->props) {
      more.insert(more.end(), p.sources.begin(), p.sources.end());
      if (p.curveNode) more.push_back(p.curveNode);
      more.insert(more.end(), p.moreCurveNodes.begin(), p.moreCurveNodes.end());
    }
    for (FbxObject* m : more) Add(m);
  }
  Add(documentInfo);
  // The scene itself is among the objects freed, so nothing may touch its members after FreeAll
  // returns.
  Add(this);
  manager->FreeAll(seen);
}

FbxExporter* FbxExporter::Create(FbxManager* manager, const char* name) {
  return manager->Adopt(new FbxExporter(manager, name));
}

// Turns a version name into the number for the file header table, with 0 for null or an unknown
// name. The match is exact, so "FBX2020" is not found.
int FbxFileVersionFor(const char* id) {
  static const struct {
    const char* id;
    int version;
  } kTable[] = {{"FBX202000", 7700},
                {"FBX201900", 7700},
                {"FBX201800", 7500},
                {"FBX201600", 7500},
                {"FBX201400", 7400}};
  if (!id) return 0;
  for (const auto& e : kTable)
    if (std::strcmp(e.id, id) == 0) return e.version;
  return 0;
}

// A name that is not in the table leaves the version chosen before in force. The second argument
// is ignored.
bool FbxExporter::SetFileExportVersion(const char* version, int) {
  const int v = FbxFileVersionFor(version);
  if (!v) return false;
  fileVersion = v;
  return true;
}
