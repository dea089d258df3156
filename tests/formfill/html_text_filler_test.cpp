/*
 * Tests TDynamicVedoZorere, which reads a form's HTML text to give each field a key and then
 * writes identity values into the live elements, along with the text helpers it builds on. The
 * fixture pins a fixed identity, so every written value reads "value of KEY". Keys runs the
 * match-fields tool over a snippet to list the keys it assigns, while Run hands the filler a live
 * form plus that form's own outer HTML. Fills store key marks and prepared values on elements
 * under the window token kWindow, so each fixture drops that window's prepared values in TearDown.
 * Browser-backed fixtures load pages through a driver on the in-process and Chromium backends,
 * with COM initialised first and uninitialised last.
 */
#include "formfill/html_text_filler.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/test_env.h"
#include "data/identities.h"
#include "formfill/browser_access.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/browser/backends.h"
#include "platform/browser/html_document.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/class_table.h"
#include "tools/match-fields/field_matches.h"

namespace html_text_filler_test {

namespace {

using formfill::TDynamicVedoZorere;
using platform::browser::HtmlDocument;
using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// Window token under which prepared values are stored and read back; WritePreparedValue,
// ReadPreparedValue and DropWindow must all use the same one.
constexpr char16_t kWindow[] = u"PXID_TEST";

// Converts UTF-16 text to UTF-8 for failure messages and for the joined key lists.
std::string Narrow(const std::u16string& s) { return platform::WideToUtf8(s); }

// Base fixture: SetUp fixes the identity, and TearDown undoes it and drops kWindow's prepared
// values. The Chromium fixture below builds on it.
class HtmlTextFillerTest : public ::testing::Test {
 protected:
  // With the fixed identity every key resolves to "value of" plus the key, e.g. FIRSTNAME fills
  // "value of FIRSTNAME", unless a test sets a value itself.
  void SetUp() override { match_fields::UseFixedIdentity(); }
  void TearDown() override {
    match_fields::ClearFixedIdentity();
    // Prepared values live in a shared instance keyed by window, so without this drop one test's
    // values would be visible to the next.
    formfill::PreparedValues::Instance().DropWindow(kWindow);
  }

  // The keys the fields of the page's forms received, blank-separated, in order.
  static std::string Keys(const std::string& html, const std::vector<std::u16string>& texts = {}) {
    std::string keys;
    // With no texts, MatchFields works on the HTML the page itself reports for the form; given
    // texts, it uses those instead, which is how the cases compare rewritten and written markup.
    // Keys are joined in field order with single blanks.
    for (const match_fields::FieldMatch& match : match_fields::MatchFields(html, texts)) {
      keys += (keys.empty() ? "" : " ") + Narrow(match.key);
    }
    return keys;
  }

  // A page, its forms and the filler's run over one of them.
  struct Page {
    ComPtr<HtmlDocument> document;
    // Indexes the document's form elements from zero, so Form(1) is the second form on the page.
    ComPtr<IHTMLElement> Form(int index) const {
      ComPtr<IHTMLElementCollection> forms;
      document->getElementsByTagName(BString(u"form").get(), forms.Put());
      ComPtr<IDispatch> item;
      forms->item(Variant::Int(index).raw(), Variant::Int(0).raw(), item.Put());
      return item.As<IHTMLElement>();
    }
    ComPtr<IHTMLElement> ById(const std::u16string& id) const {
      ComPtr<IHTMLElement> element;
      document->getElementById(BString(id).get(), element.Put());
      return element;
    }
    // Reads the value property of an input, which reflects what a fill wrote, rather than the
    // value attribute in the markup.
    std::u16string Value(const std::u16string& id) const {
      BString value;
      ById(id).As<IHTMLInputElement>()->get_value(value.Put());
      return value.Text();
    }
  };

  // Parses the HTML into a document at a fixed site.test address.
  static Page Load(const std::string& html) { return Page{HtmlDocument::Load(html, u"http://site.test/")}; }

