/*
 * Exercises the form readers against documents built by the platform's HTML parser.
 * GetFormIdentity turns a form into a name and an id. ReadFormFields turns a form's controls into
 * a TFormFieldList plus a list of password values. Marks written with WriteMark before a read
 * stand for what an earlier fill left on the elements. The ReadFields fixture installs the data
 * resource lists the field reader consults and removes them after each test, so they never reach
 * other tests.
 */
#include "formfill/form_reading.h"

#include <gtest/gtest.h>

#include "data/field_dictionary.h"
#include "formfill/browser_access.h"
#include "platform/browser/html_document.h"

namespace form_reading_test {

namespace {

using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// The six forms cover name and id, name only, id only, an empty id carrying a text mark, no
// attributes at all, and an unrelated attribute carrying an integer mark.
TEST(FormIdentity, ByNameIdOrMark) {
  auto document = platform::browser::HtmlDocument::Load(
      R"(<form name=login id=f1></form><form name=only></form><form id=f3></form>
         <form id=""></form><form></form><form data-x></form>)",
      u"http://site.test/");
  ComPtr<IHTMLElementCollection> forms;
  ASSERT_EQ(document->get_forms(forms.Put()), S_OK);
  std::vector<ComPtr<IHTMLFormElement>> all;
  // The callback answers true for every item, so every form is collected in document order; the
  // size check below depends on that.
  formfill::ForEachItem(forms.get(), [&](IDispatch* item) {
    all.push_back(ComPtr<IDispatch>(item).As<IHTMLFormElement>());
    return true;
  });
  ASSERT_EQ(all.size(), 6u);
  // An empty id attribute gives way to a text mark, so this form is expected to report the id
  // "#2".
  formfill::WriteMark(all[3].As<IHTMLElement>().get(), u"Pellix_FormID", Variant::Text(u"#2"));
  // An integer mark is not taken as an id, so this form reports an empty id, the same as the bare
  // form before it.
  formfill::WriteMark(all[5].As<IHTMLElement>().get(), u"Pellix_FormID", Variant::Int(5));
  struct Case {
    std::u16string name, id;
  } expected[] = {{u"login", u"f1"}, {u"only", u""}, {u"", u"f3"}, {u"", u"#2"}, {u"", u""}, {u"", u""}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Both outputs start as "stale", so each expectation proves the call overwrote them, empty
    // text included.
    std::u16string name = u"stale", id = u"stale";
    EXPECT_TRUE(formfill::GetFormIdentity(all[i].get(), name, id)) << i;
    EXPECT_EQ(name, expected[i].name) << i;
    EXPECT_EQ(id, expected[i].id) << i;
  }
  std::u16string name = u"stale", id = u"stale";
  // A null form fails, yet still clears both outputs rather than leaving the earlier text in
  // place.
  EXPECT_FALSE(formfill::GetFormIdentity(nullptr, name, id));
  EXPECT_EQ(name, u"");
  EXPECT_EQ(id, u"");
}

}  // namespace

namespace {

class ReadFields : public ::testing::Test {
 protected:
  // Only the FF_DEFAULT resource is answered; every other name yields nullopt. Its IGNORE line
  // drops the input named Search and the captcha select below, so the name check ignores case,
  // since the list holds "search".
  void SetUp() override {
    LoadDataResourceLists([](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "FF_DEFAULT")
        return std::string("IGNORE=search;captcha\r\nEMAIL=email;e-mail\r\n");
      return std::nullopt;
    });
  }
  // Clearing here keeps the lists installed by SetUp from reaching tests outside this fixture.
  void TearDown() override { ClearDataResourceLists(); }
};

TEST_F(ReadFields, TextAndPasswordInputsThenSelects) {
  auto document = platform::browser::HtmlDocument::Load(
      R"(<form id=f>
           <select name=country id=country><option value=de>Germany<option value=fr selected>France</select>
           <input name=Search id=s1 value=ignored>
           <input name=user id=user value=alice>
           <input type=password name=search id=pw value=kept-because-password>
           <input type=checkbox name=remember checked>
           <input name=mail id=mail value=a@b.test>
           <select name=captcha><option>1</select>
           <select name=multi multiple><option value=v1>One</select>
         </form>)",
      u"http://site.test/");
  ComPtr<IHTMLElement> form;
  ASSERT_EQ(document->getElementById(BString(u"f").get(), form.Put()), S_OK);
  ComPtr<IHTMLElement> user, mail, country;
  document->getElementById(BString(u"user").get(), user.Put());
  document->getElementById(BString(u"mail").get(), mail.Put());
  document->getElementById(BString(u"country").get(), country.Put());
  // Key marks as an earlier fill leaves them. Per the expectations, a VALUE mark survives as
  // IdentKey only on the select, while the input marked VALUE reports an empty key.
  formfill::WriteMark(user.get(), u"Pellix_Key", Variant::Text(u"VALUE"));
  formfill::WriteMark(mail.get(), u"Pellix_Key", Variant::Text(u"EMAIL"));
  formfill::WriteMark(country.get(), u"Pellix_Key", Variant::Text(u"VALUE"));

  // Expected order: text and password inputs in document order, then selects, even though the
  // country select comes first in the markup. The checkbox and the ignored names are left out.
  TFormFieldList fields;
  TUniStringList passwords;
  formfill::ReadFormFields(form.get(), &fields, &passwords);
  // Generated is set only for the password field. The select reports the text of its selected
  // option, France, not its value fr.
  struct Expected {
    std::u16string name, id, value, key;
    bool generated;
  } expected[] = {
      {u"user", u"user", u"alice", u"", false},
      {u"search", u"pw", u"kept-because-password", u"", true},
      {u"mail", u"mail", u"a@b.test", u"EMAIL", false},
      {u"country", u"country", u"France", u"VALUE", false},  // the selected option's text
      {u"multi", u"", u"", u"", false},                      // nothing selected: its own value
  };
  ASSERT_EQ(fields.size(), std::size(expected));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].Name, expected[i].name) << i;
    EXPECT_EQ(fields[i].ID, expected[i].id) << i;
    EXPECT_EQ(fields[i].Value, expected[i].value) << i;
    EXPECT_EQ(fields[i].IdentKey, expected[i].key) << i;
    EXPECT_EQ(fields[i].Generated, expected[i].generated) << i;
  }
  // Only password values enter the password list: one entry for the single password input.
  ASSERT_EQ(passwords.GetCount(), 1);
  EXPECT_EQ(passwords.Get(0), u"kept-because-password");

  // Without a list nothing is read; without a password list the fields still are.
  formfill::ReadFormFields(form.get(), nullptr, &passwords);
  // With no field list the call reads nothing at all, so the password list keeps its one entry
  // instead of growing to two.
  EXPECT_EQ(passwords.GetCount(), 1);
  TFormFieldList again;
  formfill::ReadFormFields(form.get(), &again, nullptr);
  EXPECT_EQ(again.size(), fields.size());
  // A null form leaves the given list as it was, neither cleared nor extended.
  formfill::ReadFormFields(nullptr, &again, nullptr);
  EXPECT_EQ(again.size(), fields.size());
}

