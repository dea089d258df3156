// Helpers for tests of the program's windows driven as a user drives them: the
// window a launcher's slot holds, clicks on controls, the clipboard's text, and the
// picture of a window against its expected PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "app/user_lists.h"
#include "app/window_base/dialog_launcher.h"
#include "platform/base/clock.h"
#include "platform/classlib/controls.h"
#include "platform/gdi/picture_compare.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/input_driver.h"
#include "platform/win/scroll.h"

namespace shell_test {

namespace input = platform::input_driver;

// The form of the launcher's slot, or null.
template <typename Form>
Form* SlotForm(const TDialogLauncher& launcher, TDialogSlot slot) {
  const HWND window = launcher.Slot(slot);
  return window != 0 && IsWindow(window) ? dynamic_cast<Form*>(TWinControl::FindControl(window)) : nullptr;
}

// A click a while after the last one, so that two are never a double click.
inline void Click(TWinControl& control, int x = 5, int y = 5) {
  if (platform::test_clock::IsFrozen()) platform::test_clock::Advance(GetDoubleClickTime() + 1);
  input::Click(control.Handle(), x, y, VK_LBUTTON);
  input::RunPending();
}

// Clicks into the edit, selects what it holds and types the text.
inline void TypeInto(TWinControl& edit, const std::u16string& text) {
  Click(edit);
  input::Key(VK_HOME);
  input::Chord({VK_SHIFT, VK_END});
  input::Type(text);
  input::RunPending();
}

inline std::u16string ClipboardText() {
  if (!OpenClipboard(0)) return u"<clipboard busy>";
  const std::u16string text = platform::win::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
  return text;
}

// The user's lists with the clock frozen (a day of 2025), which moves only as a test
// moves it.
class ShellWindowsTest : public UserListsTest {
 protected:
  void SetUp() override {
    UserListsTest::SetUp();
    platform::test_clock::Freeze(5000, 46000.25);
  }
  void TearDown() override {
    platform::test_clock::Release();
    UserListsTest::TearDown();
  }
};

// The rows of a window's picture (frame included) where its vertical scroll bar shows
// the thumb: between the arrows, along the bar's middle, the rows where neither of
// two neighbouring pixels is the track's highlight (the track is a checker of it);
// {-1, -1} when there are none.
inline std::pair<int, int> ShownThumb(const platform::gdi::Bitmap& picture, HWND window) {
  RECT outer{}, bar{};
  GetWindowRect(window, &outer);
  if (!platform::win::detail::ScrollBarOnScreen(window, SB_VERT, &bar)) return {-1, -1};
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const pellix_test::Bgra highlight{GetBValue(light), GetGValue(light), GetRValue(light), 255};
  const int x = (bar.left + bar.right) / 2 - outer.left;
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  std::pair<int, int> thumb{-1, -1};
  for (int y = bar.top + arrow - outer.top; y < bar.bottom - arrow - outer.top; ++y) {
    if (pellix_test::PixelOf(picture, x, y) == highlight ||
        pellix_test::PixelOf(picture, x + 1, y) == highlight)
      continue;
    if (thumb.first < 0) thumb.first = y;
    thumb.second = y;
  }
  return thumb;
}

// What a window shows after it scrolled is what painting it whole shows, frame and
// scroll bar included, and its vertical bar's thumb shows where the bar stands:
// empty, or what differs.
inline std::string ScrolledPictureIsWhole(HWND window) {
  input::RunPending();
  auto shown = platform::gdi::WholeWindowPicture(window);
  RedrawWindow(window, nullptr, 0, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  auto whole = platform::gdi::WholeWindowPicture(window);
  std::string fault = pellix_test::ComparePictures(*shown, *whole, 0);
  if (!fault.empty()) return "the picture differs from a whole repaint: " + fault;
  int start = 0, size = 0;
  if (!platform::win::detail::ScrollThumb(window, SB_VERT, &start, &size)) return "no thumb";
  RECT outer{}, bar{};
  GetWindowRect(window, &outer);
  platform::win::detail::ScrollBarOnScreen(window, SB_VERT, &bar);
  const int top = bar.top - outer.top + start, bottom = top + size - 1;
  const auto [first, last] = ShownThumb(*shown, window);
  if (std::abs(first - top) > 1 || std::abs(last - bottom) > 1) {
    return "the thumb shows at " + std::to_string(first) + ".." + std::to_string(last) +
           ", the bar stands at " + std::to_string(top) + ".." + std::to_string(bottom);
  }
  return "";
}

// The window's picture against tests/fixtures/app/<name>.
inline std::string Picture(TWinControl& window, const std::string& name) {
  input::RunPending();
  Application->ProcessMessages();
  auto picture = platform::gdi::WindowPicture(window.Handle());
  if (!picture) return "no picture";
  return pellix_test::CompareWithExpected(*picture, "../app/" + name, 2);
}

}  // namespace shell_test