  // apply decides whether values and marks are written, fillEmpty whether empty fields are filled,
  // and overwrite whether fields holding text are replaced. OptionsDecideWhatIsWritten shows each
  // combination.
  static void Run(const Page& page, int form, TDynamicVedoZorere& filler, bool apply, bool fillEmpty,
                  bool overwrite) {
    ComPtr<IHTMLElement> element = page.Form(form);
    BString outer;
    // The form's outerHTML, as the document serialises it, is the text the filler reads. A failed
    // assertion here ends the helper before Fill is called.
    ASSERT_EQ(element->get_outerHTML(outer.Put()), S_OK);
    filler.Fill(element.get(), outer.Text(), kWindow, apply, fillEmpty, overwrite);
  }
};

// Each snippet is one form; its fields report the keys they were given, in order.
// Every case runs on the page's own outer HTML of the form and on the snippet text as
// written, and both must agree unless the case is about text the page rewrites.
TEST_F(HtmlTextFillerTest, FieldsMatchTheirKeys) {
  // what labels a case in failure traces; rawKeys is set only where the page's serialisation and
  // the written text lead to different keys.
  struct Case {
    const char* what;
    const char* html;
    const char* keys;
    const char* rawKeys;  // nullptr: the same as keys
  };
  // Some cases work as arithmetic. size="2" is refused and size="3" filled, while a size that is
  // no number, like x, does not stop filling. A header row four rows above a field is out of
  // reach. A cvv before any card number gets nothing, while the code field after the card number
  // becomes CCCODE.
  const Case cases[] = {
      {"by name, prefix and dotted suffix",
       R"(<form><input name="fname"><input name="txt_city"><input name="billing.zip"><input name="txtlname">
          <input name="iphone"><select name="cmbcountry"></select><input id="email"></form>)",
       "FIRSTNAME CITY ZIP LASTNAME PHONE COUNTRY EMAIL", nullptr},
      {"the name before the id; after prefixes and dots the map's earliest name",
       R"(<form><input name="zip" id="city"><input name="x.zip.city"><input name="txtzip" id="a.city">
          <input name="i.zip"><input name="zip."><input name="txtx.zipcode"><select name="country" id="state">
          </select></form>)",
       "ZIP CITY ZIP ZIP ZIP ZIP COUNTRY", nullptr},
      {"compound names: the last bracketed segment, then runs of parts, longer and later first",
       R"(<form><input name="user[email]"><input name="customer[first_name]"><input name="billing_address_1">
          <input name="$ctl00$Email"><input name="firstName"><input name="shippingPostalCode">
          <input name="ctl00:Main:txtLastName"><input name="contact-phone-number"><input name="order.billing_city">
          <input id="checkout_shipping_address_zip"><input name="HTMLEmailAddress"></form>)",
       "EMAIL FIRSTNAME STREET1 EMAIL FIRSTNAME ZIP LASTNAME PHONE CITY ZIP EMAIL", nullptr},
      {"the fields of a list (a numbered name) go by their labels first",
       R"(<form><input name="street[0]" aria-label="Street address: line 1"><input name="street[1]"
          aria-label="Street address: line 2"><input name="street[2]"><input name="phone[0]"></form>)",
       "STREET1 STREET2 STREET2 PHONE", nullptr},
      {"a name marked '!' counts only as a field's whole name",
       R"(<form><input name="author"><input name="book_author"><input name="p_name"><input name="day">
          <input name="expiry_day"></form>)",
       "NAME - - BIRTHDATE_DAY -", nullptr},
      {"an id= inside another attribute's name does not count",
       R"(<form><input userid="3" id="email"></form>)", "-", nullptr},
      {"a skipped checkbox leaves the caption text before it in place",
       R"(<form>First name <input type="checkbox" name="c"> <input name="a1"></form>)", "FIRSTNAME", nullptr},
      {"a type in single quotes is not text in the written HTML",
       R"(<form><input type='text' name='fname'></form>)", "FIRSTNAME", "-"},
      {"text-like types are text, other types are skipped",
       R"(<form><input type="email" name="email"><input type="hidden" name="fname">
          <input type="TEXT" name="city"><input type="tel" name="phone"><input type="date" name="dob"></form>)",
       "EMAIL CITY PHONE", nullptr},
      {"a label for= the id", R"(<form><label for="a1">First Name</label><input id="a1"></form>)",
       "FIRSTNAME", nullptr},
      {"a label word must stand alone", R"(<form><label for="a1">Firstnames</label><input id="a1"></form>)",
       "-", nullptr},
      {"a label for= the name", R"(<form><label for="n1">Town</label><input name="n1" id="zz9"></form>)",
       "CITY", nullptr},
      {"'!' needs the whole label", R"(<form><label for="a">Name:</label><input id="a"></form>)", "NAME",
       nullptr},
      {"'!' refuses a longer label", R"(<form><label for="a">Name: of pet</label><input id="a"></form>)", "-",
       nullptr},
      {"'$' needs the label to begin with it",
       R"(<form><label for="a">Address (required)</label><input id="a"><label for="b">Your address</label>
          <input id="b"></form>)",
       "STREET1 -", nullptr},
      {"text since the previous field only", R"(<form>City <input name="a1"> Zip <input name="a2"></form>)",
       "CITY ZIP", nullptr},
      {"a caption row with two labels: the one nearest the field speaks",
       R"(<form><label>Country</label><div class="picker">Germany</div><label>Phone</label><input name="a1">
          <div>Email <input type="checkbox" name="c1"> Send me offers</div><div>Mobile <input name="a2"></div>
          <table><tr><td>Town</td><td>Postcode <input name="a3"></td></tr></table></form>)",
       "PHONE CELLPHONE ZIP", nullptr},
      {"a label that a tag splits", R"(<form>Family <b>name</b> <input name="a1"></form>)", "LASTNAME",
       nullptr},
      {"the caption's pieces, each whole as '!' asks, then the caption as a whole",
       R"(<form><div>Your pet</div><div>Name:</div><input name="a1"><div>Date of</div><div>birth</div>
          <input name="a2"></form>)",
       "NAME BIRTHDATE", nullptr},
      {"text since the end of the last table",
       R"(<form><table><tr><td>Phone</td></tr></table>Fax <input name="z"></form>)", "FAX", nullptr},
      {"options are never caption text",
       R"(<form><select name="s1"><option>First name</option></select><input name="q9"></form>)", "- -",
       nullptr},
      {"header cells by column",
       R"(<form><table><tr><td>First name</td><td>Last name</td></tr>
          <tr><td><input name="a"></td><td><input name="b"></td></tr></table></form>)",
       "FIRSTNAME LASTNAME", nullptr},
      {"column spans; a header over two fields side by side names its one key for the first",
       R"(<form><table><tr><td>City</td><td colspan="2">Zip code</td><td>Phone</td></tr>
          <tr><td><input name="a"></td><td><input name="b"></td><td><input name="c"></td><td><input name="d"></td>
          </tr></table></form>)",
       "CITY ZIP - PHONE", nullptr},
      {"the cell before the field",
       R"(<form><table><tr><td>Company</td><td><input name="a"></td></tr></table></form>)", "COMPANY",
       nullptr},
      {"header rows up to three above, nearest first",
       R"(<form><table><tr><td>Email</td></tr><tr><td> </td></tr><tr><td><input name="a"></td></tr></table></form>)",
       "EMAIL", nullptr},
      {"no header row four above",
       R"(<form><table><tr><td>Email</td></tr><tr><td>x</td></tr><tr><td>x</td></tr><tr><td>x</td></tr>
          <tr><td><input name="a"></td></tr></table></form>)",
       "-", nullptr},
      {"a header cell holding a field ends the search",
       R"(<form><table><tr><td>First name</td></tr><tr><td><input name="h"></td></tr>
          <tr><td><input name="x"></td></tr></table></form>)",
       "FIRSTNAME -", nullptr},
      {"a second address line needs the first",
       R"(<form><input name="street2"><input name="street1"><input name="address2"></form>)",
       "- STREET1 STREET2", nullptr},
      {"a card code needs the card number",
       R"(<form><input name="cvv"><input name="cardnumber"><input name="ccc"></form>)", "- CCNUM CCCODE",
       nullptr},
      {"disableff and small sizes are never filled",
       R"(<form><input name="fname" disableff="1"><input name="zip" size="2"><input name="city" size="x">
          <input name="lname" size="3"></form>)",
       "- - CITY LASTNAME", nullptr},
      {"selects match like inputs", R"(<form><select name="state"><option>CA</option></select></form>)",
       "STATE", nullptr},
      {"fields without name or id", R"(<form>First name <input></form>)", "-", nullptr},
      {"user names, logins, searches and captchas stay empty, whatever else their clues say",
       R"(<form><input name="username"><input name="userid"><input name="cusername"><input name="login_email">
          <input name="user[login]"><label for="u1">Username or email</label><input id="u1" name="log">
          <input type="search" name="email"><input name="captcha_code"><input name="sSearch">
          <label for="u2">Benutzername</label><input id="u2" name="email"><label for="u3">Nom d'utilisateur</label>
          <input id="u3"><label for="u4">Имя пользователя</label><input id="u4"> Search <input name="a1"></form>)",
       "- - - - - - - - - - - - -", nullptr},
      {"'title' is the honorific in a select or beside a person's name",
       R"(<form><input name="title"><textarea name="comment"></textarea><input name="title" id="t2">
          <input type="hidden" name="token"><input name="fname"><input name="lname"><input name="title" id="t3">
          <select name="title" id="t4"></select><label for="t5">Title</label><input id="t5"></form>)",
       "- TITLE FIRSTNAME LASTNAME TITLE TITLE -", nullptr},
      {"a field hidden in a form a person sees is a trap and stays empty; a hidden form is still filled",
       R"(<form><input name="email"><div style="display:none"><input name="website"></div>
          <input name="url" style="position:absolute;left:-5000px"></form>
          <div style="display:none"><form><input name="email"></form></div>)",
       "EMAIL - - EMAIL", nullptr},
      {"placeholder, aria-label, aria-labelledby and title stand for a missing label, in that order",
       R"(<form><input name="a1" placeholder="Email address"><input name="a2" aria-label="Last name">
          <span id="l3">Postal code</span><input name="a3" aria-labelledby="x9 l3"><input name="a4" title="City">
          <input name="a5" placeholder="e.g. Jane" aria-label="First name"><label for="a6">Company</label>
          <input id="a6" placeholder="Phone"><input name="a7" placeholder="Your user name"></form>)",
       "EMAIL LASTNAME ZIP CITY FIRSTNAME COMPANY -", nullptr},
      {"names of the built-in ignore list are never handled, and IGNORE is no key",
       R"(<form>First name <input name="q"> <label for="s">Search</label><input type="search" id="s"
          name="site-search"> Query <input name="x1"></form>)",
       "- - -", nullptr},
  };
  // Each case runs twice: first on the page's own serialisation of the form, then on the snippet
  // converted to UTF-16. For type='text', the raw text yields the attribute value 'text' with its
  // quotes, which is no text type. So the raw run gives "-", while the page's version gives
  // FIRSTNAME.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Keys(c.html), c.keys);
    EXPECT_EQ(Keys(c.html, {platform::Utf8ToWide(c.html)}), c.rawKeys ? c.rawKeys : c.keys);
  }
}

