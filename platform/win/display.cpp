#include "platform/win/display.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/atoms.h"
#include "platform/win/window.h"

namespace {

std::atomic<platform::win::DisplayBackend*> gBackend{nullptr};

std::mutex gScreenLock;
platform::win::ScreenLayout gScreen = platform::win::HeadlessScreen();

std::mutex gOffLock;
std::map<HWND, int> gOff;  // the windows kept off, with the process that shows each (or 0)

}  // namespace

platform::win::ScreenLayout platform::win::HeadlessScreen() {
  const RECT whole{0, 0, kScreenWidth, kScreenHeight};
  return ScreenLayout{SIZE{kScreenWidth, kScreenHeight}, {ScreenMonitor{whole, whole}}};
}

platform::win::ScreenLayout platform::win::CurrentScreen() {
  std::lock_guard guard(gScreenLock);
  return gScreen;
}

void platform::win::SetScreen(ScreenLayout layout) {
  if (layout.monitors.empty()) layout = HeadlessScreen();
  std::lock_guard guard(gScreenLock);
  gScreen = std::move(layout);
}

void platform::win::SetDisplayBackend(DisplayBackend* backend) { gBackend.store(backend); }

platform::win::DisplayBackend* platform::win::CurrentDisplayBackend() { return gBackend.load(); }

void platform::win::detail::NotifyDisplayChanged(HWND window) {
  if (auto* backend = gBackend.load()) backend->WindowChanged(window);
}

void platform::win::detail::NotifyCursorChanged(HCURSOR cursor) {
  if (auto* backend = gBackend.load()) backend->CursorChanged(cursor);
}

void platform::win::KeepOffDisplay(HWND window, int shownBy) {
  {
    std::lock_guard guard(gOffLock);
    gOff[window] = shownBy;
  }
  // The display looks for the other program's window, to tell the stand-in of its changes.
  if (shownBy > 0) detail::NotifyDisplayChanged(window);
}

namespace {
constexpr char16_t kModalLoop[] = u"PellixModalLoop";
}  // namespace

void platform::win::SetModalLoop(HWND window, bool running) {
  if (running) {
    SetPropW(window, kModalLoop, 1);
  } else {
    RemovePropW(window, kModalLoop);
  }
}

bool platform::win::InModalLoop(HWND window) { return GetPropW(window, kModalLoop) != 0; }

UINT platform::win::ShownWindowChangedMessage() {
  static const UINT message = RegisterWindowMessageW(u"PellixShownWindowChanged");
  return message;
}

bool platform::win::KeptOffDisplay(HWND window) {
  std::lock_guard guard(gOffLock);
  return gOff.count(window) != 0;
}

int platform::win::ProcessShowing(HWND window) {
  std::lock_guard guard(gOffLock);
  auto found = gOff.find(window);
  return found == gOff.end() ? 0 : found->second;
}

bool platform::win::ShownPlace(HWND window, RECT& rect) {
  if (window == 0 || !IsWindowVisible(window) || (KeptOffDisplay(window) && ProcessShowing(window) <= 0))
    return false;
  return GetWindowRect(window, &rect) != FALSE;
}

bool platform::win::EmbedShownWindow(HWND host, HWND standIn, const RECT& area) {
  auto* backend = gBackend.load();
  return backend != nullptr && backend->Embed(host, standIn, area);
}

void platform::win::detail::NotifyDisplayGone(HWND window) {
  {
    std::lock_guard guard(gOffLock);
    gOff.erase(window);
  }
  if (auto* backend = gBackend.load()) backend->WindowGone(window);
}

void platform::win::detail::NotifyDisplayBroughtForward(HWND window) {
  if (auto* backend = gBackend.load()) backend->WindowBroughtForward(window);
}

void platform::win::detail::PumpDisplay() {
  if (auto* backend = gBackend.load()) backend->Pump();
}

bool platform::win::detail::RingDisplayBell() {
  auto* backend = gBackend.load();
  if (backend == nullptr) return false;
  backend->Bell();
  return true;
}
