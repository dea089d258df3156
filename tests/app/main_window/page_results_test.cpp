#include "app/main_window/page_results.h"

#include <gtest/gtest.h>

#include <map>

#include "app/main_window/list_changes.h"
#include "app/main_window/main_form.h"
#include "app/main_window/menu_dispatcher.h"
#include "app/recording_launcher.h"
#include "app/user_lists.h"
#include "common/test_env.h"
#include "data/address_helpers.h"
#include "data/data_globals.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "data/ignore_lists.h"
#include "data/list_notice.h"
#include "data/menu_messages.h"
#include "formfill/app_menus.h"
#include "formfill/browser_access.h"
#include "formfill/form_reading.h"
#include "platform/base/clock.h"
#include "platform/browser/backends.h"
#include "platform/browser/html_document.h"
#include "platform/browser/in_process_browser.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/std_ctrls.h"
#include "platform/com/bstr.h"

namespace page_results_test {

namespace {

constexpr char16_t kLogin[] = u"http://site.test/login";

TFormListItem Field(std::u16string name, std::u16string value) {
  TFormListItem field;
  field.Name = name;
  field.ID = std::move(name);
  field.Value = std::move(value);
  return field;
}

// The lists of a user in a data folder of the test's own; the main window is made but
// not created (no watcher), so each submission is handled exactly as kCmdFormSubmitted would.
class PageResultsTest : public UserListsTest {
 protected:
  void SetUp() override {
    UserListsTest::SetUp();
    form_.Settings.AutoAddIdent = false;
  }

  void Submit(const std::u16string& url, std::u16string user, std::u16string password) {
    TMessageItem message;
    message.Caption = u"Log in";
    message.URL = url;
    message.FormName = u"login";
    message.Fields = {Field(u"user", std::move(user)), Field(u"pw", password)};
    message.Passwords.Add(password);
    HandleFormSubmitted(form_, message);
  }

  // A list as its file holds it now.
  template <typename List>
  static std::unique_ptr<List> Reloaded() {
    auto list = std::make_unique<List>();
    EXPECT_TRUE(list->LoadFromFile());
    return list;
  }

  TFormItem* StoreBookmark(const std::u16string& user, double date) {
    auto item = std::make_unique<TBookmarkItem>(BookmarkList.get());
    item->Date = date;
    item->SetCaption(u"stored");
    item->SetURL(kLogin);
    item->SetFormName(u"login");
    item->AddFields({Field(u"user", user), Field(u"pw", u"secret")});
    return static_cast<TFormItem*>(BookmarkList->Insert(0, std::move(item)));
  }

  // A site default as files kept it before: under the host part alone.
  template <typename Item>
  static Item* OlderSiteDefault(TDataItems& list) {
    auto* item = static_cast<Item*>(list.Insert(0, std::make_unique<Item>(&list)));
    item->SetURL(u"site.test");
    item->SetFormName(kSiteDefaultMarker);
    item->SetFormID(kSiteDefaultMarker);
    return item;
  }

  // The value of a stored form's field (the same name and id); empty when none.
  static std::u16string ValueOf(TFormItem& item, const std::u16string& name) {
    if (!item.HasFields()) item.DecodeFields();
    for (int i = 0; i < item.FieldCount(); ++i) {
      if (item.GetField(i)->Name == name) return item.GetField(i)->Value;
    }
    return u"";
  }