// The field dictionary's common wordings, English and those of the languages the
// program's language packs serve, each as the whole label of a field without name
// clues, and the names of keys that had none.
TEST_F(HtmlTextFillerTest, CommonWordingsOfEachLanguageMatch) {
  struct Case {
    const char* label;
    const char* key;
  };
  // Marks after a label, as in "Address *" and "Name *", still match, so trailing punctuation does
  // not break the whole-label rule.
  const Case cases[] = {
      // English
      {"Organization", "COMPANY"},
      {"Address", "STREET1"},
      {"Address *", "STREET1"},
      {"Family Name", "LASTNAME"},
      {"Given name", "FIRSTNAME"},
      {"Date of Birth", "BIRTHDATE"},
      {"Name *", "NAME"},
      {"Mobile phone", "CELLPHONE"},
      {"Phone number", "PHONE"},
      {"County", "STATE"},
      {"Homepage", "WEBSITE"},
      {"Job title", "JOBTITLE"},
      {"Email", "EMAIL"},
      {"Confirm email", "EMAIL"},
      // German
      {"Vorname*", "FIRSTNAME"},
      {"Nachname", "LASTNAME"},
      {"Vor- und Nachname", "NAME"},
      {"Straße und Hausnummer", "STREET1"},
      {"PLZ", "ZIP"},
      {"Ort", "CITY"},
      {"Land", "COUNTRY"},
      {"Telefonnummer", "PHONE"},
      {"Handy", "CELLPHONE"},
      {"Firma", "COMPANY"},
      {"Geburtsdatum", "BIRTHDATE"},
      {"E-Mail-Adresse", "EMAIL"},
      {"Anrede", "TITLE"},
      // French
      {"Prénom", "FIRSTNAME"},
      {"Nom", "LASTNAME"},
      {"Nom complet", "NAME"},
      {"Adresse", "STREET1"},
      {"Code postal", "ZIP"},
      {"Ville", "CITY"},
      {"Pays", "COUNTRY"},
      {"Téléphone", "PHONE"},
      {"Téléphone portable", "CELLPHONE"},
      {"Société", "COMPANY"},
      {"Adresse e-mail", "EMAIL"},
      {"Date de naissance", "BIRTHDATE"},
      {"Civilité", "TITLE"},
      // Spanish
      {"Nombre", "FIRSTNAME"},
      {"Apellidos", "LASTNAME"},
      {"Nombre completo", "NAME"},
      {"Dirección", "STREET1"},
      {"Código postal", "ZIP"},
      {"Ciudad", "CITY"},
      {"Provincia", "STATE"},
      {"País", "COUNTRY"},
      {"Teléfono", "PHONE"},
      {"Móvil", "CELLPHONE"},
      {"Empresa", "COMPANY"},
      {"Correo electrónico", "EMAIL"},
      {"Fecha de nacimiento", "BIRTHDATE"},
      // Italian
      {"Nome", "FIRSTNAME"},
      {"Cognome", "LASTNAME"},
      {"Nome e cognome", "NAME"},
      {"Cognome e nome", "NAME"},
      {"Indirizzo", "STREET1"},
      {"CAP", "ZIP"},
      {"Città", "CITY"},
      {"Cellulare", "CELLPHONE"},
      {"Ragione sociale", "COMPANY"},
      {"Data di nascita", "BIRTHDATE"},
      {"Indirizzo email", "EMAIL"},
      // Portuguese
      {"Sobrenome", "LASTNAME"},
      {"Nome completo", "NAME"},
      {"Endereço", "STREET1"},
      {"CEP", "ZIP"},
      {"Cidade", "CITY"},
      {"Estado", "STATE"},
      {"Telefone", "PHONE"},
      {"Celular", "CELLPHONE"},
      {"Data de nascimento", "BIRTHDATE"},
      // Dutch
      {"Voornaam", "FIRSTNAME"},
      {"Tussenvoegsel", "MIDNAME"},
      {"Achternaam", "LASTNAME"},
      {"Straatnaam", "STREET1"},
      {"Postcode", "ZIP"},
      {"Woonplaats", "CITY"},
      {"Telefoonnummer", "PHONE"},
      {"E-mailadres", "EMAIL"},
      {"Bedrijfsnaam", "COMPANY"},
      {"Geboortedatum", "BIRTHDATE"},
      // Polish
      {"Imię", "FIRSTNAME"},
      {"Nazwisko", "LASTNAME"},
      {"Imię i nazwisko", "NAME"},
      {"Ulica", "STREET1"},
      {"Kod pocztowy", "ZIP"},
      {"Miejscowość", "CITY"},
      {"Numer telefonu", "PHONE"},
      {"Kraj", "COUNTRY"},
      {"Nazwa firmy", "COMPANY"},
      {"Data urodzenia", "BIRTHDATE"},
      // Russian
      {"Имя", "FIRSTNAME"},
      {"Фамилия", "LASTNAME"},
      {"Отчество", "MIDNAME"},
      {"ФИО", "NAME"},
      {"Электронная почта", "EMAIL"},
      {"Мобильный телефон", "CELLPHONE"},
      {"Телефон", "PHONE"},
      {"Город", "CITY"},
      {"Почтовый индекс", "ZIP"},
      {"Адрес", "STREET1"},
      {"Страна", "COUNTRY"},
      {"Дата рождения", "BIRTHDATE"},
  };
  // Each label is tried alone against a select named x, so neither name nor id can supply a key
  // and the result comes from the label text only.
  for (const Case& c : cases) {
    EXPECT_EQ(Keys(std::string(R"(<form><label for="f">)") + c.label +
                   R"(</label><select id="f" name="x"></select></form>)"),
              c.key)
        << c.label;
  }
  // Names: keys that had none, common names of the languages, and user names that
  // are no person's name.
  EXPECT_EQ(
      Keys(R"(<form><input name="dob"><input name="birthdate"><input name="vorname"><input name="nachname">
      <input name="prenom"><input name="apellidos"><input name="cognome"><input name="telefone"><input name="plz">
      <input name="userid"><input name="cusername"><input name="lname"></form>)"),
      "BIRTHDATE BIRTHDATE FIRSTNAME LASTNAME FIRSTNAME LASTNAME LASTNAME PHONE ZIP - - LASTNAME");
}

