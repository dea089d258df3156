// What the tests of the program over a browser window share: the data of a user who
// has set the program up, the page's fields as the program reads them, and waits that
// run the main thread's messages meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "app/main_window/main_form.h"
#include "data/data_startup.h"
#include "data/identities.h"
#include "formfill/browser_access.h"
#include "formfill/ie_win.h"
#include "platform/base/text.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/message_queue.h"

namespace browser_user {

using platform::com::BString;
using platform::com::ComPtr;

// Handles the main thread's messages until Done holds (bounded by Rounds of 20 ms: the
// bound only guards against a hang).
template <typename F>
bool PumpUntil(F done, int rounds = 600) {
  for (int round = 0; round < rounds; ++round) {
    MSG message;
    while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Polls, off the main thread, until the condition holds (bounded: the bound, for a
// machine under heavy load, only guards against a hang).
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

inline ComPtr<IHTMLElement> ById(IWebBrowser2* browser, const std::u16string& id) {
  ComPtr<IHTMLDocument3> document;
  formfill::GetDocument3(browser, document);
  ComPtr<IHTMLElement> element;
  if (document) document->getElementById(BString(id).get(), element.Put());
  return element;
}

inline std::u16string ValueOf(IWebBrowser2* browser, const std::u16string& id) {
  ComPtr<IHTMLElement> element = ById(browser, id);
  BString value;
  if (!element || FAILED(element.As<IHTMLInputElement>()->get_value(value.Put()))) return u"<none>";
  return value.Text();
}

inline std::u16string Location(IWebBrowser2* browser) {
  BString url;
  return SUCCEEDED(browser->get_LocationURL(url.Put())) ? url.Text() : u"";
}

// True once the watcher has marked the browser as its own.
inline bool Watched(IWebBrowser2* browser) {
  platform::com::Variant id;
  return SUCCEEDED(browser->GetProperty(BString(formfill::kWinObjProperty).get(), id.Put())) &&
         id.type() == VT_I4;
}

// Two whole cycles of the watcher thread, the main thread's messages handled
// meanwhile: the window is found and its watcher set up.
inline bool Settle(TMainForm& form, IWebBrowser2* browser) {
  std::atomic<bool> cycled{false};
  std::thread cycles([&] {
    form.Watcher->RequestScan();
    form.Watcher->WaitForCycle();
    form.Watcher->WaitForCycle();
    cycled = true;
  });
  const bool settled = PumpUntil([&] { return cycled.load(); });
  cycles.join();
  return settled && Watched(browser);
}

// The data a first run leaves: one identity (Home, first name and e-mail), the master
// password "master" asked as `securityLevel` says (by default never), no questions about
// new identity values; pages filled as they come when `autoFill` holds.
inline void SetUpUser(bool autoFill, std::int32_t securityLevel = kSecurityNone) {
  InitData(true);
  std::u16string home;
  ASSERT_TRUE(CreateIdentityFile(u"Home", u"", home));
  ASSERT_TRUE(LoadAllData(home, u""));
  ActiveIdentity->SetValue(u"FIRSTNAME", u"Ann");
  ActiveIdentity->SetValue(u"EMAIL", u"ann@site.test");
  ASSERT_TRUE(ActiveIdentity->SaveToFile());
  ASSERT_TRUE(Config->WriteString(u"IDENTITY", home));
  ASSERT_TRUE(Config->WriteString(u"SECURITY",
                                  platform::AnsiToWide(MakeSecurityRecord(u"master", securityLevel, 0))));
  ASSERT_TRUE(Config->WriteBool(u"AUTOFILL", autoFill));
  ASSERT_TRUE(Config->WriteBool(u"AUTO_ADD_IDENT", false));
  FinalizeData();
}

}  // namespace browser_user
