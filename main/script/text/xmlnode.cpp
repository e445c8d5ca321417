/*
 * Reads, edits and writes trees of reference-counted elements. A reading goes through one
 * XmlReader that counts the bytes; ReadContent recurses once per open element and leaves names,
 * attributes, references and "<!" texts to helpers, which push back one character when they meet
 * something that is not theirs. A failure travels up as a result code, and the levels it passes
 * release the child they were building. Editing keeps attrNames and attrValues in step, so one
 * index serves both. Writing walks the tree through WriteElement and escapes values and texts on
 * the way.
 */
#include "script/text/xmlnode.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"

namespace {

// EOF is not a blank, so SkipBlanks stops at the end of the stream.
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Character data grows by 2048 bytes, or by three eighths once larger.
class TextBuffer {
public:
  void Add(char c) {
    // The step does not shrink where the rule changes: three eighths of 5461, the switching point,
    // is about 2048, and a capacity of 6144 asks for 2304 more.
    if (len + 1 >= text.Capacity()) {
      int cap = text.Capacity();
      text.Reserve(cap + (cap > 2048 * 8 / 3 ? cap * 3 / 8 : 2048));
    }
    text.SetCount(len + 1);
    text[len++] = c;
  }
  void AddText(const Str& s) {
    for (int i = 0; i < s.Len(); ++i) Add(s[i]);
  }
  // A NUL among the data ends what the text takes.
  void AppendTo(Str& out) {
    if (!len) return;
    // The terminator stays in the buffer, so this is called once, after the last Add: characters
    // added later would lie behind the NUL and be lost.
    Add(0);
    out.Append(text.Items());
  }

private:
  Tab<char> text;
  int len = 0;
};

// The number of a "#..." reference; false without valid digits.
bool ReferenceNumber(const Str& ref, unsigned* value) {
  // The caller has checked that the text begins with '#', so the digits start at the second
  // character.
  const char* p = ref.Text() + 1;
  int base = 10;
  if (*p == 'x' || *p == 'X') base = 16, ++p;
  if (!*p) return false;
  unsigned n = 0;  // wraps: only the low eight bits are kept
  for (; *p; ++p) {
    int d;
    if (std::isdigit(static_cast<unsigned char>(*p))) d = *p - '0';
    else if (base == 16 && std::isxdigit(static_cast<unsigned char>(*p))) d = AsciiLower(*p) - 'a' + 10;
    else return false;
    n = n * base + d;
  }
  *value = n;
  return true;
}

// `out` must be empty on entry, since a numeric reference appends to it. Of a number the low eight
// bits count: "#x141" gives 0x41, "A". If those bits are zero nothing is added, because a NUL
// would end the text. Unknown names and malformed numbers give "?".
void DecodeReference(const Str& ref, Str& out) {
  if (ref.Len() > 0 && ref[0] == '#') {
    unsigned n = 0;
    if (!ReferenceNumber(ref, &n)) out.Set("?");
    else if (n & 0xFF) out.AppendChar(static_cast<char>(n & 0xFF));
  } else if (ref == "amp") out.Set("&");
  else if (ref == "lt") out.Set("<");
  else if (ref == "gt") out.Set(">");
  else if (ref == "quot") out.Set("\"");
  else if (ref == "apos") out.Set("'");
  else out.Set("?");
}

void FreeTexts(Tab<Str*>& texts) {
  for (int i = 0; i < texts.Count(); ++i) delete texts[i];
  texts.Clear();
}

}  // namespace

XmlNode::~XmlNode() {
  FreeTexts(attrNames);
  FreeTexts(attrValues);
  // Children are released, not deleted: one that somebody else also holds outlives this node.
  for (int i = 0; i < children.Count(); ++i) children[i]->Release();
  children.Clear();
  declarations.Empty();
  tag.Empty();
  text.Empty();
}

void XmlNode::Release() {
  // The test sees the count before the decrement: 1 deletes the node, 2 leaves it with 1. After
  // its own Release a holder must not touch the node.
  if (refCount-- < 2) delete this;
}

