// The arguments every command word takes, as data, and the one check that
// refuses a word whose arguments are missing or of another kind before it
// runs.
#include "script/listenerargs.h"

#include <cstring>
#include <string>

#include "script/listener.h"
#include "script/listenerwords.h"

namespace {

// By code. Letters in the order a script writes the arguments, the last
// the top of the stack: i integer, d double, n number (integer or double),
// s string, a value (integer, double or string), w window, m menu. An
// upper-case letter is read and left on the stack; a leading "*" says the
// word reads further items below them itself; ">N" the items the word
// leaves in their place.
// clang-format off
constexpr const char* kArgs[] = {
    "", "", "", "", "",  // LOCK SOFTLOCK UNLOCK ISLOCKED ISLOCKEDBYME
    "", "s", "", "s",  // BEGIN CONTINUE1 CANCEL ACCEPT1
    "", "", "", "", "", "", "", "", "", "", "", "", "",  // SUBSTART .. RELOADALL
    "", "i", "i", "", "i", "i",  // GETVF SETVF1 CLEARVF1 GETTAF SETTAF1 CLEARTAF1
    "", "", "", "", "",  // CLEARSTACK DUPL1 POP1 RETRIEVE1 DEPTH (their own checks)
    "ii", "iii", "iiii", "i", "ii", "iii",  // GETTYPE2..4 COUNT1..3
    "ii", "iii", "iiii", "iia", "iiia", "iiiia",  // GET2..4 SET3..5
    "iiii", "iiiiddd",  // GETVEC4 SETVEC7
    "", "", "i", "ii", "i", "i", "ii", "ia", "iia",  // BEGINP ACCEPTP GETPTYPE1/2 GETPCOUNT1 GETP1/
    "", "s", "s", "i", "i", "i", "i",  // UIPREFCNT FINDUIPREFVAR1 FINDUIPREFNM1 UIPREF*1
    "i", "is",  // PREFFOLDER1 SETPREFFOLDER2
    "sn", "ssn", "sn", "ssn",  // NEWSHOT2 NEWSTEREO3 ADDSHOT2 ADDSTEREO3
    "s", "si", "", "", "", "s", "", "",  // OPENQMF1 MERGEQMF2 SAVEIFCHANGED .. MARKCHANGED
    "i", "", "i",  // GETMRUFILE1 ACTIVEOBJ SETACTIVEOBJ1
    "", "i", "", "i", "", "i", "", "", "", "", "d",  // FRAME SETFRAME1 .. SETPBRATE1
    "", "i", "", "i",  // CURPANEL SETCURPANEL1 FLOATPANEL SETFLOATPANEL1
    "", "s", "i", "", "s", "s", "i", "",  // ROOM .. RUNSOLVER QUIT
    "i", "", "", "", "", "", "", "", "", "s", "s",  // MSLEEP1 QLVERSION .. SETCURDIR1 RUNSCRIPTFILE
    "", "", "", "",  // MAINWINDOW POPUPWINDOW ACTIVEWINDOW STATUSWINDOW
    "i>1", "w>1", "w>1", "w>1", "wi>1",  // PANELWINDOW1 .. NTHCHILDWINDOW2
    "s>1", "", "i>1", "s>1",  // FLOATINGWINDOW1 .. VIEWPORTWINDOW1
    "ws>1", "ws>1", "wi>1",  // FINDBYCLASS2 FINDBYNAME2 FINDBYID2
    "w", "w", "w", "w", "w", "ws",  // CLICKBUTTON1 .. SETWINDOWNAME2
    "w", "ws", "wn", "w", "wi", "w", "wi",  // ISCHECKED1 .. SETOPTION2
    "w", "w", "w", "w",  // ISNULLWINDOW1 .. ISWINDOWENABLED1
    "w", "w", "w", "w", "w",  // CLOSEWINDOW1 .. MAXIMIZEWINDOW1
    "w", "s>1", "w", "wiiii", "",  // RETRIEVEWND1 .. MOUSEWINDOW
    "", "w>1", "", "m>1", "s>1",  // INITMENU INITMENU1 TOPMENU MENUCOUNT1 FINDTOPMENU1
    "ms>1", "ms>1", "ms>1", "mi>1",  // MENUPOSBYNAME2 MENUIDBYNAME2 MENUIDBYNAMEREC2 SUBMENU2
    "mis>1", "misi", "mii", "mii", "miis", "mi>1",  // NEWSUBMENU3 .. MENUIDBYPOS2
    "mii", "miii", "mii", "miii",  // ISMENUCHECKED3 SETMENUCHECKED4 ISMENUGRAYED3 SETMENUGRAYED4
    "i", "wi", "i", "wi",  // CLICKMENUID1/2 PCLICKMENUID1/2
    "m", "s>1", "m",  // RETRIEVEMENU1 CONVERT2MENU1 ISNULLMENU1
    "s>1", "i", "i",  // FINDACTIONID1 FINDACTIONBYID1 NTHACTIONNAME1
    "", "", "", "", "iiiii", "",  // STARTSNOOPING .. PLEASEMOVEME
    "is", "i", "i", "i", "in", "i", "i", "in",  // SETSHOTNAME2 .. SETSHOTASPECT2
    "i", "i", "ii", "ii",  // SHOTWIDTH1 SHOTHEIGHT1 ADJUSTTRACKERS2 FRAMEIMAGENAME2
    "", "i", "i", "", "i", "i", "Ii",  // CLEARSELECTION .. NTHTRACKER2
    "", "i", "", "i", "",  // NUMSELTRK NTHSELTRK1 NUMSELMESH NTHSELMESH1 CHECKSELECTION
    "s>1", "i", "",  // FINDIDXBYUID1 FLASHTRACKER1 FLASHTRACKERS
    "*ss", "*ss>2", "ss>2",  // FINDIDXBYNAME2 FINDTMSBYNAME2 FINDTMSBYUID2
    "*s", "*s", "*s", "*s",  // GETTMSATTRvar SETTMSATTRvar CALLTMSvar CALLTMSvararg1
    "i", "i", "i", "i", "", "",  // SETTMSFRAME1 .. ROTORDER
    "*s", "is",  // CREATENEWTMSvar DELETETMS2
    "si", "si", "si", "si", "si",  // READDXF2 .. READXYZ2
    "s", "s",  // PLUQUERY PLURESPONSE
};
// clang-format on
static_assert(sizeof kArgs / sizeof kArgs[0] == kListenerCommandCount,
              "every command word states its arguments");

// Every word hands its texts on as C strings (paths, names, labels): one
// holding a zero byte would be cut there, naming another file or keeping a
// name its getter cannot give back, so it is no text a word takes.
bool IsText(const StackItem& item) {
  return item.kind == kItemString && item.text.find('\0') == std::string::npos;
}

bool Fits(const StackItem& item, char kind) {
  switch (kind | 0x20) {  // the kept ones too
    case 'i':
      return item.kind == kItemInt;
    case 'd':
      return item.kind == kItemDouble;
    case 'n':
      return item.kind == kItemInt || item.kind == kItemDouble;
    case 's':
      return IsText(item);
    case 'a':
      return item.kind == kItemInt || item.kind == kItemDouble || IsText(item);
    case 'w':
      return item.kind == kItemWindow;
    case 'm':
      return item.kind == kItemMenu;
    default:
      return false;
  }
}

}  // namespace

ListenerWordArgs ListenerArgsOf(int code) {
  ListenerWordArgs a;
  if (code < 0 || code >= kListenerCommandCount) return a;
  const char* p = kArgs[code];
  if (*p == '*') {
    a.readsMore = true;
    ++p;
  }
  const char* end = std::strchr(p, '>');
  a.kinds.assign(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
  a.leaves = end ? end[1] - '0' : 0;
  for (char k : a.kinds) a.pops += k >= 'a';
  return a;
}

bool ListenerArgumentsFit(ListenerClient* c, int code) {
  const ListenerWordArgs a = ListenerArgsOf(code);
  const size_t n = a.kinds.size();
  bool fit = c->stack.size() >= n;
  for (size_t k = 0; fit && k < n; ++k) fit = Fits(c->stack[c->stack.size() - n + k], a.kinds[k]);
  if (fit) return true;
  // Refused before anything ran: the arguments go, and what the word would
  // have left becomes items every reader refuses, so that the words after
  // it cannot take the values below for their own.
  ListenerSendWord(c, "BADARG");
  c->argRefused = true;
  ListenerPop(c, a.pops);
  for (int k = 0; k < a.leaves; ++k) ListenerPush(c, StackItem{kItemNone});
  return false;
}