// A login form and a registration form both hold "email": each form's values go
// into its own fields only.
TEST_F(HtmlTextFillerTest, FieldsOfOneNameAreTakenFromTheFormBeingFilled) {
  // Form 0 is the login form and form 1 the registration form; only the latter is filled.
  const Page page =
      Load(R"(<form id="login"><input name="email" id="le"><input type="password" name="pw"></form>
      <form id="register"><input name="fname" id="rf"><input name="email" id="re"><input name="email" id="re2">
      </form>)");
  TDynamicVedoZorere filler;
  // apply and fillEmpty are on and overwrite is off; the second form of the page is the one
  // filled.
  Run(page, 1, filler, true, true, false);
  EXPECT_TRUE(filler.Matched);
  // The login form's email field is neither filled nor marked, although its name matches the
  // filled ones. Both email fields of the registration form receive EMAIL.
  EXPECT_EQ(page.Value(u"le"), u"");
  EXPECT_EQ(formfill::ReadTextMark(page.ById(u"le").get(), u"Pellix_Key"), u"");
  EXPECT_EQ(page.Value(u"rf"), u"value of FIRSTNAME");
  EXPECT_EQ(page.Value(u"re"), u"value of EMAIL");
  EXPECT_EQ(page.Value(u"re2"), u"value of EMAIL");
}

// Fields of one name receive the elements of that name in order, also when a field
// before them was not filled (disabled, or an input of another type).
TEST_F(HtmlTextFillerTest, FieldsOfOneNameReceiveTheirOwnElements) {
  const Page page = Load(R"(<form><input type="checkbox" name="phone" id="p0"><input name="phone" id="p1"
      disableff="1"><input name="phone" id="p2"><input name="phone" id="p3"></form>)");
  TDynamicVedoZorere filler;
  Run(page, 0, filler, true, true, false);
  // p1 is skipped because of disableff, yet p2 and p3 still get values. The skipped field does not
  // shift which element belongs to the later fields of that name.
  EXPECT_EQ(page.Value(u"p1"), u"");
  EXPECT_EQ(page.Value(u"p2"), u"value of PHONE");
  EXPECT_EQ(page.Value(u"p3"), u"value of PHONE");
  // The checkbox named phone gets no key mark at all.
  EXPECT_EQ(formfill::ReadTextMark(page.ById(u"p0").get(), u"Pellix_Key"), u"");
}

// A page renames its fields after the program has filled them once: the next fill
// writes each value into the field that carries the name now.
TEST_F(HtmlTextFillerTest, FieldsRenamedBetweenFillsReceiveTheValuesOfTheirNewNames) {
  const Page page =
      Load(R"(<form><input name="email" id="x"><input name="phone" id="y"><input id="z"></form>)");
  // Each fill uses a new filler with overwrite on, so fields filled on the first pass are replaced
  // on the second.
  const auto fill = [&] {
    TDynamicVedoZorere filler;
    Run(page, 0, filler, true, true, true);
  };
  const auto rename = [&](const std::u16string& id, const char16_t* attribute, const char16_t* name) {
    // Changes the attribute on the live element; the next Run serialises the form again, so the
    // filler sees the new names.
    ASSERT_EQ(page.ById(id)->setAttribute(BString(attribute).get(), Variant::Text(name).raw(), 0), S_OK);
  };
  fill();
  EXPECT_EQ(page.Value(u"x"), u"value of EMAIL");
  EXPECT_EQ(page.Value(u"y"), u"value of PHONE");
  // z has neither name nor id before the rename, so nothing matches it and it stays empty.
  EXPECT_EQ(page.Value(u"z"), u"");
  rename(u"x", u"name", u"phone");
  rename(u"y", u"name", u"email");
  rename(u"z", u"name", u"city");
  fill();
  // x and y swap keys, and z, now named city, is filled: the second fill follows the current
  // names, not the marks of the first fill.
  EXPECT_EQ(page.Value(u"x"), u"value of PHONE");
  EXPECT_EQ(page.Value(u"y"), u"value of EMAIL");
  EXPECT_EQ(page.Value(u"z"), u"value of CITY");
}

// The map is kept from one fill to the next: names learnt or forgotten in between, and
// an experience object given up or replaced, must still tell the next fill.
TEST_F(HtmlTextFillerTest, NamesLearntOrForgottenBetweenFillsTellTheNextFill) {
  const std::string html = R"(<form><input name="qzxfield"><input name="email"></form>)";
  // Each change to the global Experience below shows in the very next Keys call.
  EXPECT_EQ(Keys(html), "- EMAIL");
  // An experience line maps the key CITY to the otherwise unknown name qzxfield.
  Experience->Lines.Add(u"CITY=qzxfield");
  EXPECT_EQ(Keys(html), "CITY EMAIL");
  Experience->Lines.Clear();
  EXPECT_EQ(Keys(html), "- EMAIL");
  // With no Experience object at all, even the email name goes unmatched, so every field reports
  // "-".
  Experience.reset();
  EXPECT_EQ(Keys(html), "- -");
  // A fresh object is picked up again, and its line gives qzxfield a different key than before.
  Experience = std::make_unique<TExperience>();
  Experience->Lines.Add(u"PHONE=qzxfield");
  EXPECT_EQ(Keys(html), "PHONE EMAIL");
}

