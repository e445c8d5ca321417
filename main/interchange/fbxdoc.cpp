// The scene's records in the file's order (header extension, global
// settings, documents, definitions, objects, connections, takes) and the
// exporter that writes them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "interchange/fbxkit.h"
#include "core/base/fileutil.h"
#include "core/base/replacing.h"

namespace {

// Turns a scene into the record tree of an FBX file and writes it as binary or ASCII.
// FbxExporter::Initialize must succeed before Export, which loads the media to embed, has
// FbxScene::BuildRecords make the records, encodes them in memory and only then opens the output.
// BuildRecords walks the scene once and stores a number in each object it meets. Definitions,
// objects and connections all follow that one order, and the connections refer to objects by the
// stored numbers.
const char kCreator[] = "Quillmere FBX writer";
// The file id the binary header carries; readers only compare it with itself.
const char kFileId[16] = {0x28,       (char)0xb3, 0x2a,       (char)0xeb, (char)0xb6, 0x24,
                          (char)0xcc, (char)0xc2, (char)0xbf, (char)0xc8, (char)0xb0, 0x2a,
                          (char)0xa9, 0x2b,       (char)0xfc, (char)0xf1};
// Object ids count up from here, well clear of 0, which stands for the root node.
constexpr int64_t kFirstId = 1000000;

FbxValue StrValue(const std::string& s) { return FbxValue::String(s); }

// One P record of a Properties70 list.
void PropertyRecord(FbxRecord* list, const FbxPropertyRec& p, const double* d, int64_t i,
                    const std::string& s) {
  // The values come in apart from p, so the same code writes an object's current values and a
  // template's defaults; p gives the name, type and flags.
  std::string type, label;
  // An animatable property is marked "A", or "A+" once a curve node drives it; others get an empty
  // flag field.
  const char* flags = p.animatable ? (p.curveNode ? "A+" : "A") : "";
  std::vector<FbxValue> v;
  switch (p.type) {
    case FbxProperty::kBool:
      type = "bool";
      // Numeric kinds are all held in d as doubles: any nonzero value is written as 1 here, while
      // int and enum values drop their fraction.
      v.push_back(FbxValue::Int(d[0] != 0));
      break;
    case FbxProperty::kInt:
      type = "int";
      label = "Integer";
      v.push_back(FbxValue::Int(int(d[0])));
      break;
    case FbxProperty::kEnum:
      type = "enum";
      v.push_back(FbxValue::Int(int(d[0])));
      break;
    case FbxProperty::kDouble:
      type = p.animatable ? "Number" : "double";
      label = p.animatable ? "" : "Number";
      v.push_back(FbxValue::Double(d[0]));
      break;
    case FbxProperty::kNumber:
      type = p.name == "Visibility" ? "Visibility" : "Number";  // readers check this type by name
      v.push_back(FbxValue::Double(d[0]));
      break;
    case FbxProperty::kDouble3:
    case FbxProperty::kColor:
    case FbxProperty::kVector:
      // Local transform properties use their own name as the type, so "Lcl Translation" appears in
      // both the name and type fields, with an empty label. This test comes first because it
      // overrides the declared kind.
      if (p.name.compare(0, 4, "Lcl ") == 0) {
        type = p.name;
      } else if (p.type == FbxProperty::kColor) {
        type = p.animatable ? "Color" : "ColorRGB";
        label = p.animatable ? "" : "Color";
      } else if (p.type == FbxProperty::kVector) {
        type = p.animatable ? "Vector" : "Vector3D";
        label = p.animatable ? "" : "Vector";
      } else {
        type = "Vector3D";
        label = "Vector";
      }
      for (int k = 0; k < 3; ++k) v.push_back(FbxValue::Double(d[k]));
      break;
    case FbxProperty::kString:
      type = "KString";
      v.push_back(StrValue(s));
      break;
    case FbxProperty::kTime:
      type = "KTime";
      label = "Time";
      // Time is the one kind read from i, as a 64-bit tick count that an int would not hold.
      v.push_back(FbxValue::Long(i));
      break;
    case FbxProperty::kDateTime:
      type = "DateTime";
      v.push_back(StrValue(s));
      break;
    case FbxProperty::kObject:
      type = "object";
      break;
    case FbxProperty::kCompound:
      type = "Compound";
      break;
  }
  // Four strings always lead, in this order, even when empty; the values follow. Object and
  // compound properties have no values and end after the flags.
  std::vector<FbxValue> all = {StrValue(p.name), StrValue(type), StrValue(label), StrValue(flags)};
  all.insert(all.end(), v.begin(), v.end());
  list->Add("P", all);
}

// With defaults false, properties that were not set are left out, and their defaults stand in the
// class's template under Definitions.
void Properties(FbxRecord* rec, const FbxObject& o, bool defaults) {
  FbxRecord& list = rec->Add("Properties70");
  for (const FbxPropertyRec& p : o.props) {
    if (!defaults && !p.set) continue;
    PropertyRecord(&list, p, p.d, p.i, p.s);
  }
}

// The walk: every object reachable from the root's children and the
// animation stacks, each once, in the order first met.
class Walk {
 public:
  // Serves both as the result and as the set of objects already met.
  std::vector<FbxObject*> order;
  void Visit(FbxObject* o) {
    if (!o || std::find(order.begin(), order.end(), o) != order.end()) return;
    // The object is listed before its sources are followed, so a cycle ends at the check above
    // instead of recursing forever.
    order.push_back(o);
    std::vector<FbxObject*> next;
    o->Sources(&next);
    for (FbxPropertyRec& p : o->props) {
      next.insert(next.end(), p.sources.begin(), p.sources.end());
      if (p.curveNode) next.push_back(p.curveNode);
    }
    // Sources, property sources and curve nodes come before child nodes. Changing this order
    // changes the ids and the order of the records in the file.
    for (FbxObject* n : next) Visit(n);
    if (FbxNode* node = dynamic_cast<FbxNode*>(o))
      for (FbxNode* c : node->children) Visit(c);
  }
};

// The child, or source, comes before the parent it feeds. A property name is passed for "OP" links
// and left out for "OO" links.
void Connect(FbxRecord* list, const char* kind, int64_t child, int64_t parent,
             const char* prop = nullptr) {
  std::vector<FbxValue> v = {StrValue(kind), FbxValue::Long(child), FbxValue::Long(parent)};
  if (prop) v.push_back(StrValue(prop));
  list->Add("C", v);
}

void HeaderExtension(std::vector<FbxRecord>* top, const FbxScene& scene, int version,
                     const FbxDateTime& now) {
  FbxRecord h("FBXHeaderExtension");
  h.Add("FBXHeaderVersion", FbxValue::Int(1003));
  h.Add("FBXVersion", FbxValue::Int(version));
  h.Add("EncryptionType", FbxValue::Int(0));
  FbxRecord& stamp = h.Add("CreationTimeStamp");
  stamp.Add("Version", FbxValue::Int(1000));
  const int parts[] = {now.year,   now.month,  now.day,        now.hour,
                       now.minute, now.second, now.millisecond};
  // Must stay in step with parts: entry k names the value at k.
  const char* names[] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond"};
  for (int k = 0; k < 7; ++k) stamp.Add(names[k], FbxValue::Int(parts[k]));
  h.Add("Creator", StrValue(kCreator));
  FbxRecord& info =
      h.Add("SceneInfo", {FbxValue::ObjectName("GlobalInfo", "SceneInfo"), StrValue("UserData")});
  info.Add("Type", StrValue("UserData"));
  info.Add("Version", FbxValue::Int(100));
  FbxRecord& meta = info.Add("MetaData");
  meta.Add("Version", FbxValue::Int(100));
  for (const char* n : {"Title", "Subject", "Author", "Keywords", "Revision", "Comment"})
    meta.Add(n, StrValue(""));
  FbxRecord& props = info.Add("Properties70");
  // Without document info the property list is still written, but empty. With it, all properties
  // go out, set or not.
  if (const FbxDocumentInfo* d = scene.GetDocumentInfo()) {
    for (const FbxPropertyRec& p : d->props) PropertyRecord(&props, p, p.d, p.i, p.s);
  }
  top->push_back(h);
}

void GlobalSettings(std::vector<FbxRecord>* top, FbxScene& scene) {
  FbxGlobalSettings& g = scene.GetGlobalSettings();
  FbxRecord rec("GlobalSettings");
  rec.Add("Version", FbxValue::Int(1000));
  FbxRecord& list = rec.Add("Properties70");
  // The label "Integer" belongs to plain ints only; an entry passed as "enum" gets an empty one.
  auto Int = [&](const char* n, int v, const char* type = "int") {
    list.Add("P", {StrValue(n), StrValue(type), StrValue(std::string(type) == "int" ? "Integer" : ""), StrValue(""),
                   FbxValue::Int(v)});
  };
  auto Dbl = [&](const char* n, double v) {
    list.Add("P", {StrValue(n), StrValue("double"), StrValue("Number"), StrValue(""), FbxValue::Double(v)});
  };
  auto Time = [&](const char* n, int64_t v) {
    list.Add("P", {StrValue(n), StrValue("KTime"), StrValue("Time"), StrValue(""), FbxValue::Long(v)});
  };
  // Y up, Z front, X right: the file's axes.
  Int("UpAxis", 1);
  Int("UpAxisSign", 1);
  // Axes are numbered 0 for X, 1 for Y and 2 for Z, each with a sign of its own, so 2 with sign 1
  // is +Z.
  Int("FrontAxis", 2);
  Int("FrontAxisSign", 1);
  Int("CoordAxis", 0);
  Int("CoordAxisSign", 1);
  Int("OriginalUpAxis", 1);
  Int("OriginalUpAxisSign", 1);
  Dbl("UnitScaleFactor", g.systemUnit.GetScaleFactor());
  Dbl("OriginalUnitScaleFactor", g.originalUnit.GetScaleFactor());
  list.Add("P", {StrValue("AmbientColor"), StrValue("ColorRGB"), StrValue("Color"), StrValue(""),
                 FbxValue::Double(g.ambient.mRed), FbxValue::Double(g.ambient.mGreen),
                 FbxValue::Double(g.ambient.mBlue)});
  list.Add("P", {StrValue("DefaultCamera"), StrValue("KString"), StrValue(""), StrValue(""), StrValue(g.defaultCamera)});
  Int("TimeMode", g.timeMode, "enum");
  Int("TimeProtocol", 2, "enum");
  Int("SnapOnFrameMode", 0, "enum");
  // Times are written as raw FbxTime ticks, 46186158000 to the second.
  Time("TimeSpanStart", g.timeline.start.Get());
  Time("TimeSpanStop", g.timeline.stop.Get());
  Dbl("CustomFrameRate", g.customRate);
  list.Add("P", {StrValue("TimeMarker"), StrValue("Compound"), StrValue(""), StrValue("")});
  Int("CurrentTimeMarker", -1);
  top->push_back(rec);
}

}  // namespace

