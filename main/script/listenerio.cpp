// The listener's value stack, reply encoding, tokenizer and PIN line.
#include "script/listener.h"

#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/localefree.h"
#include "script/listenerwords.h"

void ListenerEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  cv_.notify_one();
}

bool ListenerEvent::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs < 0) {
    cv_.wait(lock, [this] { return set_; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
    return false;
  }
  set_ = false;
  return true;
}

// --- replies ---

void ListenerSendWord(ListenerClient* c, const char* word) {
  if (std::strcmp(word, "BADARG") == 0) c->replyRefused = true;
  size_t n = std::strlen(word);
  c->out.append(word, n < 1023 ? n : 1023);
  c->out.push_back(' ');
}

void ListenerSendString(ListenerClient* c, const char* text, size_t len) {
  // The bound is the one on the strings the listener takes, counted as the
  // client reads them (escapes unescaped), so whatever went in comes back
  // whole; a longer text is refused, never cut (a cut path names another
  // file).
  if (len > kListenerMaxString) return ListenerSendWord(c, "BADARG");
  std::string& o = c->out;
  o.push_back('"');
  for (size_t k = 0; k < len; ++k) {
    switch (text[k]) {
      case '\b': o += "\\b"; break;
      case '\n': o += "\\n"; break;
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      default: o.push_back(text[k]); break;
    }
  }
  o += "\" ";
}

void ListenerSendString(ListenerClient* c, const std::string& text) { ListenerSendString(c, text.data(), text.size()); }

void ListenerSendInt(ListenerClient* c, int value) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d ", value);
  c->out.append(buf, n);
}

void ListenerSendDouble(ListenerClient* c, double value) {
  char buf[40];
  int n = CFormat(buf, sizeof buf, "%.15le ", value);
  c->out.append(buf, n);
}

// --- the stack ---

namespace {

const StackItem* ItemAt(ListenerClient* c, int depth, int kind) {
  if (depth < 1 || static_cast<size_t>(depth) > c->stack.size()) return nullptr;
  const StackItem& item = c->stack[c->stack.size() - depth];
  return item.kind == kind ? &item : nullptr;
}

void RefuseArg(ListenerClient* c) {
  ListenerSendWord(c, "BADARG");
  c->argRefused = true;
}

}  // namespace

int ListenerTopType(ListenerClient* c) {
  if (c->stack.empty()) {
    RefuseArg(c);
    return 0;
  }
  return c->stack.back().kind;
}

int ListenerStackInt(ListenerClient* c, int depth) {
  if (const StackItem* item = ItemAt(c, depth, kItemInt)) return item->i;
  RefuseArg(c);
  return 0;
}

double ListenerStackDouble(ListenerClient* c, int depth) {
  if (const StackItem* item = ItemAt(c, depth, kItemDouble)) return item->d;
  RefuseArg(c);
  return 0.0;
}

double ListenerStackNumber(ListenerClient* c, int depth) {
  if (const StackItem* item = ItemAt(c, depth, kItemInt)) return item->i;
  return ListenerStackDouble(c, depth);
}

std::string ListenerStackString(ListenerClient* c, int depth) {
  if (const StackItem* item = ItemAt(c, depth, kItemString)) return item->text;
  RefuseArg(c);
  return {};
}

HWND ListenerStackWindow(ListenerClient* c, int depth) {
  if (const StackItem* item = ItemAt(c, depth, kItemWindow)) return item->wnd;
  RefuseArg(c);
  return nullptr;
}

HWND ListenerPeekWindow(const ListenerClient* c, int depth) {
  if (depth < 1 || static_cast<size_t>(depth) > c->stack.size()) return nullptr;
  const StackItem& item = c->stack[c->stack.size() - depth];
  return item.kind == kItemWindow ? item.wnd : nullptr;
}

HMENU ListenerStackMenu(ListenerClient* c, int depth) {
  if (const StackItem* item = ItemAt(c, depth, kItemMenu)) return item->menu;
  RefuseArg(c);
  return nullptr;
}

void ListenerPush(ListenerClient* c, StackItem item) {
  if (c->stack.size() >= kListenerMaxStack || c->stackText + item.text.size() > kListenerMaxStackText) {
    ListenerSendWord(c, "BADARG");
    return;
  }
  c->stackText += item.text.size();
  c->stack.push_back(std::move(item));
}

void ListenerPushInt(ListenerClient* c, int value) {
  StackItem item;
  item.kind = kItemInt;
  item.i = value;
  ListenerPush(c, std::move(item));
}

void ListenerPushDouble(ListenerClient* c, double value) {
  StackItem item;
  item.kind = kItemDouble;
  item.d = value;
  ListenerPush(c, std::move(item));
}

void ListenerPushString(ListenerClient* c, std::string text) {
  StackItem item;
  item.kind = kItemString;
  item.text = std::move(text);
  ListenerPush(c, std::move(item));
}

void ListenerPop(ListenerClient* c, int n) {
  if (n <= 0) return;
  if (static_cast<size_t>(n) >= c->stack.size()) {
    c->stack.clear();
    c->stackText = 0;
    return;
  }
  for (size_t k = c->stack.size() - n; k < c->stack.size(); ++k) c->stackText -= c->stack[k].text.size();
  c->stack.resize(c->stack.size() - n);
}

// --- the tokenizer ---

