#include "formfill/form_filling.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "browser_fixture.h"
#include "common/test_env.h"
#include "data/identities.h"
#include "formfill/browser_access.h"
#include "formfill/password_inputs.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/browser/backends.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/class_table.h"

namespace form_filling_test {

namespace {

using formfill_test::BrowserFixture;
using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

constexpr char16_t kWindow[] = u"PXID_0000F111";

std::string FixtureText(const std::string& name) {
  std::ifstream file(pellix_test::Fixture("formfill/" + name), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TFormListItem Stored(const std::u16string& name, const std::u16string& id, const std::u16string& value) {
  TFormListItem field;
  field.Name = name;
  field.ID = id;
  field.Value = value;
  return field;
}

class FormFilling : public BrowserFixture {
 protected:
  void SetUp() override {
    BrowserFixture::SetUp();
    for (const char* name : {"login.html", "three_forms.html", "no_fields.html"}) {
      AddPage(u"/" + platform::AnsiToWide(name), FixtureText(name));
    }
    AddPage(u"/plain.html", "<title>Plain</title><p>No form here.");
  }
  void TearDown() override {
    formfill::PreparedValues::Instance().DropWindow(kWindow);
    BrowserFixture::TearDown();
  }
  ComPtr<IWebBrowser2> OpenPage(const std::u16string& path) {
    ComPtr<IWebBrowser2> browser = Open(path);
    SetProperty(browser.get(), u"Pellix_Win_ID", Variant::Text(kWindow));
    return browser;
  }
  std::u16string Value(IWebBrowser2* browser, const std::u16string& id) {
    ComPtr<IHTMLElement> element = ById(browser, id);
    BString value;
    if (auto input = element.As<IHTMLInputElement>()) {
      EXPECT_EQ(input->get_value(value.Put()), S_OK);
    } else if (auto select = element.As<IHTMLSelectElement>()) {
      EXPECT_EQ(select->get_value(value.Put()), S_OK);
    }
    return value.Text();
  }
  bool Prepare(IWebBrowser2* browser, const std::u16string& formId, const TFormFieldList* fields,
               const std::u16string& password, const std::u16string& generated, bool fill, bool& prepared,
               bool& filled) {
    return formfill::PrepareFormFields(ById(browser, formId).get(), fields, nullptr, password, generated,
                                       fill, prepared, filled, kWindow);
  }
  std::u16string Prepared(IWebBrowser2* browser, const std::u16string& id) {
    std::u16string value;
    formfill::ReadPreparedValue(ById(browser, id).get(), kWindow, value);
    return value;
  }
  // The page's script writes an attribute.
  void SetPageAttribute(IWebBrowser2* browser, const std::u16string& id, const std::u16string& name,
                        const std::u16string& value) {
    EXPECT_EQ(ById(browser, id)->setAttribute(BString(name).get(), Variant::Text(value).raw(), 0), S_OK);
  }
  // Every attribute of every element, as the page's scripts could read them.
  std::u16string EveryAttribute(IWebBrowser2* browser) {
    ComPtr<IHTMLElement> root;
    EXPECT_EQ(Document(browser).As<IHTMLDocument3>()->get_documentElement(root.Put()), S_OK);
    BString html;
    EXPECT_EQ(root->get_outerHTML(html.Put()), S_OK);
    return html.Text();
  }
};

TEST_F(FormFilling, PrepareFromAStoredForm) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  ASSERT_EQ(platform::browser::TypeInto(browser.get(), ById(browser.get(), u"user").get(), u"typed"), S_OK);
  TFormFieldList fields{Stored(u"user", u"user", u"stored-user"), Stored(u"pass", u"pass", u"s3cret"),
                        Stored(u"lang", u"lang", u"Deutsch")};
  bool prepared = false, filled = false;
  EXPECT_TRUE(Prepare(browser.get(), u"login", &fields, u"", u"", true, prepared, filled));
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(filled);
  EXPECT_EQ(Value(browser.get(), u"user"), u"typed");  // text already there stays
  EXPECT_EQ(Value(browser.get(), u"pass"), u"s3cret");
  EXPECT_EQ(Value(browser.get(), u"lang"), u"de");
  for (const char16_t* id : {u"user", u"pass", u"lang"}) {
    EXPECT_EQ(formfill::ReadTextMark(ById(browser.get(), id).get(), u"Pellix_Key"), u"VALUE");
    EXPECT_EQ(formfill::ReadMark(ById(browser.get(), id).get(), u"Pellix_Colored").type(), VT_UI1);
  }
  EXPECT_EQ(Prepared(browser.get(), u"pass"), u"s3cret");
  EXPECT_EQ(Prepared(browser.get(), u"user"), u"stored-user");
}

TEST_F(FormFilling, PrepareWithoutFillOnlyMarks) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  TFormFieldList fields{Stored(u"user", u"user", u""), Stored(u"lang", u"lang", u"fr")};
  bool prepared = true, filled = true;
  // The password input is covered neither by the fields nor by a password.
  EXPECT_TRUE(Prepare(browser.get(), u"login", &fields, u"", u"", false, prepared, filled));
  EXPECT_TRUE(prepared);  // by the select; the empty value marks but prepares nothing
  EXPECT_FALSE(filled);
  EXPECT_EQ(Value(browser.get(), u"lang"), u"en");
  EXPECT_EQ(formfill::ReadMark(ById(browser.get(), u"user").get(), u"Pellix_Colored").type(), VT_NULL);
  EXPECT_EQ(formfill::ReadTextMark(ById(browser.get(), u"user").get(), u"Pellix_Key"), u"VALUE");

  // With Fill, the password input is written (the empty stored value writes nothing).
  EXPECT_TRUE(Prepare(browser.get(), u"login", &fields, u"stored-pw", u"", true, prepared, filled));
  EXPECT_TRUE(filled);
  EXPECT_EQ(Value(browser.get(), u"pass"), u"stored-pw");
  EXPECT_EQ(Value(browser.get(), u"lang"), u"fr");
}

TEST_F(FormFilling, PrepareAGeneratedPassword) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  bool prepared = false, filled = false;
  EXPECT_FALSE(Prepare(browser.get(), u"login", nullptr, u"", u"Gen-Pw-1", true, prepared, filled));
  EXPECT_TRUE(prepared);
  EXPECT_EQ(Value(browser.get(), u"pass"), u"Gen-Pw-1");
  EXPECT_EQ(Value(browser.get(), u"user"), u"");
  EXPECT_EQ(formfill::ReadTextMark(ById(browser.get(), u"pass").get(), u"Pellix_Key"), u"GENPWD");
  EXPECT_FALSE(
      formfill::PrepareFormFields(nullptr, nullptr, nullptr, u"", u"x", true, prepared, filled, kWindow));
  EXPECT_FALSE(prepared);
}

struct ResultCase {
  std::u16string page;
  std::vector<std::pair<std::u16string, std::u16string>> prepared;  // field id, value
  bool submit;
  formfill::FillResult result;
  std::u16string locationAfter;  // empty: unchanged
};

TEST_F(FormFilling, FillResultCodes) {
  const ResultCase cases[] = {
      {u"/plain.html", {}, false, formfill::frNoForms, u""},
      {u"/no_fields.html", {}, false, formfill::frNoForms, u""},
      {u"/login.html", {}, false, formfill::frNoValues, u""},
      {u"/three_forms.html", {{u"city", u"Paris"}}, false, formfill::frNothingFilled, u""},
      {u"/three_forms.html", {{u"email", u"a@b.test"}}, false, formfill::frFilled, u""},
      {u"/three_forms.html", {{u"email", u"a@b.test"}}, true, formfill::frFilled, u"http://site.test/order"},
      {u"/three_forms.html", {{u"q", u"x"}, {u"email", u"a@b.test"}}, true, formfill::frManyForms, u""},
  };
  for (const ResultCase& each : cases) {
    ComPtr<IWebBrowser2> browser = OpenPage(each.page);
    for (const auto& [id, value] : each.prepared) {
      formfill::WritePreparedValue(ById(browser.get(), id).get(), kWindow, value);
    }
    EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, each.submit), each.result)
        << platform::WideToUtf8(each.page);
    ASSERT_EQ(platform::browser::WaitIdle(browser.get()), S_OK);
    BString location;
    ASSERT_EQ(browser->get_LocationURL(location.Put()), S_OK);
    EXPECT_EQ(location.Text(),
              each.locationAfter.empty() ? u"http://site.test" + each.page : each.locationAfter);
    browser->Quit();
  }
}

