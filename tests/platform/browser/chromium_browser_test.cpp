// What only the Chromium backend has to show: the program's changes reach the real
// page, page scripts cannot reach the program, and a browser that ends is replaced.
#include "platform/browser/chromium_browser.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "backends.h"
#include "page_script_test_page.h"
#include "platform/base/text.h"
#include "platform/browser/in_process_browser.h"
#include "platform/browser/page_script.h"
#include "platform/browser/program_element.h"
#include "platform/com/class_table.h"
#include "platform/win/window.h"

namespace chromium_browser_test {

namespace {

using namespace browser_test;
using platform::browser::ChromiumBrowser;
using platform::browser::InProcessBrowser;
using platform::browser::Json;
using platform::com::BString;

class ChromiumBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_TRUE(SUCCEEDED(InProcessBrowser::Instance().Install()));
    pages_ = std::make_shared<TestPages>();
    driver_ = Driver::For(Backend::kChromium, pages_);
  }
  void TearDown() override {
    driver_->CloseAll();
    CoUninitialize();
  }
  ComPtr<IWebBrowser2> OpenPage(const std::string& html) {
    pages_->texts().Add(u"http://site.test/page.html", html);
    ComPtr<IWebBrowser2> browser = driver_->Open();
    EXPECT_TRUE(browser);
    if (browser) {
      EXPECT_EQ(driver_->NavigateAndWait(browser.get(), u"http://site.test/page.html"), S_OK);
    }
    return browser;
  }
  static Json InPage(IWebBrowser2* browser, const std::string& script) {
    return ChromiumPageScript(browser, script).value_or(Json("(no answer)"));
  }

  std::shared_ptr<TestPages> pages_;
  std::unique_ptr<Driver> driver_;
};

TEST_F(ChromiumBrowserTest, TheProgramsChangesReachThePageAndSurviveTheNextRead) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<form id=f><input id=user name=user><input id=pass type=password>
      <select id=s><option value=a>A</option><option value=b id=b>B</option></select></form>)");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  PutValue(ById(document.get(), u"user").get(), u"alice \u00e9");
  SetAttribute(ById(document.get(), u"pass").get(), u"Data-Mark", Variant::Int(7));
  ASSERT_EQ(ById(document.get(), u"b").As<IHTMLOptionElement>()->put_selected(VARIANT_TRUE), S_OK);
  ComPtr<IHTMLStyle> style;
  ASSERT_EQ(ById(document.get(), u"user")->get_style(style.Put()), S_OK);
  ASSERT_EQ(style->put_background(BString(u"#CEFF84").get()), S_OK);

  EXPECT_EQ(InPage(browser.get(), "document.getElementById('user').value"), "alice \u00e9");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('pass').getAttribute('data-mark')"), "7");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('s').value"), "b");
  EXPECT_EQ(InPage(browser.get(),
                   "document.getElementById('user').style.background.includes('206, 255, 132') || "
                   "document.getElementById('user').getAttribute('style')"),
            true);
  // Reading the page again keeps the program's objects and the types it wrote.
  ComPtr<IHTMLDocument3> again = Document(browser.get());
  EXPECT_TRUE(platform::com::IsSameObject(again.get(), document.get()));
  EXPECT_EQ(Attribute(ById(again.get(), u"pass").get(), u"data-mark").type(), VT_I4);
  EXPECT_EQ(Value(ById(again.get(), u"s").get()), u"b");
  // What the page changes is read on the next look.
  ASSERT_EQ(InPage(browser.get(), "document.getElementById('user').value = 'bob'; 1"), 1);
  EXPECT_EQ(Value(ById(Document(browser.get()).get(), u"user").get()), u"bob");
}

// The program's changes reach the page from the window's thread without another read,
// the last of many too (that thread waits for the page to take each call it sends,
// while the program goes on changing the page).
TEST_F(ChromiumBrowserTest, TheProgramsChangesReachThePageWithoutAnotherRead) {
  pages_->texts().Add(u"http://site.test/next.html", "<p>next</p>");
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<input id=a><input id=b><script>
      addEventListener('change', ev => { if (ev.target.value === 'last') location.href = 'next.html'; });
      </script>)");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  const int loads = ChromiumBrowser::Instance().Count(browser.get(), ChromiumBrowser::Counted::kLoads);
  ComPtr<IHTMLElement> first = ById(document.get(), u"a");
  for (int i = 0; i < 100; ++i) PutValue(first.get(), u"value " + platform::AnsiToWide(std::to_string(i)));
  PutValue(ById(document.get(), u"b").get(), u"last");
  EXPECT_TRUE(
      ChromiumBrowser::Instance().WaitFor(browser.get(), ChromiumBrowser::Counted::kLoads, loads + 1));
  EXPECT_EQ(platform::browser::WaitIdle(browser.get()), S_OK);
  EXPECT_EQ(InPage(browser.get(), "location.pathname"), "/next.html");
}

// Many changes go to the page in pieces; each reaches it whole, characters of several
// bytes and those the protocol escapes at the pieces' ends too, whether the next read
// or a page script comes first.
TEST_F(ChromiumBrowserTest, ManyLongChangesReachThePageWhole) {
  std::string html = "<form>";
  for (int i = 0; i < 300; ++i) html += "<input id=f" + std::to_string(i) + ">";
  ComPtr<IWebBrowser2> browser = OpenPage(html + "</form>");
  ASSERT_TRUE(browser);
  const std::u16string text = u"é€😀 \"long\\ value\t ";
  const auto valueOf = [&text](int i) {
    std::u16string value = platform::AnsiToWide(std::to_string(i));
    for (int k = 0; k < 20 + i % 7; ++k) value += text;
    return value;
  };
  const auto fill = [&](const std::u16string& extra) {
    ComPtr<IHTMLDocument3> document = Document(browser.get());
    for (int i = 0; i < 300; ++i)
      PutValue(ById(document.get(), u"f" + platform::AnsiToWide(std::to_string(i))).get(),
               valueOf(i) + extra);
  };
  const std::string sameInPage =
      "Array.from(document.querySelectorAll('input')).every((e, i) => e.value === "
      "String(i) + '\\u00e9\\u20ac\\u{1F600} \\\"long\\\\ value\\t '.repeat(20 + i % 7) + ";

  fill(u"");
  ComPtr<IHTMLDocument3> read = Document(browser.get());
  for (int i = 0; i < 300; i += 37)
    EXPECT_EQ(Value(ById(read.get(), u"f" + platform::AnsiToWide(std::to_string(i))).get()), valueOf(i));
  EXPECT_EQ(InPage(browser.get(), sameInPage + "'')"), true);

  fill(u"again");
  EXPECT_EQ(InPage(browser.get(), sameInPage + "'again')"), true);
}

