/*
 * Copying turns the saved key selection into an XML tree, one ClipChan per channel record and one
 * ClipKey per frame, and keeps it in the scene's keyClipboard. Pasting parses that tree back into
 * key records, finds a destination channel for each, and hands them to WriteKeyValues once the
 * whole tree has been read. The tree is reference counted, and the next copy replaces it as a
 * whole. Key records live for a single call and are freed at its end, also when a paste fails
 * halfway.
 */
#include "graph/keyclip.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "scene/qili.h"
#include "script/text/xmlnode.h"

namespace {

// A node bound to the scene names its channels "node/channel".
void ChannelPathName(ChannelNode* node, int channel, Str* out) {
  out->Empty();
  int kind = 255, a0 = -1, a1 = -1, a2 = -1;
  if (node->ScratchInfo(&kind, &a0, &a1, &a2)) {
    node->GetName(out);
    out->AppendChar('/');
  }
  Str name;
  node->ChannelName(channel, &name);
  out->AppendStr(name);
}

void AddClipKey(XmlNode* chan, int frame, double value, int type, int rangeIndex) {
  XmlNode* key = chan->AddChild("ClipKey", "");
  key->AddAttributeInt("frame", frame);
  // The longest finite double in this format takes 24 characters, as in -1.2345678901234567e-308,
  // so 32 leaves room for the terminator.
  char text[32];
  CFormat(text, sizeof text, "%.17g", value);
  key->AddAttribute("value", text);
  key->AddAttributeInt("keytype", type);
  key->AddAttributeInt("rangeIndex", rangeIndex);
  key->Release();
}

bool ReadInt(const XmlNode* node, const char* name, int* out) {
  Str text;
  if (!node->GetAttribute(Str(name), text)) return false;
  char* end;
  // strtol sets errno on overflow but does not clear it, so a leftover error would reject a good
  // number. The bounds catch values such as 3000000000 where long has 64 bits.
  errno = 0;
  long v = std::strtol(text.Text(), &end, 10);
  if (end == text.Text() || *end || errno || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ReadDouble(const XmlNode* node, const char* name, double* out) {
  Str text;
  if (!node->GetAttribute(Str(name), text)) return false;
  char* end;
  *out = CStrtod(text.Text(), &end);
  return end != text.Text() && !*end;
}

// The channel a copied name stands for: first among root's own channels,
// then in the first child node of the name's node part.
bool FindNamedChannel(ChannelNode* root, const Str& name, ChannelNode** node, int* channel) {
  const char* full = name.Text();
  // The first slash splits the name: "a/b/c" gives node part "a" and channel "b/c". Without a
  // slash the node part stays empty, so below only a child with an empty name can match.
  const char* slash = std::strchr(full, '/');
  Str nodePart;
  if (slash) {
    for (const char* p = full; p < slash; ++p) nodePart.AppendChar(*p);
  }
  const Str channelPart(slash ? slash + 1 : full);
  *channel = root->FindChannel(&channelPart);
  if (*channel >= 0) {
    *node = root;
    return true;
  }
  for (int i = 0; i < root->NChild(); ++i) {
    ChannelNode* child = root->Child(i);
    if (!child) continue;
    Str childName;
    child->GetName(&childName);
    if (std::strcmp(childName.Text(), nodePart.Text()) != 0) continue;
    *node = child;
    *channel = child->FindChannel(&channelPart);
    return *channel >= 0;
  }
  return false;
}

bool ReadClipChan(const XmlNode* chan, ChannelNode* root, int target, KeyRecord* entry) {
  Str name;
  if (std::strcmp(chan->tag.Text(), "ClipChan") != 0 || !chan->GetAttribute(Str("name"), name)) return false;
  if (target >= 0) {
    if (target >= root->NChannel()) return false;
    entry->node = root;
    entry->address.value = target;
  } else if (!FindNamedChannel(root, name, &entry->node, &entry->address.value)) {
    return false;
  }
  const int range = entry->node->GetChannelRangeIndex(entry->address.value);
  for (int i = 0; i < chan->ChildCount(); ++i) {
    const XmlNode* key = chan->Child(i);
    int frame, type, keyRange;
    double value;
    if (std::strcmp(key->tag.Text(), "ClipKey") != 0 || !ReadInt(key, "frame", &frame) ||
        !ReadDouble(key, "value", &value) || !ReadInt(key, "keytype", &type) || !ReadInt(key, "rangeIndex", &keyRange))
      return false;
    // One key with an incompatible range index fails the whole paste, not just its channel.
    if (!RangeIndexCompatible(keyRange, range)) return false;
    entry->frames.Add(frame);
    entry->values.Add(value);
    entry->types.Add(type);
  }
  return true;
}

}  // namespace

void CopyKeysToClipboard(GreditCore* editor, ChannelNode* root, bool cut) {
  GreditScene* scene = editor->scene;
  KeyRecordList list;
  LoadKeySelections(editor, root, &list);
  ReadKeyValues(&list);
  XmlNode* clip = new XmlNode();
  clip->tag = "ClipboardKeys";
  KeyRecordList copied;
  for (KeyRecord* e : list) {
    const int channel = e->address.value;
    // A channel not drawn in this graph stays out of copied too, so a cut leaves its keys in
    // place.
    if (editor->graff && !e->node->IsChannelDrawn(editor->index, channel)) continue;
    Str name;
    ChannelPathName(e->node, channel, &name);
    XmlNode* chan = clip->AddChild("ClipChan", "");
    chan->AddAttribute("name", name.Text());
    const int range = e->node->GetChannelRangeIndex(channel);
    for (int i = 0; i < e->frames.Count(); ++i) AddClipKey(chan, e->frames[i], e->values[i], e->types[i], range);
    chan->Release();
    copied.Add(e);
  }
  if (scene->keyClipboard) scene->keyClipboard->Release();
  scene->keyClipboard = clip;
  if (cut) {
    // This has to come before the records are freed: copied only borrows the pointers that list
    // owns.
    DeleteRecordKeys(copied);
    editor->db->ClearKeySelections();
  }
  FreeKeyRecords(&list);
}

bool PasteKeysFromClipboard(GreditCore* editor, ChannelNode* root, int target, bool apply) {
  const XmlNode* clip = editor->scene->keyClipboard;
  if (!clip || std::strcmp(clip->tag.Text(), "ClipboardKeys") != 0) return false;
  if (target >= 0 && clip->ChildCount() != 1) return false;
  KeyRecordList list;
  bool read = true;
  for (int i = 0; read && i < clip->ChildCount(); ++i) {
    KeyRecord* entry = new KeyRecord;
    // Listed before it is filled, so that the free at the end also reaches a record whose reading
    // failed.
    list.Add(entry);
    read = ReadClipChan(clip->Child(i), root, target, entry);
  }
  // With apply false this is a dry run that tells whether the clipboard would be accepted.
  if (read && apply) WriteKeyValues(list);
  FreeKeyRecords(&list);
  return read;
}
