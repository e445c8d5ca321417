// BreakTextLines: Win32-style multi-line text through DrawText (measuring)
// and TextOut (drawing), so it shares their font handling.
#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/breaktext_pvt.h"
#include "platform/dc.h"
#include "platform/text.h"

namespace {

struct Line {
  std::string text;
  int width = 0, height = 0;
};

SIZE Measure(HDC dc, const char* text, size_t length) {
  RECT r{0, 0, 0, 0};
  DrawText(dc, text, static_cast<int>(length), &r, DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Carriage returns end lines, line feeds are dropped. An empty line ended
// by a carriage return is a single blank, except the first; an empty rest
// after the last one is no line.
std::vector<Line> SplitLines(const char* text, bool single) {
  std::vector<Line> lines;
  if (single) {
    lines.push_back(Line{text});
    return lines;
  }
  std::string current;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') continue;
    if (*p != '\r') {
      current += *p;
      continue;
    }
    if (current.empty() && !lines.empty()) current.push_back(' ');
    lines.push_back(Line{current});
    current.clear();
  }
  if (!current.empty()) lines.push_back(Line{current});
  return lines;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Splits lines wider than `avail` at the last space whose prefix fits (the
// space is dropped), else before the last character that fits; a line
// where neither fits stays whole. Inserted remainders are examined in turn.
void WrapLines(HDC dc, std::vector<Line>* lines, int avail) {
  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string line = (*lines)[i].text;
    const size_t n = line.size();
    if (n <= 1 || Measure(dc, line.data(), n).cx <= avail) continue;
    size_t keepFrom = 0, prefix = 0;
    for (size_t h = n; h >= 2 && !keepFrom; --h)
      if (line[h - 1] == ' ' && Measure(dc, line.data(), h - 1).cx <= avail) prefix = h - 1, keepFrom = h;
    for (size_t h = n - 1; h >= 1 && !keepFrom; --h)
      if (!IsContinuationByte(line[h]) && Measure(dc, line.data(), h).cx <= avail) prefix = h, keepFrom = h;
    if (!keepFrom) continue;
    (*lines)[i].text = line.substr(keepFrom);
    lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(i), Line{line.substr(0, prefix)});
  }
}

}  // namespace

int TabAdvance(int pieceWidth, int unit) {
  if (unit <= 0 || pieceWidth <= 0) return 0;
  return (pieceWidth / unit + 1) * unit;
}

namespace {

// A left-aligned line with tabs: each piece before a tab, then the pen to
// the next multiple of the tab unit past it. A piece that ends on a whole
// unit goes on a unit further, so "X:  4.6\tY:" never runs together.
void DrawTabbed(HDC dc, const std::string& line, int x, int y, int unit) {
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    const size_t length = tab - start;
    TextOut(dc, x, y, line.data() + start, static_cast<int>(length));
    x += TabAdvance(Measure(dc, line.data() + start, length).cx, unit);
  }
  TextOut(dc, x, y, line.data() + start, static_cast<int>(line.size() - start));
}

}  // namespace

std::vector<std::string> BreakTextLayout(HDC dc, const char* text, int avail, UINT format) {
  std::vector<Line> lines = SplitLines(text, (format & DT_SINGLELINE) != 0);
  if (format & DT_WORDBREAK) WrapLines(dc, &lines, avail);
  std::vector<std::string> out;
  for (const Line& line : lines) out.push_back(line.text);
  return out;
}

int BreakTextLines(HDC dc, LPCSTR text, RECT* rect, UINT format) {
  if (!dc || !text || !rect) return 0;
  std::vector<Line> lines = SplitLines(text, (format & DT_SINGLELINE) != 0);
  if (format & DT_WORDBREAK) WrapLines(dc, &lines, rect->right - rect->left);
  int total = 0, widest = 0;
  for (Line& line : lines) {
    const SIZE size = Measure(dc, line.text.data(), line.text.size());
    line.width = size.cx;
    line.height = size.cy;
    total += size.cy;
    if (size.cx > widest) widest = size.cx;
  }
  if (format & DT_CALCRECT) {
    *rect = lines.empty() ? RECT{0, 0, 0, 0} : RECT{0, 0, widest, total};
    return total;
  }
  int y = rect->top;
  if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - total) / 2;
  else if (format & DT_BOTTOM) y = rect->bottom - total;
  const UINT previous = SetTextAlign(dc, 0);
  // The program's labels rely on text never spilling out of its box.
  cairo_t* cr = DrawingTarget(dc);
  if (cr) {
    cairo_save(cr);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  const int unit = Measure(dc, "02345678", 8).cx;
  for (const Line& line : lines) {
    int x = rect->left;
    const bool aligned = (format & (DT_CENTER | DT_RIGHT)) != 0;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - line.width) / 2;
    else if (format & DT_RIGHT) x = rect->right - line.width;
    if (aligned || line.text.find('\t') == std::string::npos)
      TextOut(dc, x, y, line.text.data(), static_cast<int>(line.text.size()));
    else
      DrawTabbed(dc, line.text, x, y, unit);
    y += line.height;
  }
  if (cr) cairo_restore(cr);
  SetTextAlign(dc, previous);
  return total;
}

int BreakTextLines(HDC dc, LPCSTR text, const RECT* rect, UINT format) {
  if (!rect) return 0;
  RECT copy = *rect;
  return BreakTextLines(dc, text, &copy, format);
}