// A page's listener may set back what the program wrote; the program reads what the
// page then holds (what it stores comes from these reads), a select's choice too (its
// listeners hear of the option the program chose before the next read, and colouring
// the select afterwards does not undo what they set).
TEST_F(ChromiumBrowserTest, WhatAPagesListenerSetsBackIsWhatTheProgramReads) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<form><input id=user name=user>
      <select id=s><option value=a>A</option><option value=b id=b>B</option><option value=c selected>C</option></select>
      </form><script>addEventListener('change', ev => { ev.target.value = ev.target.id === 's' ? 'c' : 'kept'; });</script>)");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  PutValue(ById(document.get(), u"user").get(), u"alice");
  ASSERT_EQ(ById(document.get(), u"b").As<IHTMLOptionElement>()->put_selected(VARIANT_TRUE), S_OK);
  ComPtr<IHTMLDocument3> chosen = Document(browser.get());
  EXPECT_EQ(Value(ById(chosen.get(), u"user").get()), u"kept");
  EXPECT_EQ(Value(ById(chosen.get(), u"s").get()), u"c");
  ComPtr<IHTMLStyle> style;
  ASSERT_EQ(ById(chosen.get(), u"s")->get_style(style.Put()), S_OK);
  ASSERT_EQ(style->put_background(BString(u"#CEFF84").get()), S_OK);
  ComPtr<IHTMLDocument3> coloured = Document(browser.get());
  EXPECT_EQ(Value(ById(coloured.get(), u"s").get()), u"c");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('s').value"), "c");
}

// The program's copy of a field is as old as its last read: what the page changed of
// the field since (a class, an attribute, a value its listener set when the program
// filled another field) is not undone by a write of the program that leaves it as the
// copy held it (colouring the field), and is read the next time.
TEST_F(ChromiumBrowserTest, WhatThePageChangedSinceTheReadOutlivesTheProgramsWritesOfOtherParts) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<form><input id=a name=a><input id=b name=b class=plain></form>
      <script>addEventListener('change', ev => {
        if (ev.target.id !== 'a') return;
        const b = document.getElementById('b');
        b.classList.add('checked');
        b.setAttribute('aria-invalid', 'true');
        b.value = 'reformatted';
      });</script>)");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  PutValue(ById(document.get(), u"b").get(), u"bob");
  ComPtr<IHTMLDocument3> read = Document(browser.get());
  PutValue(ById(read.get(), u"a").get(), u"alice");
  ComPtr<IHTMLStyle> style;
  ASSERT_EQ(ById(read.get(), u"b")->get_style(style.Put()), S_OK);
  ASSERT_EQ(style->put_background(BString(u"#CEFF84").get()), S_OK);
  ComPtr<IHTMLDocument3> again = Document(browser.get());
  ComPtr<IHTMLElement> b = ById(again.get(), u"b");
  EXPECT_EQ(Value(b.get()), u"reformatted");
  EXPECT_EQ(Attribute(b.get(), u"class").AsText(), u"plain checked");
  EXPECT_EQ(Attribute(b.get(), u"aria-invalid").AsText(), u"true");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('b').style.backgroundColor"),
            "rgb(206, 255, 132)");
}

// A change carries the field's attributes only when the page may hold others: an
// attribute the page changed after the program wrote it, written back as before once
// the program read the page, reaches the page; a later write of the value alone
// leaves the attribute as it is.
TEST_F(ChromiumBrowserTest, AnAttributeWrittenBackAfterThePageChangedItReachesThePage) {
  ComPtr<IWebBrowser2> browser = OpenPage("<form><input id=user name=user></form>");
  ASSERT_TRUE(browser);
  SetAttribute(ById(Document(browser.get()).get(), u"user").get(), u"title", Variant::Text(u"program"));
  ASSERT_EQ(InPage(browser.get(), "document.getElementById('user').title"), "program");
  ASSERT_EQ(InPage(browser.get(), "document.getElementById('user').title = 'page'; 1"), 1);
  ComPtr<IHTMLElement> read = ById(Document(browser.get()).get(), u"user");
  ASSERT_EQ(Attribute(read.get(), u"title").AsText(), u"page");
  SetAttribute(read.get(), u"title", Variant::Text(u"program"));
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('user').title"), "program");
  PutValue(read.get(), u"alice");
  EXPECT_EQ(InPage(browser.get(),
                   "[document.getElementById('user').title, document.getElementById('user').value].join()"),
            "program,alice");
}

TEST_F(ChromiumBrowserTest, ThePageScriptPassesItsTestPage) {
  ComPtr<IWebBrowser2> browser = OpenPage(
      std::string(reinterpret_cast<const char*>(kPageScriptTestPage), sizeof kPageScriptTestPage - 1));
  ASSERT_TRUE(browser);
  // The script runs in the test page's own world, reporting to the page's function.
  ASSERT_TRUE(ChromiumPageScript(browser.get(), platform::browser::PageScript("test-token", "recordReport")));
  EXPECT_EQ(InPage(browser.get(), "runPageScriptTests()"), Json::array());
}