// The source must be a different node. Copied onto itself, a node with attributes or children
// would append to the very tables whose counts bound these loops, and they would not end.
void XmlNode::CopyFrom(const XmlNode& source) {
  declarations = source.declarations;
  tag = source.tag;
  text = source.text;
  for (int i = 0; i < source.attrNames.Count(); ++i)
    AddAttribute(source.attrNames[i]->Text(), source.attrValues[i]->Text());
  for (int i = 0; i < source.children.Count(); ++i) {
    XmlNode* copy = new XmlNode;
    copy->CopyFrom(*source.children[i]);
    // A new node's first reference becomes the parent's, so the copy goes straight into the table;
    // AppendChild would count a second one that nobody releases.
    children.Add(copy);
  }
}

void XmlNode::AddAttribute(const char* name, const char* value) {
  attrNames.Add(new Str(name));
  attrValues.Add(new Str(value));
}

void XmlNode::AddAttributeInt(const char* name, int value) {
  Str s;
  s.Printf("%d", value);
  AddAttribute(name, s);
}

void XmlNode::AddAttributeDouble(const char* name, double value) {
  Str s;
  // As in printf, this keeps six significant digits: 3.14159265 is stored as "3.14159".
  s.Printf("%lg", value);
  AddAttribute(name, s);
}

void XmlNode::InsertAttribute(int index, const char* name, const char* value) {
  attrNames.InsertAt(index, new Str(name));
  attrValues.InsertAt(index, new Str(value));
}

void XmlNode::RemoveAttribute(int index) {
  // The tables hold bare pointers, so the texts are deleted while their slots can still be read;
  // both tables then close up at the same index.
  delete attrNames[index];
  delete attrValues[index];
  attrNames.RemoveAt(index);
  attrValues.RemoveAt(index);
}

int XmlNode::FindAttribute(const Str& name) const {
  for (int i = 0; i < attrNames.Count(); ++i)
    if (std::strcmp(attrNames[i]->Text(), name.Text()) == 0) return i;
  return -1;
}

int XmlNode::GetAttribute(const Str& name, Str& value) const {
  int i = FindAttribute(name);
  if (i < 0) return 0;
  value = *attrValues[i];
  return 1;
}

// The node found is returned without a new reference, so a caller that keeps it beyond the life of
// the tree has to add one.
XmlNode* XmlNode::FindByAttribute(const Str& name, const Str& value) {
  int i = FindAttribute(name);
  if (i >= 0 && std::strcmp(attrValues[i]->Text(), value.Text()) == 0) return this;
  for (int c = 0; c < children.Count(); ++c)
    if (XmlNode* found = children[c]->FindByAttribute(name, value)) return found;
  return nullptr;
}

void XmlNode::AppendChild(XmlNode* child) {
  ++child->refCount;
  children.Add(child);
}

XmlNode* XmlNode::AddChild(const char* childTag, const char* childText) {
  XmlNode* child = new XmlNode;
  child->tag = childTag;
  child->text = childText;
  AppendChild(child);
  return child;
}

void XmlNode::SetChild(int index, XmlNode* child) {
  // Taking the new reference first matters when the same child is put back into its own slot: its
  // count goes 1, 2, 1 and it survives. The other order would destroy it.
  ++child->refCount;
  XmlNode* old = children[index];
  children[index] = child;
  old->Release();
}

void XmlNode::RemoveChild(int index) {
  XmlNode* old = children[index];
  // The slot goes before the release, so the table holds no pointer to a destroyed node.
  children.RemoveAt(index);
  old->Release();
}

int XmlNode::FindChild(const char* childTag) const {
  for (int i = 0; i < children.Count(); ++i)
    if (std::strcmp(children[i]->tag.Text(), childTag) == 0) return i;
  return -1;
}

void XmlNode::GetChildTagText(int index, Str& childTag, Str& childText) const {
  childTag = children[index]->tag;
  childText = children[index]->text;
}

// ---- reading ----

