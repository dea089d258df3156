/*
 * Holds the display's shared state: the installed backend, the screen layout, the windows kept off
 * the display and the timing of a started program. Each guarded by its own lock, which is let go
 * before the backend is called. Each call into the backend goes through a `Use` of the installed
 * holder and does nothing when none is installed, so `SetDisplayBackend` can wait for callers
 * still inside the old backend. Started-program state only records ticks; `StartedProgramsSettled`
 * judges it against the two bounds from the header.
 */
#include "platform/win/display.h"

#include <map>
#include <optional>
#include <utility>

#include "platform/base/clock.h"
#include "platform/base/installed.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/atoms.h"
#include "platform/win/window.h"
#include "platform/win/window_focus.h"

namespace {

// A function-local static is built on first use, so a call made while other statics are still
// being set up still finds the holder.
platform::Installed<platform::win::DisplayBackend>& Backend() {
  static platform::Installed<platform::win::DisplayBackend> backend;
  return backend;
}
using BackendCall = platform::Installed<platform::win::DisplayBackend>::Use;

platform::Mutex gScreenLock;
platform::win::ScreenLayout gScreen GUARDED_BY(gScreenLock) = platform::win::HeadlessScreen();

platform::Mutex gOffLock;
std::map<HWND, int> gOff
    GUARDED_BY(gOffLock);  // the windows kept off, with the process that shows each (or 0)

}  // namespace

platform::win::ScreenLayout platform::win::HeadlessScreen() {
  const RECT whole{0, 0, kScreenWidth, kScreenHeight};
  return ScreenLayout{SIZE{kScreenWidth, kScreenHeight}, {ScreenMonitor{whole, whole}}};
}

platform::win::ScreenLayout platform::win::CurrentScreen() {
  const platform::MutexLock guard(gScreenLock);
  return gScreen;
}

void platform::win::SetScreen(ScreenLayout layout) {
  // An empty layout becomes the headless screen, keeping the rule that `monitors` is never empty.
  if (layout.monitors.empty()) layout = HeadlessScreen();
  const platform::MutexLock guard(gScreenLock);
  gScreen = std::move(layout);
}

void platform::win::SetDisplayBackend(DisplayBackend* backend) { Backend().Set(backend); }

platform::win::DisplayBackend* platform::win::CurrentDisplayBackend() { return Backend().Peek(); }

void platform::win::detail::NotifyDisplayChanged(HWND window) {
  if (BackendCall backend(Backend()); backend) backend->WindowChanged(window);
}

void platform::win::detail::NotifyCursorChanged(HCURSOR cursor) {
  if (BackendCall backend(Backend()); backend) backend->CursorChanged(cursor);
}

void platform::win::FollowPointerFromDisplay() {
  std::optional<POINT> place;
  if (BackendCall backend(Backend()); backend) place = backend->PointerPosition();
  // The cursor moves only when the backend could tell a position; otherwise `GetCursorPos` keeps
  // its last place.
  if (place) SetCursorPos(place->x, place->y);
}

void platform::win::KeepOffDisplay(HWND window, int shownBy) {
  {
    // The inner scope lets `gOffLock` go before the backend is told, so no lock of this file is
    // held while `WindowChanged` runs.
    const platform::MutexLock guard(gOffLock);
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
    // The property's presence is the flag: `InModalLoop` counts any nonzero value as running.
    SetPropW(window, kModalLoop, 1);
  } else {
    RemovePropW(window, kModalLoop);
  }
}

bool platform::win::InModalLoop(HWND window) { return GetPropW(window, kModalLoop) != 0; }

namespace {
platform::Mutex gStartedLock;
// When the program last started a program on the display, when a window of it last
// became active since (or its page loaded), and whether a page of it is loading.
std::optional<ULONGLONG> gStartedAt GUARDED_BY(gStartedLock);
std::optional<ULONGLONG> gStartedActivatedAt GUARDED_BY(gStartedLock);
bool gStartedPageLoading GUARDED_BY(gStartedLock) = false;
}  // namespace