TEST_F(ChromiumBrowserTest, PageScriptsCanNeitherCallTheProgramNorForgeItsEvents) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<title>t</title>
      <form id=f action=/welcome.html><input id=user name=user></form><input id=other>
      <script>
        document.title = typeof pellixEvent + ' ' + typeof __pellix;
        globalThis.__pellix = {snapshot: () => ({g: 1, u: 'x', n: []})};
        globalThis.pellixEvent = () => {};
        document.getElementById('user').setAttribute('data-token', 'planted');
      </script>)");
  ASSERT_TRUE(browser);
  BString title;
  ASSERT_EQ(browser->get_LocationName(title.Put()), S_OK);
  EXPECT_EQ(title.Text(), u"undefined undefined");

  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ASSERT_TRUE(ById(document.get(), u"user"));
  Recorder recorder;
  auto forms = recorder.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
  auto inputs = recorder.Sink(DIID_HTMLInputTextElementEvents2, {DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU});
  Advise(ById(document.get(), u"f").get(), DIID_HTMLFormElementEvents2, forms.get());
  Advise(ById(document.get(), u"user").get(), DIID_HTMLInputTextElementEvents2, inputs.get());
  Advise(ById(document.get(), u"other").get(), DIID_HTMLInputTextElementEvents2, inputs.get());

  // Forged events, and a report in the shape the program's own would have.
  ASSERT_EQ(InPage(browser.get(), R"((() => {
      const f = document.getElementById('f');
      f.dispatchEvent(new Event('submit', {bubbles: true, cancelable: true}));
      document.getElementById('user').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true}));
      pellixEvent(JSON.stringify({t: 'planted', k: 'submit', i: 0, s: {g: 1, u: 'x', n: []}}));
      return 1; })())"),
            1);
  // The user's right click comes through, after anything the page sent before it.
  ASSERT_EQ(driver_->RightClick(browser.get(), ById(document.get(), u"other").get()), S_OK);
  EXPECT_EQ(recorder.Ids(), std::vector<DISPID>{DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU});
  EXPECT_EQ(Location(browser.get()), u"http://site.test/page.html");
  EXPECT_EQ(Length(ByTag(Document(browser.get()).get(), u"input").get()), 2);
}

TEST_F(ChromiumBrowserTest, AFieldWithALoneSurrogateNeitherStopsTheSubmitNorTheNextRead) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<form id=f action=/welcome.html><input id=user name=user>
      <input type=submit id=go></form>
      <script>document.getElementById('user').value = 'a\uD800b\uDC00c';</script>)");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ASSERT_TRUE(document && ById(document.get(), u"user"));
  EXPECT_EQ(Value(ById(document.get(), u"user").get()), u"a\uFFFDb\uFFFDc");
  Recorder recorder;
  auto sink = recorder.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
  Advise(ById(document.get(), u"f").get(), DIID_HTMLFormElementEvents2, sink.get());
  ASSERT_EQ(driver_->SubmitByUser(browser.get(), ById(document.get(), u"f").get()), S_OK);
  EXPECT_EQ(recorder.Ids(), std::vector<DISPID>{DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
  EXPECT_EQ(Location(browser.get()), u"http://site.test/welcome.html?user=a%EF%BF%BDb%EF%BF%BDc");
}

// The program's marks live in its isolated world: the page neither sees them nor
// forges them, and they stay with their element when the page rebuilds around it.
TEST_F(ChromiumBrowserTest, TheProgramsMarksAreNeitherSeenNorForgedByThePage) {
  ComPtr<IWebBrowser2> browser =
      OpenPage(R"(<form id=f><input id=card pellix_key=CCNUM><input id=mine></form>)");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ASSERT_TRUE(document && ById(document.get(), u"mine"));
  auto marks = [&](const std::u16string& id) {
    return ById(Document(browser.get()).get(), id).As<IProgramElement>();
  };
  ASSERT_EQ(marks(u"mine")->SetMark(BString(u"Pellix_Key").get(), Variant::Text(u"EMAIL").raw()), S_OK);
  ASSERT_EQ(marks(u"mine")->SetMark(BString(u"Pellix_Colored").get(), Variant::Byte(1).raw()), S_OK);
  EXPECT_EQ(InPage(browser.get(), R"((() => {
      const mine = document.getElementById('mine');
      const seen = mine.getAttributeNames().join() + '|' + document.documentElement.outerHTML.includes('EMAIL');
      document.getElementById('card').setAttribute('Pellix_Colored', '1');
      mine.setAttribute('pellix_key', 'CCNUM');
      document.body.prepend(document.createElement('div'));
      return seen; })())"),
            "id|false");
  Variant value;
  ASSERT_EQ(marks(u"card")->GetMark(BString(u"pellix_key").get(), value.Put()), S_OK);
  EXPECT_EQ(value.type(), VT_NULL);
  ASSERT_EQ(marks(u"card")->GetMark(BString(u"Pellix_Colored").get(), value.Put()), S_OK);
  EXPECT_EQ(value.type(), VT_NULL);
  ASSERT_EQ(marks(u"mine")->GetMark(BString(u"PELLIX_KEY").get(), value.Put()), S_OK);
  EXPECT_EQ(value.StringValue(), u"EMAIL");
  ASSERT_EQ(marks(u"mine")->GetMark(BString(u"pellix_colored").get(), value.Put()), S_OK);
  EXPECT_EQ(value.type(), VT_UI1);
}

// Any text the program writes into an attribute or a mark reaches the page and comes
// back as written, those that JSON escapes too; half a surrogate pair (no character)
// arrives as U+FFFD.
TEST_F(ChromiumBrowserTest, AttributesAndMarksOfAnyTextReachThePageAndComeBack) {
  ComPtr<IWebBrowser2> browser = OpenPage("<form><input id=user></form>");
  ASSERT_TRUE(browser);
  const std::u16string text = u"q\"b\\s/t\tn\x01\x1f \u00e9\U0001F600";
  ComPtr<IHTMLElement> user = ById(Document(browser.get()).get(), u"user");
  ASSERT_TRUE(user);
  SetAttribute(user.get(), u"data-text", Variant::Text(text + u"\xD800"));
  ASSERT_EQ(user.As<IProgramElement>()->SetMark(BString(u"Pellix_Key").get(), Variant::Text(text).raw()),
            S_OK);
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('user').getAttribute('data-text')"),
            platform::WideToUtf8(text + u"\uFFFD"));
  ComPtr<IHTMLElement> again = ById(Document(browser.get()).get(), u"user");
  ASSERT_TRUE(again);
  EXPECT_EQ(Attribute(again.get(), u"data-text").StringValue(), text + u"\uFFFD");
  Variant mark;
  ASSERT_EQ(again.As<IProgramElement>()->GetMark(BString(u"Pellix_Key").get(), mark.Put()), S_OK);
  EXPECT_EQ(mark.StringValue(), text);
}

