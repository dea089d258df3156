/*
 * Holds the program-wide flags and the single installed TAppServices pointer, and provides the
 * free functions that forward to it. Each forwarder loads the pointer once, so one call always
 * uses a single object even if InstallAppServices runs on another thread. With no object
 * installed, each forwarder answers false (SendToMainWindow answers 0) without calling anything.
 */
#include "data/app_services.h"

namespace {

// Stored and read atomically, so forwarders on any thread see either the old object or the new
// one, never a torn pointer.
std::atomic<TAppServices*> installedServices{nullptr};

}  // namespace

std::atomic<bool> FirstRunCompleted{false};
std::atomic<bool> StandaloneMode{false};
std::atomic<bool> InprocHostMode{false};
std::atomic<bool> FloatButtonEnabled{false};
std::atomic<bool> TrayIconShown{false};

void InstallAppServices(TAppServices* services) { installedServices.store(services); }

bool PostToMainWindow(WPARAM command, LPARAM argument) {
  TAppServices* services = installedServices.load();
  return services != nullptr && services->PostToMainWindow(command, argument);
}

LRESULT SendToMainWindow(WPARAM command, LPARAM argument) {
  TAppServices* services = installedServices.load();
  return services == nullptr ? 0 : services->SendToMainWindow(command, argument);
}

bool CheckUnlock(HWND ownerWnd, int flag, bool mayAsk) {
  TAppServices* services = installedServices.load();
  return services != nullptr && services->CheckUnlock(ownerWnd, flag, mayAsk);
}

bool IsUnlocked() {
  TAppServices* services = installedServices.load();
  return services != nullptr && services->IsUnlocked();
}

bool PostScanRequest() {
  TAppServices* services = installedServices.load();
  return services != nullptr && services->PostScanRequest();
}

bool InstallerWindowExists() {
  TAppServices* services = installedServices.load();
  return services != nullptr && services->InstallerWindowExists();
}

bool AnyDialogOpen() {
  TAppServices* services = installedServices.load();
  return services != nullptr && services->AnyDialogOpen();
}
