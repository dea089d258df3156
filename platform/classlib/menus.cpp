/*
 * Packs a virtual-key code and Shift, Ctrl and Alt flags into one TShortCut, and turns a TShortCut
 * back into menu text such as "Ctrl+F5". Common keys get fixed names, and any other key takes its
 * name from the keyboard layout.
 */
#include "platform/classlib/menus.h"

#include "platform/base/text.h"
#include "platform/win/keyboard.h"

TShortCut ShortCut(WORD key, TShiftState shift) {
  // The high byte of a TShortCut holds the modifier bits, so a key code above 0xFF cannot be
  // stored and gives scNone.
  if (key & 0xFF00) return scNone;
  TShortCut result = key;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

namespace {

// The key's own name when it has no fixed text.
std::string SpecialName(TShortCut shortCut) {
  // GetKeyNameTextW expects the scan code in bits 16 to 23 of its argument, hence the shift by 16;
  // when it fails it returns 0 and the name is empty.
  UINT scan = MapVirtualKeyW(shortCut & 0xFF, MAPVK_VK_TO_VSC);
  char16_t name[256];
  int length = GetKeyNameTextW(static_cast<LONG>(scan << 16), name, 256);
  return length > 0 ? platform::WideToAnsi(std::u16string_view(name, length)) : std::string();
}

}  // namespace

std::string ShortCutToText(TShortCut shortCut) {
  static const char* const kMoveKeys[] = {"Space", "PgUp", "PgDn",  "End", "Home",
                                          "Left",  "Up",   "Right", "Down"};
  int key = shortCut & 0xFF;
  std::string name;
  if (key == 0x08) {
    name = "BkSp";
  } else if (key == 0x09) {
    name = "Tab";
  } else if (key == 0x0D) {
    name = "Enter";
  } else if (key == 0x1B) {
    name = "Esc";
  } else if (key >= 0x20 && key <= 0x28) {
    // Keys 0x20 to 0x28 index the table in order, for example 0x21 gives "PgUp".
    name = kMoveKeys[key - 0x20];
  } else if (key == 0x2D) {
    name = "Ins";
  } else if (key == 0x2E) {
    name = "Del";
  } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    name = std::string(1, static_cast<char>(key));
  } else if (key >= 0x60 && key <= 0x69) {
    // Keypad digits map to plain digits, for example 0x65 gives "5".
    name = std::string(1, static_cast<char>('0' + key - 0x60));
  } else if (key >= 0x70 && key <= 0x87) {
    // 0x70 gives "F1" and 0x87 gives "F24".
    name = "F" + std::to_string(key - 0x6F);
  } else {
    name = SpecialName(shortCut);
  }
  // A key with no name gives empty text, whatever modifiers are set.
  if (name.empty()) return {};
  std::string prefix;
  if (shortCut & scShift) prefix += "Shift+";
  if (shortCut & scCtrl) prefix += "Ctrl+";
  if (shortCut & scAlt) prefix += "Alt+";
  return prefix + name;
}
