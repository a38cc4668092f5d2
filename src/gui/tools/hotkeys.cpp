/*
 * Translates hot keys between Qt's key combinations and the stored form of a virtual-key code plus
 * the kHotKeyShift, kHotKeyCtrl and kHotKeyAlt flags. VirtualKeyOf tries ranges first (letters,
 * digits, F-keys), then the tables in a fixed order, so a key listed in two tables gets the code
 * of the first one consulted. HotKeyFromQt adds the flags on top of that code,
 * KeySequenceFromHotKey runs the same ranges and tables backwards, and FindHotKeyToolForKey feeds
 * a key press through HotKeyFromQt into the tool search.
 */
#include "gui/tools/hotkeys.h"

#include <QKeyEvent>

#include <utility>

namespace {

// Windows virtual-key codes that differ from Qt's key values.
constexpr uint16_t kVkBack = 0x08;
constexpr uint16_t kVkTab = 0x09;
constexpr uint16_t kVkReturn = 0x0D;
constexpr uint16_t kVkPause = 0x13;
constexpr uint16_t kVkEscape = 0x1B;
constexpr uint16_t kVkSpace = 0x20;
constexpr uint16_t kVkPrior = 0x21;
constexpr uint16_t kVkNext = 0x22;
constexpr uint16_t kVkEnd = 0x23;
constexpr uint16_t kVkHome = 0x24;
constexpr uint16_t kVkLeft = 0x25;
constexpr uint16_t kVkUp = 0x26;
constexpr uint16_t kVkRight = 0x27;
constexpr uint16_t kVkDown = 0x28;
constexpr uint16_t kVkSnapshot = 0x2C;
constexpr uint16_t kVkInsert = 0x2D;
constexpr uint16_t kVkDelete = 0x2E;
// Keypad digits have consecutive codes from here, so keypad 3 becomes kVkNumpad0 + 3.
constexpr uint16_t kVkNumpad0 = 0x60;
constexpr uint16_t kVkMultiply = 0x6A;
constexpr uint16_t kVkAdd = 0x6B;
constexpr uint16_t kVkSubtract = 0x6D;
constexpr uint16_t kVkDecimal = 0x6E;
constexpr uint16_t kVkDivide = 0x6F;
// F1 to F24 are consecutive, so F5 becomes kVkF1 + 4.
constexpr uint16_t kVkF1 = 0x70;
constexpr uint16_t kVkF24 = 0x87;

// Several rows may share one code, such as Tab and Backtab, which both give kVkTab.
struct KeyPair {
    Qt::Key key;
    uint16_t vk;
};

// Keys whose code does not depend on the keypad; the first row of a code is its Qt key.
constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Backspace, kVkBack}, {Qt::Key_Tab, kVkTab},        {Qt::Key_Backtab, kVkTab},
    {Qt::Key_Return, kVkReturn},  {Qt::Key_Enter, kVkReturn},   {Qt::Key_Pause, kVkPause},
    {Qt::Key_Escape, kVkEscape},  {Qt::Key_Space, kVkSpace},    {Qt::Key_PageUp, kVkPrior},
    {Qt::Key_PageDown, kVkNext},  {Qt::Key_End, kVkEnd},        {Qt::Key_Home, kVkHome},
    {Qt::Key_Left, kVkLeft},      {Qt::Key_Up, kVkUp},          {Qt::Key_Right, kVkRight},
    {Qt::Key_Down, kVkDown},      {Qt::Key_Print, kVkSnapshot}, {Qt::Key_Insert, kVkInsert},
    {Qt::Key_Delete, kVkDelete},
};