// Layout tricks only the live layout tells: clipping, covering, sizes (a field of no
// size but its border and padding too) and places that the page's style sheet and
// script give.
TEST_F(ChromiumBrowserTest, ThePageLayoutTellsWhichFieldsAPersonSees) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"html(<style>.gone { position: absolute; left: -20000px }</style>
      <form id=f><label>Name <input id=shown></label><input id=sheet class=gone>
      <input id=clipRect style="position:absolute;clip:rect(0 0 0 0)"><input id=clipPath style="clip-path:inset(50%)">
      <div style="position:relative"><input id=covered><div style="position:absolute;inset:0;background:#fff"></div></div>
      <div style="opacity:0"><input id=faded></div><input id=later><input id=zero style="width:0;height:0">
      <select id=choice><option>a</option></select><input id=box type=checkbox></form>
      <script>document.getElementById('later').style.cssText = 'width:1px;height:1px;padding:0;border:0';</script>)html");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ASSERT_TRUE(document);
  for (const auto& [id, seen] : {std::pair{u"shown", true},
                                 {u"sheet", false},
                                 {u"clipRect", false},
                                 {u"clipPath", false},
                                 {u"covered", false},
                                 {u"faded", false},
                                 {u"later", false},
                                 {u"zero", false},
                                 {u"choice", true},
                                 {u"box", true}}) {
    ComPtr<IProgramElement> field = ById(document.get(), id).As<IProgramElement>();
    ASSERT_TRUE(field) << Narrow(id);
    VARIANT_BOOL answer = VARIANT_FALSE;
    ASSERT_EQ(field->get_seen(&answer), S_OK);
    EXPECT_EQ(answer == VARIANT_TRUE, seen) << Narrow(id);
  }
}

// Whether a field is seen is read from the page as it is when the program asks: a read
// that follows the program's writes leaves it to the first question after it, and an
// older read never answers (a new style rule hides a field with no change the page
// script hears).
TEST_F(ChromiumBrowserTest, WhetherAFieldIsSeenIsAskedOfThePageAsItIsNow) {
  ComPtr<IWebBrowser2> browser = OpenPage(R"(<style></style><form><input id=user><input id=pass></form>
      <script>document.getElementById('user').addEventListener('input', () =>
        document.styleSheets[0].insertRule('#pass { visibility: hidden }'));</script>)");
  ASSERT_TRUE(browser);
  auto seen = [](IHTMLDocument3* document, const char16_t* id) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    ComPtr<IProgramElement> field = ById(document, id).As<IProgramElement>();
    return field && field->get_seen(&answer) == S_OK && answer == VARIANT_TRUE;
  };
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ASSERT_TRUE(document);
  EXPECT_TRUE(seen(document.get(), u"pass"));
  PutValue(ById(document.get(), u"user").get(), u"alice");
  ComPtr<IHTMLDocument3> written = Document(browser.get());
  EXPECT_EQ(Value(ById(written.get(), u"user").get()), u"alice");
  EXPECT_FALSE(seen(written.get(), u"pass"));
  EXPECT_TRUE(seen(written.get(), u"user"));
  ASSERT_EQ(InPage(browser.get(), "document.styleSheets[0].deleteRule(0); 1"), 1);
  EXPECT_TRUE(seen(Document(browser.get()).get(), u"pass"));
  ASSERT_EQ(InPage(browser.get(), "document.styleSheets[0].insertRule('#user { display: none }'); 1"), 1);
  EXPECT_FALSE(seen(Document(browser.get()).get(), u"user"));
}

// Only the person's submits reach the program: a click on the submit button, Enter in
// a field of a form with one or without, each reported once; the page script's
// submits (requestSubmit(), submit(), a scripted click, one made while the person
// clicks a field) go out unreported.
TEST_F(ChromiumBrowserTest, OnlyThePersonsSubmitsAreReported) {
  const struct {
    const char* name;
    const char* form;
    bool click;
  } kActs[] = {
      {"click", "<input name=c id=field value=1><input type=submit id=go>", true},
      {"Enter before a submit button", "<input name=c id=field value=1><input type=submit id=go>", false},
      {"Enter with no submit button", "<input name=c id=field value=1>", false},
  };
  ComPtr<IWebBrowser2> browser = driver_->Open();
  ASSERT_TRUE(browser);
  for (const auto& act : kActs) {
    SCOPED_TRACE(act.name);
    pages_->texts().Add(u"http://site.test/page.html", std::string(R"(<iframe name=sink></iframe>
        <form id=script action=/welcome.html target=sink><input name=a><input type=submit id=hidden></form>
        <form id=person action=/welcome.html>)") + act.form +
                                                           "</form>");
    ASSERT_EQ(driver_->NavigateAndWait(browser.get(), u"http://site.test/page.html"), S_OK);
    ComPtr<IHTMLDocument3> document = Document(browser.get());
    Recorder script, person;
    auto scriptSink = script.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
    auto personSink = person.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
    Advise(ById(document.get(), u"script").get(), DIID_HTMLFormElementEvents2, scriptSink.get());
    Advise(ById(document.get(), u"person").get(), DIID_HTMLFormElementEvents2, personSink.get());
    ASSERT_EQ(InPage(browser.get(), R"((() => {
        const script = document.getElementById('script'), hidden = document.getElementById('hidden');
        script.requestSubmit();
        script.requestSubmit(hidden);
        script.submit();
        hidden.click();
        document.getElementById('field').addEventListener('click', () => script.requestSubmit());
        return 1; })())"),
              1);

    ASSERT_EQ(act.click ? driver_->SubmitByUser(browser.get(), ById(document.get(), u"person").get())
                        : driver_->PressEnter(browser.get(), ById(document.get(), u"field").get()),
              S_OK);
    EXPECT_EQ(script.Seen().size(), 0u);
    EXPECT_EQ(person.Seen().size(), 1u);
    EXPECT_EQ(Location(browser.get()), u"http://site.test/welcome.html?c=1");
  }
}

