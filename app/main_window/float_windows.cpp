/*
 * Keeps the floating windows in a table: Create asks the factory for a window, registers it as an
 * object, adds it to the button table and files it under its handle's eight-hex-digit key. Release
 * finds an entry by that key and takes it out of the table, the button table and the registry
 * before hiding it. The destructor forgets every id still filed. UpdatePositions moves each
 * window, unforced, behind a busy flag.
 */
#include "app/main_window/float_windows.h"

#include <algorithm>
#include <cstdio>

#include "formfill/float_form.h"
#include "platform/base/text.h"

namespace {

// Adapts a formfill float form, which it owns, to the table's TFloatWindow interface.
class TFloatFormWindow : public TFloatWindow {
 public:
  explicit TFloatFormWindow(std::unique_ptr<formfill::TFloatForm> form) : form_(std::move(form)) {}
  HWND Handle() const override { return form_->Handle(); }
  void UpdatePosition(bool force) override { form_->UpdatePosition(force); }
  void HideFloat() override { form_->HideFloat(); }

 private:
  std::unique_ptr<formfill::TFloatForm> form_;
};

}  // namespace

std::unique_ptr<TFloatWindow> MakeFloatFormWindow(HWND browser) {
  std::unique_ptr<formfill::TFloatForm> form = formfill::CreateFloatForm(browser);
  if (!form) return nullptr;
  return std::make_unique<TFloatFormWindow>(std::move(form));
}

std::u16string FloatKey(HWND window) {
  char text[16];
  // For example, handle 0x1A2B becomes "00001A2B", the key Release looks up.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(window));
  return platform::AnsiToWide(text);
}

TFloatWindows::TFloatWindows() : factory_(MakeFloatFormWindow) {}

TFloatWindows::~TFloatWindows() {
  for (const Entry& entry : entries_) platform::ForgetObject(entry.Id);
}

platform::ObjectId TFloatWindows::Create(HWND browserWindow) {
  if (!factory_) return 0;
  std::shared_ptr<TFloatWindow> form(factory_(browserWindow));
  if (!form) return 0;
  const platform::ObjectId id = platform::RegisterObject(form);
  entries_.push_back({FloatKey(form->Handle()), form, id});
  buttons_.Add(id, form->Handle());
  return id;
}

void TFloatWindows::Release(HWND floatWindow) {
  const std::u16string key = FloatKey(floatWindow);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Key != key) continue;
    // The entry is copied before erase, so its shared form stays alive until HideFloat returns.
    const Entry entry = *it;
    entries_.erase(it);
    buttons_.Remove(entry.Id);
    platform::ForgetObject(entry.Id);
    entry.Form->HideFloat();
    return;
  }
}

TFloatWindow* TFloatWindows::Find(platform::ObjectId id) const {
  // Create returns 0 when no window is made, so 0 never names an entry.
  if (id == 0) return nullptr;
  for (const Entry& entry : entries_) {
    if (entry.Id == id) return entry.Form.get();
  }
  return nullptr;
}

bool TFloatWindows::OwnedBy(HWND browser) const {
  // A null browser never matches; otherwise each window's owner is compared with it.
  return browser != 0 && std::any_of(entries_.begin(), entries_.end(), [browser](const Entry& entry) {
           return GetWindow(entry.Form->Handle(), GW_OWNER) == browser;
         });
}

void TFloatWindows::UpdatePositions() {
  if (positionBusy_) return;
  positionBusy_ = true;
  for (const Entry& entry : entries_) entry.Form->UpdatePosition(false);
  positionBusy_ = false;
}