// A number field drops a value that is no number: it is not counted as filled, so a
// fill-and-submit sends the one form that kept its value.
TEST_F(FormFilling, OnlyValuesTheFieldsKeptCount) {
  AddPage(u"/number", R"(<form id=a action=/a method=post><input type=number id=qty name=qty></form>
      <form id=b action=/b method=post><input id=name name=name></form>)");
  const ResultCase cases[] = {
      {u"/number", {{u"qty", u"two"}}, false, formfill::frNothingFilled, u""},
      {u"/number", {{u"qty", u"2"}}, false, formfill::frFilled, u""},
      {u"/number", {{u"qty", u"two"}, {u"name", u"Ann"}}, true, formfill::frFilled, u"http://site.test/b"},
  };
  for (const ResultCase& each : cases) {
    ComPtr<IWebBrowser2> browser = OpenPage(each.page);
    for (const auto& [id, value] : each.prepared) {
      formfill::WritePreparedValue(ById(browser.get(), id).get(), kWindow, value);
    }
    EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, each.submit), each.result)
        << platform::WideToUtf8(each.prepared[0].second);
    ASSERT_EQ(platform::browser::WaitIdle(browser.get()), S_OK);
    BString location;
    ASSERT_EQ(browser->get_LocationURL(location.Put()), S_OK);
    EXPECT_EQ(location.Text(),
              each.locationAfter.empty() ? u"http://site.test" + each.page : each.locationAfter);
    browser->Quit();
  }

  ComPtr<IWebBrowser2> browser = OpenPage(u"/number");
  TFormFieldList fields{Stored(u"qty", u"qty", u"two")};
  bool prepared = false, filled = true;
  Prepare(browser.get(), u"a", &fields, u"", u"", true, prepared, filled);
  EXPECT_TRUE(prepared);
  EXPECT_FALSE(filled);
  EXPECT_EQ(Value(browser.get(), u"qty"), u"");
}