TEST_F(HtmlTextFillerTest, LabelsAndNamesInOtherScriptsMatch) {
  // Lines for FIRSTNAME and CITY in other scripts; the entries after a key are separated by
  // semicolons, as in the resource lists.
  Experience->Lines.Add(u"FIRSTNAME=\u0418\u043c\u044f;\u03cc\u03bd\u03bf\u03bc\u03b1;\u540d\u524d");
  Experience->Lines.Add(u"CITY=\u0413\u043e\u0440\u043e\u0434");
  const std::string html = platform::WideToUtf8(
      u"<form><label for=\"a\">\u0418\u041c\u042f</label><input id=\"a\">"
      u"<label for=\"b\">\u038c\u039d\u039f\u039c\u0391</label><input id=\"b\">"
      u"<label for=\"c\">\u304a\u540d\u524d</label><input id=\"c\">"
      u"<input name=\"\u0413\u041e\u0420\u041e\u0414\" id=\"d\">"
      u"<label for=\"e\">\u0418\u043c\u044f\u0448\u043a\u0430</label>"
      u"<input id=\"e\"></form>");
  // Three labels and one name attribute match. The last label adds letters after the first
  // FIRSTNAME entry and so, like "Firstnames" earlier, matches nothing.
  EXPECT_EQ(Keys(html), "FIRSTNAME FIRSTNAME FIRSTNAME CITY -");
  const Page page = Load(html);
  TDynamicVedoZorere filler;
  Run(page, 0, filler, true, true, false);
  // The name-matched field is written on the live page too, not only keyed in the text.
  EXPECT_EQ(page.Value(u"d"), u"value of CITY");
}

TEST_F(HtmlTextFillerTest, OptionsDecideWhatIsWritten) {
  const std::string html = R"(<form><input name="fname" id="empty"><input name="lname" id="full" value="Old">
      <select name="country" id="country"><option value="de">Deutschland</option>
      <option value="xx">UNITED STATES</option><option value="us">USA</option></select></form>)";
  // The country value holds three alternatives separated by tabs. The select ends at index 1,
  // whose text UNITED STATES matches the first alternative apart from letter case, and not at the
  // later USA option.
  ActiveIdentity->SetValue(u"COUNTRY", u"United States\tUSA\tUS");
  struct Case {
    bool apply, fillEmpty, overwrite;
    const char16_t* empty;
    const char16_t* full;
    LONG selected;
    bool marked;
  };
  // With apply off, nothing is written or marked. With apply on but neither fillEmpty nor
  // overwrite, no value changes, but Marked is set and the marks are written. fillEmpty fills the
  // empty input and the select still at its first option, and keeps Old. overwrite fills both
  // inputs even with fillEmpty off.
  const Case cases[] = {
      {false, true, true, u"", u"Old", 0, false},
      {true, false, false, u"", u"Old", 0, true},
      {true, true, false, u"value of FIRSTNAME", u"Old", 1, true},
      {true, false, true, u"value of FIRSTNAME", u"value of LASTNAME", 1, true},
  };
  for (const Case& c : cases) {
    // The three flags print as digits, so a failing case shows as, for example, 110.
    SCOPED_TRACE(testing::Message() << c.apply << c.fillEmpty << c.overwrite);
    const Page page = Load(html);
    TDynamicVedoZorere filler;
    Run(page, 0, filler, c.apply, c.fillEmpty, c.overwrite);
    EXPECT_TRUE(filler.Matched);
    EXPECT_EQ(filler.Marked, c.marked);
    EXPECT_EQ(page.Value(u"empty"), c.empty);
    EXPECT_EQ(page.Value(u"full"), c.full);
    LONG selected = -1;
    page.ById(u"country").As<IHTMLSelectElement>()->get_selectedIndex(&selected);
    EXPECT_EQ(selected, c.selected);
    // Marks: the key in the page, the value only behind a token of the window.
    const std::u16string key = formfill::ReadTextMark(page.ById(u"full").get(), u"Pellix_Key");
    std::u16string prepared;
    // The prepared value is the identity's raw tab-separated text, not the option that was chosen.
    formfill::ReadPreparedValue(page.ById(u"country").get(), kWindow, prepared);
    EXPECT_EQ(key, c.apply ? u"LASTNAME" : u"");
    EXPECT_EQ(prepared, c.apply ? u"United States\tUSA\tUS" : u"");
    // The colored mark is a one-byte integer when apply is on, and absent (reported as VT_NULL)
    // when it is off.
    EXPECT_EQ(formfill::ReadMark(page.ById(u"empty").get(), u"Pellix_Colored").type(),
              c.apply ? VT_UI1 : VT_NULL);
  }
}

// Filling on load writes nothing where a person cannot see it, and no card or SSN
// value even where one can: their marks wait for the person's Fill.
TEST_F(HtmlTextFillerTest, OnLoadNothingGoesWhereAPersonCannotSeeItNorAnyCardOrSsnValue) {
  // Six ways of hiding a city field, then card number, card code and SSN fields in plain sight.
  const Page page = Load(R"(<form>
      <input name="email" id="email">
      <input name="city" id="none" style="display:none">
      <div style="visibility:hidden"><input name="city" id="invisible"></div>
      <input name="city" id="zero" style="width:0;height:0">
      <input name="city" id="offPage" style="position:absolute;left:-9999px">
      <div style="overflow:hidden;height:0"><input name="city" id="clipped"></div>
      <input name="city" id="ariaHidden" aria-hidden="true">
      <input name="cardnumber" id="card"><input name="cvv" id="code"><input name="ssn" id="ssn">
      <input name="ssn1" id="ssn1"><input name="ssn2" id="ssn2"><input name="ssn3" id="ssn3">
    </form>)");
  TDynamicVedoZorere filler;
  // All three flags are on, as the fill on load uses them.
  Run(page, 0, filler, true, true, true);
  EXPECT_EQ(page.Value(u"email"), u"value of EMAIL");
  for (const char16_t* id : {u"none", u"invisible", u"zero", u"offPage", u"clipped", u"ariaHidden", u"card",
                             u"code", u"ssn", u"ssn1", u"ssn2", u"ssn3"}) {
    EXPECT_EQ(page.Value(id), u"") << Narrow(id);
  }
  // Card and SSN fields stay empty yet carry their key marks, so a later Fill by the person can
  // find them; ssn3 gets its own numbered key.
  EXPECT_EQ(formfill::ReadTextMark(page.ById(u"card").get(), u"Pellix_Key"), u"CCNUM");
  EXPECT_EQ(formfill::ReadTextMark(page.ById(u"ssn").get(), u"Pellix_Key"), u"SSN");
  EXPECT_EQ(formfill::ReadTextMark(page.ById(u"ssn3").get(), u"Pellix_Key"), u"SSN3");
}

