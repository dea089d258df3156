/*
 * Turns menu commands into actions on the shared bookmark, history, password and identity lists
 * and on browser windows. RequestOf copies a menu message into a TMenuRequest. Dispatch drops
 * numbers outside 1..kCommandCount-1. Run then uses the command table's PELLIX_ACTION entries to
 * route each number to one On-handler. Many handlers call EnsureFirstRun and Unlocked before
 * acting, and list reads and writes are wrapped in TListChange scopes. A changed list is saved to
 * file and then the toolbar menus are refreshed. Host settings-page commands go through
 * HostDialog, which keeps the host's settings window disabled while the dialog runs.
 */
#include "app/main_window/menu_dispatcher.h"

#include <chrono>
#include <exception>
#include <future>
#include <thread>

#include "app/help/help_window.h"
#include "app/main_window/list_changes.h"
#include "app/main_window/main_form.h"
#include "app/notices/notice_windows.h"
#include "data/config.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "data/menu_messages.h"
#include "formfill/after_navigate.h"
#include "formfill/app_menus.h"
#include "formfill/browser_access.h"
#include "formfill/form_filling.h"
#include "formfill/ie_win.h"
#include "formfill/menu_commands.h"
#include "formfill/toolbar_menu.h"
#include "platform/base/clock.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/host/host_plugins.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "support/debug_log.h"
#include "support/registry_access.h"
#include "support/translator.h"

