#include "platform/win/message_box.h"

#include <deque>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"
#include "platform/kernel/terminal.h"
#include "platform/win/display.h"

namespace {

struct BoxRecord {
  platform::Mutex lock;
  std::deque<int> answers GUARDED_BY(lock);
  std::vector<platform::message_box_driver::ShownBox> shown GUARDED_BY(lock);
  platform::win::MessageBoxWindow window GUARDED_BY(lock) = nullptr;
};

BoxRecord& Record() {
  static BoxRecord record;
  return record;
}

// The buttons of a box as terminal keys; none for a kind of box not known here.
std::vector<platform::terminal::Choice> Buttons(UINT type) {
  switch (type & kMessageBoxButtonMask) {
    case MB_OKCANCEL:
      return {{'O', u"OK", IDOK}, {'C', u"Cancel", IDCANCEL}};
    case MB_YESNO:
      return {{'Y', u"Yes", IDYES}, {'N', u"No", IDNO}};
    default:
      return {};
  }
}

// A box with only OK is just written there, and counts as read.
int ShowOnTerminal(const platform::message_box_driver::ShownBox& box) {
  platform::terminal::Show(box.Caption, box.Text);
  return IDOK;
}

// The answer of the terminal, or 0 with the last error set.
int AskOnTerminal(const platform::message_box_driver::ShownBox& box) {
  if (!platform::terminal::Available()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const int answer = platform::terminal::Choose(box.Caption, box.Text, Buttons(box.Type));
  if (answer == 0) SetLastError(ERROR_OPERATION_ABORTED);
  return answer;
}

// The window's answer, or 0 with the last error set when there is no window to show.
int AskInWindow(const platform::message_box_driver::ShownBox& box, platform::win::MessageBoxWindow window) {
  if (window == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return window(box.Owner, box.Text, box.Caption, box.Type);
}

}  // namespace

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  BoxRecord& record = Record();
  platform::message_box_driver::ShownBox box{owner, text == nullptr ? u"" : text,
                                             caption == nullptr ? u"Error" : caption, type, 0};
  const bool onDisplay = platform::win::CurrentDisplayBackend() != nullptr;
  const bool onlyOk = (type & kMessageBoxButtonMask) == MB_OK;
  bool queued = false;
  platform::win::MessageBoxWindow window = nullptr;
  {
    const platform::MutexLock guard(record.lock);
    window = record.window;
    if (!onlyOk && !record.answers.empty()) {
      box.Result = record.answers.front();
      record.answers.pop_front();
      queued = true;
    }
  }
  // The person is asked without the record's lock: an answer may take them a while.
  if (!queued) {
    box.Result = onDisplay ? AskInWindow(box, window) : onlyOk ? ShowOnTerminal(box) : AskOnTerminal(box);
  }
  const DWORD error = GetLastError();
  {
    const platform::MutexLock guard(record.lock);
    record.shown.push_back(box);
  }
  SetLastError(error);
  return box.Result;
}

void platform::win::SetMessageBoxWindow(MessageBoxWindow window) {
  const platform::MutexLock guard(Record().lock);
  Record().window = window;
}

namespace platform::message_box_driver {

void Answer(int buttonId) {
  const platform::MutexLock guard(Record().lock);
  Record().answers.push_back(buttonId);
}

std::vector<ShownBox> Shown() {
  const platform::MutexLock guard(Record().lock);
  return Record().shown;
}

void Clear() {
  const platform::MutexLock guard(Record().lock);
  Record().answers.clear();
  Record().shown.clear();
}

}  // namespace platform::message_box_driver

BOOL MessageBeep(UINT) {
  if (platform::win::detail::RingDisplayBell()) return TRUE;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