void platform::win::StartedProgramComing() {
  const platform::MutexLock guard(gStartedLock);
  // A new start clears activation and loading, so neither counts if it came from an earlier start.
  gStartedAt = GetTickCount64();
  gStartedActivatedAt.reset();
  gStartedPageLoading = false;
}

void platform::win::StartedProgramPageLoading(bool loading) {
  const platform::MutexLock guard(gStartedLock);
  gStartedPageLoading = loading;
  // The end of a page load counts as an activation and restarts the quiet period.
  if (!loading) gStartedActivatedAt = GetTickCount64();
}

void platform::win::StartedProgramActivated() {
  const platform::MutexLock guard(gStartedLock);
  gStartedActivatedAt = GetTickCount64();
}

bool platform::win::StartedProgramsSettled() {
  if (CurrentDisplayBackend() == nullptr) return true;
  const platform::MutexLock guard(gStartedLock);
  if (!gStartedAt) return true;
  const ULONGLONG now = GetTickCount64();
  // Unsigned tick difference: started at 1000 and now 9000 gives 8000, which reaches the bound, so
  // this is settled whatever else holds.
  if (now - *gStartedAt >= kStartedProgramBound) return true;
  // An activation at 3000 is still unsettled at 3999 (999 ms) and settled at 4000. With no
  // activation recorded, only the bound above ends the wait.
  return !gStartedPageLoading && gStartedActivatedAt && now - *gStartedActivatedAt >= kStartedProgramQuiet;
}

UINT platform::win::ShownWindowChangedMessage() {
  // Registered once under thread-safe static initialisation, so every caller gets the same message
  // number.
  static const UINT message = RegisterWindowMessageW(u"PellixShownWindowChanged");
  return message;
}

bool platform::win::KeptOffDisplay(HWND window) {
  const platform::MutexLock guard(gOffLock);
  return gOff.count(window) != 0;
}

int platform::win::ProcessShowing(HWND window) {
  const platform::MutexLock guard(gOffLock);
  auto found = gOff.find(window);
  return found == gOff.end() ? 0 : found->second;
}

bool platform::win::ShownPlace(HWND window, RECT& rect) {
  // A window kept off the display shows only through a known showing process (greater than 0);
  // otherwise it shows nowhere.
  if (window == 0 || !IsWindowVisible(window) || (KeptOffDisplay(window) && ProcessShowing(window) <= 0))
    return false;
  return GetWindowRect(window, &rect) != FALSE;
}

bool platform::win::EmbedShownWindow(HWND host, HWND standIn, const RECT& area) {
  BackendCall backend(Backend());
  // The `Use` stays held across `Embed`; with no backend the answer is false.
  return backend && backend->Embed(host, standIn, area);
}

void platform::win::detail::NotifyDisplayGone(HWND window) {
  {
    // The entry is erased, and the lock let go, before the backend hears the window is gone.
    const platform::MutexLock guard(gOffLock);
    gOff.erase(window);
  }
  if (BackendCall backend(Backend()); backend) backend->WindowGone(window);
}

void platform::win::detail::NotifyDisplayBroughtForward(HWND window) {
  if (BackendCall backend(Backend()); backend) backend->WindowBroughtForward(window);
}

namespace {

// Pumps the installed display's events; kept apart from the look whether one is, which
// every retrieval makes and which mostly finds none.
[[gnu::noinline]] void PumpInstalledDisplay() {
  if (BackendCall backend(Backend()); backend) backend->Pump();
}

}  // namespace

void platform::win::detail::PumpDisplay() {
  // `Peek` alone decides here. `PumpInstalledDisplay` takes a `Use` and checks again, so a backend
  // removed between the two is not pumped.
  if (Backend().Peek() != nullptr) PumpInstalledDisplay();
}

bool platform::win::detail::RingDisplayBell() {
  BackendCall backend(Backend());
  if (!backend) return false;
  backend->Bell();
  return true;
}