// A page could grow the stored lists without bound by submitting huge values: a value
// longer than any that is useful to fill in again is not remembered; one at the limit is.
TEST_F(ReadFields, ValuesLongerThanTheLimitAreNotRemembered) {
  // The limit itself is kept and one character more is dropped, so the boundary is inclusive.
  const std::string atLimit(formfill::kMaxRememberedValue, 'a');
  const std::string beyond(formfill::kMaxRememberedValue + 1, 'b');
  auto document = platform::browser::HtmlDocument::Load("<form id=f><input name=kept value=" + atLimit +
                                                            "><input name=long value=" + beyond +
                                                            "><input type=password name=pw value=" + beyond +
                                                            "><input name=after value=x>"
                                                            "<select name=choice><option selected>" +
                                                            beyond + "</select></form>",
                                                        u"http://site.test/");
  ComPtr<IHTMLElement> form;
  ASSERT_EQ(document->getElementById(BString(u"f").get(), form.Put()), S_OK);
  TFormFieldList fields;
  TUniStringList passwords;
  formfill::ReadFormFields(form.get(), &fields, &passwords);
  // The over-long text input, password and selected option are each dropped as whole fields, not
  // cut short. The short field after them is still read, so exactly two fields remain.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].Name, u"kept");
  EXPECT_EQ(fields[0].Value.size(), formfill::kMaxRememberedValue);
  EXPECT_EQ(fields[1].Name, u"after");
  // The over-long password value is not remembered either.
  EXPECT_EQ(passwords.GetCount(), 0);
}

// Pages mark user names, addresses and phones with the text-like input types, and lay
// forms out between a table and its rows: both are read as any form.
TEST_F(ReadFields, TextLikeTypesAndAFormTheTableBuilderLeftEmpty) {
  // The form sits between table and tr, where the table builder leaves it without children; the
  // reader must still find the inputs.
  auto document = platform::browser::HtmlDocument::Load(
      R"(<table><form id=f name=signup>
           <tr><td>E-mail</td><td><input type=email name=login id=login value=ann@site.test></td></tr>
           <tr><td><input type=tel name="phone[home]" value="+49 30 1234"></td></tr>
           <tr><td><input type=url name=site value=http://ann.test><input type=NUMBER name=age value=42></td></tr>
           <tr><td><input type=search name=look value=x><input type=date name=born value=2000-01-01></td></tr>
           <tr><td><input type=hidden name=token value=t><input type=range name=r></td></tr>
           <tr><td><input type=password name=pw value=pw1></td></tr>
           <tr><td><select name="ctl00$Main$ddlCountry"><option selected>Germany</select></td></tr>
         </form></table>)",
      u"http://site.test/");
  ComPtr<IHTMLElement> form;
  ASSERT_EQ(document->getElementById(BString(u"f").get(), form.Put()), S_OK);
  TFormFieldList fields;
  TUniStringList passwords;
  formfill::ReadFormFields(form.get(), &fields, &passwords);
  // date, hidden and range inputs are skipped. NUMBER comes back lower-cased as number, and the
  // select reports no type.
  struct Expected {
    std::u16string name, type, value;
  } expected[] = {
      {u"login", u"email", u"ann@site.test"},
      {u"phone[home]", u"tel", u"+49 30 1234"},
      {u"site", u"url", u"http://ann.test"},
      {u"age", u"number", u"42"},
      {u"look", u"search", u"x"},
      {u"pw", u"password", u"pw1"},
      {u"ctl00$Main$ddlCountry", u"", u"Germany"},
  };
  ASSERT_EQ(fields.size(), std::size(expected));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].Name, expected[i].name) << i;
    EXPECT_EQ(fields[i].FieldType, expected[i].type) << i;  // as the page reports it
    EXPECT_EQ(fields[i].Value, expected[i].value) << i;
  }
  ASSERT_EQ(passwords.GetCount(), 1);
}

}  // namespace

}  // namespace form_reading_test
