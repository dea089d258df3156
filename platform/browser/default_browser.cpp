/*
 * Picks Chromium or the in-process browser and wires that choice into the process. InstallBrowser
 * installs the in-process browser, registers a factory for new browser windows once per process
 * and, with Chromium, sends the addresses the program opens to Chromium windows. OpenBrowserWindow
 * tries Chromium first, falls back to the in-process browser, and then loads the address.
 * CloseBrowser removes the address opener before it shuts Chromium down.
 */
#include "platform/browser/default_browser.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/base/text.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/class_table.h"
#include "platform/shell/shell_execute.h"

namespace platform::browser {

// The environment setting takes precedence. Otherwise Chromium is chosen only when its default
// options name a program, so an empty program path means the in-process browser.
BrowserKind DefaultBrowserKind() {
  const char* chosen = std::getenv("PELLIX_BROWSER");
  if (chosen != nullptr && std::string_view(chosen) == "in-process") return BrowserKind::kInProcess;
  return ChromiumBrowser::DefaultOptions().program.empty() ? BrowserKind::kInProcess : BrowserKind::kChromium;
}

namespace {

// Url loaded into a window (nothing when empty).
platform::com::ComPtr<IWebBrowser2> Showing(platform::com::ComPtr<IWebBrowser2> window,
                                            const std::u16string& url) {
  if (window && !url.empty()) {
    platform::com::Variant address = platform::com::Variant::Text(url);
    window->Navigate2(address.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return window;
}

HRESULT ServeNewWindows() {
  // The registration runs at most once per process; every later call returns the first HRESULT,
  // whether it succeeded or failed. The cookie is not kept, so the registration is never revoked.
  static std::once_flag served;
  static HRESULT result = S_OK;
  std::call_once(served, [] {
    // Each instance the factory makes comes from OpenBrowserWindow, so an outside request for a
    // new window gets the same Chromium-or-in-process choice.
    auto factory = platform::com::MakeComObject<platform::com::ClassFactory>(
        [] { return platform::com::ComPtr<IUnknown>(OpenBrowserWindow().get()); });
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_InternetExplorer, factory.get(),
                                   CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
  return result;
}

}  // namespace

HRESULT InstallBrowser() {
  HRESULT hr = InProcessBrowser::Instance().Install();
  if (FAILED(hr)) return hr;
  if (HRESULT served = ServeNewWindows(); FAILED(served)) return served;
  // With the in-process browser the opener is left as it is.
  if (DefaultBrowserKind() != BrowserKind::kChromium) return hr;
  platform::SetWebOpener([](const std::string& address) {
    return bool(Showing(ChromiumBrowser::Instance().OpenWindow(), AnsiToWide(address)));
  });
  return hr;
}

void UseBrowserProfile(std::string_view profile) {
  LaunchOptions options = ChromiumBrowser::DefaultOptions(profile);
  options.programPagesOnly = true;
  ChromiumBrowser::Instance().Configure(std::move(options));
}

void StartBrowser() {
  if (DefaultBrowserKind() == BrowserKind::kChromium) ChromiumBrowser::Instance().StartOnScreen();
}

platform::com::ComPtr<IWebBrowser2> OpenBrowserWindow(const std::u16string& url) {
  platform::com::ComPtr<IWebBrowser2> window;
  if (DefaultBrowserKind() == BrowserKind::kChromium) window = ChromiumBrowser::Instance().OpenWindow();
  // Chromium that cannot start (or runs for another process of the user, which holds
  // its profile) leaves the in-process browser.
  if (!window) window = InProcessBrowser::Instance().OpenWindow();
  return Showing(std::move(window), url);
}

void CloseBrowser() {
  // The opener goes first, so no address reaches a Chromium that is shutting down.
  platform::SetWebOpener({});
  ChromiumBrowser::Instance().Shutdown();
}

}  // namespace platform::browser
