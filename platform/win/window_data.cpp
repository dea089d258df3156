/*
 * Reads and writes what a window record holds: the fixed longs, the class's extra bytes, the text
 * and the properties. GetLongImpl and StoreLong reach the record through LockedWindow. SetLongImpl
 * then tells the display, with no lock held, about the longs that change how a window is shown.
 * Text is not stored here: it goes to the window's procedure as WM_SETTEXT and WM_GETTEXT.
 * Properties live in a map from atom to handle, one per window and one for the desktop, all
 * guarded by gTableLock.
 */
#include "platform/win/window_data.h"

#include <cstring>
#include <map>

#include "platform/base/errors.h"
#include "platform/win/atoms.h"
#include "platform/win/display.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

namespace {

// Returns 0 both for an unknown handle and for an index that fits no value; only the second sets
// ERROR_INVALID_INDEX. Styles pass through LONG, so a style with the top bit set, such as
// WS_POPUP, comes back negative.
LONG_PTR GetLongImpl(HWND handle, int index) {
  const LockedWindow window(handle);
  if (!window) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc);
    case GWL_HINSTANCE:
      return window->instance;
    case GWL_HWNDPARENT:
      // A child reports its parent. A top-level window, whose parent is 0, reports its owner,
      // which may also be 0.
      return window->parent ? window->parent : window->owner;
    case GWL_ID:
      return window->id;
    case GWL_STYLE:
      return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->exStyle);
    case GWL_USERDATA:
      return window->userData;
    default:
      break;
  }
  // An offset too near the end for a full LONG_PTR may still hold a LONG. With an 8-byte LONG_PTR,
  // a 4-byte LONG and 12 extra bytes, offset 4 reads 8 bytes, offset 8 reads a LONG, and offset 10
  // fails.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG) <= window->extra.size()) {
      LONG value;
      std::memcpy(&value, window->extra.data() + index, sizeof(value));
      return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value;
  std::memcpy(&value, window->extra.data() + index, sizeof(value));
  return value;
}

// Returns the previous value, or 0 for an unknown handle or an index that fits nothing. width is
// sizeof(LONG) for the narrow setters and sizeof(LONG_PTR) for the Ptr ones.
LONG_PTR StoreLong(HWND handle, int index, LONG_PTR value, bool unicode, std::size_t width) {
  LockedWindow window(handle);
  if (!window) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(window->proc);
      window->proc = reinterpret_cast<WNDPROC>(value);
      // A new procedure also resets the stub and the window's Unicode state from the procedure and
      // the caller's form. Every procedure change counts up gWindowChanges.
      window->stub = StubOf(window->proc);
      window->unicode = ProcIsUnicode(window->proc, unicode);
      ++gWindowChanges;
      return old;
    case GWL_HINSTANCE:
      old = window->instance;
      window->instance = static_cast<HINSTANCE>(value);
      return old;
    case GWL_HWNDPARENT:
      if (window->parent != 0) {
        // For a child, GWL_HWNDPARENT changes the parent, not the owner. The record's lock is
        // dropped before SetParent, and SetParent's result is returned.
        window.Unlock();
        return SetParent(handle, static_cast<HWND>(value));
      }
      old = window->owner;
      window->owner = static_cast<HWND>(value);
      return old;
    case GWL_ID:
      old = window->id;
      window->id = value;
      return old;
    case GWL_STYLE: {
      old = static_cast<LONG>(window->style);
      bool wasVisible = window->style & WS_VISIBLE;
      window->style = static_cast<DWORD>(value);
      // Only the step from hidden to visible marks the whole client area and the frame for
      // painting, as ShowWindow does. Hiding by style leaves paint state alone.
      if (!wasVisible && (window->style & WS_VISIBLE)) {
        window->hasUpdate = true;
        window->frameDirty = true;
        window->update = ClientRectOf(*window);
      }
      return old;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG>(window->exStyle);
      window->exStyle = static_cast<DWORD>(value);
      return old;
    case GWL_USERDATA:
      old = window->userData;
      window->userData = value;
      return old;
    default:
      break;
  }
  // Writing never falls back to a shorter value: the full width must fit. A pointer-width write at
  // offset 8 of 12 extra bytes fails where the read succeeds.
  if (index < 0 || static_cast<std::size_t>(index) + width > window->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (width == sizeof(LONG)) {
    LONG oldValue, newValue = static_cast<LONG>(value);
    std::memcpy(&oldValue, window->extra.data() + index, width);
    std::memcpy(window->extra.data() + index, &newValue, width);
    return oldValue;
  }
  std::memcpy(&old, window->extra.data() + index, width);
  std::memcpy(window->extra.data() + index, &value, width);
  return old;
}

// Styles and owner decide how the display shows a top-level window.
LONG_PTR SetLongImpl(HWND handle, int index, LONG_PTR value, bool unicode, std::size_t width) {
  LONG_PTR old = StoreLong(handle, index, value, unicode, width);
  if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWL_HWNDPARENT) {
    platform::win::detail::NotifyDisplayChanged(handle);
  }
  return old;
}