TEST_F(FormFilling, NoDocumentGetsTheNoPageAnswer) {
  ComPtr<IWebBrowser2> blank = Open();
  EXPECT_EQ(formfill::FillFormsFromRecord(blank.get(), true, true), formfill::frNoForms);
  EXPECT_EQ(formfill::FillFormsFromRecord(nullptr, true, true), formfill::frNoForms);
}

TEST_F(FormFilling, IdentityKeysAndPasswords) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  formfill::WriteMark(ById(browser.get(), u"user").get(), u"Pellix_Key", Variant::Text(u"EMAIL"));
  formfill::WriteMark(ById(browser.get(), u"lang").get(), u"Pellix_Key", Variant::Text(u"LANGUAGE"));
  formfill::WritePreparedValue(ById(browser.get(), u"pass").get(), kWindow, u"pw");
  // Without an active identity the identity fields have no value.
  ActiveIdentity.reset();
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), false, false), formfill::frNoValues);
  ActiveIdentity = std::make_unique<TIdentity>("");
  ActiveIdentity->SetValue(u"EMAIL", u"me@site.test");
  ActiveIdentity->SetValue(u"LANGUAGE", u"Spanish\tfrancais\tFRAN\u00c7AIS");
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), false, false), formfill::frFilled);
  EXPECT_EQ(Value(browser.get(), u"user"), u"me@site.test");
  EXPECT_EQ(Value(browser.get(), u"lang"), u"fr");
  EXPECT_EQ(Value(browser.get(), u"pass"), u"");  // passwords only when asked
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, false), formfill::frFilled);
  ActiveIdentity.reset();
  EXPECT_EQ(Value(browser.get(), u"pass"), u"pw");
}

