/*
 * Implements the window-tree API (parents, owners, sibling z-order, dialog items, enumeration and
 * find by class and name) over the records in the window table. Each entry point takes gTableLock
 * itself, either through MutexLock or LockedWindow. The enumerators copy the handles they need
 * under the lock and call the callback after it is released, checking IsWindow again because a
 * window may go in between. FindWindow looks in this process's top-level windows first and asks
 * the remote-window lookup only when none matches.
 */
#include "platform/win/window_tree.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/win/remote_windows.h"
#include "platform/win/window.h"
#include "platform/win/window_table.h"

using namespace platform::win::window_table;  // the window records every unit works on

namespace {

// A null name matches any window. A given name must match the text exactly, including case.
bool NameMatches(const std::u16string& actual, const char16_t* wanted) {
  return wanted == nullptr || actual == wanted;
}

// A parent of 0 or the desktop means the top-level list. Any other parent must be known, or the
// result is 0 with ERROR_INVALID_WINDOW_HANDLE. A nonzero `after` that is not in the list gives 0.
// The search starts just past `after` and skips windows being destroyed. The class name is
// upper-cased to match the upper-cased key.
HWND FindWindowImpl(HWND parent, HWND after, const std::u16string& classKey, const char16_t* windowName) {
  const platform::MutexLock guard(gTableLock);
  const std::vector<HWND>* list = &S().topLevel;
  if (parent != 0 && parent != kDesktop) {
    auto window = FindNamedLocked(parent);
    if (!window) return 0;
    list = &window->children;
  }
  auto it = list->begin();
  if (after != 0) {
    it = std::find(list->begin(), list->end(), after);
    if (it == list->end()) return 0;
    ++it;
  }
  for (; it != list->end(); ++it) {
    auto window = FindLocked(*it);
    if (!window || window->destroying) continue;
    if (!classKey.empty() && platform::UpperCase(window->cls->name) != classKey) continue;
    if (!NameMatches(window->text, windowName)) continue;
    return window->handle;
  }
  return 0;
}

// A top-level window of this process first, then one of another process of the user.
HWND FindTopLevel(const std::u16string& classKey, const char16_t* windowName) {
  HWND local = FindWindowImpl(0, 0, classKey, windowName);
  return local != 0 ? local : platform::win::detail::FindRemoteWindow(classKey, windowName);
}

}  // namespace

// A filter of 0 matches every window without taking the lock. Otherwise the filter window itself
// also matches.
bool platform::win::detail::MatchesFilter(HWND handle, HWND filter) {
  if (filter == 0) return true;
  const platform::MutexLock guard(gTableLock);
  return IsDescendantLocked(filter, handle);
}

HWND platform::win::detail::FindLocalTopLevel(const std::u16string& classKey, const char16_t* windowName) {
  return FindWindowImpl(0, 0, classKey, windowName);
}

// Returns a copy, so the caller may walk it after the lock is released.
std::vector<HWND> platform::win::detail::TopLevelWindows() {
  const platform::MutexLock guard(gTableLock);
  return S().topLevel;
}

// An unknown handle gives 0 with ERROR_INVALID_WINDOW_HANDLE.
HWND GetParent(HWND handle) {
  const LockedWindow window(handle);
  return window ? ParentOrOwnerLocked(*window) : 0;
}

