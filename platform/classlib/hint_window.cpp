/*
 * Implements the hint window and a registry that tells a live hint record from any other address.
 * Each THintInfo puts its address into a per-thread set when built and takes it out when
 * destroyed, so IsHintInfo answers true only for records alive on the calling thread. The window
 * measures text through a screen DC with its font selected. ActivateHint sizes and places it from
 * a rectangle CalcHintRect made and keeps it on the monitor. The activating_ flag stops Dispatch
 * from resizing the window again when ActivateHint sets the caption.
 */
#include "platform/classlib/hint_window.h"

#include <algorithm>
#include <set>

#include "platform/base/scope_exit.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/metrics.h"

namespace {

// The set is per thread, so a record made on another thread is never found here.
std::set<const void*>& LiveHintInfos() {
  thread_local std::set<const void*> infos;
  return infos;
}

THintWindow* NewHintWindow(TComponent* owner) { return new THintWindow(owner); }

}  // namespace

// The walk starts at the class itself, so a class inherits from itself; reaching a class with no
// parent without a match answers false.
bool THintWindowClass::InheritsFrom(const THintWindowClass& ancestor) const {
  for (const THintWindowClass* c = this; c != nullptr; c = c->parent_) {
    if (c == &ancestor) return true;
  }
  return false;
}

THintInfo::THintInfo() { LiveHintInfos().insert(this); }
THintInfo::~THintInfo() { LiveHintInfos().erase(this); }

bool IsHintInfo(const void* data) { return data != nullptr && LiveHintInfos().count(data) != 0; }

const THintWindowClass& THintWindow::Class() {
  // A function-local static is built on first use, so it exists before HintWindowClass below reads
  // its address, whatever order files are initialised in.
  static const THintWindowClass type("THintWindow", nullptr, NewHintWindow);
  return type;
}

const THintWindowClass* HintWindowClass = &THintWindow::Class();

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetVisible(false);
  SetColor(clInfoBk);
  Font().Assign(&Screen().HintFont());
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Only the popup and border styles are kept. The tool-window style keeps the hint off the
  // taskbar and top-most keeps it above other windows.
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WndParent = 0;
}

HDC THintWindow::BeginMeasure() {
  HDC dc = GetDC(0);
  SelectObject(dc, Font().Handle());
  return dc;
}

void THintWindow::EndMeasure(HDC dc) { ReleaseDC(0, dc); }

// DT_CALCRECT measures without drawing, wrapping at maxWidth and setting the rectangle's bottom to
// the text's height. The margins are then added: text measured 100 by 13 gives {0, 0, 106, 15},
// and ActivateHint makes that 19 tall.
RECT THintWindow::CalcHintRect(int maxWidth, const std::string& hint, void*) {
  RECT rect{0, 0, maxWidth, 0};
  HDC dc = BeginMeasure();
  DrawTextA(dc, hint.c_str(), -1, &rect, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  EndMeasure(dc);
  rect.right += 6;
  rect.bottom += 2;
  return rect;
}

void THintWindow::ActivateHint(RECT rect, const std::string& hint) {
  // The previous value is saved and restored by the ScopeExit, even on an exception, so a nested
  // activation does not clear the flag for the outer one.
  bool wasActivating = activating_;
  activating_ = true;
  {
    const platform::ScopeExit restoreActivating([&] { activating_ = wasActivating; });
    SetCaption(hint);
    rect.bottom += 4;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Kept on the screen: moved left or up where it would pass the right or bottom
    // edge, then right or down where it would start before the left or top edge.
    const RECT monitor = platform::win::MonitorAreaAt(rect);
    // For example, a monitor from 0 to 1920, width 200 and left 1800 gives min(1800, 1720) = 1720.
    // A hint wider than the monitor ends at monitor.left.
    int left = std::max<int>(monitor.left, std::min<int>(rect.left, monitor.right - width));
    int top = std::max<int>(monitor.top, std::min<int>(rect.top, monitor.bottom - height));
    SetBounds(left, top, width, height);
    // SWP_NOACTIVATE shows the hint without taking focus from the window under the cursor.
    SetWindowPos(Handle(), HWND_TOPMOST, left, top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
  }
}

void THintWindow::ActivateHintData(RECT rect, const std::string& hint, void*) { ActivateHint(rect, hint); }

void THintWindow::ReleaseHandle() { DestroyHandle(); }

RECT THintWindow::PaintBackground() {
  RECT rect = ClientRect();
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(rect);
  Canvas().Font().SetColor(Screen().HintFont().Color());
  // The canvas's font must be selected into the DC before SetBkMode, and transparent mode keeps
  // the text from painting a box over the filled background.
  Canvas().RequiredState(csHandleValid | csFontValid);
  SetBkMode(Canvas().Handle(), TRANSPARENT);
  return RECT{rect.left + 2, rect.top + 2, rect.right, rect.bottom};
}

void THintWindow::Paint() {
  RECT rect = PaintBackground();
  std::string text = Caption();
  DrawTextA(Canvas().Handle(), text.c_str(), -1, &rect, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

void THintWindow::Dispatch(TMessage& message) {
  TCustomControl::Dispatch(message);
  // The base dispatch runs first, so Caption already holds the new text.
  if (message.Msg != CM_TEXTCHANGED || activating_) return;
  // A text set from outside sizes the window to it.
  std::string text = Caption();
  SIZE size{};
  HDC dc = BeginMeasure();
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  EndMeasure(dc);
  SetBounds(Left(), Top(), size.cx + 6, size.cy + 6);
}