TEST_F(FormFilling, FillOnPageOverwrites) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/three_forms.html");
  formfill::WritePreparedValue(ById(browser.get(), u"city").get(), kWindow, u"Paris");
  formfill::FillFormsOnPage(browser.get());
  EXPECT_EQ(Value(browser.get(), u"city"), u"Paris");
  EXPECT_EQ(Value(browser.get(), u"email"), u"");
}

// Identity values kept as "value TAB alternatives" go into text inputs (of any
// text-like type) cut at the TAB; selects still choose among the alternatives.
TEST_F(FormFilling, TextInputsGetTheValueBeforeTheTab) {
  AddPage(u"/contact",
          "<form id=f><input name='ctl00$Main$txtCountry' id=country>"
          "<input type=search name='s[country]' id=s><select name=title id=title>"
          "<option>Mrs</option><option value=mr>Mr</option></select></form>");
  ComPtr<IWebBrowser2> browser = OpenPage(u"/contact");
  for (const auto& [id, key] :
       {std::pair{u"country", u"COUNTRY"}, {u"s", u"COUNTRY"}, {u"title", u"TITLE"}}) {
    formfill::WriteMark(ById(browser.get(), id).get(), u"Pellix_Key", Variant::Text(key));
  }
  ActiveIdentity = std::make_unique<TIdentity>("");
  ActiveIdentity->SetValue(u"COUNTRY", u"Germany\tDeutschland\tDE");
  ActiveIdentity->SetValue(u"TITLE", u"Mister\tMr");
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), false, false), formfill::frFilled);
  EXPECT_EQ(Value(browser.get(), u"country"), u"Germany");
  EXPECT_EQ(Value(browser.get(), u"s"), u"Germany");
  EXPECT_EQ(Value(browser.get(), u"title"), u"mr");
  platform::browser::TypeInto(browser.get(), ById(browser.get(), u"country").get(), u"typed");
  formfill::FillFormsOnPage(browser.get());
  EXPECT_EQ(Value(browser.get(), u"country"), u"Germany");
  ActiveIdentity.reset();
}

TEST_F(FormFilling, ValuesOfAnotherWindowAreNotFilled) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/three_forms.html");
  formfill::WritePreparedValue(ById(browser.get(), u"email").get(), u"PXID_0BADBAD0", u"elsewhere");
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, false), formfill::frNoValues);
  // A page that writes a value of its own into an attribute of the mark's name gets
  // nothing either.
  SetPageAttribute(browser.get(), u"email", u"Pellix_Value", u"forged");
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, false), formfill::frNoValues);
  formfill::PreparedValues::Instance().DropWindow(u"PXID_0BADBAD0");
}

TEST_F(FormFilling, NoSecretValueInAnyAttributeOfAFilledPage) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  TFormFieldList fields{Stored(u"user", u"user", u"alice-secret-name"),
                        Stored(u"pass", u"pass", u"Pa55-secret")};
  bool prepared = false, filled = false;
  Prepare(browser.get(), u"login", &fields, u"", u"", true, prepared, filled);
  formfill::MarkPasswordPair(ById(browser.get(), u"login").get());
  Prepare(browser.get(), u"login", nullptr, u"", u"Generated-secret", true, prepared, filled);
  formfill::FillFormsFromRecord(browser.get(), true, false);
  formfill::FillFormsOnPage(browser.get());
  // The generated password marked last is written over the stored one on the page fill.
  EXPECT_EQ(Value(browser.get(), u"pass"), u"Generated-secret");
  std::u16string attributes = EveryAttribute(browser.get());
  for (const char16_t* secret : {u"alice-secret-name", u"Pa55-secret", u"Generated-secret"}) {
    EXPECT_EQ(attributes.find(secret), std::u16string::npos) << platform::WideToUtf8(secret);
  }
  // Nor are the program's marks, tokens included, among the page's attributes.
  EXPECT_EQ(attributes.find(u"Pellix_"), std::u16string::npos);
  EXPECT_FALSE(Prepared(browser.get(), u"pass").empty());
}

