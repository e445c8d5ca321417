// The key table relating the program's virtual-key codes to the hardware key
// codes of the ANSI layout, key names and function-key characters, and the
// key-state queries.
#pragma once

#include <cstdint>

struct KeyTableRow {
  int32_t vk;        // Win32 virtual-key code; 0 ends the table
  int32_t keyCode;   // hardware key code, 255 for none
  const char* name;
  int32_t character; // function-key character, 0 for none
};

// The 109 rows and the terminating row, in table order.
extern const KeyTableRow kKeyTable[];
constexpr int kKeyTableRows = 109;

// Modifier flag bits of the window system.
constexpr uint32_t kModShift = 0x20000, kModControl = 0x40000, kModOption = 0x80000,
                   kModCommand = 0x100000;

// The one place that maps the keyboard: Ctrl is Control (VK_CONTROL), Alt is
// Option (42), Super is Command (VK_MENU). Linux users press Ctrl where the
// program asks for Command, so wherever Command alone triggers a shortcut or
// an editing command, Ctrl alone does too.
constexpr bool IsCommandChord(uint32_t mods) { return mods == kModCommand || mods == kModControl; }

// The Menu key (the context-menu key beside the right Control key).
#define VK_APPS 0x5D

int32_t VirtualKeyFromKeyCode(int32_t keyCode);  // 255 when none
// The typing keys of the ANSI layout's main block: a letter, a digit or one
// of the marks ; = , - . / ` [ \ ] ' (the keypad's keys are none of them).
bool IsTypingKeyCode(int32_t keyCode);
// The key code of the typing key that bears `symbol` on the ANSI layout (a
// letter of either case, a digit, a mark), 255 for any other symbol.
int32_t KeyCodeOfSymbol(uint32_t symbol);
int32_t VirtualKeyCharacter(int32_t vk);         // 0 when none
const char* VirtualKeyName(int32_t vk);          // null when none

// Key state (filled in by the window layer's event translation).
// GetAsyncKeyState reads the hardware state and may be called from any
// thread; GetKeyState reads the modifiers of the event being handled.
int16_t GetAsyncKeyState(int32_t vk);
int16_t GetKeyState(int32_t vk);
// The mouse buttons held now: bit 0 the left (primary) button, bit 1 the
// right, bit 2 the middle one.
uint32_t GetCurrentButtonState();

// Setters for the window layer. The event's flags are set while an event is
// handled and cleared (0) after it; the hardware state is that of all input
// sources combined, keyed by hardware key code (0..127).
void SetEventModifierFlags(uint32_t flags);
void SetHardwareModifierFlags(uint32_t flags);
void SetHardwareKeyState(int32_t keyCode, bool down);