namespace {

using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// The attribute name FindBrowser matches a page body against. FillOpenForm ignores the attribute
// name it is given and always uses this one.
constexpr char16_t kBodyAttribute[] = u"Pellix_Body_ID";
// How long a menu command waits for a new browser window to be made.
constexpr int kNewWindowWait = 10000;

// Any answer other than Yes gives false. Only the title goes through Translate here, so callers
// translate the text themselves.
bool Confirm(HWND owner, const std::u16string& text, const char* title) {
  return MessageBoxW(owner, text.c_str(), Translate(title).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Translates first, then replaces only the first occurrence of the placeholder, which must survive
// translation verbatim. For example, "delete the \"%BOOKMARKNAME%\" bookmark?" with name "Mail"
// becomes "delete the \"Mail\" bookmark?". If the placeholder is missing, the text comes back
// unchanged.
std::u16string WithName(const char* text, const char* placeholder, const std::u16string& name) {
  std::u16string result = Translate(text);
  const std::u16string key = platform::AnsiToWide(placeholder);
  if (const auto at = result.find(key); at != std::u16string::npos) result.replace(at, key.size(), name);
  return result;
}

// The browser a command means: by a page-body id, else the host's client id, else the
// watcher's window id.
platform::com::ComPtr<IWebBrowser2> FindBrowser(const std::u16string& bodyValue,
                                                const std::u16string& clientId, platform::ObjectId watcher) {
  // Only one lookup is tried. A non-empty body value that matches no page does not fall back to
  // the client id or the watcher, and the result is then null.
  platform::com::ComPtr<IWebBrowser2> browser;
  if (!bodyValue.empty()) {
    formfill::FindBrowserByBodyId(kBodyAttribute, bodyValue, browser);
  } else if (!clientId.empty()) {
    formfill::FindBrowserByClientId(clientId, u"", browser);
  } else if (const auto win = platform::LookupObject<formfill::TIEWin>(watcher)) {
    formfill::FindBrowserByWinId(win->WinId(), browser);
  }
  return browser;
}

// The number of marked forms a page reports (0 when it reports none).
int FormsOnPage(const platform::com::Variant& count) {
  // Any non-digit makes the count 0, so "", "-1" and "3 " all give 0.
  const std::u16string text = count.AsText();
  int forms = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    // Stops at the first digit after the value passes 100000. For "1234567" the loop builds
    // 123456, then returns it at the "7", and characters after the cut are not checked.
    if (forms > 100000) return forms;  // many, and no overflow
    forms = forms * 10 + (c - u'0');
  }
  return forms;
}

bool Busy(IWebBrowser2* browser) {
  VARIANT_BOOL busy = VARIANT_FALSE;
  // A failing get_Busy counts as not busy.
  return SUCCEEDED(browser->get_Busy(&busy)) && busy != VARIANT_FALSE;
}

// The host's settings window, disabled while a host dialog runs.
HWND HostSettingsWindow() {
  // The host keeps its settings window handle as an integer under SettingsAdvHandle. The result is
  // 0 when the value is missing, is 0, or no longer names a window.
  std::int32_t handle = 0;
  if (!RegReadInteger(HKEY_CURRENT_USER, platform::host::kHostRegistryKey, "SettingsAdvHandle", handle))
    return 0;
  const HWND window = static_cast<HWND>(handle);
  return window != 0 && IsWindow(window) ? window : 0;
}

// A new bookmark at the top of the list from the bookmark form's answer; saved.
void InsertBookmark(const TMessageItem& form, const TBookmarkChoice& choice) {
  // The change scope lasts the whole function, so the insert and the save happen under it.
  TListChange change(BookmarkList.get());
  auto bookmark = std::make_unique<TBookmarkItem>(BookmarkList.get());
  bookmark->Date = platform::Now();
  // An empty caption in the dialog's answer falls back to the form's own caption.
  bookmark->SetCaption(choice.Caption.empty() ? form.Caption : choice.Caption);
  bookmark->SetURL(form.URL);
  bookmark->SetFormName(form.FormName);
  bookmark->SetFormID(form.FormID);
  // The fill mode chosen is stored in VaultID, and StoredFormRequest refuses records whose VaultID
  // is non-zero.
  bookmark->VaultID = choice.FillMode;
  bookmark->AddFields(form.Fields);
  // Inserted at index 0, so the newest bookmark comes first. A failed save is only logged; the
  // bookmark stays in the in-memory list.
  BookmarkList->Insert(0, std::move(bookmark));
  if (!BookmarkList->SaveToFile()) LogError("the bookmarks could not be saved");
  StartToolbarMenuRefresh();
}

// Deletes a record of List after the user confirmed Question (the record's caption in
// place of %BOOKMARKNAME%); the record is looked up again after the question.
bool DeleteConfirmed(HWND owner, TDataItems* list, std::int32_t item, const char* question,
                     const char* title) {
  // The caption is read in its own scope, so the list is not held while the modal question is
  // open.
  std::u16string caption;
  {
    TListChange change(list);
    TFormItem* record = RecordIn(list, item);
    if (record == nullptr) return false;
    caption = record->Caption();
  }
  if (!Confirm(owner, WithName(question, "%BOOKMARKNAME%", caption), title)) return false;
  {
    TListChange change(list);
    // Looked up again because the list may have changed during the question. If the record is
    // gone, nothing is deleted and the result is false.
    TFormItem* record = RecordIn(list, item);
    if (record == nullptr) return false;
    list->Delete(list->IndexOf(record));
    if (!list->SaveToFile()) LogError("the list " + list->FileName + " could not be saved");
  }
  StartToolbarMenuRefresh();
  return true;
}

// A request for a stored record (by its menu item id) with a detached copy of it;
// null when there is none, or it belongs to a vault (its fields are locked).
std::unique_ptr<TNavigateItem> StoredFormRequest(std::int32_t item, int mode) {
  // A scope with no list named, because both the bookmark and the history lists are read.
  TListChange change(nullptr);
  TFormItem* record = RecordIn(BookmarkList.get(), item);
  // Bookmarks are searched first, so an id found in both lists resolves to the bookmark.
  if (record == nullptr) record = RecordIn(HistoryList.get(), item);
  if (record == nullptr || record->VaultID != 0) return nullptr;
  auto request = std::make_unique<TNavigateItem>();
  // The detached copy keeps the request valid after the scope ends and through later list edits.
  // Action carries the command number that OpenStoredForm passes as mode.
  request->Item = DetachedCopy(*record);
  request->Action = static_cast<std::uint8_t>(mode);
  return request;
}

// A new browser window that the page side takes the request from once the record's
// page begins to load, brought to the front.
void OpenNewBrowserWindow(const std::shared_ptr<TNavigateItem>& request) {
  // Runs on its own thread, so it enters a single-threaded COM apartment here and leaves it at the
  // end.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComPtr<IWebBrowser2> browser;
  if (SUCCEEDED(CoCreateInstance(CLSID_InternetExplorer, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                 IID_IWebBrowser2, browser.PutVoid()))) {
    // The request goes into the object registry. Its id and the action are put on the new browser
    // as properties, so the page side can fetch the request by id.
    const platform::ObjectId handed = platform::HandOverObject(request);
    browser->PutProperty(BString(formfill::kNavObjProperty).get(),
                         Variant::Int(static_cast<LONG>(handed)).raw());
    browser->PutProperty(BString(formfill::kNavActionProperty).get(), Variant::Int(request->Action).raw());
    Variant url = Variant::Text(request->Item->URL());
    Variant top = Variant::Text(u"_top");
    browser->Navigate2(url.get(), nullptr, top.get(), nullptr, nullptr);
    browser->put_Visible(VARIANT_TRUE);
    const HWND window = formfill::GetBrowserWindowHandle(browser.get());
    // Making the window topmost and then not topmost raises it above other windows without leaving
    // it pinned. The second call does not activate it.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  } else {
    LogError("no browser window could be opened for a stored form");
  }
  CoUninitialize();
}

// The name of the identity of a file number as the editor and the user know it (without
// the list's leading "#" mark); false when the list names none.
bool IdentityNameOfFile(const std::u16string& fileNo, std::u16string& name) {
  {
    TListChange change(nullptr);
    // When Identities is null the name stays empty and the result is false.
    if (Identities) name = Identities->NameOfFile(fileNo);
  }
  if (name.empty()) return false;
  // Only one leading '#' is stripped, so "#Work" becomes "Work".
  if (name.front() == u'#') name.erase(0, 1);
  return true;
}

}  // namespace

// Watcher is not copied and stays 0. A command built from a message therefore finds its browser by
// ClientID, or opens a new window.
TMenuRequest RequestOf(const TObjMenuMessage& message) {
  TMenuRequest request;
  request.Command = message.Command;
  request.Item = message.Param;
  request.Mode = message.Param2;
  request.Owner = message.BrowserWindow;
  request.ClientID = message.ClientID;
  request.Text1 = message.Text1;
  request.Text2 = message.Text2;
  return request;
}

void TMenuDispatcher::Dispatch(const TMenuRequest& request) {
  // Zero, negative and too-large command numbers are ignored silently.
  if (request.Command <= 0 || request.Command >= kCommandCount) return;
  // An exception derived from std::exception is logged with the command number and goes no
  // further.
  try {
    Run(request);
  } catch (const std::exception& e) {
    LogError("menu command " + std::to_string(request.Command) + " failed: " + e.what());
  }
}

void TMenuDispatcher::Run(const TMenuRequest& r) {
  switch (r.Command) {
// PELLIX_COMMAND expands to nothing, so table entries without an action add no case. Each
// PELLIX_ACTION entry Name becomes "case mcName: OnName(r)".
#define PELLIX_COMMAND(Name, Number, HostName, TakesItem)
#define PELLIX_ACTION(Name, Number, HostName, TakesItem) \
  case mc##Name:                                         \
    On##Name(r);                                         \
    break;
#include "formfill/menu_commands.def"
    default:
      break;  // offered by the menus without an action (yet)
  }
}

// The three stored-form commands share OpenStoredForm and pass their own command number as the
// mode.
void TMenuDispatcher::OnFormFill(const TMenuRequest& r) {
  OpenStoredForm(r.Owner, r.Item, r.Watcher, r.ClientID, mcFormFill);
}

void TMenuDispatcher::OnFormFillSubmit(const TMenuRequest& r) {
  OpenStoredForm(r.Owner, r.Item, r.Watcher, r.ClientID, mcFormFillSubmit);
}

void TMenuDispatcher::OnFormNoFill(const TMenuRequest& r) {
  OpenStoredForm(r.Owner, r.Item, r.Watcher, r.ClientID, mcFormNoFill);
}

void TMenuDispatcher::OnFillOpenForm(const TMenuRequest& r) {
  // No body value is given, so the browser is found by client id, else by the watcher.
  FillOpenForm(r.Owner, r.Watcher, u"", u"", r.ClientID);
}

void TMenuDispatcher::OnBookmarkDelete(const TMenuRequest& r) { DeleteBookmark(r.Owner, r.Item); }

void TMenuDispatcher::OnBookmarkEdit(const TMenuRequest& r) { EditBookmark(r.Owner, r.Item); }

void TMenuDispatcher::OnBookmarkCreate(const TMenuRequest& r) {
  CreateBookmark(r.Owner, r.Watcher, u"", u"");
}

void TMenuDispatcher::OnBookmarksManage(const TMenuRequest& r) { ShowBookmarkBrowser(r.Owner); }

void TMenuDispatcher::OnHistAsBookmark(const TMenuRequest& r) { HistoryToBookmark(r.Owner, r.Item); }

void TMenuDispatcher::OnHistDelete(const TMenuRequest& r) { DeleteHistoryRecord(r.Owner, r.Item); }

void TMenuDispatcher::OnHistoryClear(const TMenuRequest& r) { ClearHistory(r.Owner); }

void TMenuDispatcher::OnHistoryManage(const TMenuRequest& r) { ShowHistoryBrowser(r.Owner); }

void TMenuDispatcher::OnIgnoreList(const TMenuRequest& r) {
  if (Unlocked(r.Owner)) main_.Launcher().ShowIgnoreList(r.Owner);
}

void TMenuDispatcher::OnIdentityCreate(const TMenuRequest& r) {
  if (Unlocked(r.Owner)) main_.Launcher().ShowIdentityEditor(r.Owner, u"", true);
}

void TMenuDispatcher::OnIdentityEdit(const TMenuRequest& r) {
  if (Unlocked(r.Owner)) main_.Launcher().ShowIdentityEditor(r.Owner, u"", false);
}

// Settings opened from the identity menu always start on page 0. OnSettings takes the page from
// Mode.
void TMenuDispatcher::OnIdentitySettings(const TMenuRequest& r) { ShowSettings(r.Owner, 0); }

void TMenuDispatcher::OnIdentityActivate(const TMenuRequest& r) {
  FillWithIdentity(r.Owner, r.Item, r.ClientID, r.Watcher);
}

void TMenuDispatcher::OnPasswordsGenerate(const TMenuRequest& r) { ShowPasswordGenerator(r.Owner); }

void TMenuDispatcher::OnPasswordsEdit(const TMenuRequest& r) { ShowPasswordItem(r.Owner, r.Item); }

void TMenuDispatcher::OnPasswordsBrowse(const TMenuRequest& r) {
  if (Unlocked(r.Owner)) main_.Launcher().ShowPasswordHistoryWindow(r.Owner);
}

void TMenuDispatcher::OnPasswordsClear(const TMenuRequest& r) { ClearPasswordHistory(r.Owner); }

void TMenuDispatcher::OnSettingsSecurity(const TMenuRequest&) { SecurityLevelFromHost(); }

void TMenuDispatcher::OnSettingsMasterPwd(const TMenuRequest& r) {
  // Text2 carries the host's argument: the identity's file number for the identity commands,
  // unused for the master password.
  HostDialog(&TMenuDispatcher::MasterPassword, r.Text2);
}

void TMenuDispatcher::OnHostIdentityAdd(const TMenuRequest& r) {
  HostDialog(&TMenuDispatcher::IdentityAdd, r.Text2);
}

void TMenuDispatcher::OnHostIdentityEdit(const TMenuRequest& r) {
  HostDialog(&TMenuDispatcher::IdentityEdit, r.Text2);
}

void TMenuDispatcher::OnHostIdentityActivate(const TMenuRequest& r) {
  HostDialog(&TMenuDispatcher::IdentityActivate, r.Text2);
}

void TMenuDispatcher::OnHostIdentityDelete(const TMenuRequest& r) {
  HostDialog(&TMenuDispatcher::IdentityDelete, r.Text2);
}

void TMenuDispatcher::OnSettings(const TMenuRequest& r) { ShowSettings(r.Owner, r.Mode); }

void TMenuDispatcher::OnHelp(const TMenuRequest&) {
  OpenHelpSetting(main_.Settings.HelpUrl, kHelpTopicContents);
}

void TMenuDispatcher::OnAbout(const TMenuRequest&) {
  OpenHelpSetting(main_.Settings.AboutUrl, kHelpTopicAbout);
}

void TMenuDispatcher::OnFillByBody(const TMenuRequest& r) {
  // Text1 is the attribute name, which FillOpenForm ignores, and Text2 is the body value the
  // browser is found by.
  FillOpenForm(r.Owner, r.Watcher, r.Text1, r.Text2, u"");
}

void TMenuDispatcher::OnGeneratorByBody(const TMenuRequest& r) {
  // The generator is owned by the window of the browser found by body value; nothing opens when no
  // browser matches.
  if (auto browser = FindBrowser(r.Text2, u"", 0))
    ShowPasswordGenerator(formfill::GetBrowserWindowHandle(browser.get()));
}

void TMenuDispatcher::OnBookmarkPage(const TMenuRequest& r) {
  // Text1 is taken as the page address and Text2 as its caption. An empty address makes
  // CreateBookmark ask the watcher's browser.
  CreateBookmark(r.Owner, r.Watcher, r.Text1, r.Text2);
}

// The unlock gate is asked with its second argument true here, where Unlocked passes false.
void TMenuDispatcher::OnLogin(const TMenuRequest& r) { main_.Gate().CheckUnlock(r.Owner, true, true); }

void TMenuDispatcher::OnLogoff(const TMenuRequest&) { Logout(); }

void TMenuDispatcher::OnAfterInstall(const TMenuRequest& r) {
  // Before the first run has completed, the first-run setup runs instead of the menu refresh.
  if (!FirstRunCompleted) {
    main_.EnsureFirstRun(r.Owner);
  } else {
    StartToolbarMenuRefresh();
  }
}

void TMenuDispatcher::OnShowTray(const TMenuRequest&) { main_.ShowTrayIcon(); }

void TMenuDispatcher::OnHideTray(const TMenuRequest&) { main_.HideTrayIcon(); }

void TMenuDispatcher::OnExit(const TMenuRequest&) { main_.ExitCommand(); }

// Every vault action goes through this with false and true as the gate's flags.
bool TMenuDispatcher::Unlocked(HWND owner) { return main_.Gate().CheckUnlock(owner, false, true); }

void TMenuDispatcher::ShowBookmarkBrowser(HWND owner) {
  // Short-circuit order: the unlock gate is only asked once the first-run check passes.
  if (main_.EnsureFirstRun(owner) && Unlocked(owner)) main_.Launcher().ShowBookmarkBrowser(owner);
}

void TMenuDispatcher::ShowHistoryBrowser(HWND owner) {
  if (main_.EnsureFirstRun(owner) && Unlocked(owner)) main_.Launcher().ShowHistoryBrowser(owner);
}

void TMenuDispatcher::ShowPasswordGenerator(HWND owner) {
  if (main_.EnsureFirstRun(owner) && Unlocked(owner)) {
    main_.Launcher().ShowPasswordGeneratorWindow(owner, nullptr, u"");
  }
}

void TMenuDispatcher::ShowSettings(HWND owner, int page) {
  // Settings need the first-run check but not the unlock gate.
  if (main_.EnsureFirstRun(owner)) main_.Launcher().ShowSettings(owner, page);
}

void TMenuDispatcher::FillOpenForm(HWND owner, platform::ObjectId watcher, const std::u16string& bodyId,
                                   const std::u16string& bodyValue, const std::u16string& clientId) {
  if (!main_.EnsureFirstRun(owner) || !Unlocked(owner)) return;
  (void)bodyId;  // the attribute's name is the program's own mark
  const auto browser = FindBrowser(bodyValue, clientId, watcher);
  if (!browser) return;
  // A page still loading gets an error box and no fill attempt.
  if (Busy(browser.get())) {
    MessageBoxW(owner, Translate("Website is loading. Please wait a few seconds and then try again.").c_str(),
                u"Pellix", MB_OK | MB_ICONERROR);
    return;
  }
  // A FillAction of 0 passes false for both flags, 1 sets only the first, and 2 or more sets both.
  const int action = main_.Settings.FillAction;
  const int result = formfill::FillFormsFromRecord(browser.get(), action >= 1, action >= 2);
  // Only results from frNoForms to frManyForms get a notice, whose index is one below the result
  // code. Other results show nothing.
  if (result >= formfill::frNoForms && result <= formfill::frManyForms) ShowFillNotice(owner, result - 1);
}

void TMenuDispatcher::OpenStoredForm(HWND owner, std::int32_t item, platform::ObjectId watcher,
                                     const std::u16string& clientId, int mode) {
  // Without a watcher object on the main form nothing is opened, not even a new window.
  if (!main_.Watcher || !Unlocked(owner)) return;
  // A command that names neither a watcher nor a client id opens the record in a new window.
  if (watcher == 0 && clientId.empty()) return OpenInNewWindow(item, mode);
  auto request = StoredFormRequest(item, mode);
  if (!request) return;
  // The watcher thread receives the request and navigates the browser named by IEWin or ClientID.
  request->IEWin = watcher;
  request->ClientID = clientId;
  main_.Watcher->QueueNavigate(std::move(request));
}

void TMenuDispatcher::OpenInNewWindow(std::int32_t item, int mode) {
  // Shared ownership lets the detached thread keep the request alive after this call returns.
  std::shared_ptr<TNavigateItem> request = StoredFormRequest(item, mode);
  // Records without an address are not opened.
  if (!request || request->Item->URL().empty()) return;
  // The window is made on a thread of its own; one that takes longer is left to it.
  auto made = std::make_shared<std::promise<void>>();
  std::future<void> done = made->get_future();
  // The thread holds its own copies of the request and the promise, so a window that takes longer
  // than the wait still finishes safely on its own.
  std::thread([request, made] {
    OpenNewBrowserWindow(request);
    made->set_value();
  }).detach();
  // Returns as soon as the window is made, or after kNewWindowWait ms (10 s). The watcher's scan
  // then looks for the new window.
  done.wait_for(std::chrono::milliseconds(kNewWindowWait));
  if (main_.Watcher) main_.Watcher->RequestScan();
}

bool TMenuDispatcher::DeleteBookmark(HWND owner, std::int32_t item) {
  return DeleteConfirmed(owner, BookmarkList.get(), item,
                         "Are you sure you want to delete the \"%BOOKMARKNAME%\" bookmark?",
                         "Pellix - Delete Bookmark");
}

void TMenuDispatcher::EditBookmark(HWND owner, std::int32_t item) {
  // The editor works on a detached copy, so the list is not held while the modal editor is open.
  if (!BookmarkList || !Unlocked(owner)) return;
  std::shared_ptr<TFormItem> copy;
  {
    TListChange change(BookmarkList.get());
    TFormItem* record = RecordIn(BookmarkList.get(), item);
    if (record == nullptr) return;
    copy = DetachedCopy(*record);
  }
  if (!main_.Launcher().ShowRecordEditor(owner, *copy)) return;
  TListChange change(BookmarkList.get());
  // Looked up again after the editor closes. If the bookmark was deleted meanwhile, the edits are
  // dropped.
  TFormItem* record = RecordIn(BookmarkList.get(), item);
  if (record == nullptr) return;
  ApplyEditedCopy(*record, *copy);
  if (!BookmarkList->SaveToFile()) LogError("the bookmarks could not be saved");
  StartToolbarMenuRefresh();
}

// A bookmark of a page, offered through the bookmark form with the page's address and
// title (from the texts, else from the browser the command came from).
void TMenuDispatcher::CreateBookmark(HWND owner, platform::ObjectId watcher, const std::u16string& address,
                                     const std::u16string& caption) {
  if (!BookmarkList || !Unlocked(owner)) return;
  TMessageItem page;
  page.URL = address;
  page.Caption = caption;
  // Only an empty address makes the watcher's browser supply the address and title. The title then
  // replaces any caption given.
  if (page.URL.empty()) {
    const auto browser = FindBrowser(u"", u"", watcher);
    if (!browser) return;
    platform::com::BString url;
    if (SUCCEEDED(browser->get_LocationURL(url.Put()))) page.URL = url.Text();
    formfill::GetDocumentTitle(browser.get(), page.Caption);
  }
  // A browser that reports no address produces no bookmark dialog.
  if (page.URL.empty()) return;
  TBookmarkChoice choice;
  if (main_.Launcher().ShowBookmarkDialog(owner, page, TBookmarkOffer::Page, true, {}, choice))
    InsertBookmark(page, choice);
}

// A form of the history saved as a bookmark through the bookmark form.
bool TMenuDispatcher::HistoryToBookmark(HWND owner, std::int32_t item) {
  if (!BookmarkList || !Unlocked(owner)) return false;
  TMessageItem form;
  {
    TListChange change(HistoryList.get());
    TFormItem* record = RecordIn(HistoryList.get(), item);
    if (record == nullptr) return false;
    // Fields are decoded on demand so the copy below sees them. They are copied by value, so the
    // form stays valid after the scope ends.
    if (!record->HasFields()) record->DecodeFields();
    form.Caption = record->Caption();
    form.URL = record->URL();
    form.FormName = record->FormName();
    form.FormID = record->FormID();
    for (int i = 0; i < record->FieldCount(); ++i) form.Fields.push_back(*record->GetField(i));
  }
  TBookmarkChoice choice;
  // Closing the dialog without accepting leaves the bookmarks unchanged and returns false.
  if (!main_.Launcher().ShowBookmarkDialog(owner, form, TBookmarkOffer::HistoryRecord, true, {}, choice))
    return false;
  InsertBookmark(form, choice);
  return true;
}

bool TMenuDispatcher::DeleteHistoryRecord(HWND owner, std::int32_t item) {
  return DeleteConfirmed(owner, HistoryList.get(), item,
                         "Are you sure you want to delete the form \"%BOOKMARKNAME%\" from the Form History?",
                         "Pellix - Delete History");
}

bool TMenuDispatcher::ClearHistory(HWND owner) {
  if (!HistoryList) return false;
  const std::u16string text = Translate("All records from the Form History list will be deleted.") + u"\r\n" +
                              Translate("Do you really want to delete all records from the Form History?");
  if (!Confirm(owner, text, "Pellix - Delete History")) return false;
  {
    TListChange change(HistoryList.get());
    while (HistoryList->Count() > 0) HistoryList->Delete(HistoryList->Count() - 1);
    if (!HistoryList->SaveToFile()) LogError("the form history could not be saved");
  }
  // The clear time is kept in MenuSettings and written to the config as a float under CLEAR_HIST.
  MenuSettings.ClearHistory = platform::Now();
  if (Config) Config->WriteFloat(u"CLEAR_HIST", MenuSettings.ClearHistory);
  StartToolbarMenuRefresh();
  return true;
}

void TMenuDispatcher::ClearPasswordHistory(HWND owner) {
  if (!PasswordList) return;
  if (!Confirm(owner, Translate("Do you really want to delete all passwords from Passwords History?"),
               "Pellix - Password History")) {
    return;
  }
  TListChange change(PasswordList.get());
  while (PasswordList->Count() > 0) PasswordList->Delete(PasswordList->Count() - 1);
  if (!PasswordList->SaveToFile()) LogError("the password history could not be saved");
  StartToolbarMenuRefresh();
}

void TMenuDispatcher::ShowPasswordItem(HWND owner, std::int32_t item) {
  if (!Unlocked(owner)) return;
  std::u16string password;
  {
    TListChange change(PasswordList.get());
    // An entry that is not a TPasswordItem is treated as missing, so no window opens.
    auto* record = dynamic_cast<TPasswordItem*>(RecordIn(PasswordList.get(), item));
    if (record == nullptr) return;
    password = record->GetPassword();
  }
  main_.Launcher().ShowPasswordWindow(owner, nullptr, password);
}

void TMenuDispatcher::FillWithIdentity(HWND owner, std::int32_t index, const std::u16string& clientId,
                                       platform::ObjectId watcher) {
  // If the identity switch is already open, it is only brought to the front.
  if (main_.Launcher().BringIdentitySwitchToFront() || !Unlocked(owner)) return;
  const auto browser = FindBrowser(u"", clientId, watcher);
  // Stays 3 when there is no browser, the page is busy, or the page reports no marked forms. In
  // that case the identity is switched but the page is not refilled.
  int answer = 3;
  if (browser && !Busy(browser.get())) {
    platform::com::Variant forms;
    const platform::com::BString name(u"Pellix_FormsCount");
    // The count comes from a property on the browser. Only a positive count makes the user choose;
    // an answer of 0 cancels everything.
    if (SUCCEEDED(browser->GetProperty(name.get(), forms.Put())) && FormsOnPage(forms) > 0) {
      answer = main_.Launcher().AskIdentityChange(owner);
    }
  }
  if (answer == 0) return;
  {
    TListChange change(nullptr);
    // Out-of-range indexes and a null identity list do nothing. A failed LoadAllData stops before
    // the config is written.
    if (!Identities || index < 0 || index >= Identities->Lines.GetCount()) return;
    const std::u16string fileNo = Identities->FileNo(index);
    if (!LoadAllData(fileNo, u"")) return;
    if (Config) Config->WriteString(u"IDENTITY", fileNo);
  }
  StartToolbarMenuRefresh();
  // Answers 1 and 2 start the after-navigate thread on that browser, and its last argument is true
  // only for 1. An answer of 3 does not start it.
  if ((answer == 1 || answer == 2) && browser) {
    formfill::TAfterNavigateThr::Start(0, formfill::BrowserWindowId(browser.get()), nullptr, 0, answer == 1);
  }
}

// The level chosen is stored as the master password is; a store that fails is told
// and leaves the former level.
void TMenuDispatcher::SecurityLevelFromHost() {
  // The host window may be 0, and then no window is disabled.
  const HWND host = HostSettingsWindow();
  if (!Unlocked(host)) return;
  // The dialog starts from the current level and expiry.
  std::int32_t level = SecurityLevel;
  std::int32_t expires = SecurityExpires;
  if (host != 0) EnableWindow(host, FALSE);
  const bool ok = main_.Launcher().ShowSecurityLevelDialog(host, level, expires);
  if (host != 0) EnableWindow(host, TRUE);
  // A cancelled dialog or a successful store returns here. Only a failed store reaches the error
  // box.
  if (!ok || StoreSecurityRecord(SecurityRecord(MasterCrypt, level, expires))) return;
  MessageBoxW(host, Translate("The security level could not be saved.").c_str(), u"Pellix",
              MB_OK | MB_ICONERROR);
}

// Runs a host dialog with the host's settings window disabled, then tells the host
// it has ended.
void TMenuDispatcher::HostDialog(void (TMenuDispatcher::*action)(HWND, const std::u16string&),
                                 const std::u16string& text) {
  const HWND host = HostSettingsWindow();
  if (host != 0) EnableWindow(host, FALSE);
  {
    // The host window is re-enabled even when the action throws.
    const platform::ScopeExit enableHost([&] {
      if (host != 0) EnableWindow(host, TRUE);
    });
    (this->*action)(host, text);
  }
  // Every host dialog except the master password writes OK as the host's return value, whatever
  // the dialog's outcome.
  if (action != &TMenuDispatcher::MasterPassword && Config)
    Config->WriteString(u"DIALOG_RETURN_VALUE", u"OK");
}

void TMenuDispatcher::MasterPassword(HWND host, const std::u16string&) {
  if (Unlocked(host)) main_.Launcher().ShowMasterPasswordDialog(host);
}

void TMenuDispatcher::IdentityAdd(HWND host, const std::u16string&) {
  // Adding an identity before the first run has completed starts the first-run setup instead of
  // the editor.
  if (!FirstRunCompleted) {
    main_.EnsureFirstRun(host);
  } else if (Unlocked(host)) {
    main_.Launcher().ShowIdentityEditor(host, u"", true);
  }
}

// The host names the identity by its file number; the editor takes its name.
void TMenuDispatcher::IdentityEdit(HWND host, const std::u16string& fileNo) {
  if (!Unlocked(host)) return;
  std::u16string name;
  if (!IdentityNameOfFile(fileNo, name)) return;
  main_.Launcher().ShowIdentityEditor(host, name, false);
}

// Makes the identity of that file number the active one, as the identity switch does.
void TMenuDispatcher::IdentityActivate(HWND host, const std::u16string& fileNo) {
  if (!Unlocked(host)) return;
  {
    TListChange change(nullptr);
    // A file number that is not in the identity list does nothing.
    if (!Identities || Identities->IndexOfFile(fileNo) < 0) return;
    if (!LoadAllData(fileNo, u"")) {
      LogMessage("identity " + platform::WideToAnsi(fileNo) +
                 " could not be opened (a password of its own?)");
      return;
    }
    if (Config) Config->WriteString(u"IDENTITY", fileNo);
  }
  StartToolbarMenuRefresh();
}

void TMenuDispatcher::IdentityDelete(HWND host, const std::u16string& fileNo) {
  if (!Unlocked(host)) return;
  std::u16string name;
  if (!IdentityNameOfFile(fileNo, name)) return;
  const std::u16string text =
      WithName("Are you sure you want to delete the Identity %identityname%?", "%identityname%", name) +
      u"\r\n" + Translate("All data saved in Identity will be lost!");
  if (!Confirm(host, text, "Pellix - Delete Identity")) return;
  TListChange change(nullptr);
  // Checked again after the question in case the identity was removed meanwhile. A failed delete
  // is only logged.
  if (Identities->IndexOfFile(fileNo) >= 0 && !DeleteIdentityFile(fileNo)) {
    LogError("the identity list could not be saved");
  }
}

void TMenuDispatcher::Logout() {
  // Zeroing UnlockTime and refreshing the menus is the whole logout.
  UnlockTime = 0;
  StartToolbarMenuRefresh();
}