// Fields a person cannot see, by their ids; all but the select are text inputs.
const std::pair<const char16_t*, std::string> kHiddenFields[] = {
    {u"none", "<input id=none style='display:none'>"},
    {u"invisible", "<input id=invisible style='visibility:hidden'>"},
    {u"invisibleParent", "<div style='visibility:hidden'><input id=invisibleParent></div>"},
    {u"noneParent", "<div style='display:none'><input id=noneParent></div>"},
    {u"zero", "<input id=zero style='width:0;height:0'>"},
    {u"offPage", "<input id=offPage style='position:absolute;top:-5000px'>"},
    {u"clipped", "<div style='overflow:hidden;height:0'><input id=clipped></div>"},
    {u"ariaHidden", "<input id=ariaHidden aria-hidden=true>"},
    {u"select", "<select id=select style='display:none'><option>x</option><option>y</option></select>"}};

// A form "f" with the field "shown" and the hidden fields, and a stored form with "y"
// for each of them.
std::string HiddenFieldsPage(TFormFieldList& fields) {
  std::string html = "<form id=f><input id=shown>";
  fields = {Stored(u"", u"shown", u"y")};
  for (const auto& [id, tag] : kHiddenFields) {
    html += tag;
    fields.push_back(Stored(u"", id, u"y"));
  }
  return html + "</form>";
}

// Fields a person cannot see get nothing: not from a stored form on load, not on the
// person's Fill, not on the whole page's fill; the one a person sees does.
TEST_F(FormFilling, FieldsAPersonCannotSeeGetNothing) {
  TFormFieldList fields;
  AddPage(u"/hidden", HiddenFieldsPage(fields));
  ComPtr<IWebBrowser2> browser = OpenPage(u"/hidden");
  bool prepared = false, filled = false;
  Prepare(browser.get(), u"f", &fields, u"", u"", true, prepared, filled);
  EXPECT_EQ(Value(browser.get(), u"shown"), u"y");
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, false), formfill::frNothingFilled);
  formfill::FillFormsOnPage(browser.get());
  for (const auto& [id, tag] : kHiddenFields) {
    EXPECT_EQ(Prepared(browser.get(), id), u"y") << "prepared for when it shows";
    EXPECT_EQ(Value(browser.get(), id), std::u16string(id) == u"select" ? u"x" : u"")
        << platform::WideToUtf8(id);
  }
}

// Chromium's windows over pages of its own, closed at the end.
class FormFillingOnChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_TRUE(SUCCEEDED(platform::browser::InProcessBrowser::Instance().Install()));
    driver_ = browser_test::Driver::For(browser_test::Backend::kChromium, pages_);
  }
  void TearDown() override {
    driver_->CloseAll();
    formfill::PreparedValues::Instance().DropWindow(kWindow);
    CoUninitialize();
  }
  // A window showing Html, with the program's window id; null when it cannot be had.
  ComPtr<IWebBrowser2> OpenPage(const std::string& html) {
    pages_->texts().Add(u"http://site.test/page", html);
    ComPtr<IWebBrowser2> browser = driver_->Open();
    if (!browser || driver_->NavigateAndWait(browser.get(), u"http://site.test/page") != S_OK ||
        FAILED(browser->PutProperty(BString(u"Pellix_Win_ID").get(), Variant::Text(kWindow).raw()))) {
      return {};
    }
    return browser;
  }
  // A field's value as the page's own script reads it.
  static platform::browser::Json InPage(IWebBrowser2* browser, const char16_t* id) {
    return browser_test::ChromiumPageScript(
               browser, "document.getElementById('" + platform::WideToUtf8(id) + "').value")
        .value_or(platform::browser::Json("(no answer)"));
  }

  std::shared_ptr<browser_test::TestPages> pages_ = std::make_shared<browser_test::TestPages>();
  std::unique_ptr<browser_test::Driver> driver_;
};

