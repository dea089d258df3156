// The window tree: parents and children, owners, the z-order of siblings (top
// first), and finding windows by class and name.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// Family.
HWND GetParent(HWND window);
HWND SetParent(HWND window, HWND newParent);
HWND GetWindow(HWND window, UINT command);
HWND GetAncestor(HWND window, UINT flags);
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
BOOL IsChild(HWND parent, HWND window);
int GetDlgCtrlID(HWND window);
HWND GetDlgItem(HWND dialog, int id);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
HWND FindWindowW(const char16_t* className, const char16_t* windowName);
HWND FindWindowA(const char* className, const char* windowName);
HWND FindWindowExW(HWND parent, HWND childAfter, const char16_t* className, const char16_t* windowName);

namespace platform::win {

namespace detail {

// Whether a window is the filter window or one of its descendants.
bool MatchesFilter(HWND window, HWND filter);

// A top-level window of this process by upper-cased class (empty: any) and name.
HWND FindLocalTopLevel(const std::u16string& classKey, const char16_t* windowName);

// The top-level windows of this process, top of the z-order first.
std::vector<HWND> TopLevelWindows();

}  // namespace detail

}  // namespace platform::win
