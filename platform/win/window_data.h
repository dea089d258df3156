// What a window holds for its program: its longs (styles, id, procedure, user data
// and the class's extra bytes), its text and its properties.
#pragma once

#include "platform/base/types.h"

// Window long indexes.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;
inline constexpr int GWL_HWNDPARENT = -8;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int GWLP_WNDPROC = GWL_WNDPROC;
inline constexpr int GWLP_USERDATA = GWL_USERDATA;

// Window longs: the fixed indexes above, or byte offsets into the class's extra bytes.
// Setting GWL_WNDPROC with the W (A) form makes the window Unicode (ANSI).
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG GetWindowLongW(HWND window, int index);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG SetWindowLongA(HWND window, int index, LONG value);

// Text, through WM_SETTEXT / WM_GETTEXT as the platform does.
BOOL SetWindowTextW(HWND window, const char16_t* text);
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextW(HWND window, char16_t* buffer, int size);
int GetWindowTextA(HWND window, char* buffer, int size);
int GetWindowTextLengthW(HWND window);
int GetWindowTextLengthA(HWND window);

// Properties, named by text or by an integer atom.
BOOL SetPropW(HWND window, const char16_t* name, HANDLE value);
BOOL SetPropA(HWND window, const char* name, HANDLE value);
HANDLE GetPropW(HWND window, const char16_t* name);
HANDLE GetPropA(HWND window, const char* name);
HANDLE RemovePropW(HWND window, const char16_t* name);
HANDLE RemovePropA(HWND window, const char* name);