  TRecordingLauncher launcher_;
  TMainForm form_{launcher_};
};

// A site of the built-in list, or of the user's ignore list, is not remembered at all.
TEST_F(PageResultsTest, AnIgnoredSiteChangesNothingAndAsksNothing) {
  ASSERT_TRUE(IgnoreList->Add(u"mine", u"http://ignored.test/", kIgnoreSite, u"", u""));
  for (const std::u16string url : {u"http://www.google.com/login", u"http://ignored.test/login"}) {
    Submit(url, u"ann", u"secret");
    EXPECT_TRUE(launcher_.Opened.empty());
    EXPECT_EQ(BookmarkList->Count() + HistoryList->Count() + PasswordList->Count(), 0);
  }
}

// Declining the bookmark form still keeps the form history, the password and the
// site's default form, each in its file; a second equal submission adds no history.
TEST_F(PageResultsTest, ADeclinedBookmarkStillKeepsHistoryPasswordAndSiteDefault) {
  Submit(kLogin, u"ann", u"secret");
  EXPECT_EQ(launcher_.Opened, std::vector<std::string>{"bookmark form"});
  auto history = Reloaded<THistoryItems>();
  ASSERT_EQ(history->Count(), 1);
  EXPECT_EQ(history->Form(0)->URL(), kLogin);
  auto passwords = Reloaded<TPasswordItems>();
  ASSERT_EQ(passwords->Count(), 2) << "the form's and the site's";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(passwords->Password(i)->GetPassword(), u"secret");
  auto bookmarks = Reloaded<TBookmarkItems>();
  ASSERT_EQ(bookmarks->Count(), 1);
  EXPECT_EQ(bookmarks->Form(0)->URL(), u"http://site.test");
  EXPECT_EQ(bookmarks->Form(0)->FormName(), kSiteDefaultMarker);

  Submit(kLogin, u"ann", u"secret");
  EXPECT_EQ(Reloaded<THistoryItems>()->Count(), 1) << "the same values refresh the date only";
  EXPECT_EQ(Reloaded<TPasswordItems>()->Count(), 2);
}

// The same values as a stored bookmark refresh its date: nothing is asked and nothing
// goes into the history.
TEST_F(PageResultsTest, TheSameValuesAsABookmarkRefreshItsDateOnly) {
  platform::test_clock::Freeze(1000, 46000.0);
  TFormItem* stored = StoreBookmark(u"ann", 45000.0);
  Submit(kLogin, u"ann", u"secret");
  platform::test_clock::Release();
  EXPECT_TRUE(launcher_.Opened.empty());
  EXPECT_EQ(HistoryList->Count(), 0);
  EXPECT_DOUBLE_EQ(stored->Date, 46000.0);
  EXPECT_DOUBLE_EQ(Reloaded<TBookmarkItems>()->Form(0)->Date, 46000.0);
}

// A submission writes each list it changed once, after its last change, and keeps the
// file as it was before the submission as that list's backup; a list it did not change
// keeps its file.
TEST_F(PageResultsTest, ASubmissionWritesEachChangedListOnceKeepingTheFileBeforeAsBackup) {
  struct Case {
    const char* what;
    bool storedBookmark;  // with the submitted values
    bool saveBookmark;
    bool historyChanges;
  } cases[] = {
      {"bookmark form declined", false, false, true},
      {"bookmark saved", false, true, false},
      {"the values of a stored bookmark", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDataItems* const lists[] = {BookmarkList.get(), HistoryList.get(), PasswordList.get()};
    for (TDataItems* list : lists) {
      while (list->Count() > 0) list->Delete(0);
    }
    HistoryList->Insert(0, std::make_unique<TFormItem>(HistoryList.get()))->SetCaption(u"elsewhere");
    PasswordList->Insert(0, std::make_unique<TPasswordItem>(PasswordList.get()))->SetCaption(u"elsewhere");
    if (c.storedBookmark) StoreBookmark(u"ann", 45000.0);
    launcher_.SaveBookmark = c.saveBookmark;
    launcher_.Bookmark = TBookmarkChoice{-1, u"mine", 0, 0};
    std::map<TDataItems*, std::string> before;
    for (TDataItems* list : lists) {
      ASSERT_TRUE(list->SaveToFile());
      before[list] = pellix_test::ReadBytes(list->FilePath);
    }
    Submit(kLogin, u"ann", u"secret");
    for (auto& [list, bytes] : before) {
      SCOPED_TRACE(list->FileName);
      const bool changed = list != HistoryList.get() || c.historyChanges;
      EXPECT_EQ(pellix_test::ReadBytes(list->FilePath) != bytes, changed);
      if (changed) {
        EXPECT_EQ(pellix_test::ReadBytes(BackupFileName(list->FilePath)), bytes) << "written more than once";
      }
    }
  }
}

// A bookmark saved with a fill mode creates no site default; one that replaces a
// candidate deleted while the form was open is kept as a new one instead.
TEST_F(PageResultsTest, ASavedBookmarkReplacesOnlyACandidateThatStillExists) {
  struct Case {
    const char* name;
    std::uint16_t fillMode;
    bool deleteCandidate;
    int bookmarks;  // afterwards
  };
  const Case cases[] = {
      {"replaced, with a fill mode", 1, false, 1},
      {"candidate gone meanwhile", 0, true, 2},  // the new one and the site default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    StoreBookmark(u"old", 45000.0);
    launcher_.SaveBookmark = true;
    launcher_.Bookmark = TBookmarkChoice{0, u"mine", c.fillMode, 0};
    launcher_.BeforeBookmarkAnswer = [&] {
      if (c.deleteCandidate) BookmarkList->Delete(0);
    };
    Submit(kLogin, u"new", u"secret");
    EXPECT_EQ(launcher_.Candidates, std::vector<std::u16string>{u"stored"});
    auto bookmarks = Reloaded<TBookmarkItems>();
    ASSERT_EQ(bookmarks->Count(), c.bookmarks);
    TFormItem* mine = bookmarks->Form(0)->Caption() == u"mine" ? bookmarks->Form(0) : bookmarks->Form(1);
    EXPECT_EQ(mine->Caption(), u"mine");
    EXPECT_EQ(mine->VaultID, c.fillMode);
    mine->DecodeFields();
    EXPECT_EQ(mine->GetField(0)->Value, u"new");
    EXPECT_EQ(HistoryList->Count(), 0) << "a saved bookmark is not history";
  }
}

// The site default of each scheme is its own record. A submission from https takes
// over the record of an older file (kept by the host part alone), bookmark and
// password, and the plain http pages of the host never get what it holds.
TEST_F(PageResultsTest, TheSiteDefaultIsKeptPerSchemeAndHttpsTakesOverAnOlderOne) {
  OlderSiteDefault<TBookmarkItem>(*BookmarkList)->AddFields({Field(u"user", u"old"), Field(u"kept", u"yes")});
  OlderSiteDefault<TPasswordItem>(*PasswordList)->SetPassword(u"old-secret");

  Submit(u"http://site.test/login", u"ann", u"plain");
  Submit(u"https://site.test/login", u"bob", u"safe");
  BookmarkList = Reloaded<TBookmarkItems>();
  PasswordList = Reloaded<TPasswordItems>();
  struct Page {
    std::u16string url;
    std::u16string user;
    std::u16string kept;
    std::u16string password;
  } pages[] = {
      {u"http://site.test/other", u"ann", u"", u"plain"},
      {u"https://site.test/other", u"bob", u"yes", u"safe"},
  };
  for (const Page& page : pages) {
    TFormItem* found = FindBookmarkForPage(page.url, u"other", u"", true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->URL(), SiteDefaultAddress(page.url));
    EXPECT_EQ(ValueOf(*found, u"user"), page.user);
    EXPECT_EQ(ValueOf(*found, u"kept"), page.kept);
    std::u16string password;
    GetSavedPassword(found, password);
    EXPECT_EQ(password, page.password);
  }
  int siteDefaults = 0;
  for (int i = 0; i < BookmarkList->Count(); ++i) siteDefaults += BookmarkList->Form(i)->SiteDefault ? 1 : 0;
  EXPECT_EQ(siteDefaults, 2) << "the older record was taken over, not kept beside";
  EXPECT_EQ(PasswordList->FindForm(u"site.test", kSiteDefaultMarker, kSiteDefaultMarker), nullptr);
}

// The site default fills every form of its site: a card number, security code or SSN
// goes into it only with a bookmark the person saved, never from a cancelled bookmark
// form, whatever the page named the fields.
TEST_F(PageResultsTest, CardAndSsnValuesReachTheSiteDefaultOnlyWithASavedBookmark) {
  ActiveIdentity = std::make_unique<TIdentity>("");
  ActiveIdentity->SetValue(u"CCNUM", u"4111111111111111");
  auto keyed = [](std::u16string name, std::u16string key, std::u16string value) {
    TFormListItem field = Field(std::move(name), std::move(value));
    field.IdentKey = std::move(key);
    return field;
  };
  const TFormFieldList submitted = {
      keyed(u"user", u"", u"ann"),
      keyed(u"card", u"CCNUM", u"4000000000000002"),
      keyed(u"cvv", u"CCCODE", u"123"),
      keyed(u"ssn2", u"SSN2", u"45"),
      keyed(u"x1", u"", u"4111111111111111"),  // the identity's card number in a field of another name
      keyed(u"zip", u"ZIP", u"12345"),
  };
  struct Case {
    const char* what;
    bool saved;
    std::vector<std::u16string> kept;  // the site default's field names
  } cases[] = {
      {"bookmark form cancelled", false, {u"user", u"zip"}},
      {"bookmark saved", true, {u"user", u"card", u"cvv", u"ssn2", u"x1", u"zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (BookmarkList->Count() > 0) BookmarkList->Delete(0);
    launcher_.SaveBookmark = c.saved;
    launcher_.Bookmark = TBookmarkChoice{-1, u"mine", 0, 0};
    TMessageItem message;
    message.Caption = u"Pay";
    message.URL = u"https://shop.test/pay";
    message.FormName = u"pay";
    message.Fields = submitted;
    HandleFormSubmitted(form_, message);
    auto bookmarks = Reloaded<TBookmarkItems>();
    TFormItem* site = bookmarks->FindSiteDefaultForPage(u"https://shop.test/other");
    ASSERT_NE(site, nullptr);
    site->DecodeFields();
    std::vector<std::u16string> names;
    for (int i = 0; i < site->FieldCount(); ++i) names.push_back(site->GetField(i)->Name);
    EXPECT_EQ(names, c.kept);
  }
  ActiveIdentity.reset();
}

// A form new to the history brings the added-to-history notice, whose box switches it
// off for good.
TEST_F(PageResultsTest, TheHistoryNoticeCanBeSwitchedOff) {
  form_.Settings.ShowHistory = true;
  Submit(kLogin, u"ann", u"secret");
  EXPECT_EQ(platform::modal_driver::Shown(), std::vector<std::string>{"TAddHistoryForm"});

  platform::modal_driver::Clear();
  platform::modal_driver::Answer([](TCustomForm& notice) {
    dynamic_cast<TCustomCheckBox*>(notice.FindComponent("XShowEachTime"))->SetChecked(false);
    notice.ModalResult = mrOk;
  });
  Submit(u"http://site.test/other", u"ann", u"secret");
  EXPECT_FALSE(form_.Settings.ShowHistory);
  bool stored = true;
  EXPECT_TRUE(Config->ReadBool(u"SHOW_HISTORY", stored));
  EXPECT_FALSE(stored);
}

// Lists whose files are damaged are loaded empty and never written back: neither a
// submit, which adds to each of them in memory, nor a delete or a clear from the menus
// changes a byte of their files.
TEST_F(PageResultsTest, ADamagedListIsNeverWrittenBackBySubmitsOrDeletes) {
  const std::string damaged = "damaged";
  for (const char* file : {kHistoryFile, kBookmarksFile, kPasswordsFile})
    pellix_test::WriteBytes(DataFolder + file, damaged);
  HistoryList = std::make_unique<THistoryItems>();
  BookmarkList = std::make_unique<TBookmarkItems>();
  PasswordList = std::make_unique<TPasswordItems>();
  for (TDataItems* list :
       std::initializer_list<TDataItems*>{HistoryList.get(), BookmarkList.get(), PasswordList.get()})
    EXPECT_FALSE(list->LoadFromFile());
  Submit(kLogin, u"ann", u"secret");
  ASSERT_EQ(HistoryList->Count(), 1);
  TMenuDispatcher dispatcher(form_);
  platform::message_box_driver::Answer(IDYES);
  EXPECT_TRUE(dispatcher.DeleteHistoryRecord(0, MenuItemId(HistoryList->Form(0))));
  Submit(kLogin, u"bob", u"other");
  platform::message_box_driver::Answer(IDYES);
  dispatcher.ClearHistory(0);
  for (const char* file : {kHistoryFile, kBookmarksFile, kPasswordsFile}) {
    EXPECT_EQ(pellix_test::ReadBytes(DataFolder + file), damaged) << file;
    EXPECT_FALSE(std::filesystem::exists(DataFolder + file + ".tmp")) << file;
  }
}

class NoticeCount : public TListNotice {
 public:
  void ShowListNotice(const std::u16string& text) override { texts.push_back(text); }
  bool AskListQuestion(const std::u16string& /*text*/) override { return false; }
  std::vector<std::u16string> texts;
};

// A page that submits the longest values it may grows the form history only as far as
// a load reads back: the save past that is refused with a notice, and the file on disk
// keeps every record it had. A longer value is not kept at all.
// Submits a page's form of Fields fields with the longest value that is remembered, and
// one longer value.
void SubmitLongestValues(TMainForm& main, const char16_t* url, int fields) {
  const std::string longest(formfill::kMaxRememberedValue, 'v');
  std::string page = "<form id=f name=big>";
  for (int i = 0; i < fields; ++i) page += "<input name=f" + std::to_string(i) + " value=" + longest + ">";
  page += "<input name=over value=" + longest + "x></form>";
  auto document = platform::browser::HtmlDocument::Load(page, u"http://site.test/");
  platform::com::ComPtr<IHTMLElement> form;
  ASSERT_EQ(document->getElementById(platform::com::BString(u"f").get(), form.Put()), S_OK);
  TMessageItem message;
  message.Caption = u"Big";
  message.URL = url;
  message.FormName = u"big";
  formfill::ReadFormFields(form.get(), &message.Fields, &message.Passwords);
  ASSERT_EQ(message.Fields.size(), static_cast<std::size_t>(fields))
      << "the value over the limit is not kept";
  HandleFormSubmitted(main, message);
}

TEST_F(PageResultsTest, APageCannotGrowTheHistoryPastWhatALoadReads) {
  NoticeCount notice;
  InstallListNotice(&notice);
  const auto submit = [&](const char16_t* url, int fields) { SubmitLongestValues(form_, url, fields); };
  submit(u"http://site.test/first", 2);
  ASSERT_TRUE(notice.texts.empty());
  const std::string whole = pellix_test::ReadBytes(DataFolder + kHistoryFile);
  // Earlier submits of this run, not saved yet, brought the list to just below the
  // bound (their stored texts stand in for them: enciphering 64 MiB takes long).
  {
    TListChange change(HistoryList.get());
    auto* grown = static_cast<TFormItem*>(HistoryList->Add(std::make_unique<TFormItem>(HistoryList.get())));
    grown->RecordText.assign(kMaxDataFileSize - whole.size() - 64 * 1024, 'r');
  }
  submit(u"http://site.test/second", 1);
  InstallListNotice(nullptr);
  ASSERT_FALSE(notice.texts.empty());
  const std::string text(notice.texts[0].begin(), notice.texts[0].end());
  EXPECT_NE(text.find(DataFolder + kHistoryFile), std::string::npos) << text;
  EXPECT_NE(text.find("was not saved"), std::string::npos) << text;
  EXPECT_EQ(pellix_test::ReadBytes(DataFolder + kHistoryFile), whole);
  const auto history = Reloaded<THistoryItems>();
  ASSERT_EQ(history->Count(), 1);
  history->Form(0)->DecodeFields();
  EXPECT_EQ(history->Form(0)->FieldCount(), 2);
}

// A record whose save was refused for its size is not kept in memory either: the list
// stays what its file holds, and a later submit that fits is saved.
TEST_F(PageResultsTest, ARecordRefusedForItsSizeIsDroppedAndLaterSubmitsAreSaved) {
  NoticeCount notice;
  InstallListNotice(&notice);
  {
    // Earlier submits brought the file to a megabyte below the bound (a stored text
    // stands in for them: enciphering 63 MiB takes long).
    TListChange change(HistoryList.get());
    auto* grown = static_cast<TFormItem*>(HistoryList->Add(std::make_unique<TFormItem>(HistoryList.get())));
    grown->RecordText.assign(kMaxDataFileSize - 1024 * 1024, 'r');
    ASSERT_TRUE(HistoryList->SaveToFile());
  }
  const std::string before = pellix_test::ReadBytes(DataFolder + kHistoryFile);
  SubmitLongestValues(form_, u"http://site.test/big", 4);
  ASSERT_EQ(notice.texts.size(), 1u);
  EXPECT_EQ(HistoryList->Count(), 1);
  EXPECT_EQ(pellix_test::ReadBytes(DataFolder + kHistoryFile), before);
  SubmitLongestValues(form_, u"http://site.test/small", 1);
  InstallListNotice(nullptr);
  EXPECT_EQ(notice.texts.size(), 1u);
  ASSERT_EQ(HistoryList->Count(), 2);
  EXPECT_EQ(HistoryList->Form(0)->URL(), u"http://site.test/small");
  EXPECT_GT(pellix_test::ReadBytes(DataFolder + kHistoryFile).size(), before.size());
}

// A field holding an unpaired UTF-16 unit is remembered when the person submits its
// form: the in-process page gives the value as it holds it, Chromium gives U+FFFD for
// the unit its page's script left; the history file keeps the form and gives the value
// back as it came.
TEST_F(PageResultsTest, AValueWithAnUnpairedSurrogateIsKeptAndReadsBack) {
  using browser_test::Backend;
  const std::u16string page = u"http://site.test/note";
  struct Case {
    const char* what;
    Backend backend;
    std::u16string typed;  // what the person typed; none: the page's script set the value
    std::u16string kept;
  } cases[] = {
      {"a lone high unit", Backend::kInProcess, u"a" + std::u16string(1, 0xD800) + u"b",
       u"a" + std::u16string(1, 0xD800) + u"b"},
      {"a lone low unit at the end", Backend::kInProcess, u"a" + std::u16string(1, 0xDC00),
       u"a" + std::u16string(1, 0xDC00)},
      {"a pair the wrong way round", Backend::kInProcess, std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
      {"Chromium, set by the page's script", Backend::kChromium, u"", u"a\uFFFDb\uFFFDc"},
  };
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(SUCCEEDED(platform::browser::InProcessBrowser::Instance().Install()));
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    while (HistoryList->Count() > 0) HistoryList->Delete(0);
    auto pages = std::make_shared<browser_test::TestPages>();
    pages->texts().Add(page, R"(<form id=f name=note><input name=text id=text><input type=submit></form>
        <script>document.getElementById('text').value = 'a\uD800b\uDC00c';</script>)");
    std::unique_ptr<browser_test::Driver> driver = browser_test::Driver::For(each.backend, pages);
    platform::com::ComPtr<IWebBrowser2> browser = driver->Open();
    ASSERT_TRUE(browser);
    ASSERT_EQ(driver->NavigateAndWait(browser.get(), page), S_OK);
    platform::com::ComPtr<IHTMLDocument3> document = browser_test::Document(browser.get());
    ASSERT_TRUE(document);
    platform::com::ComPtr<IHTMLElement> form, field;
    ASSERT_EQ(document->getElementById(platform::com::BString(u"f").get(), form.Put()), S_OK);
    ASSERT_EQ(document->getElementById(platform::com::BString(u"text").get(), field.Put()), S_OK);
    if (!each.typed.empty()) {
      ASSERT_EQ(driver->TypeInto(browser.get(), field.get(), each.typed), S_OK);
    }
    TMessageItem message;
    message.Caption = u"Note";
    message.URL = page;
    message.FormName = u"note";
    formfill::ReadFormFields(form.get(), &message.Fields, &message.Passwords);
    ASSERT_EQ(driver->SubmitByUser(browser.get(), form.get()), S_OK) << "the form goes out";
    HandleFormSubmitted(form_, message);
    driver->CloseAll();
    const auto history = Reloaded<THistoryItems>();
    ASSERT_EQ(history->Count(), 1);
    EXPECT_EQ(ValueOf(*history->Form(0), u"text"), each.kept);
  }
  platform::browser::InProcessBrowser::Instance().CloseAll();
  CoUninitialize();
}

TEST_F(PageResultsTest, TheAutoFillNoticeShowsOncePerInstallation) {
  ShowAutoFillNotice(0);
  ShowAutoFillNotice(0);
  EXPECT_EQ(platform::modal_driver::Shown(), std::vector<std::string>{"TAutoFillForm"});
  bool shown = false;
  EXPECT_TRUE(Config->ReadBool(u"AUTOFILLMESS", shown));
  EXPECT_TRUE(shown);
}

}  // namespace

}  // namespace page_results_test
