// The standard control classes: STATIC, BUTTON, msctls_progress32, EDIT,
// COMBOBOX, LISTBOX (drawn by the layer) and SCROLLBAR, with the built-in
// scroll bars of WS_HSCROLL / WS_VSCROLL windows. Each control keeps its
// native GTK widget (or its own record) in the window's userData2 slot and
// notifies its parent with WM_COMMAND (code << 16 | id, lParam the control).
#pragma once

#include "core/base/win32.h"

#define WM_NCHITTEST 0x0084
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CHAR 0x0102
#define HTTRANSPARENT (-1)

#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define SS_LEFT 0x0
#define SS_CENTER 0x1
#define SS_RIGHT 0x2

#define BS_PUSHBUTTON 0
#define BS_DEFPUSHBUTTON 1
#define BS_CHECKBOX 2
#define BS_AUTOCHECKBOX 3
#define BS_RADIOBUTTON 4
#define BS_3STATE 5
#define BS_AUTO3STATE 6
#define BS_GROUPBOX 7
#define BS_USERBUTTON 8
#define BS_AUTORADIOBUTTON 9
#define BS_PUSHBOX 10
#define BS_OWNERDRAW 11
#define BS_TYPEMASK 0xF
#define BS_LEFTTEXT 0x20
#define BS_ICON 0x40
#define BS_BITMAP 0x80
#define BS_MULTILINE 0x2000
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BN_CLICKED 0
#define WM_MOUSELEAVE 0x02A3

#define PBM_SETPOS (WM_USER + 2)
// A slider's position and range, asked of a control that reads as one.
#define TBM_GETPOS WM_USER
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
// The bar's and the trough's colours (lParam); each answers the colour it
// replaces, CLR_DEFAULT while the theme's is shown.
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR (WM_USER + 10)
#define CLR_DEFAULT 0xFF000000u

#define ES_LEFT 0x0
#define ES_CENTER 0x1
#define ES_RIGHT 0x2
#define ES_MULTILINE 0x4
#define ES_PASSWORD 0x20
#define ES_AUTOHSCROLL 0x80
#define ES_READONLY 0x800
#define ES_WANTRETURN 0x1000
#define EM_GETSEL 0x00B0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_RETURN 0x0BAD

#define CBS_SIMPLE 1
#define CBS_DROPDOWN 2
#define CBS_DROPDOWNLIST 3
#define CBS_SORT 0x0100
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SETCURSEL 0x014E
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define CBN_DROPDOWN 7

#define LBS_SORT 0x0002
#define LBS_MULTIPLESEL 0x0008
#define LBS_OWNERDRAWFIXED 0x0010
#define LBS_OWNERDRAWVARIABLE 0x0020
#define LBS_EXTENDEDSEL 0x0800
#define LBS_NOSEL 0x4000
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define ESB_ENABLE_BOTH 0
#define SIF_RANGE 0x1
#define SIF_PAGE 0x2
#define SIF_POS 0x4
#define SIF_DISABLENOSCROLL 0x8
#define SIF_TRACKPOS 0x10
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
static_assert(sizeof(SCROLLINFO) == 28, "SCROLLINFO keeps its Win32 layout");

void RegisterStaticClass();
void RegisterButtonClass();
void RegisterProgressClass();
void RegisterEditClass();
void RegisterComboClass();
void RegisterListBoxClass();
void RegisterScrollBarClass();
// All of the above; called by the application start.
void RegisterStandardControls();

UINT CheckDlgButton(HWND dialog, int id, UINT state);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkedId);

// The list box's selection rule kinds (LB_SETCARETINDEX moves, clicks
// toggle or extend, LB_SETCURSEL sets).
enum ListSelectKind { kListMove, kListClick, kListSet };

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
void CreateBuiltinScrollBars(HWND hwnd, int bar, BOOL show);
void ReframeBuiltinScrollBars(HWND hwnd);
// The position a scroller shows for a value in 0..1 (nMin + span x value,
// truncated), and back. A span of 0 or less shows nMin.
int ScrollPosFromValue(const SCROLLINFO& info, double value);
double ScrollValueFromPos(const SCROLLINFO& info, int pos);