// The punctuation keys of the US layout (VK_OEM_*): the unshifted character first, then the
// one Shift gives.
constexpr KeyPair kPunctuation[] = {
    {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},         {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},    {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
};

// What Shift makes of the digits on the US layout: a held Shift with "!" is Shift+1.
constexpr KeyPair kShiftedDigits[] = {
    {Qt::Key_ParenRight, '0'},  {Qt::Key_Exclam, '1'},    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
};

// The keypad's operators, told apart from the main keys by Qt::KeypadModifier.
constexpr KeyPair kKeypadOperators[] = {
    {Qt::Key_Asterisk, kVkMultiply}, {Qt::Key_Plus, kVkAdd},      {Qt::Key_Minus, kVkSubtract},
    {Qt::Key_Period, kVkDecimal},    {Qt::Key_Comma, kVkDecimal}, {Qt::Key_Slash, kVkDivide},
};

// Linear scan that returns the first match; 0 means "no code", so no table row may use 0.
template <size_t N>
uint16_t FindVk(const KeyPair (&table)[N], int key) {
    for (const KeyPair& pair : table) {
        if (pair.key == key) {
            return pair.vk;
        }
    }
    return 0;
}

// Returns the first row with this code, so row order decides the reverse direction: kVkTab gives
// Key_Tab, not Key_Backtab, and kVkDecimal gives Key_Period.
template <size_t N>
Qt::Key FindKey(const KeyPair (&table)[N], uint16_t vk) {
    for (const KeyPair& pair : table) {
        if (pair.vk == vk) {
            return pair.key;
        }
    }
    return Qt::Key_unknown;
}

// The checks run in a fixed order. Keypad operators come before the named and punctuation tables
// because Key_Plus, Key_Minus, Key_Period, Key_Slash and Key_Comma appear there too.
uint16_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt's letter keys are upper-case ASCII values.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<uint16_t>(key);  // the codes of letters and digits are their ASCII
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<uint16_t>(keypad ? kVkNumpad0 + (key - Qt::Key_0) : key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return static_cast<uint16_t>(kVkF1 + (key - Qt::Key_F1));
    }
    if (keypad) {
        if (const uint16_t vk = FindVk(kKeypadOperators, key)) {
            return vk;
        }
    }
    if (const uint16_t vk = FindVk(kNamedKeys, key)) {
        return vk;
    }
    // Only with Shift held: Shift with "!" becomes the digit '1', and the flag is added later.
    // Without Shift, "!" finds no row and gives 0.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (const uint16_t vk = FindVk(kShiftedDigits, key)) {
            return vk;
        }
    }
    // Both characters of a punctuation key share one code; Shift is kept only in the flags.
    return FindVk(kPunctuation, key);
}

}  // namespace

HotKey HotKeyFromQt(QKeyCombination key) {
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    // Returns {0, 0}, which every caller treats as "no hot key".
    if (modifiers.testFlag(Qt::MetaModifier)) {
        return {};  // the stored flags cannot say it
    }
    const uint16_t vk = VirtualKeyOf(key.key(), modifiers);
    if (vk == 0) {
        return {};
    }
    uint16_t flags = 0;
    // Backtab is Tab pressed with Shift, so it is stored as kVkTab plus the Shift flag even when
    // Qt reports no Shift modifier.
    if (modifiers.testFlag(Qt::ShiftModifier) || key.key() == Qt::Key_Backtab) {
        flags |= kHotKeyShift;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        flags |= kHotKeyCtrl;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        flags |= kHotKeyAlt;
    }
    return {vk, flags};
}

QKeySequence KeySequenceFromHotKey(uint16_t virtualKey, uint16_t modifiers) {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers qtModifiers;
    // Codes for letters and digits equal Qt's key values.
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        key = static_cast<Qt::Key>(virtualKey);
    } else if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) {
        key = static_cast<Qt::Key>(Qt::Key_0 + (virtualKey - kVkNumpad0));
        qtModifiers |= Qt::KeypadModifier;
    } else if (virtualKey >= kVkF1 && virtualKey <= kVkF24) {
        key = static_cast<Qt::Key>(Qt::Key_F1 + (virtualKey - kVkF1));
    } else if ((key = FindKey(kKeypadOperators, virtualKey)) != Qt::Key_unknown) {
        qtModifiers |= Qt::KeypadModifier;
    } else if ((key = FindKey(kNamedKeys, virtualKey)) == Qt::Key_unknown) {
        // A punctuation code comes back as its unshifted character, and the Shift flag is added
        // below, so a stored Shift plus Semicolon code reads as Shift+Semicolon.
        key = FindKey(kPunctuation, virtualKey);
    }
    // Code 0 and any code in no range or table end here with an empty sequence.
    if (key == Qt::Key_unknown) {
        return {};
    }
    if (modifiers & kHotKeyShift) {
        qtModifiers |= Qt::ShiftModifier;
    }
    if (modifiers & kHotKeyCtrl) {
        qtModifiers |= Qt::ControlModifier;
    }
    if (modifiers & kHotKeyAlt) {
        qtModifiers |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(qtModifiers, key));
}

// Returns -1 for presses with no code (Meta, or an unmapped key) without looking at the tools.
// Otherwise it splits the flags into the three booleans that FindHotKeyTool takes.
int FindHotKeyToolForKey(const CExternalToolArray& tools, const QKeyEvent& event) {
    const HotKey hotKey = HotKeyFromQt(event.keyCombination());
    if (hotKey.virtualKey == 0) {
        return -1;
    }
    return FindHotKeyTool(tools, hotKey.virtualKey, (hotKey.modifiers & kHotKeyShift) != 0,
                          (hotKey.modifiers & kHotKeyCtrl) != 0,
                          (hotKey.modifiers & kHotKeyAlt) != 0);
}