TEST_F(HtmlTextFillerTest, PreparedStoredValuesAreKept) {
  const Page page = Load(R"(<form><input name="fname" id="a"><input name="lname" id="b"></form>)");
  // Both fields carry a VALUE key mark; a holds a stored prepared value and b an empty one.
  formfill::WriteMark(page.ById(u"a").get(), u"Pellix_Key", Variant::Text(u"VALUE"));
  formfill::WritePreparedValue(page.ById(u"a").get(), kWindow, u"Stored");
  formfill::WriteMark(page.ById(u"b").get(), u"Pellix_Key", Variant::Text(u"VALUE"));
  formfill::WritePreparedValue(page.ById(u"b").get(), kWindow, u"");
  TDynamicVedoZorere filler;
  Run(page, 0, filler, true, true, true);
  // A field with a non-empty prepared value is left as it is and keeps its VALUE mark, even with
  // overwrite on.
  EXPECT_EQ(page.Value(u"a"), u"");
  EXPECT_EQ(formfill::ReadTextMark(page.ById(u"a").get(), u"Pellix_Key"), u"VALUE");
  // An empty prepared value does not count, so b is matched by its name and filled.
  EXPECT_EQ(page.Value(u"b"), u"value of LASTNAME");
}

TEST_F(HtmlTextFillerTest, EmptyValuesWithDebugFillReceiveTheKey) {
  // With an empty identity value the field still matches, but nothing is written and Marked stays
  // false.
  ActiveIdentity->SetValue(u"PHONE", u"");
  const Page page = Load(R"(<form><input name="phone" id="p"></form>)");
  TDynamicVedoZorere plain;
  Run(page, 0, plain, true, true, false);
  EXPECT_TRUE(plain.Matched);
  EXPECT_FALSE(plain.Marked);
  EXPECT_EQ(page.Value(u"p"), u"");
  const Page debug = Load(R"(<form><input name="phone" id="p"></form>)");
  TDynamicVedoZorere filler;
  // DebugFill writes the key itself where the value would be empty.
  filler.DebugFill = true;
  Run(debug, 0, filler, true, true, false);
  EXPECT_EQ(debug.Value(u"p"), u"PHONE");
}

TEST_F(HtmlTextFillerTest, NothingHappensWithoutFormOrText) {
  const Page page = Load(R"(<form><input name="fname" id="a"></form>)");
  TDynamicVedoZorere filler;
  // A null form, and then empty text, each leave the filler idle: Matched stays false and the
  // field keeps its empty value.
  filler.Fill(nullptr, u"<input name=\"fname\">", kWindow, true, true, true);
  filler.Fill(page.Form(0).get(), u"", kWindow, true, true, true);
  EXPECT_FALSE(filler.Matched);
  EXPECT_EQ(page.Value(u"a"), u"");
}

// Text that is no well-formed HTML: the filler reads what it can and never reads
// outside the text. It writes only into a field the text names, and only the field's
// whole value; the rest of the page is untouched.
TEST_F(HtmlTextFillerTest, HostileTextIsReadSafely) {
  const Page page =
      Load(R"(<form><input name="fname" id="a"><input name="other" id="b" value="kept"></form>)");
  // Texts cut off inside a tag or a quote, with absurd or negative colspans, thousands of
  // brackets, and labels pointing at missing or repeated ids.
  const std::u16string texts[] = {
      u"<input",
      u"<input name=\"fname",
      u"<select name=fname>",
      u"<label for=a>",
      u"<label for=\"a\">First name",
      u"<label",
      u"<td colspan=99999999999999><input name=zz>",
      u"<table><tr><td><tr><td><input name=a1><td colspan=\"-3\"><input name=a2>",
      u"</table><tr><td>First name<td><input name=a3>",
      u"<form <td <tr <table <input id= name= type= size= disableff= >",
      u"<input name=\"\"fname\"\" id= type=text>",
      u"<input =fname>",
      u">>>>><<<<<input name=fname<<<<",
      u"<td><td><td><td><input name=fname",
      std::u16string(5000, u'<') + u"input name=fname>",
      u"<input name=fname>" + std::u16string(3000, u'x') + u"<label for=fname>Last name</label",
      u"<input name=fname aria-labelledby=\"a a b\" placeholder=\"\"><span id=\"a\">Last name",
      std::u16string(3000, u'<') + u"span id=\"x\">City<input name=fname aria-labelledby=\"x\">",
  };
  // The outer HTML of b is captured once and compared after every text, so any write to it,
  // attribute or value, fails the test.
  BString untouched;
  ASSERT_EQ(page.ById(u"b")->get_outerHTML(untouched.Put()), S_OK);
  // All texts run against the same page, so once field a is filled it stays filled. Either empty
  // or the FIRSTNAME value is accepted, never anything else.
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Narrow(text.substr(0, 60)));
    TDynamicVedoZorere filler;
    filler.Fill(page.Form(0).get(), text, kWindow, true, true, true);
    const std::u16string first = page.Value(u"a");
    EXPECT_TRUE(first.empty() || first == u"value of FIRSTNAME") << Narrow(first);
    BString other;
    ASSERT_EQ(page.ById(u"b")->get_outerHTML(other.Put()), S_OK);
    EXPECT_EQ(other.Text(), untouched.Text());
    EXPECT_EQ(page.Value(u"b"), u"kept");
  }
}

// Whole pages as the match-fields tool reads them: the keys each field receives are
// the recorded ones (a change in matching quality shows here first).
TEST_F(HtmlTextFillerTest, FixturePagesMatchAsRecorded) {
  for (const char* name : {"checkout", "two_forms", "scripts", "table_form"}) {
    SCOPED_TRACE(name);
    // Each fixture page is paired with a .expected file holding the formatted matches, compared
    // byte for byte.
    const std::string html =
        pellix_test::ReadBytes(pellix_test::Fixture(std::string("forms/") + name + ".html"));
    const std::string expected =
        pellix_test::ReadBytes(pellix_test::Fixture(std::string("forms/") + name + ".expected"));
    EXPECT_EQ(match_fields::FormatMatches(match_fields::MatchFields(html)), expected);
  }
}

// The same matching on Chromium, whose page reader writes the form's HTML its own way
// and whose live layout tells what a person sees (a class can hide a trap there).
class HtmlTextFillerOnChromium : public HtmlTextFillerTest {
 protected:
  // COM must be initialised before the in-process browser is installed and the driver created; the
  // driver shares pages_ so it can serve the texts a test adds.
  void SetUp() override {
    HtmlTextFillerTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_TRUE(SUCCEEDED(platform::browser::InProcessBrowser::Instance().Install()));
    driver_ = browser_test::Driver::For(browser_test::Backend::kChromium, pages_);
  }
  // Browsers are closed before COM is uninitialised; then the base fixture clears the identity and
  // the prepared values.
  void TearDown() override {
    driver_->CloseAll();
    CoUninitialize();
    HtmlTextFillerTest::TearDown();
  }

  // Pages added here are served by the driver at their address; the same object is handed to
  // Driver::For.
  std::shared_ptr<browser_test::TestPages> pages_ = std::make_shared<browser_test::TestPages>();
  std::unique_ptr<browser_test::Driver> driver_;
};

