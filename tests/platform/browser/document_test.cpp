/*
 * Tests that the document object model the program reads through COM interfaces answers as a
 * browser does, on both the in-process and the Chromium backend. Each parameterized test builds a
 * page with the fixture's Load and reads it back through helpers such as ById, Item, Length and
 * Value. On Chromium, some tests also run the page's own script and then read the page again from
 * the window. The areas covered are titles and bodies, which form owns which control, kind
 * interfaces, inline style, values kept by input type, hostile markup and character references.
 * The last test skips the backends: it loads an HtmlDocument directly and gives it a host that
 * counts the change notices it hears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "backends.h"
#include "platform/base/text.h"
#include "platform/browser/program_element.h"

namespace document_test {

namespace {

using namespace browser_test;
using platform::browser::Json;
using platform::com::BString;

// All behaviour comes from DocumentConformance; the class only gives the parameterized suite its
// name.
class Document : public DocumentConformance {};
// Every TEST_P of this suite runs once per listed backend, and BackendName labels each instance.
INSTANTIATE_TEST_SUITE_P(Backends, Document, ::testing::Values(Backend::kInProcess, Backend::kChromium),
                         BackendName);

TEST_P(Document, TitleBodyAndForms) {
  auto document = Load(R"(<title>  Sign
      in </title><body data-x=1><form name=login></form><form id=other></form>)");
  BString title;
  ASSERT_EQ(document->get_title(title.Put()), S_OK);
  // White space runs in the title, including the line break, collapse to one space and the ends
  // are trimmed: "  Sign\n      in " reads "Sign in".
  EXPECT_EQ(title.Text(), u"Sign in");
  ComPtr<IHTMLElement> body;
  ASSERT_EQ(document->get_body(body.Put()), S_OK);
  EXPECT_EQ(Attribute(body.get(), u"data-x").StringValue(), u"1");
  ComPtr<IHTMLElementCollection> forms;
  ASSERT_EQ(document->get_forms(forms.Put()), S_OK);
  // Both forms count, the named one and the one with only an id, and they come in document order,
  // so item 0 is "login".
  EXPECT_EQ(Length(forms.get()), 2);
  BString name;
  ASSERT_EQ(Item(forms.get(), 0).As<IHTMLFormElement>()->get_name(name.Put()), S_OK);
  EXPECT_EQ(name.Text(), u"login");
}

TEST_P(Document, FormsReachTheirOwnFieldsOnly) {
  auto document = Load(R"(<form id=f1><input id=a><select id=s><option>1</select></form>
      <input id=outside><form id=f2><table><tr><td><input id=b></table></form>)");
  // getElementsByTagName searches only f1's descendants, so the input "outside" and f2's "b" are
  // left out of the count of 1.
  auto f1 = ById(document.get(), u"f1").As<IHTMLElement2>();
  ComPtr<IHTMLElementCollection> inputs;
  ASSERT_EQ(f1->getElementsByTagName(BString(u"input").get(), inputs.Put()), S_OK);
  ASSERT_EQ(Length(inputs.get()), 1);
  EXPECT_EQ(Id(Item(inputs.get(), 0).get()), u"a");

  ComPtr<IDispatch> all;
  ASSERT_EQ(ById(document.get(), u"f2")->get_all(all.Put()), S_OK);
  auto inside = all.As<IHTMLElementCollection>();
  ASSERT_TRUE(inside);
  // The check is a lower bound, not an exact count of the elements under f2.
  EXPECT_GE(Length(inside.get()), 4);  // table, tbody, tr, td, input

  ComPtr<IHTMLFormElement> form;
  ASSERT_EQ(ById(document.get(), u"outside").As<IHTMLInputElement>()->get_form(form.Put()), S_OK);
  // get_form returns S_OK even for a control in no form, and leaves the out pointer null.
  EXPECT_FALSE(form);
  ASSERT_EQ(ById(document.get(), u"b").As<IHTMLInputElement>()->get_form(form.Put()), S_OK);
  // ById and get_form hand out different interfaces of the same element, so their identity is
  // compared with IsSameObject rather than by raw pointer.
  EXPECT_TRUE(platform::com::IsSameObject(form.get(), ById(document.get(), u"f2").get()));
  LONG length = 0;
  ASSERT_EQ(ById(document.get(), u"f1").As<IHTMLFormElement>()->get_length(&length), S_OK);
  // f1's controls are input "a" and select "s"; the option inside the select is not counted, which
  // gives 2.
  EXPECT_EQ(length, 2);
}

// Each control belongs to the form the parser associated it with, also where the tree
// builder left the form empty; the form answers its controls from length, item and
// all, and getElementsByTagName stays with the elements inside it.
TEST_P(Document, FormsOwnTheControlsTheParserGaveThem) {
  // owned is compared exactly, order included, with the answers of both item and all.
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::u16string> owned;        // ids of the controls of form "f", in order
    std::vector<std::u16string> free;         // ids of controls of no form
    // The default lets cases with no absent ids leave the field out.
    std::vector<std::u16string> absent = {};  // ids no element carries
  } cases[] = {
      {"a form between a table and its rows",
       R"(<table><form id=f name=aspnetForm><tr><td>First name</td>
          <td><input name="ctl00$Main$txtFirst" id=first></td></tr>
          <tr><td><select name="country[code]" id=country><option>DE</select></td></tr></form></table>
          <input id=after>)",
       {u"first", u"country"},
       {u"after"}},
      {"a form left in one cell keeps the next cell's controls until its end tag",
       "<table><tr><td><form id=f><input id=a></td><td><input type=email id=b></td></tr></table></form>"
       "<input id=c>",
       {u"a", u"b"},
       {u"c"}},
      {"an end tag in a script, an attribute or a comment ends nothing",
       "<table><form id=f><tr><td><script>var s = '</form>';</script><input id=a value='</form>'>"
       "<!-- </form> --><input id=b><textarea id=t></form></textarea></td></tr></table>",
       {u"a", u"b", u"t"},
       {}},
      {"a form inside another is no form",
       "<form id=f><form id=inner><input id=a></form><input id=b>",
       {u"a"},
       {u"b"}},
      {"plain forms",
       "<form id=f><input id=a><button id=go>Go</button></form><form id=g><input id=b></form>",
       {u"a", u"go"},
       {}},
      {"white space before the end tag", "<form id=f><input id=a> </form><input id=b>", {u"a"}, {u"b"}},
      {"white space before the end tag of a form left in a cell",
       "<table><tr><td><form id=f><input id=a>\n  </td><td><input id=b>\n</form>\n</td></tr></table>"
       "<input id=c>\n<form id=g><input id=d></form>",
       {u"a", u"b"},
       {u"c"}},
      {"what a noscript holds is text",
       "<form id=f><noscript><input id=n></form><select id=m></select></noscript><input id=a></form><input "
       "id=b>",
       {u"a"},
       {u"b"},
       {u"n", u"m"}},
      {"a form attribute names the form wherever the control stands",
       "<form id=g><input id=a form=f><input id=b></form><input id=c form=none><div id=none></div>"
       "<form id=f><input id=d><select id=s form=g></select></form><input id=e form=f>",
       {u"a", u"d", u"e"},
       {u"c"}},
  };
  // Each case loads a fresh document, and SCOPED_TRACE tags every failure with the case's text.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto document = Load(each.html);
    // Every case names its form under test "f".
    ComPtr<IHTMLElement> form = ById(document.get(), u"f");
    ASSERT_TRUE(form);
    // The form an input or select names (buttons and text areas have no such call here).
    auto ownerOf = [&](const std::u16string& id) {
      ComPtr<IHTMLElement> element = ById(document.get(), id);
      ComPtr<IHTMLFormElement> owner;
      if (auto input = element.As<IHTMLInputElement>()) {
        EXPECT_EQ(input->get_form(owner.Put()), S_OK);
      } else if (auto select = element.As<IHTMLSelectElement>()) {
        EXPECT_EQ(select->get_form(owner.Put()), S_OK);
      } else {
        return form;  // not asked
      }
      // A null owner stays null through As, so a control of no form makes the result false.
      return owner.As<IHTMLElement>();
    };
    for (const std::u16string& id : each.owned) {
      EXPECT_TRUE(platform::com::IsSameObject(ownerOf(id).get(), form.get())) << Narrow(id);
    }
    for (const std::u16string& id : each.free) EXPECT_FALSE(ownerOf(id)) << Narrow(id);
    // In the noscript case the content is taken as text, so no element carries "n" or "m".
    for (const std::u16string& id : each.absent) EXPECT_FALSE(ById(document.get(), id)) << Narrow(id);
    auto asForm = form.As<IHTMLFormElement>();
    LONG length = 0;
    ASSERT_EQ(asForm->get_length(&length), S_OK);
    std::vector<std::u16string> items, inAll;
    // The same integer is given as both name and index. In the form attribute case, "a" stands
    // inside "g" yet comes first, because it precedes "d" and "e" in the document.
    for (LONG i = 0; i < length; ++i) {
      ComPtr<IDispatch> item;
      ASSERT_EQ(asForm->item(Variant::Int(i).raw(), Variant::Int(i).raw(), item.Put()), S_OK);
      items.push_back(Id(item.As<IHTMLElement>().get()));
    }
    EXPECT_EQ(items, each.owned);
    ComPtr<IDispatch> all;
    ASSERT_EQ(form->get_all(all.Put()), S_OK);
    auto collection = all.As<IHTMLElementCollection>();
    // all is filtered down to the owned ids. inAll must then equal owned, which shows that all
    // reports the form's controls even where they are not its descendants, as in the table cases.
    // No free control may show up in all.
    for (LONG i = 0; i < Length(collection.get()); ++i) {
      std::u16string id = Id(Item(collection.get(), i).get());
      if (std::find(each.owned.begin(), each.owned.end(), id) != each.owned.end()) inAll.push_back(id);
      EXPECT_EQ(std::find(each.free.begin(), each.free.end(), id), each.free.end()) << Narrow(id);
    }
    EXPECT_EQ(inAll, each.owned);
  }
  // The tree stays as it was built: the form between the table and its rows is empty.
  auto document = Load(cases[0].html);
  ComPtr<IHTMLElementCollection> inside;
  ASSERT_EQ(ById(document.get(), u"f")
                .As<IHTMLElement2>()
                ->getElementsByTagName(BString(u"input").get(), inside.Put()),
            S_OK);
  // By the tree, the form between the table and its rows holds nothing. length and all still gave
  // both controls above.
  EXPECT_EQ(Length(inside.get()), 0);
}

// A control whose form attribute changes (the program's setAttribute, or on Chromium a
// page's script) is read with its new form, and a removed attribute gives it back to
// the form around it.
TEST_P(Document, AControlMovedByItsFormAttributeIsReadWithItsNewForm) {
  auto document = Load("<form id=f><input id=a><input id=b></form><form id=g><input id=c></form>");
  // Lists a form's controls in item order by walking item from 0 up to get_length.
  auto controls = [&](const std::u16string& form) {
    std::vector<std::u16string> ids;
    auto asForm = ById(document.get(), form).As<IHTMLFormElement>();
    LONG length = 0;
    EXPECT_EQ(asForm->get_length(&length), S_OK);
    for (LONG i = 0; i < length; ++i) {
      ComPtr<IDispatch> item;
      EXPECT_EQ(asForm->item(Variant::Int(i).raw(), Variant::Int(i).raw(), item.Put()), S_OK);
      ids.push_back(Id(item.As<IHTMLElement>().get()));
    }
    return ids;
  };
  auto ownerOf = [&](const std::u16string& id) {
    ComPtr<IHTMLFormElement> owner;
    EXPECT_EQ(ById(document.get(), id).As<IHTMLInputElement>()->get_form(owner.Put()), S_OK);
    return Id(owner.As<IHTMLElement>().get());
  };
  // The attribute name "Form" is written in mixed case and still moves "a". "g" then lists "a"
  // before "c", by document order.
  SetAttribute(ById(document.get(), u"a").get(), u"Form", Variant::Text(u"g"));
  EXPECT_EQ(ownerOf(u"a"), u"g");
  EXPECT_EQ(controls(u"f"), std::vector<std::u16string>{u"b"});
  EXPECT_EQ(controls(u"g"), (std::vector<std::u16string>{u"a", u"c"}));
  VARIANT_BOOL removed = VARIANT_FALSE;
  // The lowercase name removes the attribute set as "Form"; removed reports VARIANT_TRUE.
  ASSERT_EQ(ById(document.get(), u"a")->removeAttribute(BString(u"form").get(), 0, &removed), S_OK);
  EXPECT_EQ(removed, VARIANT_TRUE);
  // With no form attribute, "a" returns to the form around it, ahead of "b".
  EXPECT_EQ(ownerOf(u"a"), u"f");
  EXPECT_EQ(controls(u"f"), (std::vector<std::u16string>{u"a", u"b"}));
  if (GetParam() == Backend::kChromium) {
    // The page's own script moves a control to the later form: the next read has it.
    ComPtr<IDispatch> read;
    ComPtr<IHTMLElement> b = ById(document.get(), u"b");
    ASSERT_TRUE(
        ChromiumPageScript(window(), "(document.getElementById('b').setAttribute('form', 'g'), true)"));
    // The window's document is fetched again after the page's script has run.
    ASSERT_EQ(window()->get_Document(read.Put()), S_OK);
    EXPECT_EQ(ownerOf(u"b"), u"g");
    EXPECT_EQ(controls(u"g"), (std::vector<std::u16string>{u"b", u"c"}));
    // The later reads go through the document held from the start, and they still answer "b" as
    // the same element object it was before the script.
    EXPECT_TRUE(platform::com::IsSameObject(ById(document.get(), u"b").get(), b.get())) << "the same element";
  }
}

TEST_P(Document, KindInterfacesFollowTheTag) {
  auto document =
      Load(R"(<form id=f></form><input id=i><select id=s><option id=o></select><div id=d></div>)");
  struct Case {
    std::u16string id;
    bool form, input, select, option;
  } cases[] = {{u"f", true, false, false, false},
               {u"i", false, true, false, false},
               {u"s", false, false, true, false},
               {u"o", false, false, false, true},
               {u"d", false, false, false, false}};
  for (const Case& each : cases) {
    ComPtr<IHTMLElement> element = ById(document.get(), each.id);
    EXPECT_EQ(bool(element.As<IHTMLFormElement>()), each.form) << Narrow(each.id);
    EXPECT_EQ(bool(element.As<IHTMLInputElement>()), each.input) << Narrow(each.id);
    // An input answers IHTMLInputTextElement too, so both checks use the input flag.
    EXPECT_EQ(bool(element.As<IHTMLInputTextElement>()), each.input) << Narrow(each.id);
    EXPECT_EQ(bool(element.As<IHTMLSelectElement>()), each.select) << Narrow(each.id);
    EXPECT_EQ(bool(element.As<IHTMLOptionElement>()), each.option) << Narrow(each.id);
    // Every element answers IHTMLElement2, whatever its tag.
    EXPECT_TRUE(element.As<IHTMLElement2>());
  }
}

TEST_P(Document, InlineStyleIsReadAndWritten) {
  auto document = Load(R"(<input id=x style="COLOR: red ; width:3px">)");
  ComPtr<IHTMLElement> input = ById(document.get(), u"x");
  ComPtr<IHTMLStyle> style;
  ASSERT_EQ(input->get_style(style.Put()), S_OK);
  ASSERT_EQ(style->setAttribute(BString(u"background").get(), Variant::Text(u"#CEFF84").raw(), 0), S_OK);
  Variant color;
  // Property names match regardless of case: the markup wrote "COLOR" and the read asks for
  // "Color".
  ASSERT_EQ(style->getAttribute(BString(u"Color").get(), 0, color.Put()), S_OK);
  EXPECT_EQ(color.StringValue(), u"red");
  // The serialized style lowercases names, writes each property as "name: value" separated by ";
  // ", keeps the case of values, and puts a newly set property last.
  EXPECT_EQ(Attribute(input.get(), u"style").StringValue(), u"color: red; width: 3px; background: #CEFF84");
}

TEST_P(Document, ElementsOfAGonePageFailCleanly) {
  ComPtr<IHTMLElement> kept;
  {
    auto document = Load("<input id=x>");
    // The element pointer outlives the scope of the document that produced it.
    kept = ById(document.get(), u"x");
  }
  // A window lets its page go when it loads the next.
  Load("<p>next</p>", u"http://site.test/next.html");
  Variant value;
  // Reads, writes and style access on the element of the released page all return E_FAIL.
  EXPECT_EQ(kept->getAttribute(BString(u"id").get(), 0, value.Put()), E_FAIL);
  EXPECT_EQ(kept->setAttribute(BString(u"id").get(), Variant::Text(u"y").raw(), 0), E_FAIL);
  ComPtr<IHTMLStyle> style;
  EXPECT_EQ(kept->get_style(style.Put()), E_FAIL);
}

TEST_P(Document, CollectionsKeepTheirPageAlive) {
  ComPtr<IHTMLElementCollection> inputs;
  {
    auto document = Load("<input id=x>");
    inputs = ByTag(document.get(), u"input");
  }
  // The collection alone keeps its page: after the document pointer is gone, item 0 still answers
  // "x".
  ComPtr<IHTMLElement> input = Item(inputs.get(), 0);
  ASSERT_TRUE(input);
  EXPECT_EQ(Id(input.get()), u"x");
}

// An input keeps only what its type allows, from its value attribute or from a write;
// on Chromium the page's own writes show what the browser keeps, so the table holds for
// both.
TEST_P(Document, AnInputKeepsWhatItsTypeAllows) {
  // kept is what the input holds after text is written: an empty string where the type rejects the
  // text, otherwise the text as the type trims or strips it.
  const struct {
    const char* type;
    std::u16string text;
    std::u16string kept;
  } cases[] = {
      {"number", u"12", u"12"},
      {"number", u"-1.5e3", u"-1.5e3"},
      {"number", u".5", u".5"},
      {"number", u"12abc", u""},
      {"number", u"two", u""},
      {"number", u"1.", u""},
      {"number", u" 5", u""},
      {"number", u"+5", u""},
      {"number", u"1e999", u""},
      {"email", u"  ann@site.test \n", u"ann@site.test"},
      {"email", u"ann smith@site.test", u"ann smith@site.test"},
      {"url", u" http://site.test/ ", u"http://site.test/"},
      {"text", u" a\r\nb ", u" ab "},
      {"tel", u"+1 555\n0100", u"+1 5550100"},
      {"date", u"2024-02-29", u"2024-02-29"},
      {"date", u"2023-02-29", u""},
      {"date", u"2024-13-01", u""},
      {"date", u"24-01-01", u""},
      {"date", u"tomorrow", u""},
  };
  // Two inputs are made per case: "w<i>" for the program's PutValue and "p<i>" for the page's own
  // script, which runs on Chromium only.
  std::string html;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string n = std::to_string(i), type = cases[i].type;
    html += "<input id=w" + n + " type=" + type + "><input id=p" + n + " type=" + type + ">";
  }
  // These two check the value attribute from the markup: "12abc" is not a number and reads empty,
  // while "7" is kept.
  html += "<input id=attribute type=number value=12abc><input id=kept type=number value=7>";
  auto document = Load(html);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    PutValue(ById(document.get(), u"w" + platform::AnsiToWide(std::to_string(i))).get(), cases[i].text);
  }
  const bool chromium = GetParam() == Backend::kChromium;
  for (std::size_t i = 0; chromium && i < std::size(cases); ++i) {
    // The case text goes into the script through Json's dump, so line breaks and quotes reach the
    // page as a string literal.
    const Json text = Narrow(cases[i].text);
    ASSERT_TRUE(ChromiumPageScript(
        window(), "document.getElementById('p" + std::to_string(i) + "').value = " + text.dump()));
  }
  // Read again: on Chromium, from the page itself.
  ComPtr<IHTMLDocument3> again = browser_test::Document(window());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string n = platform::AnsiToWide(std::to_string(i));
    SCOPED_TRACE(std::string(cases[i].type) + " " + Narrow(cases[i].text));
    EXPECT_EQ(Value(ById(again.get(), u"w" + n).get()), cases[i].kept) << "written by the program";
    if (chromium) {
      EXPECT_EQ(Value(ById(again.get(), u"p" + n).get()), cases[i].kept) << "written by the page";
    }
  }
  EXPECT_EQ(Value(ById(again.get(), u"attribute").get()), u"");
  EXPECT_EQ(Value(ById(again.get(), u"kept").get()), u"7");
}

// Hostile pages: the tree is built without crashing or losing the fields that are there.
TEST_P(Document, HostilePages) {
  std::string deep;
  // 5000 nested divs test deep nesting; the input at the bottom must still be found.
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  deep += "<input id=deep>";
  struct Case {
    std::string html;
    std::u16string id;  // an element that must be found
  } cases[] = {
      {"<form><form id=inner><input id=x></form></form>", u"x"},
      {std::string("<input id=x value=\"a\0b\">", 24), u"x"},
      {"<input id=x value=\"\xff\xfe\xc3\">", u"x"},
      {"<table><input id=x><tr><td></table>", u"x"},
      {"<select id=x><form><option>1</select>", u"x"},
      {"<input id=x <<<>>> name='\"'", u"x"},
      {deep, u"deep"},
  };
  for (const Case& each : cases) {
    auto document = Load(each.html);
    ComPtr<IHTMLElement> found = ById(document.get(), each.id);
    // Only the first 60 characters of the markup go into the failure message, which keeps the deep
    // case short.
    ASSERT_TRUE(found) << each.html.substr(0, 60);
    ComPtr<IHTMLElement> root;
    ASSERT_EQ(document->get_documentElement(root.Put()), S_OK);
    // A non-empty outer HTML of the root shows that the whole tree was built and can be
    // serialized.
    EXPECT_FALSE(OuterHtml(root.get()).empty());
  }
}

TEST_P(Document, InvalidUtf8BecomesReplacementCharacters) {
  // The literal is split so that the hex escape stops after ff; otherwise the "b" would be read as
  // a further hex digit.
  auto document = Load(
      "<input id=x value=\"a\xff"
      "b\">");
  EXPECT_EQ(Value(ById(document.get(), u"x").get()), u"a\uFFFDb");
}

// References to NUL and to surrogate halves name no character: the page's values and
// title hold U+FFFD for them, also for a pair spelled as two references.
TEST_P(Document, ReferencesToNulAndSurrogatesGiveReplacementCharacters) {
  auto document =
      Load("<title>a&#0;b</title><input id=x value=\"&#0;&#xD800;&#56320;&#xD83D;&#xDE00;&#xE000;\">");
  // Five references become U+FFFD: NUL, the lone halves D800 and DC00 (decimal 56320), and the
  // pair D83D DE00 spelled as two references. E000 is a real character and is kept.
  EXPECT_EQ(Value(ById(document.get(), u"x").get()), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uE000");
  BString title;
  ASSERT_EQ(document->get_title(title.Put()), S_OK);
  EXPECT_EQ(title.Text(), u"a\uFFFDb");
}

// A host that counts the changes it hears of.
class CountingHost : public platform::browser::PageHost {
 public:
  // Form submissions are ignored; only change notices are counted.
  void SubmitForm(const platform::browser::Node&, const std::u16string&) override {}
  // Each notice the tree sends for a node adds one, whichever node it is.
  void Changed(const platform::browser::DocumentTree&, platform::browser::Node&) override { ++changes; }
  int changes = 0;
};

// A fill writes most marks, the colour and the choice of a field it filled before as
// they are: the host (the browser that shows the page) hears only of a write that
// changes the element, and the style attribute still says each property.
TEST(DocumentHost, HearsOnlyOfWritesThatChangeTheElement) {
  // This test does not use the backend fixture: it loads an in-process HtmlDocument and runs once.
  auto document = platform::browser::HtmlDocument::Load(
      R"(<input id=x style="color:red"><select><option id=a>A<option id=b>B</select>)",
      u"http://site.test/page.html");
  auto host = std::make_shared<CountingHost>();
  // The tree shares ownership of the host, and the test keeps its own pointer so it can read the
  // count.
  document->tree()->SetHost(host);
  ComPtr<IHTMLElement> input = ById(document.get(), u"x");
  ComPtr<IProgramElement> marks = input.As<IProgramElement>();
  ComPtr<IHTMLStyle> style;
  ASSERT_EQ(input->get_style(style.Put()), S_OK);
  // Each step's closure copies its value, so it can be called later, inside the loop, after this
  // lambda's argument has gone.
  const auto mark = [&](const Variant& value) {
    return [&marks, value] { return marks->SetMark(BString(u"Pellix_Key").get(), value.raw()); };
  };
  const auto property = [&](const char16_t* name, const char16_t* value) {
    return [&style, name, value] {
      return style->setAttribute(BString(name).get(), Variant::Text(value).raw(), 0);
    };
  };
  const auto choose = [&](const char16_t* id, VARIANT_BOOL selected) {
    // The option is looked up when the step is built and kept in the closure.
    return [option = ById(document.get(), id).As<IHTMLOptionElement>(), selected] {
      return option->put_selected(selected);
    };
  };
  // A text the caller left unset, and a number with a fraction.
  Variant noText, half;
  // A VT_BSTR whose pointer is null. The "no text" step expects no change right after the empty
  // text, so a null text counts as equal to "".
  noText.get()->vt = VT_BSTR;
  noText.get()->bstrVal = nullptr;
  half.get()->vt = VT_R8;
  half.get()->dblVal = 0.5;
  const struct {
    const char* write;
    std::function<HRESULT()> call;
    int heard;
  } steps[] = {
      {"a new mark", mark(Variant::Text(u"VALUE")), 1},
      {"the same mark", mark(Variant::Text(u"VALUE")), 0},
      {"the mark, another text", mark(Variant::Text(u"OTHER")), 1},
      {"the mark, a text that goes on after a NUL", mark(Variant::Text(std::u16string(u"OTHER\0X", 7))), 1},
      {"the mark, an empty text", mark(Variant::Text(u"")), 1},
      {"the mark, no text", mark(noText), 0},
      {"the mark, a number", mark(Variant::Int(7)), 1},
      {"the same number", mark(Variant::Int(7)), 0},
      {"the same number as another type", mark(Variant::Byte(7)), 1},
      {"the mark, a Boolean", mark(Variant::Bool(true)), 1},
      {"the same Boolean", mark(Variant::Bool(true)), 0},
      {"the mark, a fraction", mark(half), 1},
      {"the same fraction", mark(half), 1},
      {"the mark, a number again", mark(Variant::Byte(7)), 1},
      {"a new property", property(u"background", u"#CEFF84"), 1},
      {"the same property", property(u"Background", u"#CEFF84"), 0},
      {"a property as the page wrote it", property(u"color", u"red"), 0},
      {"a property with another value", property(u"color", u"blue"), 1},
      {"the chosen option chosen", choose(u"a", VARIANT_TRUE), 0},
      {"an option left unchosen", choose(u"b", VARIANT_FALSE), 0},
      {"another option chosen", choose(u"b", VARIANT_TRUE), 1},
      {"that option chosen again", choose(u"b", VARIANT_TRUE), 0},
  };
  for (const auto& step : steps) {
    // Each step's count is the difference across its one call, so the counts from earlier steps do
    // not matter.
    const int before = host->changes;
    EXPECT_EQ(step.call(), S_OK) << step.write;
    EXPECT_EQ(host->changes - before, step.heard) << step.write;
  }
  Variant kept;
  ASSERT_EQ(marks->GetMark(BString(u"Pellix_Key").get(), kept.Put()), S_OK);
  // The mark keeps the type of its last write, the VT_UI1 7.
  EXPECT_EQ(kept.type(), VT_UI1);
  // color keeps its place with its new value, and background, set later, follows it.
  EXPECT_EQ(Attribute(input.get(), u"style").StringValue(), u"color: blue; background: #CEFF84");
}

}  // namespace

}  // namespace document_test