// Although const, this stores a new uniqueId in each object it walks, replacing those of an
// earlier call. Two calls on one scene must therefore not overlap.
std::vector<FbxRecord> FbxScene::BuildRecords(int version, const FbxDateTime& now) const {
  FbxScene& self = const_cast<FbxScene&>(*this);
  Walk walk;
  for (FbxNode* c : root->children) walk.Visit(c);
  for (FbxAnimStack* s : stacks) walk.Visit(s);
  // Ids in walk order, so that one scene always gives the same file.
  int64_t next = kFirstId;
  for (FbxObject* o : walk.order) o->uniqueId = next++;
  // The walk starts at the root's children, so the root gets its id here. Top-level nodes then
  // connect to 0, the same id the document names as its RootNode.
  root->uniqueId = 0;
  // Takes the number after the last object: with three objects, 1000000 to 1000002, the document
  // is 1000003.
  const int64_t documentId = next++;

  std::vector<FbxRecord> top;
  HeaderExtension(&top, *this, version, now);
  top.emplace_back("FileId");
  top.back().Value(FbxValue::Raw(std::string(kFileId, 16)));
  char created[64];
  std::snprintf(created, sizeof created, "%04d-%02d-%02d %02d:%02d:%02d:%03d", now.year, now.month,
                now.day, now.hour, now.minute, now.second, now.millisecond);
  top.emplace_back("CreationTime");
  top.back().Value(StrValue(created));
  top.emplace_back("Creator");
  top.back().Value(StrValue(kCreator));
  GlobalSettings(&top, self);

  FbxRecord docs("Documents");
  docs.Add("Count", FbxValue::Int(1));
  FbxRecord& doc = docs.Add("Document", {FbxValue::Long(documentId), StrValue(name), StrValue("Scene")});
  FbxRecord& docProps = doc.Add("Properties70");
  docProps.Add("P", {StrValue("SourceObject"), StrValue("object"), StrValue(""), StrValue("")});
  docProps.Add("P", {StrValue("ActiveAnimStackName"), StrValue("KString"), StrValue(""), StrValue(""),
                     StrValue(ActiveAnimStackName.GetString())});
  doc.Add("RootNode", FbxValue::Long(0));
  top.push_back(docs);
  top.emplace_back("References");

  // Definitions: the count of each class and the templates of its objects,
  // taken from a fresh object's declared defaults.
  std::vector<std::string> classes;
  // The map sorts by name, so the separate list keeps the classes in the order they were first
  // met.
  std::map<std::string, int> counts;
  std::map<std::string, std::vector<const FbxObject*>> templates;
  for (const FbxObject* o : walk.order) {
    const std::string cls = o->DefinitionType();
    // Has to run before the count is raised, or no class would ever look new.
    if (!counts.count(cls)) classes.push_back(cls);
    ++counts[cls];
    auto& t = templates[cls];
    bool known = false;
    // Objects of one class may use different templates, so the template names are compared as
    // text, and the first object with each name supplies the defaults.
    for (const FbxObject* e : t)
      known = known || std::string(e->TemplateName()) == o->TemplateName();
    // An object with an empty template name is still counted but adds no template.
    if (!known && o->TemplateName()[0]) t.push_back(o);
  }
  FbxRecord defs("Definitions");
  defs.Add("Version", FbxValue::Int(100));
  // Starts at 1 for the global settings, which are not in the walk but have an entry below. Two
  // objects of one class and one of another give 4.
  int total = 1;
  for (const auto& c : counts) total += c.second;
  defs.Add("Count", FbxValue::Int(total));
  FbxRecord& gs = defs.Add("ObjectType", StrValue("GlobalSettings"));
  gs.Add("Count", FbxValue::Int(1));
  for (const std::string& cls : classes) {
    FbxRecord& type = defs.Add("ObjectType", StrValue(cls));
    type.Add("Count", FbxValue::Int(counts[cls]));
    for (const FbxObject* o : templates[cls]) {
      FbxRecord& t = type.Add("PropertyTemplate", StrValue(o->TemplateName()));
      FbxRecord& list = t.Add("Properties70");
      for (const FbxPropertyRec& p : o->props) {
        // A copy, so that clearing the curve node leaves the object alone. The template then shows
        // "A" rather than "A+", whatever animates the object it was taken from.
        FbxPropertyRec d = p;
        d.curveNode = nullptr;
        // The declared defaults are passed in place of the current values, and a time property's
        // default is written as 0.
        PropertyRecord(&list, d, d.def, 0, d.defS);
      }
    }
  }
  top.push_back(defs);

  FbxRecord objects("Objects");
  FbxRecord connections("Connections");
  for (FbxObject* o : walk.order) {
    const std::string cls = o->FbxClass();
    std::string recName = cls;
    // The class joined to the object's name is shortened for the four animation kinds, while the
    // record itself keeps the full class name.
    std::string nameClass = cls;
    if (cls == "AnimationStack") nameClass = "AnimStack";
    if (cls == "AnimationLayer") nameClass = "AnimLayer";
    if (cls == "AnimationCurveNode") nameClass = "AnimCurveNode";
    if (cls == "AnimationCurve") nameClass = "AnimCurve";
    FbxRecord& rec =
        objects.Add(recName, {FbxValue::Long(o->uniqueId), FbxValue::ObjectName(o->name, nameClass),
                              StrValue(o->FbxSubClass())});
    // The body goes before the property list and the tail after it, so each object class can place
    // its records on either side.
    o->WriteBody(&rec);
    if (FbxAnimCurveNode* cn = dynamic_cast<FbxAnimCurveNode*>(o)) {
      FbxRecord& list = rec.Add("Properties70");
      for (int k = 0; k < cn->channelCount; ++k) {
        // A node with three channels names them "d|X", "d|Y" and "d|Z"; otherwise the target
        // property is used, so "FocalLength" gives "d|FocalLength".
        std::string channel =
            cn->channelCount == 3 ? std::string("d|") + char('X' + k) : "d|" + cn->targetProperty;
        double value = 0;
        // The channel's value is that of the curve's first key, or 0 when there is no curve or it
        // has no keys.
        if (FbxAnimCurve* c = cn->curves[k])
          if (!c->values.empty()) value = c->values[0];
        list.Add("P", {StrValue(channel), StrValue("Number"), StrValue(""), StrValue("A"), FbxValue::Double(value)});
      }
    } else if (!dynamic_cast<FbxAnimCurve*>(o)) {
      // Curve nodes wrote their channel list above, and curves get no property list at all.
      Properties(&rec, *o, false);
    }
    o->WriteTail(&rec);
  }
  for (FbxObject* o : walk.order) {
    if (FbxNode* n = dynamic_cast<FbxNode*>(o)) {
      // A node without a parent is attached to the root, id 0.
      Connect(&connections, "OO", n->uniqueId, n->parent ? n->parent->uniqueId : 0);
    }
    std::vector<FbxObject*> sources;
    o->Sources(&sources);
    for (FbxObject* s : sources) {
      if (dynamic_cast<FbxAnimCurve*>(s)) continue;  // below, with the channel name
      Connect(&connections, "OO", s->uniqueId, o->uniqueId);
    }
    for (const FbxPropertyRec& p : o->props)
      for (FbxObject* s : p.sources)
        Connect(&connections, "OP", s->uniqueId, o->uniqueId, p.name.c_str());
    if (FbxAnimCurveNode* cn = dynamic_cast<FbxAnimCurveNode*>(o)) {
      // The target must be set, and must be in the walk for its id to belong to this file.
      Connect(&connections, "OP", cn->uniqueId, cn->target->uniqueId, cn->targetProperty.c_str());
      for (int k = 0; k < cn->channelCount; ++k) {
        // A channel without a curve gets no connection, though its value is still listed in the
        // node's record.
        if (!cn->curves[k]) continue;
        // Must be built exactly as in the node's own property list, since the curve is tied to its
        // channel by this name.
        std::string channel =
            cn->channelCount == 3 ? std::string("d|") + char('X' + k) : "d|" + cn->targetProperty;
        Connect(&connections, "OP", cn->curves[k]->uniqueId, cn->uniqueId, channel.c_str());
      }
    }
  }
  top.push_back(objects);
  top.push_back(connections);

  FbxRecord takes("Takes");
  // The first stack is named as the current take; without stacks the name is empty.
  const std::string current = stacks.empty() ? "" : stacks[0]->name;
  takes.Add("Current", StrValue(current));
  for (const FbxAnimStack* s : stacks) {
    FbxRecord& t = takes.Add("Take", StrValue(s->name));
    std::string file = s->name;
    // Spaces become underscores in the file name only: "Take 001" gives "Take_001.tak", while the
    // take keeps its name.
    std::replace(file.begin(), file.end(), ' ', '_');
    t.Add("FileName", StrValue(file + ".tak"));
    t.Add("LocalTime", {FbxValue::Long(s->local.start.Get()), FbxValue::Long(s->local.stop.Get())});
    t.Add("ReferenceTime",
          {FbxValue::Long(s->reference.start.Get()), FbxValue::Long(s->reference.stop.Get())});
  }
  top.push_back(takes);
  return top;
}

