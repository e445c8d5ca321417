#include "ui/winlayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/geometry.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"

namespace {

constexpr int kPrefUndoBar = 93;

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

bool PanelDocked(QilI* scene) { return scene->floatPanel == 0 && scene->currentPanelWindow; }

// The size of one term, before its condition and operator.
LayoutSize TermSize(QilI* scene, const std::string& operand, const RECT& r) {
  if (operand.empty()) return {};
  if (std::isdigit(static_cast<unsigned char>(operand[0]))) {
    int n = std::atoi(operand.c_str());
    return {n, n};
  }
  if (operand == "this") return {r.right - r.left, r.bottom - r.top};
  return LayoutNaturalSize(scene, operand.c_str());
}

}  // namespace

HWND LayoutWindowByName(QilI* scene, const char* name) {
  if (!scene || !name) return nullptr;
  if (Is(name, "panel")) {
    HWND panel = scene->currentPanelWindow;
    if (!panel || !IsWindow(panel)) return nullptr;
    HWND carrier = GetParent(panel);
    return carrier ? carrier : panel;
  }
  HWND w = nullptr;
  if (Is(name, "playbar")) w = scene->playBar;
  else if (Is(name, "timebar")) w = scene->timeBar;
  else if (Is(name, "content")) w = scene->contentWindow;
  else if (Is(name, "status")) w = scene->statusWindow;
  else if (Is(name, "error")) w = scene->errorView;
  return w && IsWindow(w) ? w : nullptr;
}

LayoutSize LayoutNaturalSize(QilI* scene, const char* name) {
  HWND w = LayoutWindowByName(scene, name);
  if (!w) return {};
  RECT c{};
  GetClientRect(w, &c);
  return {c.right - c.left, c.bottom - c.top};
}

bool LayoutSizeCondition(QilI* scene, const char* name) {
  if (Is(name, "unredo")) return PrefInt(kPrefUndoBar) != 0;
  if (Is(name, "panel")) return scene && PanelDocked(scene);
  if (Is(name, "playbar")) return scene && scene->playBar;
  if (Is(name, "timebar")) return scene && scene->timeBar;
  return false;
}

LayoutSize EvalLayoutSize(QilI* scene, const char* expression, const RECT& r) {
  LayoutSize total;
  char op = '+';
  std::string operand, condition;
  int mode = 0;  // 0 none, 1 '?', -1 '~'
  auto finishTerm = [&](LayoutSize term) {
    if (!condition.empty() && LayoutSizeCondition(scene, condition.c_str()) != (mode > 0)) term = {};
    const int sign = op == '-' ? -1 : 1;
    total.width += sign * term.width;
    total.height += sign * term.height;
    operand.clear();
    condition.clear();
    mode = 0;
  };
  const char* p = expression ? expression : "";
  for (;; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '?' || c == '~') {
      mode = c == '?' ? 1 : -1;
      continue;
    }
    if (c == '+' || c == '-' || c == '%' || c == 0) {
      finishTerm(TermSize(scene, operand, r));
      if (c == '%') {
        // A percentage scales everything so far: a+b%50 is half of a+b.
        int percent = 0;
        while (std::isdigit(static_cast<unsigned char>(p[1]))) percent = percent * 10 + (*++p - '0');
        total.width = percent * total.width / 100;
        total.height = percent * total.height / 100;
      }
      if (c == 0) break;
      op = c == '%' ? '+' : c;
      continue;
    }
    (mode ? condition : operand) += c;
  }
  return total;
}

void SplitLayoutRect(const RECT& r, const char* side, int size, int gutter, RECT* first, RECT* second) {
  *first = r;
  *second = r;
  if (Is(side, "left")) {
    first->right = r.left + size;
    second->left = std::min(r.left + size + gutter, r.right);
  } else if (Is(side, "right")) {
    second->left = r.right - size;
    first->right = std::max(r.left, r.right - size - gutter);
  } else if (Is(side, "top")) {
    first->bottom = r.top + size;
    second->top = std::min(r.top + size + gutter, r.bottom);
  } else if (Is(side, "bottom")) {
    second->top = r.bottom - size;
    first->bottom = std::max(r.top, r.bottom - size - gutter);
  }
}

int LayoutFracSize(const RECT& r, const char* side, int gutter, double percent) {
  const bool across = Is(side, "left") || Is(side, "right");
  const int from = across ? r.left : r.top, to = across ? r.right : r.bottom;
  return static_cast<int>(std::lround((to - from - gutter) * percent * 0.01));
}
