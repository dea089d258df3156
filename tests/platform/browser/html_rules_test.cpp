// The browser's rules (platform/browser/html_rules.h), each checked through the
// object model as the program calls it.
#include "platform/browser/html_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backends.h"
#include "platform/browser/program_element.h"

namespace html_rules_test {

namespace {

using namespace browser_test;
using platform::com::BString;

// All behaviour comes from DocumentConformance; this names the rules suite.
class BrowserRules : public DocumentConformance {};
INSTANTIATE_TEST_SUITE_P(Backends, BrowserRules, ::testing::Values(Backend::kInProcess, Backend::kChromium),
                         BackendName);

TEST_P(BrowserRules, AttributeNamesMatchRegardlessOfCaseAndKeepTheirType) {
  auto document = Load(R"(<input id=field Data-Mark="parsed">)");
  ComPtr<IHTMLElement> field = ById(document.get(), u"field");
  // The markup wrote "Data-Mark" and the read asks for "DATA-MARK"; both match "parsed".
  EXPECT_EQ(Attribute(field.get(), u"DATA-MARK").StringValue(), u"parsed");

  SetAttribute(field.get(), u"Pellix_Colored", Variant::Byte(1));
  SetAttribute(field.get(), u"Pellix_PwdCount", Variant::Int(2));
  SetAttribute(field.get(), u"Pellix_FormVault", Variant::UShort(7));
  SetAttribute(field.get(), u"Pellix_Key", Variant::Text(u"VALUE"));
  struct Case {
    std::u16string name;
    VARTYPE vt;
  } cases[] = {{u"pellix_colored", VT_UI1}, {u"PELLIX_PWDCOUNT", VT_I4}, {u"Pellix_FormVault", VT_UI2},
               {u"pellix_key", VT_BSTR},    {u"data-mark", VT_BSTR},     {u"missing", VT_NULL}};
  // Attributes the program writes keep their VARTYPE. An attribute from the markup reads as
  // VT_BSTR, and a missing one reads as VT_NULL.
  for (const Case& each : cases)
    EXPECT_EQ(Attribute(field.get(), each.name).type(), each.vt) << Narrow(each.name);
  EXPECT_EQ(Attribute(field.get(), u"pellix_colored").raw().bVal, 1);
  EXPECT_EQ(Attribute(field.get(), u"pellix_pwdcount").raw().lVal, 2);

  // Writing in another case replaces the value and keeps the first spelling.
  SetAttribute(field.get(), u"PELLIX_KEY", Variant::Text(u"EMAIL"));
  EXPECT_EQ(Attribute(field.get(), u"Pellix_Key").StringValue(), u"EMAIL");
  // The outer HTML lowercases names from the markup, keeps the spelling of names the program
  // wrote, writes numbers as text, and keeps attributes in the order they were written.
  EXPECT_EQ(OuterHtml(field.get()),
            u"<INPUT id=\"field\" data-mark=\"parsed\" Pellix_Colored=\"1\" Pellix_PwdCount=\"2\" "
            u"Pellix_FormVault=\"7\" Pellix_Key=\"EMAIL\">");
}

TEST_P(BrowserRules, InputTypes) {
  struct Case {
    std::string html;
    std::u16string type;
  } cases[] = {
      {"<input id=x>", u"text"},
      {"<input id=x type=PassWord>", u"password"},
      {"<input id=x type=hidden>", u"hidden"},
      {"<input id=x type=email>", u"email"},
      {"<input id=x type=bogus>", u"text"},
      {"<input id=x type=''>", u"text"},
      {"<input id=x type=\"password \">", u"text"},
  };
  for (const Case& each : cases) {
    auto document = Load(each.html);
    ComPtr<IHTMLElement> input = ById(document.get(), u"x");
    EXPECT_EQ(Attribute(input.get(), u"TYPE").StringValue(), each.type) << each.html;
    BString type;
    ASSERT_EQ(input.As<IHTMLInputElement>()->get_type(type.Put()), S_OK);
    EXPECT_EQ(type.Text(), each.type) << each.html;
  }
}

TEST_P(BrowserRules, ElementsByNameMatchNameOrIdWithoutCase) {
  auto document = Load(R"(<form><input id=a name=Email><input id=EMAIL name=other>
      <input id=c name=emailx><select id=d name=email></select></form>)");
  auto found = ByName(document.get(), u"email");
  // Name and id both match regardless of case: "a" by name, "EMAIL" by id, "d" by name. "emailx"
  // does not match, because the whole name must be equal.
  ASSERT_EQ(Length(found.get()), 3);
  EXPECT_EQ(Id(Item(found.get(), 0).get()), u"a");
  EXPECT_EQ(Id(Item(found.get(), 1).get()), u"EMAIL");
  EXPECT_EQ(Id(Item(found.get(), 2).get()), u"d");
  // An empty name finds nothing.
  EXPECT_EQ(Length(ByName(document.get(), u"").get()), 0);
}

TEST_P(BrowserRules, TagNamesReadUpperCaseAndMatchWithoutCase) {
  auto document = Load("<p id=p><custom-tag id=c></custom-tag><Input id=i></p>");
  BString tag;
  ASSERT_EQ(ById(document.get(), u"c")->get_tagName(tag.Put()), S_OK);
  // Tag names, custom ones included, read in upper case.
  EXPECT_EQ(tag.Text(), u"CUSTOM-TAG");
  EXPECT_EQ(Length(ByTag(document.get(), u"INPUT").get()), 1);
  EXPECT_EQ(Length(ByTag(document.get(), u"Custom-Tag").get()), 1);
  // html, head, body, p, custom-tag, input
  EXPECT_EQ(Length(ByTag(document.get(), u"*").get()), 6);
}

// Serialization uses upper-case tags and double-quoted attributes in source order, escapes quotes,
// "<", ">" and "&" in attributes and text, drops comments, writes a bare attribute as ="" and adds
// missing end tags.
TEST_P(BrowserRules, OuterHtmlHasOneFixedForm) {
  struct Case {
    std::string html;
    std::u16string outer;
  } cases[] = {
      {"<form id=x action='/go'><input name=a value=1><br></form>",
       u"<FORM id=\"x\" action=\"/go\"><INPUT name=\"a\" value=\"1\"><BR></FORM>"},
      {"<div id=x title='a\"b<c>&amp;'>1 &lt; 2 &amp;&gt; 3</div>",
       u"<DIV id=\"x\" title=\"a&quot;b&lt;c&gt;&amp;\">1 &lt; 2 &amp;&gt; 3</DIV>"},
      {"<div id=x><!-- gone --><script>if (a<b) x=\"<input\"</script></div>",
       u"<DIV id=\"x\"><SCRIPT>if (a&lt;b) x=\"&lt;input\"</SCRIPT></DIV>"},
      {"<select id=x><option selected>One</select>",
       u"<SELECT id=\"x\"><OPTION selected=\"\">One</OPTION></SELECT>"},
  };
  for (const Case& each : cases) {
    auto document = Load(each.html);
    EXPECT_EQ(Narrow(OuterHtml(ById(document.get(), u"x").get())), Narrow(each.outer)) << each.html;
  }
}

TEST_P(BrowserRules, TypedValuesStayOutOfAttributesAndOuterHtml) {
  auto document = Load(R"(<input id=x type=password value=initial>)");
  ComPtr<IHTMLElement> input = ById(document.get(), u"x");
  EXPECT_EQ(Value(input.get()), u"initial");
  SetAttribute(input.get(), u"value", Variant::Text(u"changed"));
  // Until a value is written, the value follows the value attribute.
  EXPECT_EQ(Value(input.get()), u"changed");  // follows the attribute until set
  PutValue(input.get(), u"secret");
  SetAttribute(input.get(), u"value", Variant::Text(u"later"));
  // Once PutValue has run, later writes to the attribute leave the value alone, and the written
  // value appears neither in the attribute nor in the outer HTML.
  EXPECT_EQ(Value(input.get()), u"secret");
  EXPECT_EQ(Attribute(input.get(), u"value").StringValue(), u"later");
  EXPECT_EQ(OuterHtml(input.get()).find(u"secret"), std::u16string::npos);
}

TEST_P(BrowserRules, SelectionOfSingleAndMultipleSelects) {
  auto document = Load(R"(
      <select id=none><option value=a>A<option>  B   b </select>
      <select id=two><option id=o1 selected>One<option id=o2 selected>Two<option id=o3>Three</select>
      <select id=multi multiple><option>X<option>Y</select>)");
  // No option is marked, so the first counts as selected and its value attribute "a" is read.
  EXPECT_EQ(Value(ById(document.get(), u"none").get()), u"a");   // the first is selected
  // Both options are marked in a single select, and the later one wins.
  EXPECT_EQ(Value(ById(document.get(), u"two").get()), u"Two");  // the last marked one
  // A multiple select with nothing chosen reads an empty value.
  EXPECT_EQ(Value(ById(document.get(), u"multi").get()), u"");

  auto select = ById(document.get(), u"none").As<IHTMLSelectElement>();
  LONG length = 0;
  ASSERT_EQ(select->get_length(&length), S_OK);
  ASSERT_EQ(length, 2);
  // Options are taken with the index as name and the byte 0 as index.
  ComPtr<IDispatch> second;
  // The name 1 picks the second option; the index Byte(0) is passed as the index argument.
  ASSERT_EQ(select->item(Variant::Int(1).raw(), Variant::Byte(0).raw(), second.Put()), S_OK);
  auto option = second.As<IHTMLOptionElement>();
  ASSERT_TRUE(option);
  BString text, value;
  ASSERT_EQ(option->get_text(text.Put()), S_OK);
  ASSERT_EQ(option->get_value(value.Put()), S_OK);
  // An option with no value attribute uses its text with white space collapsed and trimmed: "  B
  // b " reads "B b" for both text and value.
  EXPECT_EQ(text.Text(), u"B b");
  EXPECT_EQ(value.Text(), u"B b");
  // Before the first and past the last there is none.
  for (LONG outside : {-1, 2}) {
    ComPtr<IDispatch> none;
    EXPECT_EQ(select->item(Variant::Int(outside).raw(), Variant::Byte(0).raw(), none.Put()), S_OK);
    // Indexes outside the options still return S_OK, with no item.
    EXPECT_FALSE(none) << outside;
  }

  auto o3 = ById(document.get(), u"o3").As<IHTMLOptionElement>();
  ASSERT_EQ(o3->put_selected(VARIANT_TRUE), S_OK);
  VARIANT_BOOL selected = VARIANT_TRUE;
  ASSERT_EQ(ById(document.get(), u"o2").As<IHTMLOptionElement>()->get_selected(&selected), S_OK);
  // Selecting o3 unmarks o2, because a single select keeps one selection.
  EXPECT_EQ(selected, VARIANT_FALSE);
  EXPECT_EQ(Value(ById(document.get(), u"two").get()), u"Three");
  // Deselecting the only selected option of a single select selects the first.
  ASSERT_EQ(o3->put_selected(VARIANT_FALSE), S_OK);
  // Unselecting o3, the only selected option, falls back to the first option, "One".
  EXPECT_EQ(Value(ById(document.get(), u"two").get()), u"One");
}

TEST_P(BrowserRules, CollectionItems) {
  auto document = Load(R"(<input id=a name=x><input id=b name=X><input id=c name=y>)");
  auto all = ByTag(document.get(), u"input");
  struct Case {
    Variant name;
    Variant index;
    HRESULT result;
    // A name of "x" matches "a" and "b" regardless of case. With index 1 it picks "b", index 2 is
    // past them and gives null, and no index gives a collection of both. Empty name and index
    // together give E_INVALIDARG.
    std::u16string id;  // empty: null; "*": a collection
  } cases[] = {
      {Variant::Int(2), Variant::Int(2), S_OK, u"c"},    {Variant::Int(0), Variant(), S_OK, u"a"},
      {Variant::Int(3), Variant::Int(3), S_OK, u""},     {Variant::Int(-1), Variant::Int(-1), S_OK, u""},
      {Variant::Text(u"y"), Variant(), S_OK, u"c"},      {Variant::Text(u"x"), Variant::Int(1), S_OK, u"b"},
      {Variant::Text(u"x"), Variant::Int(2), S_OK, u""}, {Variant::Text(u"x"), Variant(), S_OK, u"*"},
      {Variant::Text(u"none"), Variant(), S_OK, u""},    {Variant(), Variant(), E_INVALIDARG, u""},
  };
  for (const Case& each : cases) {
    ComPtr<IDispatch> item;
    ASSERT_EQ(all->item(each.name.raw(), each.index.raw(), item.Put()), each.result);
    if (each.id.empty()) {
      EXPECT_FALSE(item);
    } else if (each.id == u"*") {
      auto several = item.As<IHTMLElementCollection>();
      ASSERT_TRUE(several);
      EXPECT_EQ(Length(several.get()), 2);
    } else {
      ASSERT_TRUE(item);
      EXPECT_EQ(Id(item.As<IHTMLElement>().get()), each.id);
    }
  }
}

// The elements a lookup by name answers, by their data-k, blank-separated in order:
// item(name) of a collection (one element, several, or none), and getElementsByName.
std::string KeysOf(IDispatch* found) {
  std::string keys;
  const auto add = [&](IHTMLElement* element) {
    keys += (keys.empty() ? "" : " ") + Narrow(Attribute(element, u"data-k").AsText());
  };
  if (auto several = ComPtr<IDispatch>(found).As<IHTMLElementCollection>()) {
    for (LONG i = 0; i < Length(several.get()); ++i) add(Item(several.get(), i).get());
  } else if (auto one = ComPtr<IDispatch>(found).As<IHTMLElement>()) {
    add(one.get());
  }
  return keys;
}

std::string Named(IHTMLElementCollection* collection, const std::u16string& name) {
  ComPtr<IDispatch> found;
  // The index is left empty, so a name shared by several elements answers a collection.
  EXPECT_EQ(collection->item(Variant::Text(name).raw(), Variant().raw(), found.Put()), S_OK);
  return KeysOf(found.get());
}

std::string NamedInDocument(IHTMLDocument3* document, const std::u16string& name) {
  return KeysOf(ByName(document, name).get());
}

// A page renames its fields between the program's reads: every lookup by name answers
// the elements as they are named now, also through a collection taken before.
TEST_P(BrowserRules, LookupsByNameFollowRenamedElements) {
  // Fields of the name stand before and after the form too: a lookup in the form
  // passes over both.
  auto document = Load(R"(<input data-k=p name=email><form id=f><input data-k=a name=email>
      <input data-k=b name=phone><div data-k=c></div><select data-k=d id=state></select></form>
      <input data-k=e name=email>)");
  ComPtr<IDispatch> all;
  // The form's all collection is taken once. Every step reads through this same collection, which
  // shows that it follows renames made after it was taken.
  ASSERT_EQ(ById(document.get(), u"f")->get_all(all.Put()), S_OK);
  auto inForm = all.As<IHTMLElementCollection>();
  ASSERT_TRUE(inForm);
  // The keys are a to d: elements p and e stand outside the form and are not in its all.
  std::map<std::string, ComPtr<IHTMLElement>> byKey;
  for (LONG i = 0; i < Length(inForm.get()); ++i) {
    ComPtr<IHTMLElement> each = Item(inForm.get(), i);
    byKey[Narrow(Attribute(each.get(), u"data-k").AsText())] = each;
  }
  struct Step {
    const char* change;
    std::function<void()> apply;
    std::vector<std::pair<std::u16string, std::string>> inForm;  // name, keys found
    std::string emailInDocument;
  } steps[] = {
      {"as parsed", [] {}, {{u"email", "a"}, {u"PHONE", "b"}, {u"state", "d"}, {u"mail", ""}}, "p a e"},
      {"a renamed",
       [&] { SetAttribute(byKey["a"].get(), u"NAME", Variant::Text(u"mail")); },
       {{u"email", ""}, {u"mail", "a"}},
       "p e"},
      {"b takes the name",
       [&] { SetAttribute(byKey["b"].get(), u"name", Variant::Text(u"Email")); },
       {{u"email", "b"}, {u"phone", ""}},
       "p b e"},
      {"b's name removed",
       [&] {
         VARIANT_BOOL removed = VARIANT_FALSE;
         // "Name" removes the attribute written as "name" above, so "b" answers no name any more.
         EXPECT_EQ(byKey["b"]->removeAttribute(BString(u"Name").get(), 0, &removed), S_OK);
         EXPECT_EQ(removed, VARIANT_TRUE);
       },
       {{u"email", ""}, {u"mail", "a"}},
       "p e"},
      {"c, without a name, gets one",
       [&] { SetAttribute(byKey["c"].get(), u"name", Variant::Text(u"email")); },
       {{u"email", "c"}},
       "p c e"},
      {"a's id becomes the name",
       [&] { EXPECT_EQ(byKey["a"]->put_id(BString(u"EMAIL").get()), S_OK); },
       {{u"email", "a c"}, {u"mail", "a"}},
       "p a c e"},
      {"a's name and id alike count once",
       [&] { SetAttribute(byKey["a"].get(), u"name", Variant::Text(u"email")); },
       {{u"email", "a c"}},
       "p a c e"},
      {"d's id written as a number",
       [&] { SetAttribute(byKey["d"].get(), u"id", Variant::Int(7)); },
       {{u"state", ""}, {u"7", "d"}},
       "p a c e"},
  };
  // Steps build on each other: each one applies to the state the previous steps left.
  for (const Step& step : steps) {
    step.apply();
    for (const auto& [name, keys] : step.inForm)
      EXPECT_EQ(Named(inForm.get(), name), keys) << step.change << ": " << Narrow(name);
    EXPECT_EQ(NamedInDocument(document.get(), u"email"), step.emailInDocument) << step.change;
  }
  if (GetParam() != Backend::kChromium) return;
  // The page's own script renames, replaces and adds fields (the last changes the
  // page's structure): the page read anew answers them as they are.
  struct Script {
    const char* change;
    std::string script;  // k(key) is the element of that data-k
    std::string emailInForm, cityInForm, emailInDocument;
  } scripts[] = {
      {"renamed by the page", "k('a').setAttribute('name', 'city'); k('c').removeAttribute('name');", "a",
       "a", "p a e"},
      {"replaced by a field of the name",
       "const n = document.createElement('input'); n.name = 'email'; n.setAttribute('data-k', 'n'); "
       "k('a').replaceWith(n);",
       "n", "", "p n e"},
      {"a select of the name added, a div removed",
       "const s = document.createElement('select'); s.name = 'email'; s.setAttribute('data-k', 's'); "
       "document.getElementById('f').append(s); k('c').remove();",
       "n s", "", "p n s e"},
  };
  for (const Script& each : scripts) {
    // k finds an element by its data-k. It is put in front of each script, and the whole is
    // wrapped in a function that returns true.
    const std::string find = "const k = (key) => document.querySelector('[data-k=' + key + ']'); ";
    ASSERT_TRUE(ChromiumPageScript(window(), "(() => { " + find + each.script + " return true; })()"))
        << each.change;
    ComPtr<IDispatch> read;
    // The page is read anew from the window after each script, and the scripts build on each
    // other.
    ASSERT_EQ(window()->get_Document(read.Put()), S_OK);
    auto page = read.As<IHTMLDocument3>();
    ASSERT_TRUE(page);
    ComPtr<IDispatch> fresh;
    ASSERT_EQ(ById(page.get(), u"f")->get_all(fresh.Put()), S_OK);
    // After the first script, "a" is named "city" yet is still found under "email", by the id
    // "EMAIL" set earlier.
    EXPECT_EQ(Named(fresh.As<IHTMLElementCollection>().get(), u"email"), each.emailInForm) << each.change;
    EXPECT_EQ(Named(fresh.As<IHTMLElementCollection>().get(), u"city"), each.cityInForm) << each.change;
    EXPECT_EQ(NamedInDocument(page.get(), u"email"), each.emailInDocument) << each.change;
  }
}

TEST_P(BrowserRules, IdentityFollowsTheElementNotTheInterface) {
  auto document = Load(R"(<form id=f><input id=a></form>)");
  ComPtr<IHTMLElement> byId = ById(document.get(), u"a");
  ComPtr<IHTMLElement> byTag = Item(ByTag(document.get(), u"input").get(), 0);
  auto asInput = byTag.As<IHTMLInputElement>();
  // The input and element interfaces of one element are different pointers.
  EXPECT_NE(static_cast<void*>(asInput.get()), static_cast<void*>(byId.get()));
  // IsSameObject compares element identity, so it treats the two pointers as one element.
  EXPECT_TRUE(platform::com::IsSameObject(asInput.get(), byId.get()));
  ComPtr<IHTMLFormElement> form;
  ASSERT_EQ(asInput->get_form(form.Put()), S_OK);
  EXPECT_TRUE(platform::com::IsSameObject(form.get(), ById(document.get(), u"f").get()));
  // The form and the input it owns are different objects.
  EXPECT_FALSE(platform::com::IsSameObject(form.get(), byId.get()));
}

// Fields a person cannot see, hidden in the ways a page hides them from a person while
// its script still reads them, and the fields beside them that a person sees.
TEST_P(BrowserRules, APersonSeesOnlyTheFieldsThePageShows) {
  auto document = Load(R"(<form id=f>
      <input id=shown><select id=chosen><option>a</option></select>
      <input id=none style="display:none"><div style="display: none"><input id=insideNone></div>
      <input id=invisible style="visibility:hidden"><input id=transparent style="opacity:0">
      <input id=capitals style="VISIBILITY:hidden">
      <input id=zero style="width:0;height:0;border:0;padding:0">
      <input id=offPage style="position:absolute;left:-9999px">
      <div style="overflow:hidden;height:0"><input id=clipped></div>
      <input id=ariaHidden aria-hidden=true><span aria-hidden=TRUE><select id=ariaAround></select></span>
      <input id=hiddenAttribute hidden>
      <div style="visibility:hidden"><input id=shownAgain style="visibility:visible"></div>
    </form>)");
  // The cases show that style names match regardless of case ("capitals"), that hiding on an
  // ancestor hides the field (display none, aria-hidden=TRUE in any case), and that a child's
  // visibility:visible shows it again under a hidden parent.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"shown", true},      {u"chosen", true},       {u"none", false},       {u"insideNone", false},
      {u"invisible", false}, {u"transparent", false}, {u"zero", false},       {u"offPage", false},
      {u"clipped", false},   {u"ariaHidden", false},  {u"ariaAround", false}, {u"hiddenAttribute", false},
      {u"shownAgain", true}, {u"capitals", false}};
  for (const auto& [id, seen] : cases) {
    ComPtr<IProgramElement> field = ById(document.get(), id).As<IProgramElement>();
    ASSERT_TRUE(field) << Narrow(id);
    VARIANT_BOOL answer = VARIANT_FALSE;
    // get_seen is asked through the program's own element interface, not a standard HTML one.
    ASSERT_EQ(field->get_seen(&answer), S_OK);
    EXPECT_EQ(answer == VARIANT_TRUE, seen) << Narrow(id);
  }
}

}  // namespace

}  // namespace html_rules_test
