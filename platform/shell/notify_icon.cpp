/*
 * Notification-area icons are kept as an in-process list. Shell_NotifyIconW checks the record,
 * applies add, modify or delete under one mutex and logs every call with its result. Then, outside
 * the lock, it hands the icon's new state to the installed Host, if one is set. Calls, Shown and
 * ClearCalls read or reset that state. RestartNotificationArea empties the list and sends the
 * registered TaskbarCreated message to every window that has ever added an icon.
 */
#include "platform/shell/notify_icon.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/installed.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/atoms.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

struct Area {
  platform::Mutex lock;
  std::vector<platform::notify_icon::Call> calls GUARDED_BY(lock);
  std::vector<NOTIFYICONDATAW> shown GUARDED_BY(lock);
  std::set<HWND> callers GUARDED_BY(lock);  // told when the area is re-made
};

Area& TheArea() {
  static Area area;
  return area;
}

// The first record size with the fields that exist here; older, smaller records
// cannot name the balloon fields and are refused rather than half read.
constexpr DWORD kRecordSize = sizeof(NOTIFYICONDATAW);

// Copies the fields the flags name into a shown icon.
void Apply(NOTIFYICONDATAW& shown, const NOTIFYICONDATAW& data) {
  // Each flag copies only its own fields. uFlags itself is replaced, so after NIM_MODIFY it holds
  // the latest call's flags rather than their union.
  if (data.uFlags & NIF_MESSAGE) shown.uCallbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) shown.hIcon = data.hIcon;
  if (data.uFlags & NIF_TIP) std::copy(std::begin(data.szTip), std::end(data.szTip), shown.szTip);
  if (data.uFlags & NIF_INFO) {
    std::copy(std::begin(data.szInfo), std::end(data.szInfo), shown.szInfo);
    std::copy(std::begin(data.szInfoTitle), std::end(data.szInfoTitle), shown.szInfoTitle);
    shown.uTimeout = data.uTimeout;
    shown.dwInfoFlags = data.dwInfoFlags;
  }
  shown.uFlags = data.uFlags;
  // Terminators are forced so that a full field never reads past its end.
  shown.szTip[127] = shown.szInfo[255] = shown.szInfoTitle[63] = u'\0';
}

// Icons are keyed by window and id together, so the same id under two windows is two icons.
std::vector<NOTIFYICONDATAW>::iterator FindLocked(HWND window, UINT id) REQUIRES(TheArea().lock) {
  return std::find_if(TheArea().shown.begin(), TheArea().shown.end(),
                      [&](const NOTIFYICONDATAW& icon) { return icon.hWnd == window && icon.uID == id; });
}

std::optional<NOTIFYICONDATAW> Find(HWND window, UINT id) REQUIRES(TheArea().lock) {
  auto found = FindLocked(window, id);
  if (found == TheArea().shown.end()) return std::nullopt;
  return *found;
}

platform::Installed<platform::notify_icon::Host>& TheHost() {
  static platform::Installed<platform::notify_icon::Host> host;
  return host;
}

// An add for an existing key, a modify or delete for a missing one, and any other message all fall
// through to ERROR_INVALID_PARAMETER.
BOOL Change(DWORD message, const NOTIFYICONDATAW& data) REQUIRES(TheArea().lock) {
  auto found = FindLocked(data.hWnd, data.uID);
  bool exists = found != TheArea().shown.end();
  switch (message) {
    case NIM_ADD: {
      if (exists) break;
      // A new entry starts zeroed with the current record size, so fields the add's flags leave
      // out stay empty.
      NOTIFYICONDATAW shown{};
      shown.cbSize = kRecordSize;
      shown.hWnd = data.hWnd;
      shown.uID = data.uID;
      Apply(shown, data);
      TheArea().shown.push_back(shown);
      TheArea().callers.insert(data.hWnd);
      return TRUE;
    }
    case NIM_MODIFY:
      if (!exists) break;
      Apply(*found, data);
      return TRUE;
    case NIM_DELETE:
      if (!exists) break;
      TheArea().shown.erase(found);
      return TRUE;
    default:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (data == nullptr || data->cbSize != kRecordSize || !IsWindow(data->hWnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // -1 means not yet decided and is replaced by Change's answer. An injected failure is FALSE,
  // which skips Change but is still logged.
  BOOL result = platform::faults::ShouldFail("Shell_NotifyIconW") ? FALSE : -1;
  std::optional<NOTIFYICONDATAW> now;
  {
    const platform::MutexLock guard(TheArea().lock);
    if (result != FALSE) result = Change(message, *data);
    TheArea().calls.push_back({message, *data, result});
    // A copy is taken under the lock, so the host sees exactly the state this call produced.
    if (result != FALSE && message != NIM_DELETE) now = Find(data->hWnd, data->uID);
  }
  // The host is called outside the area's lock, so host work never holds it.
  platform::Installed<platform::notify_icon::Host>::Use host(TheHost());
  if (result == FALSE || !host) return result;
  if (now) {
    host->Show(*now);
  } else {
    // After a delete there is no shown copy, and the host is told to remove the icon by window and
    // id.
    host->Remove(data->hWnd, data->uID);
  }
  return result;
}

namespace platform::notify_icon {

void SetHost(Host* host) { TheHost().Set(host); }

std::vector<Call> Calls() {
  const platform::MutexLock guard(TheArea().lock);
  return TheArea().calls;
}

std::vector<NOTIFYICONDATAW> Shown() {
  const platform::MutexLock guard(TheArea().lock);
  return TheArea().shown;
}

void ClearCalls() {
  const platform::MutexLock guard(TheArea().lock);
  TheArea().calls.clear();
}

void RestartNotificationArea() {
  std::set<HWND> told;
  {
    const platform::MutexLock guard(TheArea().lock);
    TheArea().shown.clear();
    // The set is copied and the lock dropped before sending, because SendMessageW runs each
    // window's handler, which may call Shell_NotifyIconW and take the lock again.
    told = TheArea().callers;
  }
  UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
  // Windows destroyed since they added an icon are skipped; each live one receives the message
  // synchronously.
  for (HWND window : told)
    if (IsWindow(window)) SendMessageW(window, taskbarCreated, 0, 0);
}

}  // namespace platform::notify_icon
