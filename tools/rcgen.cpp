// Build-time resource compiler: turns a resource script (a subset of the
// Win32 resource-script language: DIALOGEX and MENU) into the program's
// resource table, a C++ include file of template bytes.
//
//   rcgen input.rc output.inc tableName
//
// Dialogs are written as extended templates (DLGTEMPLATEEX with
// DLGITEMTEMPLATEEX items, UTF-16 strings, items aligned to 4 bytes) whose
// item count is 0: the layer patches the counts from the table on first use.
// Menus are MENU templates whose item lists each end with a terminator item
// (MF_END, id 0, empty text).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::map<std::string, uint32_t> kSymbols = {
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_EX_CONTROLPARENT", 0x00010000}, {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_TOPMOST", 0x00000008},
    {"WS_EX_HOVERSELECT", 0x40000000},
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_3DLOOK", 0x04}, {"DS_FIXEDSYS", 0x08},
    {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_SETFOREGROUND", 0x200},
    {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800}, {"DS_SHELLFONT", 0x48},
    {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
    {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
    {"BS_AUTORADIOBUTTON", 9}, {"BS_OWNERDRAW", 11}, {"BS_MULTILINE", 0x2000}, {"BS_LEFTTEXT", 0x20},
    {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4},
    {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_PASSWORD", 0x20},
    {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
    {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2},
    {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"CBS_SORT", 0x100},
    {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_MULTIPLESEL", 8}, {"LBS_OWNERDRAWFIXED", 0x10},
    {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_EXTENDEDSEL", 0x800},
    {"LBS_NOSEL", 0x4000},
    {"SBS_HORZ", 0}, {"SBS_VERT", 1},
};

constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000;

// The control classes a user works with the keyboard: their CONTROL items
// are tab stops unless NOT WS_TABSTOP says otherwise, as the script
// language's own button, box and field statements are. Group frames,
// labels and the panes that hold other controls are not.
bool TakesKeyboard(const std::string& cls, uint32_t style) {
  static const char* const kClasses[] = {"Butt", "Chekr",  "Boxer",    "Spinner", "REdit",
                                         "EDIT", "Lister", "COMBOBOX", "LISTBOX", "Swatch"};
  for (const char* c : kClasses) {
    if (cls == c) return true;
  }
  constexpr uint32_t kTypeMask = 0xF, kGroupBox = 7;
  return cls == "BUTTON" && (style & kTypeMask) != kGroupBox;
}

struct Lexer {
  std::string text;
  size_t pos = 0;
  int line = 1;
  std::string file;

  [[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
    std::exit(1);
  }

  void SkipSpace() {
    for (;;) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        if (text[pos] == '\n') ++line;
        ++pos;
      }
      if (text.compare(pos, 2, "//") == 0) {
        while (pos < text.size() && text[pos] != '\n') ++pos;
        continue;
      }
      return;
    }
  }
  bool AtEnd() {
    SkipSpace();
    return pos >= text.size();
  }
  char Peek() {
    SkipSpace();
    return pos < text.size() ? text[pos] : 0;
  }
  bool Accept(char c) {
    if (Peek() != c) return false;
    ++pos;
    return true;
  }
  void Expect(char c) {
    if (!Accept(c)) Fail(std::string("expected '") + c + "'");
  }
  std::string Word() {
    SkipSpace();
    size_t start = pos;
    while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
    if (start == pos) Fail("expected a word");
    return text.substr(start, pos - start);
  }
  bool IsString() { return Peek() == '"'; }
  // A quoted text; "" inside stands for one quote, as in resource scripts.
  std::string String() {
    Expect('"');
    std::string s;
    for (;;) {
      if (pos >= text.size()) Fail("unterminated text");
      char c = text[pos++];
      if (c == '"') {
        if (pos < text.size() && text[pos] == '"') {
          s += '"';
          ++pos;
          continue;
        }
        return s;
      }
      if (c == '\n') Fail("line break in text");
      s += c;
    }
  }
  // A number or an or-ed list of symbols and numbers, with NOT x clearing x
  // from what is set and from `defaults`.
  uint32_t Value(uint32_t defaults = 0) {
    uint32_t set = 0, cleared = 0;
    Flags(&set, &cleared);
    return (defaults | set) & ~cleared;
  }
  void Flags(uint32_t* set, uint32_t* cleared) {
    do {
      bool negate = false;
      SkipSpace();
      if (text.compare(pos, 4, "NOT ") == 0) {
        pos += 4;
        negate = true;
      }
      uint32_t v;
      SkipSpace();
      if (pos < text.size() && (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '-')) {
        size_t used = 0;
        long long n = std::stoll(text.substr(pos), &used, 0);
        pos += used;
        v = static_cast<uint32_t>(n);
      } else {
        std::string w = Word();
        auto it = kSymbols.find(w);
        if (it == kSymbols.end()) Fail("unknown symbol " + w);
        v = it->second;
      }
      *(negate ? cleared : set) |= v;
    } while (Accept('|'));
  }
};

struct Bytes {
  std::vector<uint8_t> b;
  void Word(uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  }
  void Dword(uint32_t v) {
    Word(v & 0xFFFF);
    Word(v >> 16);
  }
  // UTF-8 text as UTF-16 units (the layer narrows them again).
  void Text(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      unsigned char c = s[i];
      uint32_t cp;
      int n;
      if (c < 0x80) { cp = c; n = 1; }
      else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
      else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
      else { cp = c & 0x07; n = 4; }
      for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      i += n;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        Word(0xD800 + (cp >> 10));
        Word(0xDC00 + (cp & 0x3FF));
      } else {
        Word(cp);
      }
    }
    Word(0);
  }
  void Align4() {
    while (b.size() % 4) b.push_back(0);
  }
};

struct Resource {
  uint32_t type;
  int id;
  std::vector<uint8_t> data;
  std::string name;
  int items;
};

const uint32_t kDialog = 0x57444C47, kMenu = 0x574D4E55;

Resource ParseDialog(Lexer& lx, int id) {
  int x = static_cast<int>(lx.Value());
  lx.Expect(',');
  int y = static_cast<int>(lx.Value());
  lx.Expect(',');
  int cx = static_cast<int>(lx.Value());
  lx.Expect(',');
  int cy = static_cast<int>(lx.Value());
  uint32_t style = 0x80000000 | 0x00C00000 | 0x00080000;  // WS_POPUP | WS_CAPTION | WS_SYSMENU
  uint32_t exStyle = 0;
  std::string caption, face;
  int points = 0;
  bool hasFont = false;
  for (;;) {
    std::string w = lx.Word();
    if (w == "STYLE") style = lx.Value();
    else if (w == "EXSTYLE") exStyle = lx.Value();
    else if (w == "CAPTION") caption = lx.String();
    else if (w == "FONT") {
      points = static_cast<int>(lx.Value());
      lx.Expect(',');
      face = lx.String();
      hasFont = true;
    } else if (w == "BEGIN") break;
    else lx.Fail("unknown dialog statement " + w);
  }
  if (hasFont) style |= 0x40;  // DS_SETFONT
  Bytes out;
  out.Word(0);       // version
  out.Word(0xFFFF);  // signature: extended template
  out.Dword(0);      // help id
  out.Dword(exStyle);
  out.Dword(style);
  out.Word(0);  // item count, patched at run time
  out.Word(x);
  out.Word(y);
  out.Word(cx);
  out.Word(cy);
  out.Word(0);  // no menu
  out.Word(0);  // the DIALOG class
  out.Text(caption);
  if (style & 0x40) {
    out.Word(points);
    out.Word(400);
    out.b.push_back(0);
    out.b.push_back(1);
    out.Text(face);
  }
  int items = 0;
  for (;;) {
    std::string w = lx.Word();
    if (w == "END") break;
    if (w != "CONTROL") lx.Fail("unknown control statement " + w);
    // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
    bool ordinalTitle = !lx.IsString();
    std::string title;
    uint32_t titleOrdinal = 0;
    if (ordinalTitle) titleOrdinal = lx.Value(); else title = lx.String();
    lx.Expect(',');
    uint32_t cid = lx.Value();
    lx.Expect(',');
    std::string cls = lx.String();
    lx.Expect(',');
    uint32_t set = 0, cleared = 0;
    lx.Flags(&set, &cleared);
    uint32_t defaults = kChild | kVisible;
    if (TakesKeyboard(cls, set)) defaults |= kTabStop;
    const uint32_t cstyle = (defaults | set) & ~cleared;
    int v[4];
    for (int& k : v) {
      lx.Expect(',');
      k = static_cast<int>(lx.Value());
    }
    uint32_t cex = 0;
    if (lx.Accept(',')) cex = lx.Value();
    out.Align4();
    out.Dword(0);
    out.Dword(cex);
    out.Dword(cstyle);
    for (int k : v) out.Word(k);
    out.Dword(cid);
    out.Text(cls);
    if (ordinalTitle) {
      out.Word(0xFFFF);
      out.Word(titleOrdinal);
    } else {
      out.Text(title);
    }
    out.Word(0);  // no creation data
    ++items;
  }
  return Resource{kDialog, id, out.b, caption, items};
}

void ParseMenuItems(Lexer& lx, Bytes& out) {
  if (lx.Word() != "BEGIN") lx.Fail("expected BEGIN");
  for (;;) {
    std::string w = lx.Word();
    if (w == "END") break;
    if (w == "POPUP") {
      std::string title = lx.String();
      out.Word(0x10);  // MF_POPUP
      out.Text(title);
      ParseMenuItems(lx, out);
    } else if (w == "MENUITEM") {
      if (!lx.IsString()) {
        if (lx.Word() != "SEPARATOR") lx.Fail("expected SEPARATOR");
        out.Word(0);
        out.Word(0);
        out.Text("");
      } else {
        std::string title = lx.String();
        lx.Expect(',');
        uint32_t id = lx.Value();
        out.Word(0);
        out.Word(id);
        out.Text(title);
      }
    } else {
      lx.Fail("unknown menu statement " + w);
    }
  }
  out.Word(0x80);  // MF_END: the terminator of this list
  out.Word(0);
  out.Text("");
}

Resource ParseMenu(Lexer& lx, int id, const std::string& name) {
  Bytes out;
  out.Word(0);  // version
  out.Word(0);  // offset of the items after the header
  ParseMenuItems(lx, out);
  return Resource{kMenu, id, out.b, name, 0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rcgen input.rc output.inc tableName\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rcgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Lexer lx{ss.str(), 0, 1, argv[1]};
  std::vector<Resource> table;
  std::string pendingName;
  while (!lx.AtEnd()) {
    int id = static_cast<int>(lx.Value());
    std::string kind = lx.Word();
    if (kind == "DIALOGEX") {
      table.push_back(ParseDialog(lx, id));
    } else if (kind == "MENU") {
      std::string name = lx.IsString() ? lx.String() : "";
      table.push_back(ParseMenu(lx, id, name));
    } else {
      lx.Fail("unknown resource kind " + kind);
    }
  }

  std::ostringstream os;
  os << "// Generated by rcgen from " << argv[1] << "; do not edit.\n";
  for (const Resource& r : table) {
    os << "static uint8_t " << argv[3] << "_" << r.id << "_" << (r.type == kDialog ? "dlg" : "menu")
       << "[] = {";
    for (size_t i = 0; i < r.data.size(); ++i) {
      if (i % 16 == 0) os << "\n ";
      os << " " << static_cast<int>(r.data[i]) << ",";
    }
    os << "\n};\n";
  }
  os << "static ResourceEntry " << argv[3] << "[] = {\n";
  for (const Resource& r : table) {
    std::string escaped;
    for (char c : r.name) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    os << "  {0x" << std::hex << r.type << std::dec << ", " << r.id << ", " << argv[3] << "_" << r.id
       << "_" << (r.type == kDialog ? "dlg" : "menu") << ", \"" << escaped << "\", " << r.items
       << ", sizeof " << argv[3] << "_" << r.id << "_" << (r.type == kDialog ? "dlg" : "menu")
       << "},\n";
  }
  os << "};\n";

  // Rewritten only when changed, so dependants are not rebuilt needlessly.
  std::string text = os.str();
  {
    std::ifstream old(argv[2], std::ios::binary);
    std::stringstream previous;
    if (old) previous << old.rdbuf();
    if (old && previous.str() == text) return 0;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  return out ? 0 : 1;
}