// Rejects a new parent that finds no record, and one inside the window's own subtree. That
// includes the window itself, because IsDescendantLocked counts a window as its own descendant.
// The old parent comes back as kDesktop for a top-level window.
HWND SetParent(HWND handle, HWND newParent) {
  const LockedWindow window(handle);
  if (!window) return 0;
  if ((newParent != 0 && newParent != kDesktop && !FindLocked(newParent)) ||
      (newParent != 0 && IsDescendantLocked(handle, newParent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND old = window->parent ? window->parent : kDesktop;
  // The window must leave its old sibling list before `parent` changes, because SiblingsLocked
  // picks the list from `parent`.
  Unlink(SiblingsLocked(*window), handle);
  window->parent = newParent == kDesktop ? 0 : newParent;
  if (window->parent != 0) {
    // A new child goes to the end of the children, which is the bottom of the z-order. A window
    // that becomes top-level goes to the top.
    FindLocked(window->parent)->children.push_back(handle);
  } else {
    S().topLevel.insert(S().topLevel.begin(), handle);
  }
  return old;
}

HWND GetWindow(HWND handle, UINT command) {
  // The desktop has no record of its own, so its first child is read straight from the top-level
  // list.
  if (handle == kDesktop && command == GW_CHILD) {
    const platform::MutexLock guard(gTableLock);
    return S().topLevel.empty() ? 0 : S().topLevel.front();
  }
  const LockedWindow window(handle);
  if (!window) return 0;
  if (command == GW_OWNER) return window->owner;
  if (command == GW_CHILD) return window->children.empty() ? 0 : window->children.front();
  // Every other command is answered from the window's position in its own sibling list.
  auto& siblings = SiblingsLocked(*window);
  auto it = std::find(siblings.begin(), siblings.end(), handle);
  switch (command) {
    case GW_HWNDFIRST:
      return siblings.empty() ? 0 : siblings.front();
    case GW_HWNDLAST:
      return siblings.empty() ? 0 : siblings.back();
    case GW_HWNDNEXT:
      // The last sibling (bottom of the z-order) has no next window, so the result is 0.
      return (it == siblings.end() || it + 1 == siblings.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.end() || it == siblings.begin()) ? 0 : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

// GA_PARENT gives the parent, or kDesktop for a top-level window. Every other flag walks up to the
// top-level ancestor, which is the window itself when it is top-level.
HWND GetAncestor(HWND handle, UINT flags) {
  const platform::MutexLock guard(gTableLock);
  auto window = FindNamedLocked(handle);
  if (!window) return 0;
  if (flags == GA_PARENT) return window->parent ? window->parent : kDesktop;
  while (window->parent != 0) window = FindLocked(window->parent);
  return window->handle;
}

// A window is not its own child, even though IsDescendantLocked counts it as its own descendant.
BOOL IsChild(HWND parent, HWND handle) {
  const platform::MutexLock guard(gTableLock);
  return parent != handle && IsDescendantLocked(parent, handle);
}

// The stored id is LONG_PTR and is cast down to int.
int GetDlgCtrlID(HWND handle) {
  const LockedWindow window(handle);
  if (!window) return 0;
  return static_cast<int>(window->id);
}

// Looks only at direct children, in z-order, and returns the first one whose id matches.
HWND GetDlgItem(HWND dialog, int id) {
  const platform::MutexLock guard(gTableLock);
  auto window = FindNamedLocked(dialog);
  if (!window) return 0;
  for (HWND child : window->children) {
    auto c = FindLocked(child);
    if (c && c->id == id) return child;
  }
  return 0;
}

// A parent of 0 or the desktop enumerates every window in every top-level tree. Otherwise the
// parent itself is dropped from the front of its collected tree. The result is TRUE even when the
// callback stops early or the parent is unknown.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> tree;
  {
    const platform::MutexLock guard(gTableLock);
    if (parent == 0 || parent == kDesktop) {
      for (HWND top : S().topLevel) CollectTreeLocked(top, tree);
    } else {
      CollectTreeLocked(parent, tree);
      if (!tree.empty()) tree.erase(tree.begin());
    }
  }
  for (HWND h : tree) {
    if (IsWindow(h) && !proc(h, lParam)) break;
  }
  return TRUE;
}

// Only top-level windows of the thread are included. The result is FALSE when the callback stops
// the walk or when the thread has none.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    const platform::MutexLock guard(gTableLock);
    for (HWND top : S().topLevel) {
      auto w = FindLocked(top);
      if (w && w->thread == threadId) list.push_back(top);
    }
  }
  for (HWND h : list) {
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  }
  return list.empty() ? FALSE : TRUE;
}

HWND FindWindowW(const char16_t* className, const char16_t* windowName) {
  return FindTopLevel(ClassKey(className), windowName);
}

// An integer atom is passed through as it stands, without widening. A null window name stays null,
// meaning any name, rather than becoming an empty name.
HWND FindWindowA(const char* className, const char* windowName) {
  std::u16string key = IS_INTRESOURCE(className) ? ClassKey(reinterpret_cast<const char16_t*>(className))
                                                 : ClassKey(Wide(className).c_str());
  std::u16string name = Wide(windowName);
  return FindTopLevel(key, windowName ? name.c_str() : nullptr);
}

// Unlike FindWindowW, this never falls back to other processes.
HWND FindWindowExW(HWND parent, HWND childAfter, const char16_t* className, const char16_t* windowName) {
  return FindWindowImpl(parent, childAfter, ClassKey(className), windowName);
}