namespace {

// One reading of a document: its stream and how much more it may take. Past
// its bytes the stream reads as ended and the reading fails, so no file is
// read (or held) beyond that, whichever text runs long.
class XmlReader {
public:
  explicit XmlReader(FILE* file, const XmlReadLimits& limits = XmlReadLimits())
      : maxDepth(limits.maxDepth), keepOpenAtEnd(limits.keepOpenAtEnd), file(file),
        left(limits.maxBytes) {}
  int Get() {
    // At the limit one byte is peeked at and put back. A document of exactly maxBytes therefore
    // ends normally, while a single further byte sets tooLarge, which tells ReadContent that this
    // EOF is not the real one.
    if (left == 0) {
      const int c = std::getc(file);
      if (c != EOF) {
        std::ungetc(c, file);
        tooLarge = true;
      }
      return EOF;
    }
    const int c = std::getc(file);
    if (c != EOF) --left;
    return c;
  }
  // Giving a character back also gives back its share of the byte budget. EOF is accepted and
  // ignored, so callers can return whatever Get gave them. One character of push-back is what
  // ungetc guarantees, so a read must come between two calls.
  void Unget(int c) {
    if (c == EOF) return;
    std::ungetc(c, file);
    ++left;
  }
  // The next character that is not a blank (or EOF).
  int SkipBlanks() {
    int c = Get();
    while (IsBlank(c)) c = Get();
    return c;
  }
  bool tooLarge = false;
  const int maxDepth;
  const bool keepOpenAtEnd;

private:
  FILE* file;
  long left;
};

void ReadEntity(XmlReader& in, Str& out) {
  out.Empty();
  Str ref;
  for (;;) {
    int c = in.Get();
    // The end of the stream closes a reference just as ';' does. In "a & b" the blank stops it
    // instead: the output is "&" and the blank is read again as ordinary data.
    if (c == ';' || c == EOF) break;
    if (c == 0) continue;
    if (!std::isalnum(c) && c != '#') {
      out.AppendChar('&');
      out.AppendStr(ref);
      in.Unget(c);
      return;
    }
    ref.AppendChar(static_cast<char>(c));
  }
  DecodeReference(ref, out);
}

// A value gathers in a TextBuffer: a text that grows a byte at a time is
// copied whole on every step where realloc cannot grow the block in place.
int ReadAttribute(XmlReader& in, XmlNode& node) {
  Str name, value, entity;
  TextBuffer data;
  int c;
  // Blanks are dropped here and after the '=', so `width = "5"` reads like `width="5"`. A '>'
  // before any '=' means a name without a value, which fails instead of running on into the
  // content.
  while ((c = in.Get()) != '=') {
    if (c == EOF || c == '>') return 1;
    if (c != 0 && !IsBlank(c)) name.AppendChar(static_cast<char>(c));
  }
  if (in.SkipBlanks() != '"') return 1;
  while ((c = in.Get()) != '"') {
    if (c == EOF) return 1;
    if (c == 0) continue;
    if (c == '&') {
      ReadEntity(in, entity);
      data.AddText(entity);
    } else {
      data.Add(static_cast<char>(c));
    }
  }
  data.AppendTo(value);
  node.AddAttribute(name, value);
  return 0;
}

// Reads a name up to one of `stops` (left unread); NUL dropped. False at EOF.
bool ReadName(XmlReader& in, const char* stops, Str& out) {
  for (;;) {
    int c = in.Get();
    if (c == EOF) return false;
    // strchr also finds the terminator of `stops`, so without the first test a NUL byte would
    // count as a stop character.
    if (c != 0 && std::strchr(stops, c)) {
      in.Unget(c);
      return true;
    }
    if (c != 0) out.AppendChar(static_cast<char>(c));
  }
}

// "<!" ... ">": a comment is dropped, anything else joins the declarations.
int ReadDeclaration(XmlReader& in, Str& declarations) {
  TextBuffer data;
  int c;
  while ((c = in.Get()) != '>') {
    if (c == EOF) return 1;
    if (c != 0) data.Add(static_cast<char>(c));
  }
  Str decl;
  data.AppendTo(decl);
  // The data begins after "<!", so a comment arrives as "--...--". The length test keeps "--" and
  // "---" out, where the same dashes would match as both start and end.
  if (decl.Len() >= 4 && decl.StartsWith("--") && decl.EndsWith("--")) return 0;
  // The joiner lets WriteStream put one "<!" and one ">" around the whole text: A and B are kept
  // as "A><!B" and come out as "<!A><!B>".
  if (!declarations.IsEmpty()) declarations.Append("><!");
  declarations.AppendStr(decl);
  return 0;
}

// The content of `node`, whose elements lie `depth` levels deep: one call
// per level, so the depth limit is what bounds the stack.
int ReadContent(XmlReader& in, XmlNode& node, int depth) {
  TextBuffer data;
  Str entity;
  for (;;) {
    // When the stream ends early, the open levels meet EOF one after another. With keepOpenAtEnd
    // on, `<a><b>x` still adds b to a, and then a to the document.
    int c = in.Get();
    // An element still open keeps what was read, not its text; depth 0 is
    // the document itself, which has no end tag.
    if (c == EOF) return in.tooLarge || (depth > 0 && !in.keepOpenAtEnd) ? 1 : 0;
    if (c == '\r') {
      // CR LF and a lone CR both become one LF. What follows a lone CR is put back, as it may be
      // markup or another CR.
      int next = in.Get();
      if (next != '\n') in.Unget(next);
      data.Add('\n');
      continue;
    }
    if (c == '&') {
      ReadEntity(in, entity);
      data.AddText(entity);
      continue;
    }
    if (c != '<') {
      data.Add(static_cast<char>(c));
      continue;
    }
    c = in.Get();
    if (c == '!') {
      if (ReadDeclaration(in, node.declarations)) return 1;
      continue;
    }
    if (c == '?') {
      // The name after "<?" and its attributes go to the node being read, not to a child. This is
      // how a document node gets the tag "xml", by which ReadStream and WriteStream recognise it.
      node.tag.Empty();
      if (!ReadName(in, ">? \t\n\r", node.tag)) return 1;
      for (;;) {
        c = in.SkipBlanks();
        if (c == '?') break;
        // EOF also comes through here: Unget ignores it, ReadAttribute meets it again and fails,
        // and so the loop ends.
        in.Unget(c);
        if (ReadAttribute(in, node)) return 1;
      }
      if (in.Get() != '>') return 1;
      continue;
    }
    in.Unget(c);
    c = in.SkipBlanks();
    if (c == EOF) return 1;
    if (c == '/') {
      Str closing;
      int result = 1;
      for (;;) {
        c = in.Get();
        if (c == EOF) break;
        if (c == '>') {
          result = closing == node.tag.Text() ? 0 : 1;
          break;
        }
        if (c != 0 && !IsBlank(c)) closing.AppendChar(static_cast<char>(c));
      }
      // The text is stored at the end tag, joined from the pieces between the children:
      // `<a>x<b/>y</a>` gives a the text "xy". It is stored even if the names do not match and the
      // reading fails.
      data.AppendTo(node.text);
      return result;
    }
    // The document itself is depth 0, so with a maxDepth of 256 the 256th nested element is opened
    // at depth 255 and accepted, and the next one is refused before its node is made.
    if (depth >= in.maxDepth) return 1;
    in.Unget(c);
    XmlNode* child = new XmlNode;
    bool ok = ReadName(in, " \t\n\r/>", child->tag);
    bool empty = false;
    // A '/' just marks the element as empty; the loop goes on to the '>', and the content is then
    // not read.
    while (ok) {
      c = in.SkipBlanks();
      if (c == '>' ) break;
      if (c == EOF) ok = false;
      else if (c == '/') empty = true;
      else {
        in.Unget(c);
        ok = ReadAttribute(in, *child) == 0;
      }
    }
    if (ok && !empty) ok = ReadContent(in, *child, depth + 1) == 0;
    if (!ok) {
      // Frees the unfinished child with what lies below it. The enclosing levels do the same, so a
      // failure discards the whole open branch, while siblings already finished stay in the tree.
      child->Release();
      return 1;
    }
    node.children.Add(child);
  }
}

}  // namespace

