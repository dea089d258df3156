/*
 * Exercises the formfill password helpers against HTML documents loaded in-process. They pair a
 * form's password inputs through marks, read an input through TInputPasswordContext, and fill a
 * pair while the page gets only a token. They also cover the process-wide PreparedValues table,
 * which maps tokens to secrets by window and document. The PasswordInputs fixture gives lookups by
 * id, an input's live value and the serialized page, so a test can check what the DOM exposes.
 * Every context is made for kWindow, and TearDown drops that window from the shared table so later
 * tests and their Count checks start clean.
 */
#include "formfill/password_inputs.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "formfill/browser_access.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/browser/html_document.h"

namespace password_inputs_test {

namespace {

using formfill::TInputPasswordContext;
using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// Window id for every fixture context; TearDown drops its prepared values after each test.
constexpr char16_t kWindow[] = u"PXID_00000010";

class PasswordInputs : public ::testing::Test {
 protected:
  // Each test calls this first, because every lookup below dereferences document_.
  void Load(const std::string& html) {
    document_ = platform::browser::HtmlDocument::Load(html, u"http://site.test/");
  }
  // A non-S_OK lookup is recorded as a non-fatal failure, and the test goes on with whatever
  // pointer the call left.
  ComPtr<IHTMLElement> ById(const std::u16string& id) {
    ComPtr<IHTMLElement> element;
    EXPECT_EQ(document_->getElementById(BString(id).get(), element.Put()), S_OK);
    return element;
  }
  // Reads the input's live value property, which is what the page itself sees, unlike the
  // context's own Value().
  std::u16string Value(const std::u16string& id) {
    BString value;
    EXPECT_EQ(ById(id).As<IHTMLInputElement>()->get_value(value.Put()), S_OK);
    return value.Text();
  }
  // Serializes the document from its root element, so a test can search the markup, marks
  // included, for text that must never appear there.
  std::u16string Page() {
    ComPtr<IHTMLElement> root;
    EXPECT_EQ(document_->get_documentElement(root.Put()), S_OK);
    BString html;
    EXPECT_EQ(root->get_outerHTML(html.Put()), S_OK);
    return html.Text();
  }
  // A shared_ptr is used because a queued fill can outlive the holder that made the context, as
  // the threading test below relies on.
  std::shared_ptr<TInputPasswordContext> Context(const std::u16string& id) {
    return std::make_shared<TInputPasswordContext>(ById(id), kWindow);
  }
  // The table is a process singleton, so entries written for kWindow would otherwise remain for
  // later tests.
  void TearDown() override { formfill::PreparedValues::Instance().DropWindow(kWindow); }

