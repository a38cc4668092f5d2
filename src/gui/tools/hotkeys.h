#pragma once

#include <QKeyCombination>
#include <QKeySequence>

#include <cstdint>

#include "base/tools/externaltool.h"

class QKeyEvent;

// Hot keys of the external tools are kept as Windows virtual-key codes with the flags
// kHotKeyShift, kHotKeyCtrl and kHotKeyAlt, so that ExternalTools.ini reads the same on every
// system. These functions translate between that form and Qt's keys.

struct HotKey {
    uint16_t virtualKey = 0;  // 0: none, or a key that has no virtual-key code here
    uint16_t modifiers = 0;
    bool operator==(const HotKey&) const = default;
};

// A Qt key with its modifiers as a hot key. Letters, digits, F1 to F24, the named keys (Space,
// Enter, Escape, Tab, Backspace, Insert, Delete, Home, End, Page Up and Down, the arrows,
// Pause, Print), the keypad when Qt marks the key with Qt::KeypadModifier, and the punctuation
// keys of the US layout have codes; anything else, and any combination with the Meta key, gives
// virtualKey 0.
HotKey HotKeyFromQt(QKeyCombination key);

// The stored hot key as Qt names it; empty when `virtualKey` is 0 or has no Qt key.
QKeySequence KeySequenceFromHotKey(uint16_t virtualKey, uint16_t modifiers);

// The index of the tool whose hot key is exactly this key press (the key and the held Shift,
// Ctrl and Alt keys), or -1.
int FindHotKeyToolForKey(const CExternalToolArray& tools, const QKeyEvent& event);