// The same on Chromium, where the live layout tells what a person sees: after the
// fill on load, the person's Fill and the whole page's fill, the page's own script
// finds a value only in the field a person sees.
TEST_F(FormFillingOnChromium, FieldsAPersonCannotSeeGetNothing) {
  TFormFieldList fields;
  ComPtr<IWebBrowser2> browser = OpenPage(HiddenFieldsPage(fields));
  ASSERT_TRUE(browser);
  ComPtr<IHTMLDocument3> document = browser_test::Document(browser.get());
  ASSERT_TRUE(document);
  ComPtr<IHTMLElement> form;
  ASSERT_EQ(document->getElementById(BString(u"f").get(), form.Put()), S_OK);
  bool prepared = false, filled = false;
  formfill::PrepareFormFields(form.get(), &fields, nullptr, u"", u"", true, prepared, filled, kWindow);
  EXPECT_EQ(InPage(browser.get(), u"shown"), platform::browser::Json("y"));
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), true, false), formfill::frNothingFilled);
  formfill::FillFormsOnPage(browser.get());
  for (const auto& [id, tag] : kHiddenFields) {
    EXPECT_EQ(InPage(browser.get(), id), platform::browser::Json(std::u16string(id) == u"select" ? "x" : ""))
        << platform::WideToUtf8(id);
  }
}

// Values prepared on load are filled later (after the master password, say) although
// the page changed its structure in between (a clock ticking, a message shown) and the
// program's copy of the page was built anew. A token moved into the next document of
// the window still names nothing there.
TEST_F(FormFillingOnChromium, ValuesPreparedBeforeThePageChangedItsStructureAreFilled) {
  const std::string html = "<p id=log></p><form id=f><input id=user name=user><input id=city></form>";
  ComPtr<IWebBrowser2> browser = OpenPage(html);
  ASSERT_TRUE(browser);
  const auto byId = [&browser](const char16_t* id) {
    ComPtr<IHTMLElement> element;
    ComPtr<IHTMLDocument3> document = browser_test::Document(browser.get());
    if (document) document->getElementById(BString(id).get(), element.Put());
    return element;
  };
  TFormFieldList fields{Stored(u"user", u"user", u"stored name")};
  bool prepared = false, filled = false;
  formfill::PrepareFormFields(byId(u"f").get(), &fields, nullptr, u"", u"", false, prepared, filled, kWindow);
  ASSERT_TRUE(prepared);
  ASSERT_EQ(formfill::WritePreparedValue(byId(u"city").get(), kWindow, u"Zürich"), S_OK);
  const std::u16string token = formfill::ReadTextMark(byId(u"user").get(), formfill::kPreparedValueMark);
  ASSERT_EQ(
      browser_test::ChromiumPageScript(
          browser.get(), "document.getElementById('log').append(document.createElement('b'), 'now'); 1"),
      platform::browser::Json(1));

  formfill::FillFormsOnPage(browser.get());
  EXPECT_EQ(InPage(browser.get(), u"user"), platform::browser::Json("stored name"));
  EXPECT_EQ(InPage(browser.get(), u"city"), platform::browser::Json("Zürich"));

  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), u"http://site.test/page"), S_OK);
  ASSERT_EQ(formfill::WriteMark(byId(u"user").get(), formfill::kPreparedValueMark, Variant::Text(token)),
            S_OK);
  formfill::FillFormsOnPage(browser.get());
  EXPECT_EQ(InPage(browser.get(), u"user"), platform::browser::Json(""));
}