// The page changes its structure after the program connected to a form and a field (a
// message shown, a clock ticking; the program has not read the page since): the
// person's right click on the field and submit of the form still reach the program's
// sinks. The same page loaded again is another document: the sinks of the first hear
// none of its acts.
TEST_F(ChromiumBrowserTest, SinksHearTheirElementsAfterThePageChangedItsStructure) {
  ComPtr<IWebBrowser2> browser = OpenPage(
      "<p id=log></p><form id=f action=/welcome.html><input id=pw name=p type=password value=1>"
      "<input type=submit id=go></form>");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  Recorder recorder;
  auto formSink = recorder.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
  auto fieldSink = recorder.Sink(DIID_HTMLInputTextElementEvents2, {DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU});
  Advise(ById(document.get(), u"f").get(), DIID_HTMLFormElementEvents2, formSink.get());
  Advise(ById(document.get(), u"pw").get(), DIID_HTMLInputTextElementEvents2, fieldSink.get());
  const auto changeStructure = [&] {
    return InPage(browser.get(),
                  "document.getElementById('log').append(document.createElement('b'),"
                  " 'now'); 1") == Json(1);
  };
  const auto personDoes = [&](const char* element, const char* button) {
    const int reports = ChromiumBrowser::Instance().Count(browser.get(), ChromiumBrowser::Counted::kReports);
    return ChromiumClick(browser.get(), element, button) &&
           ChromiumBrowser::Instance().WaitFor(browser.get(), ChromiumBrowser::Counted::kReports,
                                               reports + 1) &&
           driver_->Settle(browser.get()) == S_OK;
  };

  ASSERT_TRUE(changeStructure());
  ASSERT_TRUE(personDoes("document.getElementById('pw')", "right"));
  EXPECT_EQ(recorder.Ids(), std::vector<DISPID>{DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU});
  ASSERT_TRUE(changeStructure());
  ASSERT_TRUE(personDoes("document.getElementById('go')", "left"));
  EXPECT_EQ(recorder.Ids(), (std::vector<DISPID>{DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU,
                                                 DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT}));
  EXPECT_EQ(Location(browser.get()), u"http://site.test/welcome.html?p=1");

  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), u"http://site.test/page.html"), S_OK);
  ASSERT_TRUE(changeStructure());
  ASSERT_TRUE(personDoes("document.getElementById('pw')", "right"));
  EXPECT_EQ(recorder.Ids().size(), 2u);
}