// The property table of a window (the desktop's own for the desktop); null, with
// ERROR_INVALID_WINDOW_HANDLE, when the handle names no window.
std::map<ATOM, HANDLE>* PropsLocked(HWND handle) REQUIRES(gTableLock) {
  if (handle == kDesktop) return &S().desktopProps;
  auto window = FindNamedLocked(handle);
  return window ? &window->props : nullptr;
}

template <typename Char>
HANDLE PropImpl(HWND handle, const Char* name, bool remove) {
  // The atom is looked up before gTableLock is taken, and a name with no atom has no property. A
  // stored 0 reads the same as a missing property. Removing returns the value it removed.
  ATOM atom = platform::win::AtomOf(name, false);
  const platform::MutexLock guard(gTableLock);
  auto* props = PropsLocked(handle);
  if (!props || atom == 0) return 0;
  auto found = props->find(atom);
  if (found == props->end()) return 0;
  HANDLE value = found->second;
  if (remove) props->erase(found);
  return value;
}

template <typename Char>
BOOL SetPropImpl(HWND handle, const Char* name, HANDLE value) {
  // The window is checked before AtomOf may create an atom, so an unknown handle adds none. It is
  // checked again under the lock, since it can be destroyed in between. A property that already
  // has this name is overwritten.
  if (handle != kDesktop && !Known(handle)) return FALSE;
  ATOM atom = platform::win::AtomOf(name, true);
  if (atom == 0) return FALSE;
  const platform::MutexLock guard(gTableLock);
  auto* props = PropsLocked(handle);
  if (!props) return FALSE;
  (*props)[atom] = value;
  return TRUE;
}

}  // namespace

// The W and A getters are identical. The setters differ only in the Unicode flag, which
// GWL_WNDPROC uses, and in the width written.
LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetLongImpl(window, index); }
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetLongImpl(window, index); }
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetLongImpl(window, index, value, true, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return SetLongImpl(window, index, value, false, sizeof(LONG_PTR));
}
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetLongImpl(window, index)); }
LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetLongImpl(window, index)); }
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetLongImpl(window, index, value, true, sizeof(LONG)));
}
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetLongImpl(window, index, value, false, sizeof(LONG)));
}

BOOL SetWindowTextW(HWND window, const char16_t* text) {
  if (!Known(window)) return FALSE;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}
BOOL SetWindowTextA(HWND window, const char* text) {
  if (!Known(window)) return FALSE;
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}
int GetWindowTextW(HWND window, char16_t* buffer, int size) {
  // The buffer is emptied before any check, so the caller gets an empty string even when the
  // handle is unknown. The procedure's answer is returned as the count.
  if (buffer && size > 0) buffer[0] = 0;
  if (!Known(window) || size <= 0) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextA(HWND window, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (!Known(window) || size <= 0) return 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextLengthW(HWND window) {
  return Known(window) ? static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
int GetWindowTextLengthA(HWND window) {
  return Known(window) ? static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetPropW(HWND window, const char16_t* name, HANDLE value) { return SetPropImpl(window, name, value); }
BOOL SetPropA(HWND window, const char* name, HANDLE value) { return SetPropImpl(window, name, value); }
HANDLE GetPropW(HWND window, const char16_t* name) { return PropImpl(window, name, false); }
HANDLE GetPropA(HWND window, const char* name) { return PropImpl(window, name, false); }
HANDLE RemovePropW(HWND window, const char16_t* name) { return PropImpl(window, name, true); }
HANDLE RemovePropA(HWND window, const char* name) { return PropImpl(window, name, true); }