TEST_F(HtmlTextFillerOnChromium, StandInLabelsAndTrapsAreReadFromTheLivePage) {
  // The class hp hides the website field only through a style rule, which the live layout must
  // apply for the trap to be seen.
  pages_->texts().Add(u"http://site.test/page", R"(<style>.hp { display: none }</style>
      <form id="f"><input id="a1" name="a1" placeholder="Email address">
      <input id="a2" name="a2" aria-label="Last name"><span id="l3">Postal code</span>
      <input id="a3" name="a3" aria-labelledby="l3"><input id="a4" name="a4" title="City">
      <div class="hp"><input id="hp" name="website"></div><input id="s" type="search" name="email">
      <input id="u" name="login"></form>)");
  ComPtr<IWebBrowser2> browser = driver_->Open();
  ASSERT_TRUE(browser);
  ASSERT_EQ(driver_->NavigateAndWait(browser.get(), u"http://site.test/page"), S_OK);
  ComPtr<IHTMLDocument3> document = browser_test::Document(browser.get());
  ASSERT_TRUE(document);
  const auto byId = [&](const char16_t* id) {
    ComPtr<IHTMLElement> element;
    document->getElementById(BString(id).get(), element.Put());
    return element;
  };
  std::u16string html;
  // The HTML is read from the live form as the Chromium page reader writes it, not taken from a
  // snippet.
  ASSERT_TRUE(formfill::ReadFormHtml(byId(u"f").get(), html));
  TDynamicVedoZorere filler;
  // fillEmpty and overwrite are off, so no value is written and only the key marks are checked.
  filler.Fill(byId(u"f").get(), html, kWindow, true, false, false);
  const std::pair<const char16_t*, const char16_t*> expected[] = {
      {u"a1", u"EMAIL"}, {u"a2", u"LASTNAME"}, {u"a3", u"ZIP"}, {u"a4", u"CITY"},
      {u"hp", u""},      {u"s", u""},          {u"u", u""},
  };
  // The field hidden by class, the search input named email and the login field all get no key
  // mark.
  for (const auto& [id, key] : expected) {
    EXPECT_EQ(formfill::ReadTextMark(byId(id).get(), u"Pellix_Key"), key) << Narrow(id);
  }
}

// Fields side by side behind one label or caption ("Postleitzahl / Ort" before a ZIP
// code and a city field), on both backends: each page's forms are filled on load from
// the fixed identity, and each field then holds the value of the key the case names, or
// nothing ("-"). Pages as real ones write them: table cells, labels, text in front,
// placeholders; and hostile ones, whose captions name more keys than they have fields,
// or whose runs hold hidden, password and opted-out fields.
class SharedCaptions : public ::testing::TestWithParam<browser_test::Backend> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_TRUE(SUCCEEDED(platform::browser::InProcessBrowser::Instance().Install()));
    driver_ = browser_test::Driver::For(GetParam(), pages_);
    match_fields::UseFixedIdentity();
    // STATE holds two alternatives separated by a tab, so the billing select can choose its option
    // by code.
    ActiveIdentity->SetValue(u"STATE", u"NY\tNew York");
  }
  void TearDown() override {
    driver_->CloseAll();
    match_fields::ClearFixedIdentity();
    formfill::PreparedValues::Instance().DropWindow(kWindow);
    CoUninitialize();
  }

  // Fills every form of the page Html on load and answers "name=key" for each text
  // input and select of the form with id FormId, blank-separated, in order: the key
  // whose value the field holds, "-" for an empty field and the value itself otherwise.
  std::string FillAndRead(const std::string& html, const std::u16string& formId) {
    // Each call serves the given HTML at the same address and opens a new browser. Any failure
    // returns a marker string that can never equal an expected list.
    pages_->texts().Add(u"http://site.test/page", html);
    ComPtr<IWebBrowser2> browser = driver_->Open();
    if (!browser || driver_->NavigateAndWait(browser.get(), u"http://site.test/page") != S_OK)
      return "(no page)";
    ComPtr<IHTMLDocument3> document = browser_test::Document(browser.get());
    ComPtr<IHTMLElementCollection> forms;
    if (!document || FAILED(document->getElementsByTagName(BString(u"form").get(), forms.Put())))
      return "(no forms)";
    // The field map is taken once and handed to every filler, so all forms of the page are matched
    // against the same map.
    const auto fieldMap = formfill::TFieldMatchMap::Current();
    formfill::ForEachItem(forms.get(), [&](IDispatch* item) {
      ComPtr<IHTMLElement> form = ComPtr<IDispatch>(item).As<IHTMLElement>();
      std::u16string text;
      if (form && formfill::ReadFormHtml(form.get(), text)) {
        TDynamicVedoZorere filler(fieldMap);
        // Every form is filled, not only formId, so the hostile cases can show that a run stays
        // inside its own form.
        filler.Fill(form.get(), text, kWindow, true, true, false);
      }
      return true;
    });
    ComPtr<IHTMLElement> form;
    // Fields are read only from the form with id formId, after all forms were filled.
    if (FAILED(document->getElementById(BString(formId).get(), form.Put())) || !form) return "(no form)";
    ComPtr<IDispatch> all;
    form->get_all(all.Put());
    std::string read;
    formfill::ForEachItem(all.As<IHTMLElementCollection>().get(), [&](IDispatch* item) {
      ComPtr<IDispatch> field(item);
      BString value;
      // Selects are tried first; any element that is neither a select nor an input is passed over.
      if (ComPtr<IHTMLSelectElement> select = field.As<IHTMLSelectElement>()) {
        select->get_value(value.Put());
      } else if (ComPtr<IHTMLInputElement> input = field.As<IHTMLInputElement>()) {
        input->get_value(value.Put());
      } else {
        return true;
      }
      // The name attribute is read for each element, so a repeated name such as phone appears once
      // per field in the result.
      Variant name;
      field.As<IHTMLElement>()->getAttribute(BString(u"name").get(), 0, name.Put());
      std::u16string shown = value.Text();
      // Empty values show as "-". The nine characters of "value of " are cut, so "value of ZIP"
      // reads ZIP, while other text, such as a hidden field's kept value, appears as it is.
      if (shown.empty()) shown = u"-";
      if (shown.starts_with(u"value of ")) shown.erase(0, 9);
      read += (read.empty() ? "" : " ") + Narrow(name.StringValue()) + "=" + Narrow(shown);
      return true;
    });
    return read;
  }

  std::shared_ptr<browser_test::TestPages> pages_ = std::make_shared<browser_test::TestPages>();
  std::unique_ptr<browser_test::Driver> driver_;
};