void XmlReadEntity(FILE* file, Str& out) {
  // The reader holds no buffer of its own, so the stream is left just behind the reference and
  // other code can read on from there.
  XmlReader in(file);
  ReadEntity(in, out);
}

int XmlNode::ParseAttribute(FILE* file) {
  XmlReader in(file);
  return ReadAttribute(in, *this);
}

int XmlNode::ParseContent(FILE* file, const XmlReadLimits& limits) {
  XmlReader in(file, limits);
  return ReadContent(in, *this, 0);
}

int XmlNode::ReadStream(FILE* file, const XmlReadLimits& limits) {
  int failed = ParseContent(file, limits);
  // Without an XML declaration the document node has no tag, and its single child is folded into
  // this node. A "<?xml", a top-level "<!" text or a second root element prevents that. The step
  // runs after a failed reading too, so what was kept has the same shape.
  if (tag.IsEmpty() && declarations.IsEmpty() && children.Count() == 1) {
    XmlNode* root = children[0];
    // This empties the table without releasing the root, which the Release below does once its
    // contents have moved.
    children.Clear();
    declarations = root->declarations;
    tag = root->tag;
    text = root->text;
    for (int i = 0; i < root->attrNames.Count(); ++i) {
      attrNames.Add(root->attrNames[i]);
      attrValues.Add(root->attrValues[i]);
    }
    for (int i = 0; i < root->children.Count(); ++i) children.Add(root->children[i]);
    // The texts and children now belong to this node. Unless the root's tables are emptied, its
    // destructor would free them a second time.
    root->attrNames.Clear();
    root->attrValues.Clear();
    root->children.Clear();
    root->Release();
  }
  return failed ? 0 : 1;
}