// ---------------------------------------------------------------- exporter

namespace {


// A stream's copy into a string (`s << in.rdbuf()`) takes a failed read for
// the end, and half an image would be embedded as the whole.
bool ReadWholeFile(const std::string& path, std::string* out) {
  return ReadAllOf(path.c_str(), out, "it was not embedded in the export");
}

}  // namespace

bool FbxExporter::Initialize(const char* path, int fileFormat, FbxIOSettings* ios) {
  // Cleared first, so that a failed call also blocks Export after an earlier successful one.
  initialized = false;
  if (!path || !path[0]) return false;
  fileName = path;
  // 0 is binary and 1 is ASCII; a negative format selects binary, and anything above 1 is refused.
  format = fileFormat < 0 ? 0 : fileFormat;
  if (format > 1) return false;
  // Only the pointer is kept, so the settings must outlive the call to Export, which reads them.
  settings = ios;
  // The file is written beside its final name: the folder must take it.
  ReplacingFile probe;
  // Opened only to learn whether writing can start; Export opens its own output later.
  if (!probe.Open(fileName.c_str())) return false;
  initialized = true;
  return true;
}

bool FbxExporter::Export(FbxScene* scene, bool) {
  if (!initialized || !scene) return false;
  const bool embed = settings && settings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  std::vector<FbxRecord> records;
  {
    // The media must be loaded before BuildRecords turns the objects into records. This walk
    // assigns no ids and skips the animation stacks, as it only looks for videos.
    Walk walk;
    FbxNode* root = scene->GetRootNode();
    for (FbxNode* c : root->children) walk.Visit(c);
    for (FbxObject* o : walk.order) {
      FbxVideo* v = dynamic_cast<FbxVideo*>(o);
      if (!v) continue;
      // Cleared even when not embedding, so that bytes loaded by an earlier export do not stay in
      // the scene.
      v->content.clear();
      // The result is not checked: a file that cannot be read does not stop the export.
      if (embed) ReadWholeFile(v->fileName, &v->content);
    }
  }
  // The creation stamps are in GMT, not local time.
  records = scene->BuildRecords(fileVersion, FbxDateTime::currentDateTimeGMT());
  const std::string bytes =
      format == 1 ? EncodeFbxAscii(records, fileVersion) : EncodeFbxBinary(records, fileVersion);
  // A failed write leaves the last good file in place.
  FILE* f = OpenReplacing(fileName.c_str());
  if (!f) return false;
  // A short write is passed on to CloseReplacing, whose result becomes that of the export.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return CloseReplacing(f, written);
}
