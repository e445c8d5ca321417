// A synthetic window tree behind the fake listener: each request line is
// run as the main program runs it, on a stack of values (ints, doubles,
// strings, window handles), with the window and control words the
// assistant sends, so a test sees what a procedure leaves on the main
// program's stack as well as what it answers. Windows are made by the
// test; handles are their index plus 0xa0.
#pragma once

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeWindow {
  std::string title, cls;
  int id = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  int parent = -1;  // index, -1 for a top-level window
  bool enabled = true, alive = true;
  int state = 0;                     // check box state, selected entry or tab
  std::vector<std::string> options;  // a drop-down list's entries
};

class FakeWindows {
 public:
  struct Value {
    enum Kind { kInt, kDouble, kString, kWindow } kind = kInt;
    int64_t i = 0;
    double d = 0;
    std::string s;
    int wnd = -1;  // index, -1 for the null window
  };

  int Add(FakeWindow w) {
    windows.push_back(std::move(w));
    return static_cast<int>(windows.size()) - 1;
  }
  static std::string Hex(int index) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", index < 0 ? 0ULL : static_cast<unsigned long long>(index + 0xa0));
    return text;
  }

  int main = -1, popup = -1, mouse = -1, active = -1, status = -1;
  int panels[16];
  std::vector<int> floating;  // -1 for an empty slot
  // Menu bar items: text → command id; ticks and greyed ids.
  std::map<std::string, int> menu;
  std::vector<int> ticked, greyed;
  // What CURPANEL, ROOM and VIEW answer.
  int panel = 0;
  std::string room, view;
  // Commands answered BADARG, as "SETROOMBYPAN1 6": nothing is done.
  std::vector<std::string> refused;
  std::vector<FakeWindow> windows;
  std::vector<Value> stack;
  // What the words did: "click 3", "post 3", "close 3", "menu 40010" ...
  std::vector<std::string> done;

  FakeWindows() {
    for (int& p : panels) p = -1;
  }

  // The reply tokens of one request line.
  std::string Run(const std::string& line) {
    std::string reply;
    size_t k = 0;
    while (k < line.size()) {
      if (line[k] == ' ') {
        ++k;
        continue;
      }
      if (line[k] == '"') {
        std::string s;
        for (++k; k < line.size() && line[k] != '"'; ++k) {
          if (line[k] == '\\' && k + 1 < line.size()) ++k;
          s += line[k];
        }
        ++k;
        Value v;
        v.kind = Value::kString;
        v.s = s;
        stack.push_back(v);
        continue;
      }
      size_t end = line.find(' ', k);
      if (end == std::string::npos) end = line.size();
      const std::string token = line.substr(k, end - k);
      k = end;
      if (!std::isalpha(static_cast<unsigned char>(token[0]))) {
        Value v;
        if (token.find_first_of(".e") != std::string::npos) {
          v.kind = Value::kDouble;
          v.d = std::strtod(token.c_str(), nullptr);
        } else {
          v.i = std::strtoll(token.c_str(), nullptr, 10);
        }
        stack.push_back(v);
        continue;
      }
      reply += Word(token);
    }
    return reply;
  }

 private:
  bool Live(int w) const { return w >= 0 && w < static_cast<int>(windows.size()) && windows[w].alive; }
  Value Pop() {
    if (stack.empty()) return {};
    Value v = stack.back();
    stack.pop_back();
    return v;
  }
  int PopWnd() {
    Value v = Pop();
    return v.kind == Value::kWindow && Live(v.wnd) ? v.wnd : -1;
  }
  int64_t PopInt() {
    Value v = Pop();
    return v.kind == Value::kInt ? v.i : 0;
  }
  std::string PopStr() {
    Value v = Pop();
    return v.kind == Value::kString ? v.s : "";
  }
  void PushWnd(int w) {
    Value v;
    v.kind = Value::kWindow;
    v.wnd = Live(w) ? w : -1;
    stack.push_back(v);
  }
  // A command done, or refused when the test says so.
  std::string Did(const std::string& command) {
    for (const std::string& r : refused)
      if (r == command) return "BADARG ";
    done.push_back(command);
    return "";
  }
  static std::string Int(int64_t v) { return std::to_string(v) + " "; }
  static std::string Str(const std::string& s) { return "\"" + s + "\" "; }
  std::vector<int> Children(int w) const {
    std::vector<int> out;
    for (int k = 0; k < static_cast<int>(windows.size()); ++k)
      if (windows[k].alive && windows[k].parent == w) out.push_back(k);
    return out;
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string Caption(std::string s) {
    std::string out;
    for (char c : s) {
      if (c == '\t') break;
      if (c != '&') out += c;
    }
    return Upper(out);
  }
  // The children first, then each child's descendants in turn.
  int Search(int parent, const std::function<bool(const FakeWindow&)>& match) const {
    const std::vector<int> kids = Children(parent);
    for (int c : kids)
      if (match(windows[c])) return c;
    for (int c : kids)
      if (int found = Search(c, match); found >= 0) return found;
    return -1;
  }
  std::string Word(const std::string& w) {
    if (w == "MAINWINDOW") return PushWnd(main), "";
    if (w == "POPUPWINDOW") return PushWnd(popup), "";
    if (w == "MOUSEWINDOW") return PushWnd(mouse), "";
    if (w == "ACTIVEWINDOW") return PushWnd(active), "";
    if (w == "STATUSWINDOW") return PushWnd(status), "";
    if (w == "PANELWINDOW1") {
      const uint64_t n = static_cast<uint64_t>(PopInt());
      return PushWnd(n < 16 ? panels[n] : -1), "";
    }
    if (w == "FLOATINGWINDOW1") {
      const std::string title = Upper(PopStr());
      int found = -1;
      for (int f : floating)
        if (found < 0 && Live(f) && Upper(windows[f].title) == title) found = f;
      return PushWnd(found), "";
    }
    if (w == "NUMFLOATINGWINDOW") return Int(static_cast<int64_t>(floating.size()));
    if (w == "NTHFLOATINGWINDOW1") {
      const int64_t i = PopInt();
      return PushWnd(i >= 0 && i < static_cast<int64_t>(floating.size()) ? floating[i] : -1), "";
    }
    if (w == "CONVERT2WND1") {
      const unsigned long long h = std::strtoull(PopStr().c_str(), nullptr, 16);
      return PushWnd(h >= 0xa0 ? static_cast<int>(h - 0xa0) : -1), "";
    }
    if (w == "RETRIEVEWND1") return Str(Hex(PopWnd()));
    if (w == "RETRIEVE1") {
      Value v = Pop();
      return v.kind == Value::kInt ? Int(v.i) : v.kind == Value::kString ? Str(v.s) : "";
    }
    if (w == "DUPL1") {
      if (stack.empty()) return "BADCMD ";
      stack.push_back(stack.back());
      return "";
    }
    if (w == "POP1") return Pop(), "";
    if (w == "ISNULLWINDOW1") {
      if (!stack.empty() && stack.back().kind == Value::kWindow && Live(stack.back().wnd)) return "0 ";
      Pop();
      return "1 ";
    }
    if (w == "PARENTWINDOW1") {
      const int x = PopWnd();
      return PushWnd(x >= 0 ? windows[x].parent : -1), "";
    }
    if (w == "CHILDWINDOW1") {
      const std::vector<int> kids = Children(PopWnd());
      return PushWnd(kids.empty() ? -1 : kids[0]), "";
    }
    if (w == "NEXTWINDOW1") {
      const int x = PopWnd();
      int next = -1;
      if (x >= 0) {
        const std::vector<int> kids = Children(windows[x].parent);
        for (size_t k = 0; k + 1 < kids.size(); ++k)
          if (kids[k] == x) next = kids[k + 1];
      }
      return PushWnd(next), "";
    }
    if (w == "FINDBYNAME2") {
      const std::string caption = Upper(PopStr());
      const int parent = PopWnd();
      return PushWnd(parent < 0 ? -1 : Search(parent, [&](const FakeWindow& c) { return Caption(c.title) == caption; })),
             "";
    }
    if (w == "FINDBYID2") {
      const int64_t id = PopInt();
      const int parent = PopWnd();
      return PushWnd(parent < 0 ? -1 : Search(parent, [&](const FakeWindow& c) { return c.id == id; })), "";
    }
    if (w == "FINDBYCLASS2") {
      const std::string cls = Upper(PopStr());
      const int parent = PopWnd();
      return PushWnd(parent < 0 ? -1 : Search(parent, [&](const FakeWindow& c) { return Upper(c.cls) == cls; })), "";
    }
    if (w == "WINDOWPOS1") {
      const int x = PopWnd();
      if (x < 0) return "0 0 0 0 ";
      const FakeWindow& f = windows[x];
      return Int(f.left) + Int(f.top) + Int(f.right) + Int(f.bottom);
    }
    if (w == "WINDOWNAME1") {
      const int x = PopWnd();
      return Str(x < 0 ? "" : windows[x].title);
    }
    if (w == "WINDOWCLASS1") {
      const int x = PopWnd();
      return Str(x < 0 ? "" : windows[x].cls);
    }
    if (w == "WINDOWID1") {
      const int x = PopWnd();
      return Int(x < 0 ? 0 : windows[x].id);
    }
    if (w == "ISVALIDWINDOW1") return Int(PopWnd() >= 0);
    if (w == "ISWINDOWENABLED1") {
      const int x = PopWnd();
      return Int(x >= 0 && windows[x].enabled);
    }
    if (w == "SETWINDOWNAME2") {
      const std::string title = PopStr();
      const int x = PopWnd();
      if (x >= 0) windows[x].title = title;
      return "";
    }
    if (w == "SETWINDOWPOS5") {
      int64_t v[4];
      for (int k = 3; k >= 0; --k) v[k] = PopInt();
      const int x = PopWnd();
      done.push_back("move " + std::to_string(x) + " " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                     std::to_string(v[2]) + " " + std::to_string(v[3]));
      return "";
    }
    for (const char* act : {"CLICKBUTTON1", "PCLICKBUTTON1", "CLOSEWINDOW1", "PCLOSEWINDOW1", "HIDEWINDOW1",
                            "RESTOREWINDOW1", "MAXIMIZEWINDOW1"}) {
      if (w != act) continue;
      const int x = PopWnd();
      done.push_back(w + " " + std::to_string(x));
      if (x >= 0 && w == "CLICKBUTTON1" && windows[x].cls == "Chekr") windows[x].state = !windows[x].state;
      return "";
    }
    if (w == "CLICKMENUID2" || w == "PCLICKMENUID2") {
      const int64_t id = PopInt();
      const int x = PopWnd();
      done.push_back(w + " " + std::to_string(x) + " " + std::to_string(id));
      return "";
    }
    if (w == "ISCHECKED1") {
      const int x = PopWnd();
      if (x < 0 || (windows[x].cls != "Chekr" && windows[x].cls != "Butt")) return "WRONGTYPE ";
      return Int(windows[x].state);
    }
    if (w == "OPTION1") {
      const int x = PopWnd();
      if (x < 0 || (windows[x].cls != "Boxer" && windows[x].cls != "Tabber" && windows[x].cls != "Butt"))
        return "WRONGTYPE ";
      return Int(windows[x].state);
    }
    if (w == "OPTIONCOUNT1") {
      const int x = PopWnd();
      if (x < 0 || (windows[x].cls != "Boxer" && windows[x].cls != "Butt")) return "WRONGTYPE ";
      return Int(static_cast<int64_t>(windows[x].options.size()));
    }
    if (w == "NTHOPTION2") {
      const int64_t i = PopInt();
      const int x = PopWnd();
      if (x < 0 || windows[x].cls != "Boxer") return "WRONGTYPE ";
      return Str(i >= 0 && i < static_cast<int64_t>(windows[x].options.size()) ? windows[x].options[i] : "");
    }
    if (w == "SETOPTION2") {
      const int64_t i = PopInt();
      const int x = PopWnd();
      if (x < 0 || (windows[x].cls != "Boxer" && windows[x].cls != "Tabber" && windows[x].cls != "Butt"))
        return "WRONGTYPE ";
      windows[x].state = static_cast<int>(i);
      done.push_back("select " + std::to_string(x) + " " + std::to_string(i));
      return "";
    }
    if (w == "SETREDIT2") {
      const std::string text = PopStr();
      const int x = PopWnd();
      if (x < 0 || (windows[x].cls != "REdit" && Upper(windows[x].cls) != "EDIT")) return "WRONGTYPE ";
      windows[x].title = text;
      return "";
    }
    if (w == "SETSPINNER2") {
      Value v = Pop();
      const int x = PopWnd();
      if (v.kind != Value::kDouble) return "BADARG ";
      if (x < 0 || windows[x].cls != "Spinner") return "WRONGTYPE ";
      char text[40];
      std::snprintf(text, sizeof text, "%g", v.d);
      windows[x].title = text;
      return "";
    }
    // The menu bar: its handle is the int 1 on the stack.
    if (w == "TOPMENU") {
      Value v;
      v.i = 1;
      stack.push_back(v);
      return "";
    }
    if (w == "INITMENU1") {
      PopWnd();
      Value v;
      v.i = 2;
      stack.push_back(v);
      return "";
    }
    if (w == "MENUIDBYNAMEREC2") {
      const std::string text = Upper(PopStr());
      PopInt();
      int id = 0;
      for (const auto& [item, itemId] : menu)
        if (!id && Caption(item) == text) id = itemId;
      Value v;
      v.i = id;
      stack.push_back(v);
      return "";
    }
    if (w == "ISMENUCHECKED3" || w == "ISMENUGRAYED3") {
      PopInt();
      const int64_t id = PopInt();
      PopInt();
      const std::vector<int>& set = w == "ISMENUCHECKED3" ? ticked : greyed;
      for (int s : set)
        if (s == id) return "1 ";
      return "0 ";
    }
    if (w == "CLICKMENUID1" || w == "PCLICKMENUID1") return Did(w + " " + std::to_string(PopInt()));
    if (w == "CURPANEL") return Int(panel);
    if (w == "ROOM") return Str(room);
    if (w == "VIEW") return Str(view);
    for (const char* one : {"SETCURPANEL1", "SETROOMBYPAN1", "RUNSOLVER"})
      if (w == one) return Did(w + " " + std::to_string(PopInt()));
    for (const char* one : {"SETROOM1", "SETVIEW1", "SETROOMWITHVIEW1"})
      if (w == one) return Did(w + " " + PopStr());
    return "";  // LOCK, UNLOCK, INITMENU, REDRAW ...: nothing to answer here
  }
};