int XmlNode::ReadFile(const char* path, const XmlReadLimits& limits) {
  FILE* file = OpenRegularFile(path);
  if (!file) return 0;
  int ok = ReadStream(file, limits);
  std::fclose(file);
  return ok;
}

// ---- writing ----

void XmlEscape(const Str& in, Str& out) {
  out.Empty();
  for (int i = 0; i < in.Len(); ++i) {
    // As a signed char, a UTF-8 byte above 0x7F would be negative and pass the test for control
    // characters below.
    unsigned char c = static_cast<unsigned char>(in[i]);
    switch (c) {
      case 0: break;
      case '\t': case '\n': case '\r': out.AppendChar(static_cast<char>(c)); break;
      case '"': out.Append("&quot;"); break;
      case '&': out.Append("&amp;"); break;
      case '\'': out.Append("&apos;"); break;
      case '<': out.Append("&lt;"); break;
      case '>': out.Append("&gt;"); break;
      default:
        // The byte 0x01 is written as "&#1;", which DecodeReference turns back into the same byte.
        if (c < 0x20 || c == 0x7F) out.AppendPrintf("&#%d;", c);
        else out.AppendChar(static_cast<char>(c));
    }
  }
}

void XmlNode::WriteAttribute(FILE* file, int index) const {
  Str escaped;
  XmlEscape(*attrValues[index], escaped);
  std::fprintf(file, " %s=\"%s\"", attrNames[index]->Text(), escaped.Text());
}

// Indentation stops growing past this many columns: a document nested
// thousands deep would otherwise grow with the square of its depth.
constexpr int kMaxIndent = 64;

void XmlNode::WriteElement(FILE* file, int indent) const {
  // Clamped again at each level, because children get indent + 2: 66 comes back to 64.
  indent = std::min(indent, kMaxIndent);
  std::fprintf(file, "%*s<%s", indent, "", tag.Text());
  for (int i = 0; i < attrNames.Count(); ++i) WriteAttribute(file, i);
  // strspn counts the leading blanks; if they make up the whole text, it is mere layout and is
  // left out, so that rewriting a file does not pile up blank lines.
  bool hasText = std::strspn(text.Text(), " \t\n") < static_cast<size_t>(text.Len());
  Str escaped;
  if (hasText) XmlEscape(text, escaped);
  if (children.Count() == 0) {
    if (hasText) std::fprintf(file, ">%s</%s>\n", escaped.Text(), tag.Text());
    else std::fputs("/>\n", file);
    return;
  }
  std::fputs(">\n", file);
  // The node does not record where its text stood between the children, so the text is written in
  // one piece ahead of them.
  if (hasText) std::fprintf(file, "%*s%s\n", indent + 2, "", escaped.Text());
  for (int i = 0; i < children.Count(); ++i) children[i]->WriteElement(file, indent + 2);
  std::fprintf(file, "%*s</%s>\n", indent, "", tag.Text());
}

int XmlNode::WriteFile(const char* path) const {
  FILE* file = path ? OpenReplacing(path) : nullptr;
  if (!file) return 0;
  WriteStream(file);
  return CloseReplacing(file) ? 1 : 0;
}

void XmlNode::WriteStream(FILE* file) const {
  if (tag != "xml") {
    WriteElement(file, 0);
  } else {
    std::fputs("<?xml", file);
    for (int i = 0; i < attrNames.Count(); ++i) WriteAttribute(file, i);
    std::fputs("?>\n", file);
    if (!declarations.IsEmpty()) std::fprintf(file, "<!%s>\n", declarations.Text());
    if (children.Count() == 1) children[0]->WriteElement(file, 0);
  }
}
