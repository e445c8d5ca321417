/*
 * Relates virtual keys, hardware key codes, key names and characters by scanning one constant
 * table, and answers key-state queries from atomics. The lookups are linear, stop at the row whose
 * virtual key is 0 and take the first match, so row order decides between rows that share a code.
 * The setters store modifier flags and held keys; GetKeyState reads the flags of the current
 * event, GetAsyncKeyState the hardware flags and the held-key array.
 */
#include "platform/keys.h"

#include <atomic>

#include "core/base/win32.h"

// Rows sharing a hardware key code keep this order: lookups take the first.
const KeyTableRow kKeyTable[] = {
    {16, 56, "Shift", 0},
    {17, 59, "Ctrl", 0},
    {42, 58, "Alt", 0},
    {'A', 0, "A", 0},
    {'B', 11, "B", 0},
    {'C', 8, "C", 0},
    {'D', 2, "D", 0},
    {'E', 14, "E", 0},
    {'F', 3, "F", 0},
    {'G', 5, "G", 0},
    {'H', 4, "H", 0},
    {'I', 34, "I", 0},
    {'J', 38, "J", 0},
    {'K', 40, "K", 0},
    {'L', 37, "L", 0},
    {'M', 46, "M", 0},
    {'N', 45, "N", 0},
    {'O', 31, "O", 0},
    {'P', 35, "P", 0},
    {'Q', 12, "Q", 0},
    {'R', 15, "R", 0},
    {'S', 1, "S", 0},
    {'T', 17, "T", 0},
    {'U', 32, "U", 0},
    {'V', 9, "V", 0},
    {'W', 13, "W", 0},
    {'X', 7, "X", 0},
    {'Y', 16, "Y", 0},
    {'Z', 6, "Z", 0},
    {'0', 29, "0", 0},
    {'1', 18, "1", 0},
    {'2', 19, "2", 0},
    {'3', 20, "3", 0},
    {'4', 21, "4", 0},
    {'5', 23, "5", 0},
    {'6', 22, "6", 0},
    {'7', 26, "7", 0},
    {'8', 28, "8", 0},
    {'9', 25, "9", 0},
    {96, 82, "Num 0", 0},
    {97, 83, "Num 1", 0},
    {98, 84, "Num 2", 0},
    {99, 85, "Num 3", 0},
    {100, 86, "Num 4", 0},
    {101, 87, "Num 5", 0},
    {102, 88, "Num 6", 0},
    {103, 89, "Num 7", 0},
    {104, 91, "Num 8", 0},
    {105, 92, "Num 9", 0},
    {112, 122, "F1", 0xF704},
    {113, 120, "F2", 0xF705},
    {114, 99, "F3", 0xF706},
    {115, 118, "F4", 0xF707},
    {116, 96, "F5", 0xF708},
    {117, 97, "F6", 0xF709},
    {118, 98, "F7", 0xF70A},
    {119, 100, "F8", 0xF70B},
    {120, 101, "F9", 0xF70C},
    {121, 109, "F10", 0xF70D},
    {122, 103, "F11", 0xF70E},
    {123, 111, "F12", 0xF70F},
    {124, 105, "F13", 0xF710},
    {125, 107, "F14", 0xF711},
    {126, 113, "F15", 0xF712},
    {127, 255, "F16", 0xF713},
    {144, 71, "Num Lock", 0},
    {8, 51, "Delete", 0},
    {9, 48, "Tab", 0},
    {12, 71, "Clear", 0},
    {13, 36, "Return", 3},
    {13, 76, "Enter", 3},
    {19, 113, "Pause", 0xF730},
    {20, 57, "Caps Lock", 0},
    {32, 49, "Space", 0},
    {33, 116, "Page Up", 0xF72C},
    {34, 121, "Page Down", 0xF72D},
    {35, 119, "End", 0xF72B},
    {36, 115, "Home", 0xF729},
    {37, 123, "Left", 0xF702},
    {38, 126, "Up", 0xF700},
    {39, 124, "Right", 0xF703},
    {40, 125, "Down", 0xF701},
    {41, 255, "Select", 0xF741},
    {3, 113, "Cancel", 0},
    {27, 53, "Escape", 0},
    {43, 255, "Execute", 0xF742},
    {45, 114, "Insert", 0xF727},
    {46, 117, "Del", 0xF728},
    {47, 114, "Help", 0xF746},
    {106, 67, "*", 0},
    {107, 69, "+", 0},
    {108, 255, "Separator", 0},
    {109, 78, "-", 0},
    {110, 65, ".", 0},
    {111, 75, "/", 0},
    {145, 107, "Scroll Lock", 0xF72F},
    {44, 105, "Print", 0xF72E},
    {186, 41, ";", 0},
    {187, 24, "=", 0},
    {188, 43, ",", 0},
    {189, 27, "-", 0},
    {190, 47, ".", 0},
    {191, 44, "/", 0},
    {192, 50, "`", 0},
    {219, 33, "[", 0},
    {220, 42, "\\", 0},
    {221, 30, "]", 0},
    {222, 39, "'", 0},
    {0x5D, 110, "Menu", 0},
    {0, 255, nullptr, 0},
};
// The array also holds the terminating row, hence the + 1. Adding or removing a row without
// changing kKeyTableRows stops the build.
static_assert(sizeof kKeyTable / sizeof kKeyTable[0] == kKeyTableRows + 1);