namespace {

bool IsLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Only the characters of a decimal number: a hexadecimal one, "inf" or
// "nan" is no number a script writes, though strtod takes them.
bool DecimalCharacters(const std::string& token, bool real) {
  for (char ch : token) {
    const bool digit = ch >= '0' && ch <= '9';
    const bool sign = ch == '+' || ch == '-';
    if (!digit && !sign && !(real && (ch == '.' || ch == 'e' || ch == 'E'))) return false;
  }
  return true;
}

// A number token: a double when it holds ".", else an integer. It is taken
// only whole and inside its type's range: false for a tail ("1e999" or
// "0x10" as an integer), an overflow, a result that is not finite or one
// too small to keep its digits (a subnormal).
bool ParseNumber(const std::string& token, StackItem* item) {
  const bool real = token.find('.') != std::string::npos;
  if (!DecimalCharacters(token, real)) return false;
  const char* text = token.c_str();
  char* end = nullptr;
  errno = 0;
  if (real) {
    const double v = CStrtod(text, &end);
    if (end == text || *end || errno == ERANGE || !std::isfinite(v)) return false;
    if (v != 0.0 && std::fabs(v) < DBL_MIN) return false;
    item->kind = kItemDouble;
    item->d = v;
    return true;
  }
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
  item->kind = kItemInt;
  item->i = static_cast<int32_t>(v);
  return true;
}

// A refused number leaves a refused item in its place, so the word that
// would take it is refused rather than run with a 0 or a prefix the client
// never sent; that word's "BADARG " is the one answer.
void PushNumber(ListenerClient* c, const std::string& token) {
  StackItem item;
  if (ParseNumber(token, &item)) return ListenerPush(c, std::move(item));
  ListenerPush(c, StackItem{kItemNone});
}

}  // namespace

void ListenerTokenizer::Store(unsigned char b) {
  // The opening quote is stored with the string.
  const size_t bound = quoted_ ? kListenerMaxString + 1 : kListenerMaxToken;
  if (token_.size() < bound) {
    token_.push_back(static_cast<char>(b));
  } else {
    tooLong_ = true;
  }
}

void ListenerTokenizer::EndToken() {
  inToken_ = false;
  if (tooLong_) {
    // A word that long is no word; a value keeps its place on the stack
    // as one that every reader refuses, so the words after it cannot take
    // the values below it for their arguments.
    tooLong_ = false;
    const bool word = !quoted_ && !token_.empty() && IsLetter(static_cast<unsigned char>(token_[0]));
    quoted_ = false;
    token_.clear();
    if (word) return ListenerSendWord(client_, "BADCMD");
    return ListenerPush(client_, StackItem{kItemNone});
  }
  if (quoted_) {
    quoted_ = false;
    ListenerPushString(client_, token_.substr(1));
  } else if (!token_.empty() && IsLetter(static_cast<unsigned char>(token_[0]))) {
    const ListenerNameEntry* e = FindListenerWord(token_.c_str());
    if (!e) {
      ListenerSendWord(client_, "BADCMD");
    } else if (e->flags == kNamedConstant) {
      ListenerPushInt(client_, e->code);
    } else {
      wordCode_ = e->code;
      wordFlags_ = e->flags;
    }
  } else if (!token_.empty()) {
    PushNumber(client_, token_);
  }
  token_.clear();
}

void ListenerTokenizer::Step(unsigned char b) {
  const unsigned char prev = prev_;
  prev_ = b;
  if (!inToken_) {
    if (b == '\n') {
      lineEnded_ = true;
    } else if (b != '\b' && b != '\t' && b != '\r' && b != ' ') {
      inToken_ = true;
      quoted_ = b == '"';
      token_.assign(1, static_cast<char>(b));
    }
    return;
  }
  if (quoted_) {
    if (b == '"' && prev == '\\' && token_.size() > 1) {
      token_.back() = '"';
    } else if (b == '"') {
      EndToken();
    } else if (b == '\\' && prev == '\\' && token_.size() > 1) {
      prev_ = 0;  // the stored backslash stands for both
    } else if ((b == 'b' || b == 'n') && prev == '\\' && token_.size() > 1) {
      token_.back() = b == 'b' ? '\b' : '\n';
    } else if (b == '\b') {
      token_.pop_back();
      if (token_.empty()) {
        inToken_ = quoted_ = false;
      }
    } else {
      Store(b);
    }
    return;
  }
  if (b == '\b') {
    token_.pop_back();
    if (token_.empty()) inToken_ = false;
  } else if (b == '\t' || b == '\n' || b == '\r' || b == ' ') {
    EndToken();
    if (b == '\n') lineEnded_ = true;
  } else {
    Store(b);
  }
}

// --- the PIN line ---

size_t ListenerPinLine::Feed(const char* bytes, size_t n) {
  size_t k = 0;
  while (k < n && !done_) {
    const char b = bytes[k++];
    if (b == '\n') {
      done_ = true;
    } else if (b == '\b') {
      if (!line_.empty()) line_.pop_back();
    } else if (b != '\r' && line_.size() < kListenerMaxToken) {
      line_.push_back(b);
    }
  }
  return k;
}

bool ListenerPinLine::Matches(const std::string& pin) const {
  // Both padded to the longest line kept, so the time taken tells nothing
  // of how many leading characters matched.
  unsigned diff = line_.size() != pin.size() || pin.empty();
  for (size_t k = 0; k < kListenerMaxToken; ++k) {
    const unsigned char a = k < line_.size() ? static_cast<unsigned char>(line_[k]) : 0;
    const unsigned char b = k < pin.size() ? static_cast<unsigned char>(pin[k]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}