// The page sets the program's marks on its own fields, in any case, with the keys of
// the identity's secrets and a token: none of it counts, on a person's Fill or on the
// whole page's fill.
TEST_F(FormFilling, MarksThePageSetsGetNothing) {
  AddPage(u"/forged",
          "<form id=f><input id=card pellix_key=CCNUM><input id=code PELLIX_KEY=CCCODE>"
          "<input id=ssn Pellix_Key=SSN Pellix_Colored=1><input type=password id=pw Pellix_Key=VALUE>"
          "<select id=sel pellix_key=CCTYPE><option>x</option><option>Visa</option></select></form>");
  ComPtr<IWebBrowser2> browser = OpenPage(u"/forged");
  ActiveIdentity = std::make_unique<TIdentity>("");
  for (const auto& [key, value] : {std::pair{u"CCNUM", u"4111111111111111"},
                                   {u"CCCODE", u"123"},
                                   {u"SSN", u"078-05-1120"},
                                   {u"CCTYPE", u"Visa"}}) {
    ActiveIdentity->SetValue(key, value);
  }
  // The token of the password the program prepared, copied into a text field as a
  // page could if it learnt it.
  formfill::WritePreparedValue(ById(browser.get(), u"pw").get(), kWindow, u"s3cret");
  SetPageAttribute(browser.get(), u"card", u"Pellix_Value",
                   formfill::ReadTextMark(ById(browser.get(), u"pw").get(), u"Pellix_Value"));
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), false, false), formfill::frNoValues);
  formfill::FillFormsOnPage(browser.get());
  for (const char16_t* id : {u"card", u"code", u"ssn", u"sel"}) {
    EXPECT_EQ(formfill::ReadMark(ById(browser.get(), id).get(), u"Pellix_Key").type(), VT_NULL);
    EXPECT_EQ(Value(browser.get(), id), std::u16string(id) == u"sel" ? u"x" : u"")
        << platform::WideToUtf8(id);
  }
  EXPECT_EQ(Value(browser.get(), u"pw"), u"s3cret");
  // The program's own mark counts, whatever the page writes beside it.
  formfill::WriteMark(ById(browser.get(), u"card").get(), u"Pellix_Key", Variant::Text(u"CCNUM"));
  SetPageAttribute(browser.get(), u"card", u"pellix_key", u"EMAIL");
  EXPECT_EQ(formfill::FillFormsFromRecord(browser.get(), false, false), formfill::frFilled);
  EXPECT_EQ(Value(browser.get(), u"card"), u"4111111111111111");
  ActiveIdentity.reset();
}

// The page is shared: an after-navigation thread prepares it while the user types and
// right-clicks (on the browser's thread) and the main thread fills it.
TEST_F(FormFilling, PreparingWhileTheUserActsAndTheMainThreadFills) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  ComPtr<IHTMLElement> form = ById(browser.get(), u"login");
  ComPtr<IHTMLElement> user = ById(browser.get(), u"user");
  ComPtr<IHTMLElement> pass = ById(browser.get(), u"pass");
  TFormFieldList fields{Stored(u"user", u"user", u"stored"), Stored(u"lang", u"lang", u"de")};
  std::thread afterNavigation([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; i < 30; ++i) {
      bool prepared = false, filled = false;
      formfill::PrepareFormFields(form.get(), &fields, nullptr, u"pw", u"", true, prepared, filled, kWindow);
      formfill::MarkPasswordPair(form.get());
    }
    CoUninitialize();
  });
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(platform::browser::TypeInto(browser.get(), user.get(), i % 2 ? u"" : u"typed"), S_OK);
    ASSERT_EQ(platform::browser::RightClick(browser.get(), pass.get()), S_OK);
    formfill::FillFormsFromRecord(browser.get(), true, false);
  }
  afterNavigation.join();
  std::u16string userValue = Value(browser.get(), u"user");
  EXPECT_TRUE(userValue == u"typed" || userValue == u"stored" || userValue.empty());
  EXPECT_EQ(Value(browser.get(), u"pass"), u"pw");
}

TEST_F(FormFilling, SelectMatchingOption) {
  ComPtr<IWebBrowser2> browser = OpenPage(u"/login.html");
  auto select = ById(browser.get(), u"lang").As<IHTMLSelectElement>();
  struct Case {
    std::u16string value;
    bool matched;
    std::u16string selected;
  } cases[] = {
      {u"deutsch", true, u"de"},
      {u"Español\tENGLISH", true, u"en"},
      {u"xx\tFR", true, u"fr"},
      {u"nothing", false, u"fr"},
      {u"\t\t", false, u"fr"},
      {u"", false, u"fr"},
      {u"Deutsch\tEnglish", true, u"en"},  // the first option in option order wins
  };
  for (const Case& each : cases) {
    EXPECT_EQ(formfill::SelectMatchingOption(select.get(), each.value), each.matched)
        << platform::WideToUtf8(each.value);
    EXPECT_EQ(Value(browser.get(), u"lang"), each.selected) << platform::WideToUtf8(each.value);
  }
  EXPECT_FALSE(formfill::SelectMatchingOption(nullptr, u"x"));
}

}  // namespace

}  // namespace form_filling_test