namespace {

constexpr int kHardwareKeys = 128;
// The high bit of the 16-bit result means held, so a held key reads as a negative number. The low
// bit is never set.
constexpr int16_t kHeld = static_cast<int16_t>(0x8000);

// Relaxed order suffices because each value stands alone; a reader may see a new modifier next to
// an older key state.
std::atomic<uint32_t> eventModifierFlags{0};
std::atomic<uint32_t> hardwareModifierFlags{0};
std::atomic<bool> hardwareKeyDown[kHardwareKeys];

// For 13 this finds "Return", not "Enter", as that row comes first. A virtual key of 0 finds
// nothing.
const KeyTableRow* FirstRowWithVirtualKey(int32_t vk) {
  for (const KeyTableRow* row = kKeyTable; row->vk != 0; row++)
    if (row->vk == vk) return row;
  return nullptr;
}

// The modifier flag a modifier's virtual key tests; 0 for other keys.
uint32_t ModifierFlagOf(int32_t vk) {
  switch (vk) {
    case VK_SHIFT: return kModShift;
    case VK_CONTROL: return kModControl;
    case VK_MENU: return kModCommand;
    case VK_OPTION: return kModOption;
    default: return 0;
  }
}

// The few keys that are polled: the rest of the program only asks for these.
int32_t PolledKeyCodeOf(int32_t vk) {
  // A key missing here reads as up in GetAsyncKeyState even while it is held. The codes repeat
  // those of kKeyTable and must stay below kHardwareKeys, as they index the array unchecked.
  switch (vk) {
    case VK_SPACE: return 49;
    case 'C': return 8;
    case 'Z': return 6;
    case 222: return 39;
    default: return -1;
  }
}

}  // namespace

// The loop ends on the virtual key, not the key code, because key code 0 is the letter A. Code 71
// gives 144 (Num Lock), whose row precedes Clear.
int32_t VirtualKeyFromKeyCode(int32_t keyCode) {
  for (const KeyTableRow* row = kKeyTable; row->vk != 0; row++)
    if (row->keyCode == keyCode) return row->vk;
  return 255;
}

namespace {
// The main block's marks have the virtual keys from 186 on; the keypad's
// marks (106 to 111) are keys of their own.
constexpr int32_t kFirstMarkKey = 186;

// A mark is told by its one-character name, so the keypad's "-" (109) is ruled out by its number
// and "Menu" by both tests.
bool IsTypingRow(const KeyTableRow& row) {
  return (row.vk >= 'A' && row.vk <= 'Z') || (row.vk >= '0' && row.vk <= '9') ||
         (row.vk >= kFirstMarkKey && row.name && row.name[0] && !row.name[1]);
}
}  // namespace

bool IsTypingKeyCode(int32_t keyCode) {
  for (const KeyTableRow* row = kKeyTable; row->vk != 0; row++)
    if (row->keyCode == keyCode) return IsTypingRow(*row);
  return false;
}

int32_t KeyCodeOfSymbol(uint32_t symbol) {
  // Letter rows carry upper-case codes: 'a' (97) becomes 65 and matches 'A'.
  if (symbol >= 'a' && symbol <= 'z') symbol -= 'a' - 'A';
  if (symbol == 0 || symbol > 0x7E) return 255;
  for (const KeyTableRow* row = kKeyTable; row->vk != 0; row++) {
    if (!IsTypingRow(*row)) continue;
    // Letters and digits have virtual keys equal to their ASCII codes; marks do not, so their name
    // is compared. ';' is 59, but its row has virtual key 186.
    const uint32_t own = row->vk >= kFirstMarkKey ? static_cast<unsigned char>(row->name[0]) : static_cast<uint32_t>(row->vk);
    if (own == symbol) return row->keyCode;
  }
  return 255;
}

int32_t VirtualKeyCharacter(int32_t vk) {
  const KeyTableRow* row = FirstRowWithVirtualKey(vk);
  return row ? row->character : 0;
}

const char* VirtualKeyName(int32_t vk) {
  const KeyTableRow* row = FirstRowWithVirtualKey(vk);
  return row ? row->name : nullptr;
}

// Modifiers are answered from the flags, so they need no entry in PolledKeyCodeOf.
int16_t GetAsyncKeyState(int32_t vk) {
  if (uint32_t flag = ModifierFlagOf(vk))
    return (hardwareModifierFlags.load(std::memory_order_relaxed) & flag) ? kHeld : 0;
  int32_t keyCode = PolledKeyCodeOf(vk);
  if (keyCode < 0) return 0;
  return hardwareKeyDown[keyCode].load(std::memory_order_relaxed) ? kHeld : 0;
}

// For a key that is no modifier the flag is 0, the test fails and the answer is 0.
int16_t GetKeyState(int32_t vk) {
  uint32_t flag = ModifierFlagOf(vk);
  return (eventModifierFlags.load(std::memory_order_relaxed) & flag) ? kHeld : 0;
}

// Replaces the whole set, so the caller passes all held modifiers together.
void SetEventModifierFlags(uint32_t flags) { eventModifierFlags.store(flags, std::memory_order_relaxed); }

void SetHardwareModifierFlags(uint32_t flags) {
  hardwareModifierFlags.store(flags, std::memory_order_relaxed);
}

void SetHardwareKeyState(int32_t keyCode, bool down) {
  // Drops codes outside the array, among them 255, the table's mark for no key.
  if (keyCode < 0 || keyCode >= kHardwareKeys) return;
  hardwareKeyDown[keyCode].store(down, std::memory_order_relaxed);
}
