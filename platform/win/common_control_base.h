// What every common control stands on: the state of each window kept by handle, the
// parent told of changes by WM_NOTIFY in the form it asked for, and the messages all of
// them answer alike. Only the units of platform/win include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/win/atoms.h"
#include "platform/win/common_controls.h"
#include "platform/win/control_registry.h"

namespace platform::win::common_control {

struct Control {
  explicit Control(platform::win::CommonControlKind kind) : kind(kind) {}
  virtual ~Control() = default;
  platform::win::CommonControlKind kind;
  HWND window = 0;
  bool unicodeNotify = true;  // the parent takes wide notifications
  HFONT font = 0;
};

inline platform::win::ControlRegistry<Control, platform::win::CommonControlDrawing>& R() {
  static platform::win::ControlRegistry<Control, platform::win::CommonControlDrawing> registry;
  return registry;
}

// The state of a window of the control kind T (whose kKind names it); null for another
// window. The kind is compared, not the type asked of the object: every message to a
// control looks its state up.
template <typename T>
std::shared_ptr<T> StateOf(HWND window) {
  std::shared_ptr<Control> control = R().Of(window);
  if (!control || control->kind != T::kKind) return nullptr;
  return std::static_pointer_cast<T>(std::move(control));
}

// The control's state from its creation to its WM_NCDESTROY.
void Attach(HWND window, std::shared_ptr<Control> control);
void Detach(HWND window);

platform::win::CommonControlDrawing Drawing();

// The default procedure of the window's character set.
LRESULT Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the parent takes wide notifications: its WM_NOTIFYFORMAT answer, else the
// kind of its window.
bool AskNotifyFormat(HWND window);

// Sends WM_NOTIFY with the header filled in to the parent; its answer (0 without one).
LRESULT Notify(HWND window, NMHDR& header, UINT code);

// The width of a text in the window's font.
int TextWidth(HWND window, const std::u16string& text);

// Messages every control answers the same way; true when handled.
bool CommonMessage(Control& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The mouse position a message carries.
POINT PointOf(LPARAM lParam);
bool ControlKeyDown();
DWORD StyleOf(HWND window);

template <typename Char>
std::u16string ToWide(const Char* text) {
  if (text == nullptr) return {};
  if constexpr (sizeof(Char) == 1) {
    return platform::AnsiToWide(text);
  } else {
    return text;
  }
}

template <typename Char>
bool IsCallback(const Char* text) {
  return reinterpret_cast<std::intptr_t>(text) == -1;
}

template <typename Char>
LRESULT CopyOut(const std::u16string& text, Char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  return static_cast<LRESULT>(platform::win::CopyTextOut(text, buffer, static_cast<std::size_t>(size)));
}

}  // namespace platform::win::common_control