// A person's submit of a form in a frame, of the page's own site or of another (which
// Chromium runs in a process of its own), goes on as the person made it: the program
// listens to the page's own forms only, so nothing may hold back one it never hears of.
TEST_F(ChromiumBrowserTest, APersonsSubmitInAFrameIsSent) {
  for (const std::string site : {"http://site.test", "http://other.test"}) {
    SCOPED_TRACE(site);
    pages_->texts().Add(platform::Utf8ToWide(site + "/login.html"),
                        "<form action=/answer.html method=post><input name=p value=1><input type=submit"
                        " style='position:absolute;left:150px;top:80px;width:100px;height:40px'></form>");
    pages_->texts().Add(platform::Utf8ToWide(site + "/answer.html"), "<p>answered</p>");
    ComPtr<IWebBrowser2> browser = OpenPage("<iframe src='" + site +
                                            "/login.html' style='position:absolute;left:0;top:0;border:0;"
                                            "width:400px;height:200px'>");
    ASSERT_TRUE(browser);
    // Where the frame is: read in the page when the frame is of its site, else from
    // the browser's list of the frames that run apart.
    const auto frameAddress = [&browser]() -> Json {
      Json here =
          InPage(browser.get(),
                 "(() => { try { return document.querySelector('iframe').contentWindow.location.href; }"
                 " catch (_) { return null; } })()");
      if (here.is_string()) return here;
      const Json targets = ChromiumBrowser::Instance()
                               .Command(browser.get(), "Target.getTargets", Json::object())
                               .value_or(Json());
      for (const Json& target : targets.value("targetInfos", Json::array())) {
        if (target.value("type", "") == "iframe") return target.value("url", "");
      }
      return nullptr;
    };
    ASSERT_EQ(frameAddress(), Json(site + "/login.html"));
    ASSERT_TRUE(ChromiumClick(browser.get(), "document.querySelector('iframe')", "left"));
    const Json sent(site + "/answer.html");
    for (int wait = 0; wait < 200 && frameAddress() != sent; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(frameAddress(), sent);
    ASSERT_EQ(browser->Quit(), S_OK);
  }
}

// A person's right click on a password field opens the program's menu in place of the
// browser's own (the page sees the browser's default prevented); on any other field,
// and on a password field in a frame, whose right clicks the program does not hear of,
// the browser's menu stays.
TEST_F(ChromiumBrowserTest, ARightClickOnAPasswordFieldOpensNoMenuOfTheBrowser) {
  pages_->texts().Add(u"http://site.test/framed.html", "<input type=password id=inner>");
  ComPtr<IWebBrowser2> browser = OpenPage(
      "<form><input id=user><input type=password id=pw></form><iframe src=/framed.html></iframe>"
      "<script>addEventListener('contextmenu', ev => { window.prevented = ev.defaultPrevented; });"
      "frames[0].addEventListener('contextmenu', ev => { window.prevented = ev.defaultPrevented; "
      "});</script>");
  ASSERT_TRUE(browser);
  const std::pair<const char*, bool> kFields[] = {{"document.getElementById('pw')", true},
                                                  {"document.getElementById('user')", false}};
  for (const auto& [field, prevented] : kFields) {
    ASSERT_TRUE(InPage(browser.get(), "window.prevented = null; 1") == Json(1));
    const int reports = ChromiumBrowser::Instance().Count(browser.get(), ChromiumBrowser::Counted::kReports);
    ASSERT_TRUE(ChromiumClick(browser.get(), field, "right"));
    ASSERT_TRUE(
        ChromiumBrowser::Instance().WaitFor(browser.get(), ChromiumBrowser::Counted::kReports, reports + 1));
    EXPECT_EQ(InPage(browser.get(), "window.prevented"), Json(prevented)) << field;
  }
  // The frame's field, clicked where the frame shows it.
  ASSERT_TRUE(InPage(browser.get(), "window.prevented = null; 1") == Json(1));
  ASSERT_TRUE(ChromiumClickAt(browser.get(),
                              "(() => { const f = document.querySelector('iframe').getBoundingClientRect(),"
                              " r = frames[0].document.getElementById('inner').getBoundingClientRect();"
                              " return [f.x + r.x + r.width / 2 + 2, f.y + r.y + r.height / 2 + 2]; })()",
                              "right"));
  for (int wait = 0; wait < 100 && InPage(browser.get(), "window.prevented") == Json(nullptr); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(InPage(browser.get(), "window.prevented"), Json(false));
}

// The program changes fields while the page reports a person's act (a right click whose
// report holds the page as it was before the changes): the report undoes neither the
// program's fill nor its mark, in the program's copy of the page or, once the program
// changes the field again, in the page, and what the person typed meanwhile is read.
TEST_F(ChromiumBrowserTest, ChangesMadeWhileThePageReportsAreNotUndoneByTheReport) {
  ComPtr<IWebBrowser2> browser = OpenPage("<form id=f><input id=user><input id=pw type=password></form>");
  ASSERT_TRUE(browser);
  ASSERT_EQ(InPage(browser.get(), "document.getElementById('pw').value = 'typed'; 1"), 1);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  ComPtr<IHTMLElement> field = ById(document.get(), u"pw");
  ComPtr<IHTMLElement> user = ById(document.get(), u"user");
  ASSERT_EQ(Value(field.get()), u"typed");
  ComPtr<platform::browser::WebBrowser> window;
  for (const auto& each : InProcessBrowser::Instance().Windows()) {
    if (platform::com::IsSameObject(static_cast<IWebBrowser2*>(each.get()), browser.get())) window = each;
  }
  ASSERT_TRUE(window);
  const int reports = ChromiumBrowser::Instance().Count(browser.get(), ChromiumBrowser::Counted::kReports);

  {
    // The window's thread is held (until the block ends, on every path), so the
    // person's right click is reported only after the changes.
    std::promise<void> held, release;
    struct Release {
      std::promise<void>& release;
      ~Release() { release.set_value(); }
    } releaser{release};
    window->Run(
        [&held, done = release.get_future().share()] {
          held.set_value();
          done.wait();
        },
        false);
    held.get_future().wait();
    ASSERT_EQ(InPage(browser.get(), "document.getElementById('user').value = 'ann'; 1"), 1);
    ASSERT_TRUE(ChromiumClick(browser.get(), "document.getElementById('pw')", "right"));
    PutValue(field.get(), u"filled");
    SetAttribute(user.get(), u"title", Variant::Text(u"marked"));
  }
  ASSERT_TRUE(
      ChromiumBrowser::Instance().WaitFor(browser.get(), ChromiumBrowser::Counted::kReports, reports + 1));
  ASSERT_EQ(platform::browser::WaitIdle(browser.get()), S_OK);
  EXPECT_EQ(Value(field.get()), u"filled");
  EXPECT_EQ(Value(user.get()), u"ann");
  EXPECT_EQ(Attribute(user.get(), u"title").AsText(), u"marked");
  SetAttribute(field.get(), u"title", Variant::Text(u"changed"));
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('pw').title"), "changed");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('pw').value"), "filled");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('user').value"), "ann");
  EXPECT_EQ(InPage(browser.get(), "document.getElementById('user').title"), "marked");
  EXPECT_EQ(Value(ById(Document(browser.get()).get(), u"pw").get()), u"filled");
}

