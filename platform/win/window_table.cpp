/*
 * Helpers shared by the window system's units: widening 8-bit text, keys for class names, sibling
 * lists, walks up and down the window tree, screen origins and rectangle arithmetic, and telling
 * listeners of windows that went. Every function named with Locked reads the window records and
 * expects the caller to hold gTableLock. NotifyGone and CurrentInput take the lock themselves.
 * NotifyGone releases the lock before calling out, so a listener may use the window system again.
 */
#include "platform/win/window_table.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/win/display.h"

namespace platform::win::window_table {

// A null pointer gives an empty string instead of being passed to the conversion.
std::u16string Wide(const char* text) { return text ? platform::AnsiToWide(text) : std::u16string(); }

// Class names: text or an integer atom.
std::u16string ClassKey(const char16_t* name) {
  // An empty key is what the find functions read as "any class".
  if (name == nullptr) return {};
  // An integer atom is turned into its registered name, so a class named by atom and the same
  // class named by text give the same key.
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    return platform::UpperCase(platform::win::AtomName(atom));
  }
  return platform::UpperCase(name);
}

// A parent handle that no longer finds a record falls back to the top-level list.
std::vector<HWND>& SiblingsLocked(const Window& window) {
  if (window.parent != 0) {
    auto parent = FindLocked(window.parent);
    if (parent) return parent->children;
  }
  return S().topLevel;
}

// Removes every copy of the handle; a handle that is not in the list leaves the list unchanged.
void Unlink(std::vector<HWND>& list, HWND handle) {
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

// The window and its descendants, parents before children.
void CollectTreeLocked(HWND handle, std::vector<HWND>& out) {
  auto window = FindLocked(handle);
  if (!window) return;
  out.push_back(handle);
  for (HWND child : window->children) CollectTreeLocked(child, out);
}

// The walk starts at the handle itself, so a window counts as its own descendant; IsChild excludes
// that case.
bool IsDescendantLocked(HWND ancestor, HWND handle) {
  for (auto window = FindLocked(handle); window; window = FindLocked(window->parent)) {
    if (window->handle == ancestor) return true;
  }
  return false;
}

// Stops with true at the first top-level window. A parent handle that finds no record ends the
// walk with false.
bool VisibleLocked(const Window& window) {
  for (const Window* w = &window; w != nullptr;) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->parent == 0) return true;
    auto parent = FindLocked(w->parent);
    w = parent.get();
  }
  return false;
}

// Each ancestor adds its own position and its client offset. Example: a child at left 10 in a
// top-level parent at left 100 with client.left 4 gives x = 10 + 100 + 4 = 114.
POINT OriginLocked(const Window& window) {
  POINT origin{window.rect.left, window.rect.top};
  for (auto parent = FindLocked(window.parent); parent; parent = FindLocked(parent->parent)) {
    origin.x += parent->rect.left + parent->client.left;
    origin.y += parent->rect.top + parent->client.top;
  }
  return origin;
}

POINT ClientOriginLocked(const Window& window) {
  POINT origin = OriginLocked(window);
  return POINT{origin.x + window.client.left, origin.y + window.client.top};
}

// Example: client {4, 20, 104, 220} gives {0, 0, 100, 200}.
RECT ClientRectOf(const Window& window) {
  return RECT{0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
}

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The listeners are copied under the lock and called after it is released, because a listener may
// call back into the window system.
void NotifyGone(const std::vector<HWND>& gone) {
  std::vector<void (*)(HWND)> listeners;
  {
    const platform::MutexLock guard(gTableLock);
    listeners = S().goneListeners;
  }
  for (HWND handle : gone) {
    for (auto listener : listeners) listener(handle);
    platform::win::detail::NotifyDisplayGone(handle);
  }
}

// A thread with no entry gets zero focus and zero active window. No entry is created for it.
ThreadInput CurrentInput() {
  const platform::MutexLock guard(gTableLock);
  auto found = S().input.find(platform::win::ThisThreadId());
  return found == S().input.end() ? ThreadInput{} : found->second;
}

// A rectangle of zero or negative width or height counts as empty.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// What of a rectangle lies in the window's client area: its update area never reaches
// the frame, where the scroll bars are.
RECT WithinClient(const Window& window, const RECT& r) {
  // When the rectangle misses the client area, the result has left >= right or top >= bottom,
  // which Empty reports as empty.
  const RECT client = ClientRectOf(window);
  return RECT{std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
              std::min(r.bottom, client.bottom)};
}

}  // namespace platform::win::window_table