TEST_P(SharedCaptions, FieldsSideBySideTakeTheKeysInTheirOrder) {
  const std::string registration = pellix_test::ReadBytes(pellix_test::Fixture("forms/register_de.html"));
  const std::string shared = pellix_test::ReadBytes(pellix_test::Fixture("forms/shared_labels.html"));
  // html is held by reference; the strings it refers to outlive the array.
  struct Case {
    const char* what;
    const std::string& html;
    const char16_t* form;
    const char* values;
  };
  // h1 has one caption for ZIP and city, but hidden, password and opted-out fields follow a1, and
  // a5 beyond them gets nothing. h2 has one phone caption over three fields, EMAIL named three
  // times over two fields, and ZIP/city text in front of a single field. h3 holds fields with no
  // caption of their own.
  const std::string hostile = R"(<form id="h1"><table><tr><td>PLZ / Ort</td><td><input name="a1" size="5">
      <input type="hidden" name="a2" value="kept"><input type="password" name="a3"><input name="a4" disableff="1">
      <input name="a5"></td></tr></table></form>
      <form id="h2"><table><tr><td>Telefon</td><td><input name="c1"> <input name="c2"> <input name="c3"></td></tr>
      <tr><td>E-Mail / E-Mail / E-Mail</td><td><input name="c4"> <input name="c5"></td></tr></table>
      PLZ / Ort <input name="c6" size="5"></form>
      <form id="h3"><input name="d1"> <input name="d2"></form>)";
  const Case cases[] = {
      {"a table cell names ZIP and city", registration, u"kontakt",
       "f1=FIRSTNAME f2=NAME f3=STREET1 f4=ZIP f5=CITY f6=PHONE f7=EMAIL"},
      {"table cells: one caption, two or three fields", shared, u"adresse",
       "t1=FIRSTNAME t2=LASTNAME t3=STREET1 t4=- t5=ZIP t6=CITY t7=PHONE t8=FAX t9=CITY t10=ZIP "
       "postcode_x=ZIP t11=CITY t12=ZIP wohnort=CITY t13=- t14=- t15=-"},
      {"a label for the first field, text in front", shared, u"lieferadresse",
       "l1=ZIP l2=CITY l3=STREET1 l4=- l5=LASTNAME l6=FIRSTNAME l7=ZIP l8=CITY l9=EMAIL l10=-"},
      {"city, state and ZIP behind a select's options", shared, u"billing",
       "b1=STREET1 b2=CITY b3=NY b4=ZIP b5=PHONE b6=-"},
      {"placeholders only", shared, u"placeholders",
       "p1=FIRSTNAME p2=LASTNAME p3=STREET1 p4=- p5=ZIP p6=CITY p7=PHONE p8=FAX"},
      {"a page that repeats a field", shared, u"wiederholt",
       "m1=EMAIL m2=EMAIL phone=PHONE phone=PHONE m3=ZIP m4=- m5=CITY"},
      {"hidden, password and opted-out fields in a run get nothing", hostile, u"h1",
       "a1=ZIP a2=kept a3=- a4=- a5=-"},
      {"more fields than keys, a key named twice", hostile, u"h2", "c1=PHONE c2=- c3=- c4=EMAIL c5=- c6=ZIP"},
      {"a run never reaches into the next form", hostile, u"h3", "d1=- d2=-"},
  };
  // Each case opens a new browser on the page through FillAndRead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FillAndRead(c.html, c.form), c.values);
  }
}

// Every SharedCaptions test runs once per backend, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, SharedCaptions,
                         ::testing::Values(browser_test::Backend::kInProcess,
                                           browser_test::Backend::kChromium),
                         browser_test::BackendName);

TEST(HtmlToPlainTextTest, DropsTagsAndBlankEntities) {
  struct Case {
    const char16_t* html;
    const char16_t* plain;  // with runs of blanks made one and the ends trimmed
  };
  // &nbsp; becomes a blank and each bracket becomes a break, so "x<y" gives x and y apart.
  const Case cases[] = {
      {u"<b>Name:</b>", u"Name:"},
      {u"first&nbsp;name", u"first name"},
      {u"a>b<c", u"b c"},
      {u"x<y", u"x y"},
      {u"<<>>", u""},
      {u"\u0418\u043c\u044f&nbsp;<i>\u4e2d</i>", u"\u0418\u043c\u044f \u4e2d"},
  };
  for (const Case& c : cases) {
    std::u16string collapsed;
    for (char16_t ch : formfill::HtmlToPlainText(c.html)) {
      // A blank is kept only after a non-blank, which drops leading blanks and folds each run into
      // one; the loop below trims the blank left at the end.
      if (ch != u' ' || (!collapsed.empty() && collapsed.back() != u' ')) collapsed += ch;
    }
    while (!collapsed.empty() && collapsed.back() == u' ') collapsed.pop_back();
    EXPECT_EQ(collapsed, c.plain) << Narrow(c.html);
  }
}

// Exactly: the text before each "<" and a blank; from each ">" on, the next text; a
// blank and the text after the last of both.
TEST(HtmlToPlainTextTest, StrayBracketsGiveTheExactText) {
  // Trace for "a<b": the text before "<" plus a blank gives "a ", then a blank plus the text after
  // it gives " b", so the result is "a  b" with two blanks.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"a>b<c>d<<e>f", u"b d   f"},
      {u"<x<y>z>w", u" x  w"},
      {u"p>>q<r", u"q  r"},
      {u"a<b", u"a  b"},
      {u">", u" "},
  };
  // Compared without any collapsing, so every blank counts.
  for (const auto& [html, plain] : cases) {
    EXPECT_EQ(formfill::HtmlToPlainText(html), plain) << Narrow(std::u16string(html));
  }
}

TEST(TagAttributeTest, ReadsTheFirstOccurrenceOnly) {
  struct Case {
    const char16_t* tag;
    const char16_t* attribute;
    const char16_t* value;
  };
  // Values come back without their double quotes, after any blanks that follow the equals sign,
  // while single quotes stay part of the value. "name = x" and "userid=" do not count as name= or
  // id=, but a tab before the attribute does. An unclosed quote gives an empty value.
  const Case cases[] = {
      {u"<input name=\"fname\">", u"name=", u"fname"},
      {u"<input name=fname>", u"name=", u"fname"},
      {u"<input name = fname size=3>", u"name=", u""},  // "name=" is not there as written
      {u"<input name=  \"a b\" >", u"name=", u"a b"},
      {u"<input name=\"open>", u"name=", u""},
      {u"<input type='text'>", u"type=", u"'text'"},
      {u"<input userid=3 id=email>", u"id=", u""},
      {u"<input\tid=x>", u"id=", u"x"},
      {u"<input id=>", u"id=", u""},
      {u"<input>", u"id=", u""},
  };
  for (const Case& c : cases) {
    const std::u16string_view tag(c.tag);
    // The result is a start and a length into the tag, so the value is a view of the tag text. An
    // absent attribute still yields a range that substr accepts, of length zero.
    const auto [start, length] = formfill::GetTagAttribute(tag, c.attribute);
    EXPECT_EQ(std::u16string(tag.substr(start, length)), c.value) << Narrow(c.tag);
  }
}

}  // namespace

}  // namespace html_text_filler_test