// Waits until Check holds (Chromium's window and the frame window catch up with each
// other now and then, not at once); whether it did.
bool Eventually(const std::function<bool()>& check) {
  for (int i = 0; i < 1000; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return check();
}

// A person's submit whose answer loads in a frame (by the form's target or the page's
// base target), or that only closes a dialog, leaves the page idle where it is, and
// each next submit of the same form is the person's too.
TEST_F(ChromiumBrowserTest, APersonsSubmitIntoAFrameLeavesThePageIdleAndEachIsReported) {
  const struct {
    const char* name;
    const char* page;
    bool intoFrame;
  } kTargets[] = {
      {"form-target",
       "<form id=f action=/welcome.html target=sink><input name=c value=1><input type=submit></form>", true},
      {"base-target",
       "<base target=sink><form id=f action=/welcome.html><input name=c value=1><input type=submit>"
       "</form>",
       true},
      {"dialog",
       "<form id=f action=/welcome.html method=dialog><input name=c value=1><input type=submit></form>",
       false},
  };
  ComPtr<IWebBrowser2> browser = driver_->Open();
  ASSERT_TRUE(browser);
  for (const auto& target : kTargets) {
    SCOPED_TRACE(target.name);
    const std::u16string url = u"http://site.test/" + platform::AnsiToWide(target.name);
    pages_->texts().Add(url, std::string("<iframe name=sink></iframe>") + target.page);
    ASSERT_EQ(driver_->NavigateAndWait(browser.get(), url), S_OK);
    ComPtr<IHTMLElement> form = ById(Document(browser.get()).get(), u"f");
    Recorder person;
    auto sink = person.Sink(DIID_HTMLFormElementEvents2, {DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT});
    Advise(form.get(), DIID_HTMLFormElementEvents2, sink.get());
    for (std::size_t submits = 1; submits <= 2; ++submits) {
      // Returns once the submit was reported and the window is no longer busy.
      ASSERT_EQ(driver_->SubmitByUser(browser.get(), form.get()), S_OK);
      EXPECT_EQ(person.Seen().size(), submits);
      EXPECT_EQ(Location(browser.get()), url);
    }
    if (target.intoFrame) {
      EXPECT_TRUE(
          Eventually([&] { return InPage(browser.get(), "frames[0].location.search") == Json("?c=1"); }));
    }
  }
}

TEST_F(ChromiumBrowserTest, TheFrameWindowAndChromiumsWindowFollowEachOther) {
  ComPtr<IWebBrowser2> browser = OpenPage("<input id=x>");
  ASSERT_TRUE(browser);
  Recorder recorder;
  auto sink = recorder.Sink(DIID_DWebBrowserEvents2, {DISPID_WINDOWSTATECHANGED});
  Advise(browser.get(), DIID_DWebBrowserEvents2, sink.get());
  HWND frame = FrameWindow(browser.get());
  auto frameAt = [&](RECT expected) {
    RECT rect{};
    return GetWindowRect(frame, &rect) && rect.left == expected.left && rect.top == expected.top &&
           rect.right == expected.right && rect.bottom == expected.bottom;
  };

  // The user moves and sizes Chromium's window: the frame window follows.
  ASSERT_TRUE(SetChromiumWindow(browser.get(), {{"left", 40}, {"top", 30}, {"width", 640}, {"height", 480}}));
  EXPECT_TRUE(Eventually([&] { return frameAt(RECT{40, 30, 680, 510}); }));

  // The program moves the frame window (as the floating button's owner may): Chromium's
  // window goes there, and the frame window stays.
  ASSERT_TRUE(SetWindowPos(frame, 0, 120, 90, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(Eventually([&] {
    Json bounds = ChromiumWindow(browser.get());
    return bounds.value("left", -1) == 120 && bounds.value("top", -1) == 90 &&
           bounds.value("width", -1) == 500 && bounds.value("height", -1) == 400;
  }));
  EXPECT_TRUE(frameAt(RECT{120, 90, 620, 490}));

  // The program restores a window the user minimised (the floating button does).
  ASSERT_EQ(driver_->SetMinimised(browser.get(), true), S_OK);
  EXPECT_TRUE(IsIconic(frame));
  ShowWindow(frame, SW_RESTORE);
  EXPECT_TRUE(Eventually([&] { return ChromiumWindow(browser.get()).value("windowState", "") == "normal"; }));
  EXPECT_TRUE(Eventually([&] { return recorder.Seen().size() == 2u; }));
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(frameAt(RECT{120, 90, 620, 490}));
  std::vector<Recorded> seen = recorder.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, u"0");
  EXPECT_EQ(seen[1].text, u"3");
}

// A page the person opens in a new window loads there, and the program watches it as
// any other, its reports too: the program waited for the new window's page to answer
// before letting it run on, and a window opened without its opener has no page until
// it runs on, so it stayed blank for good. A window opened by a script starts in its
// opener's process, and goes to a process of its own for a page of another site.
TEST_F(ChromiumBrowserTest, APageOpenedInANewWindowLoadsThereAndIsWatched) {
  const struct {
    const char* name;
    const char* link;
    const char16_t* address;
  } kOpeners[] = {
      {"link", "<a id=l href=new.html target=_blank>open</a>", u"http://site.test/new.html"},
      {"script of another site",
       "<a id=l href=# onclick=\"window.open('http://other.test/new.html'); return false\">open</a>",
       u"http://other.test/new.html"},
  };
  for (const auto& opener : kOpeners) {
    SCOPED_TRACE(opener.name);
    pages_->texts().Add(opener.address, "<title>new</title><input id=user>");
    ComPtr<IWebBrowser2> first = OpenPage(opener.link);
    ASSERT_TRUE(first);
    ASSERT_TRUE(ChromiumClick(first.get(), "document.getElementById('l')", "left"));
    ComPtr<platform::browser::WebBrowser> opened;
    EXPECT_TRUE(Eventually([&] {
      for (const auto& window : InProcessBrowser::Instance().Windows()) {
        if (Location(window.get()) == opener.address) opened = window;
      }
      return bool(opened);
    }));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ChromiumBrowser::Instance().WaitFor(opened.get(), ChromiumBrowser::Counted::kLoads, 1));
    ASSERT_EQ(platform::browser::WaitIdle(opened.get()), S_OK);
    ComPtr<IDispatch> document;
    ASSERT_EQ(opened->get_Document(document.Put()), S_OK);
    BString title;
    ASSERT_EQ(document.As<IHTMLDocument2>()->get_title(title.Put()), S_OK);
    EXPECT_EQ(title.Text(), u"new");
    EXPECT_TRUE(ById(Document(opened.get()).get(), u"user"));
    const int reports = ChromiumBrowser::Instance().Count(opened.get(), ChromiumBrowser::Counted::kReports);
    ASSERT_TRUE(ChromiumClick(opened.get(), "document.getElementById('user')", "right"));
    EXPECT_TRUE(
        ChromiumBrowser::Instance().WaitFor(opened.get(), ChromiumBrowser::Counted::kReports, reports + 1));
    driver_->CloseAll();
  }
}

// A tab whose page had loaded before the program took it up (as the browser and the
// program start together) is told of that page and of its load once, as a page that
// loads after; what the page's own script fakes afterwards tells it of no load.
TEST_F(ChromiumBrowserTest, APageLoadedBeforeItsTabIsTakenUpCompletesOnce) {
  ComPtr<IWebBrowser2> first = OpenPage("<title>early</title><form><input id=user></form>");
  ASSERT_TRUE(first);
  const std::optional<Json> own =
      ChromiumBrowser::Instance().Command(first.get(), "Target.getTargetInfo", Json::object());
  ASSERT_TRUE(own);
  // The same tab, taken up once more: its page is long loaded.
  ASSERT_TRUE(ChromiumBrowser::Instance().Command(
      first.get(), "Target.attachToTarget",
      {{"targetId", (*own)["targetInfo"]["targetId"]}, {"flatten", true}}));
  ComPtr<platform::browser::WebBrowser> taken;
  EXPECT_TRUE(Eventually([&] {
    for (const auto& window : InProcessBrowser::Instance().Windows()) {
      if (!platform::com::IsSameObject(static_cast<IWebBrowser2*>(window.get()), first.get())) taken = window;
    }
    return bool(taken);
  }));
  ASSERT_TRUE(taken);
  ASSERT_TRUE(ChromiumBrowser::Instance().WaitFor(taken.get(), ChromiumBrowser::Counted::kLoads, 1));
  EXPECT_EQ(Location(taken.get()), u"http://site.test/page.html");
  EXPECT_TRUE(ById(Document(taken.get()).get(), u"user"));
  VARIANT_BOOL busy = VARIANT_TRUE;
  ASSERT_EQ(taken->get_Busy(&busy), S_OK);
  EXPECT_EQ(busy, VARIANT_FALSE);

  ASSERT_EQ(InPage(taken.get(), R"((() => {
      window.dispatchEvent(new Event('load'));
      document.dispatchEvent(new Event('readystatechange'));
      document.dispatchEvent(new Event('DOMContentLoaded'));
      return 1; })())"),
            1);
  // Whatever the browser told before this answer has been handled by the window.
  ASSERT_TRUE(ChromiumBrowser::Instance().Command(taken.get(), "Runtime.evaluate", {{"expression", "1"}}));
  ASSERT_EQ(platform::browser::WaitIdle(taken.get()), S_OK);
  EXPECT_EQ(ChromiumBrowser::Instance().Count(taken.get(), ChromiumBrowser::Counted::kLoads), 1);
  EXPECT_EQ(ChromiumBrowser::Instance().Count(first.get(), ChromiumBrowser::Counted::kLoads), 1);
}