  ComPtr<platform::browser::HtmlDocument> document_;
};

// Form f has three password inputs, with a text input between them; the uppercase type PASSWORD
// still counts. Only the first two are paired, each holding the other's name and id in its marks,
// and i3 gets no mark at all (VT_NULL). The result counts the inputs that received marks: 2 here,
// although the form has three.
TEST_F(PasswordInputs, MarkPasswordPairLinksTheFirstTwo) {
  Load(R"(<form id=f><input type=password name=p1 id=i1><input name=user>
      <input type=PASSWORD name=p2 id=i2><input type=password name=p3 id=i3></form>
      <form id=one><input type=password name=only id=o></form><form id=none><input name=x></form>
      <div id=d></div>)");
  EXPECT_EQ(formfill::MarkPasswordPair(ById(u"f").get()), 2);
  EXPECT_EQ(formfill::ReadTextMark(ById(u"i1").get(), u"Pellix_PwdName"), u"p2");
  EXPECT_EQ(formfill::ReadTextMark(ById(u"i1").get(), u"Pellix_PwdID"), u"i2");
  EXPECT_EQ(formfill::ReadTextMark(ById(u"i2").get(), u"Pellix_PwdName"), u"p1");
  EXPECT_EQ(formfill::ReadTextMark(ById(u"i2").get(), u"Pellix_PwdID"), u"i1");
  EXPECT_EQ(formfill::ReadMark(ById(u"i3").get(), u"Pellix_PwdName").type(), VT_NULL);

  // A lone password input is still marked, with an empty string. A reader therefore sees VT_BSTR
  // with empty text, where an unmarked input gives VT_NULL.
  EXPECT_EQ(formfill::MarkPasswordPair(ById(u"one").get()), 1);
  Variant pairName = formfill::ReadMark(ById(u"o").get(), u"Pellix_PwdName");
  EXPECT_EQ(pairName.type(), VT_BSTR);
  EXPECT_EQ(pairName.StringValue(), u"");
  EXPECT_EQ(formfill::MarkPasswordPair(ById(u"none").get()), 0);
  // Null, a non-element node and a form with no password input all yield 0.
  EXPECT_EQ(formfill::MarkPasswordPair(nullptr), 0);
  EXPECT_EQ(formfill::MarkPasswordPair(static_cast<IHTMLDocument2*>(document_.get())), 0);  // not an element
}

// Only a value present in the input itself counts as typed. A prepared value is resolved through
// the table for the context's own window. A mark that is another window's token, an integer, or
// plain text not issued as a token reads as empty, and so does a non-input element.
TEST_F(PasswordInputs, ContextReadsWhatTheInputHolds) {
  Load(R"(<input type=password id=typed value=mine><input type=password id=prepared>
      <input type=password id=empty><input type=password id=number><input type=password id=foreign>
      <input type=password id=raw><input type=text id=text><div id=div></div>)");
  // Stores the secret in the table under kWindow and this element's document, leaving a token in
  // the element's mark.
  formfill::WritePreparedValue(ById(u"prepared").get(), kWindow, u"stored-secret");
  formfill::WritePreparedValue(ById(u"foreign").get(), u"PXID_00000099", u"other-window");
  formfill::WriteMark(ById(u"number").get(), u"Pellix_Value", Variant::Int(1234));
  formfill::WriteMark(ById(u"raw").get(), u"Pellix_Value", Variant::Text(u"plain text"));
  struct Case {
    std::u16string id;
    std::u16string value;
    bool typed;
  } cases[] = {{u"typed", u"mine", true}, {u"prepared", u"stored-secret", false},
               {u"empty", u"", false},    {u"number", u"", false},
               {u"foreign", u"", false},  {u"raw", u"", false},
               {u"div", u"", false}};
  // Streaming the id names the failing row in the test output.
  for (const Case& each : cases) {
    auto context = Context(each.id);
    EXPECT_EQ(context->Value(), each.value) << platform::WideToUtf8(each.id);
    EXPECT_EQ(context->ValueTyped(), each.typed) << platform::WideToUtf8(each.id);
  }
  // This window is not kWindow, so TearDown would not remove its entry.
  formfill::PreparedValues::Instance().DropWindow(u"PXID_00000099");
}

// The fill starts from the second input of the pair and still writes the first through its marks,
// while the unrelated user input stays empty. Each filled input then carries a token of PXV_ plus
// eight uppercase hex digits, and the secret is reachable only through the table.
TEST_F(PasswordInputs, FillPasswordWritesThePairAndKeepsTheSecretOutOfThePage) {
  Load(R"(<form id=f><input type=password name=pass id=pass><input name=user id=user>
      <input type=password name=repeat id=repeat></form>)");
  ASSERT_EQ(formfill::MarkPasswordPair(ById(u"f").get()), 2);
  auto context = Context(u"repeat");
  // SetNewValue only records the value; the page changes only when FillPassword runs.
  context->SetNewValue(u"Gen3rated!");
  context->FillPassword();
  EXPECT_EQ(Value(u"pass"), u"Gen3rated!");
  EXPECT_EQ(Value(u"repeat"), u"Gen3rated!");
  EXPECT_EQ(Value(u"user"), u"");
  EXPECT_EQ(context->Value(), u"Gen3rated!");
  for (const char16_t* id : {u"pass", u"repeat"}) {
    std::u16string prepared;
    ASSERT_TRUE(formfill::ReadPreparedValue(ById(id).get(), kWindow, prepared));
    EXPECT_EQ(prepared, u"Gen3rated!");
    std::string token = platform::WideToUtf8(formfill::ReadTextMark(ById(id).get(), u"Pellix_Value"));
    EXPECT_TRUE(std::regex_match(token, std::regex("PXV_[0-9A-F]{8}"))) << token;
  }
  // The value properties hold the secret, yet the serialized markup must not contain it anywhere.
  EXPECT_EQ(Page().find(u"Gen3rated!"), std::u16string::npos);
}

// Without a chosen value, FillPassword leaves the page byte-for-byte unchanged. Without
// MarkPasswordPair, only the context's own input is filled, even though the form holds a second
// password input.
TEST_F(PasswordInputs, FillPasswordWithoutPairOrValue) {
  Load(
      R"(<form id=f><input type=password name=pass id=pass><input type=password name=other id=other></form>)");
  std::u16string before = Page();
  auto context = Context(u"pass");
  context->FillPassword();  // nothing chosen yet
  EXPECT_EQ(Page(), before);
  context->SetNewValue(u"alone");
  context->FillPassword();  // never prepared: no pair marks
  EXPECT_EQ(Value(u"pass"), u"alone");
  EXPECT_EQ(Value(u"other"), u"");

  // A context built on a form element accepts a value and a fill without touching the page, and
  // reports no input element.
  auto notInput = std::make_shared<TInputPasswordContext>(ById(u"f"), kWindow);
  notInput->SetNewValue(u"x");
  notInput->FillPassword();
  EXPECT_FALSE(notInput->InputElement());
}

// The thread captures its own shared_ptr copy, so reassigning watcherHolds while the fill runs
// cannot destroy the context mid-fill. join() comes before the checks, so both inputs are read
// after the fill completes.
TEST_F(PasswordInputs, AQueuedFillKeepsItsContextAfterTheWatcherDropsIt) {
  Load(R"(<form id=f><input type=password name=a id=a><input type=password name=b id=b></form>)");
  formfill::MarkPasswordPair(ById(u"f").get());
  std::shared_ptr<TInputPasswordContext> watcherHolds = Context(u"a");
  watcherHolds->SetNewValue(u"queued");  // the main thread, before queuing
  std::shared_ptr<TInputPasswordContext> queued = watcherHolds;
  std::thread watcherThread([queued] { queued->FillPassword(); });
  watcherHolds = Context(u"b");  // the next right click replaces the watcher's context
  watcherThread.join();
  EXPECT_EQ(Value(u"a"), u"queued");
  EXPECT_EQ(Value(u"b"), u"queued");
}

// Tokens are scoped by window and document: a lookup with another window, another document, an
// empty document or an unknown token fails and clears the out value. DropWindow forgets a window's
// entries but still accepts later adds for it. CloseWindow forgets them and refuses any further
// add.
TEST(PreparedValues, TokensBelongToTheirWindowAndDocumentUntilDropped) {
  auto& table = formfill::PreparedValues::Instance();
  // The table is the process's and remembers closed windows: each run has windows of its own.
  static int runs = 0;
  const std::u16string run = platform::AnsiToWide(std::to_string(++runs));
  const std::u16string windowA = u"PXID_UNIT_A" + run, windowB = u"PXID_UNIT_B" + run;
  // Passing true makes DocumentOf create the document's id when it has none, and return that same
  // id on later calls.
  auto documentOf = [](const platform::com::ComPtr<platform::browser::HtmlDocument>& page) {
    platform::com::ComPtr<IHTMLElement> field;
    page->getElementById(platform::com::BString(u"x").get(), field.Put());
    return formfill::DocumentOf(field.get(), true);
  };
  auto pageA = platform::browser::HtmlDocument::Load("<form><input id=x></form>", u"http://site.test/a");
  auto pageB = platform::browser::HtmlDocument::Load("<form><input id=x></form>", u"http://site.test/b");
  const std::u16string a = documentOf(pageA), b = documentOf(pageB);
  ASSERT_FALSE(a.empty() || b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(documentOf(pageA), a);  // marked once
  // Unmarked, a document is none, whatever its page writes in the mark's name.
  auto pageC = platform::browser::HtmlDocument::Load(
      "<html Pellix_Document=" + platform::WideToUtf8(a) + "><form><input id=x></form>",
      u"http://site.test/c");
  platform::com::ComPtr<IHTMLElement> fieldC;
  pageC->getElementById(platform::com::BString(u"x").get(), fieldC.Put());
  // Called without true, DocumentOf only reads, so a page that never got an id reads as empty,
  // even though its own markup carries an attribute holding a valid id.
  EXPECT_EQ(formfill::DocumentOf(fieldC.get()), u"");
  EXPECT_EQ(formfill::DocumentOf(nullptr, true), u"");
  // Every entry added below is dropped or closed by the end, so the final Count must equal this.
  const std::size_t before = table.Count();
  std::u16string first = table.Add(windowA, a, u"one");
  std::u16string second = table.Add(windowB, a, u"two");
  EXPECT_NE(first, second);
  std::u16string value;
  EXPECT_TRUE(table.Find(windowA, a, first, value));
  EXPECT_EQ(value, u"one");
  EXPECT_FALSE(table.Find(windowB, a, first, value));  // another window
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(table.Find(windowA, b, first, value));  // another page of the window
  // An empty document id never matches, even with a valid window and token.
  EXPECT_FALSE(table.Find(windowA, u"", first, value));
  EXPECT_FALSE(table.Find(windowA, a, u"PXV_00000000", value));
  // Only the token as written names the value: a page's near copies of it do not.
  const std::u16string digits = first.substr(4);
  std::u16string lowered = first;
  for (char16_t& c : lowered) c = c >= u'A' && c <= u'F' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  for (const std::u16string& forged :
       {u"pxv_" + digits, u"PXV" + digits, u"PXV_" + digits + u"0", u"PXV_" + digits.substr(1), u" " + first,
        first + u" ", u"PXV_+" + digits.substr(1), u"PXV_0x" + digits.substr(2), std::u16string()}) {
    EXPECT_FALSE(table.Find(windowA, a, forged, value)) << platform::WideToUtf8(forged);
  }
  if (lowered != first) {  // digits only have no lower case
    EXPECT_FALSE(table.Find(windowA, a, lowered, value));
  }
  // With no document id there is nowhere to scope the entry, so Add stores nothing and returns an
  // empty token.
  EXPECT_EQ(table.Add(windowA, u"", u"nowhere"), u"");
  table.DropWindow(windowA);
  EXPECT_FALSE(table.Find(windowA, a, first, value));
  EXPECT_TRUE(table.Find(windowB, a, second, value));
  // A page of the window that comes later keeps values again; a closed window does not.
  EXPECT_NE(table.Add(windowA, b, u"again"), u"");
  table.DropWindow(windowA);
  table.CloseWindow(windowB);
  EXPECT_FALSE(table.Find(windowB, a, second, value));
  EXPECT_EQ(table.Add(windowB, a, u"late"), u"");
  // Dropping windowA twice and closing windowB removed all four entries this test added.
  EXPECT_EQ(table.Count(), before);
}

// Before, each fill of a page added an entry per field, and a page kept open (filled
// again and again, its address never changing) held every value it was ever given.
TEST(PreparedValues, AFieldFilledAgainKeepsOneEntry) {
  // Writing a field again with the same value keeps its token. A new value replaces the field's
  // entry and invalidates the old token, so the table grows by one entry per field, not per fill.
  auto& table = formfill::PreparedValues::Instance();
  constexpr char16_t kRefilled[] = u"PXID_REFILLED";
  auto page =
      platform::browser::HtmlDocument::Load("<form><input id=x><input id=y></form>", u"http://site.test/");
  ComPtr<IHTMLElement> x, y;
  page->getElementById(BString(u"x").get(), x.Put());
  page->getElementById(BString(u"y").get(), y.Put());
  const std::u16string document = formfill::DocumentOf(x.get(), true);
  // kPreparedValueMark is the mark the token is written to.
  const auto token = [](IHTMLElement* field) {
    return formfill::ReadTextMark(field, formfill::kPreparedValueMark);
  };
  const std::size_t before = table.Count();
  ASSERT_EQ(formfill::WritePreparedValue(x.get(), kRefilled, u"one"), S_OK);
  ASSERT_EQ(formfill::WritePreparedValue(y.get(), kRefilled, u"one"), S_OK);
  const std::u16string first = token(x.get());
  EXPECT_NE(first, token(y.get()));  // each field a token of its own, even for one value
  ASSERT_EQ(formfill::WritePreparedValue(x.get(), kRefilled, u"one"), S_OK);
  EXPECT_EQ(token(x.get()), first);
  EXPECT_EQ(table.Count(), before + 2);
  // Count stays at before + 2 after this write; only the old token stops resolving, while the
  // field itself now reads "two".
  ASSERT_EQ(formfill::WritePreparedValue(x.get(), kRefilled, u"two"), S_OK);
  std::u16string value;
  EXPECT_FALSE(table.Find(kRefilled, document, first, value));
  EXPECT_TRUE(formfill::ReadPreparedValue(x.get(), kRefilled, value));
  EXPECT_EQ(value, u"two");
  EXPECT_EQ(table.Count(), before + 2);
  // A token of another window or document is not the field's to drop or to take.
  const std::u16string other = table.Add(u"PXID_REFILLED_OTHER", document, u"two");
  EXPECT_NE(table.Add(kRefilled, document, u"two", other), other);
  EXPECT_TRUE(table.Find(u"PXID_REFILLED_OTHER", document, other, value));
  // Same window but another document: x's token is not reused, and x's own entry still resolves.
  EXPECT_NE(table.Add(kRefilled, u"PXD_ELSEWHERE", u"two", token(x.get())), token(x.get()));
  EXPECT_TRUE(formfill::ReadPreparedValue(x.get(), kRefilled, value));
  // Both windows are dropped so Count returns to its starting value.
  table.DropWindow(kRefilled);
  table.DropWindow(u"PXID_REFILLED_OTHER");
  EXPECT_EQ(table.Count(), before);
}

}  // namespace

}  // namespace password_inputs_test