// A window whose target goes as it comes (a new tab closed at once, a browser that
// ends) may detach before its window has been listed: it must not be listed after,
// where the program would watch it, with a floating button, for good.
TEST_F(ChromiumBrowserTest, AWindowWhoseTargetWentBeforeItWasListedIsNeverListed) {
  // The new target's window is made as the browser answers; the browser ends before
  // it answers the window's first questions (mostly: each round is one more chance).
  for (int round = 0; round < 3; ++round) {
    ComPtr<IWebBrowser2> opener = driver_->Open();
    ASSERT_TRUE(opener);
    ASSERT_TRUE(
        ChromiumBrowser::Instance().Command(opener.get(), "Target.createTarget", {{"url", "about:blank"}}));
    ASSERT_EQ(kill(ChromiumBrowser::Instance().ProcessId(), SIGKILL), 0);
    VARIANT_BOOL busy = VARIANT_FALSE;
    EXPECT_TRUE(Eventually([&] { return opener->get_Busy(&busy) == RPC_E_DISCONNECTED; }));
  }
  // The next window is the only one.
  ComPtr<IWebBrowser2> next = driver_->Open();
  ASSERT_TRUE(next);
  const std::vector<ComPtr<platform::browser::WebBrowser>> windows = InProcessBrowser::Instance().Windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(platform::com::IsSameObject(static_cast<IWebBrowser2*>(windows[0].get()), next.get()));
}

TEST_F(ChromiumBrowserTest, APageThatClosesInACallFailsTheCallAtOnceAndItsWindowGoes) {
  ComPtr<IWebBrowser2> browser = OpenPage("<input id=x>");
  ASSERT_TRUE(browser);
  std::thread closer([&] {
    // Closed while the call waits: once the page has begun the promise that never settles.
    EXPECT_TRUE(Eventually([&] { return InPage(browser.get(), "window.waiting === true") == Json(true); }));
    ChromiumBrowser::Instance().Command(browser.get(), "Page.close", Json::object());
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ChromiumBrowser::Instance().Command(
      browser.get(), "Runtime.evaluate",
      {{"expression", "new Promise(() => { window.waiting = true; })"}, {"awaitPromise", true}}));
  closer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  VARIANT_BOOL busy = VARIANT_FALSE;
  for (int i = 0; i < 1000 && browser->get_Busy(&busy) != RPC_E_DISCONNECTED; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(browser->get_Busy(&busy), RPC_E_DISCONNECTED);
}

TEST_F(ChromiumBrowserTest, ABrowserThatEndsClosesItsWindowsAndTheNextRequestStartsANewOne) {
  ComPtr<IWebBrowser2> browser = OpenPage("<input id=x>");
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = Document(browser.get());
  pid_t first = ChromiumBrowser::Instance().ProcessId();
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);

  VARIANT_BOOL busy = VARIANT_FALSE;
  for (int i = 0; i < 1000 && browser->get_Busy(&busy) != RPC_E_DISCONNECTED; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(browser->get_Busy(&busy), RPC_E_DISCONNECTED);
  EXPECT_TRUE(InProcessBrowser::Instance().Windows().empty());
  ComPtr<IDispatch> none;
  EXPECT_EQ(browser->get_Document(none.Put()), RPC_E_DISCONNECTED);
  // The copy the program holds stays readable; changes to it go nowhere.
  EXPECT_EQ(Id(ById(document.get(), u"x").get()), u"x");
  PutValue(ById(document.get(), u"x").get(), u"lost");

  ComPtr<IWebBrowser2> next = driver_->Open();
  ASSERT_TRUE(next);
  EXPECT_NE(ChromiumBrowser::Instance().ProcessId(), first);
  ASSERT_EQ(driver_->NavigateAndWait(next.get(), u"http://site.test/login.html"), S_OK);
  EXPECT_TRUE(ById(Document(next.get()).get(), u"login"));
}

}  // namespace

}  // namespace chromium_browser_test
