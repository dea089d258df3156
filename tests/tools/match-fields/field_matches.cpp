/*
 * Measures which identity key the form filler gives each field of an HTML page. UseFixedIdentity
 * loads the data resource lists and builds the global ActiveIdentity and Experience, which
 * ClearFixedIdentity later resets. MatchFields loads the HTML into a document and builds one field
 * map for the whole page. It runs a fresh filler on each form and reads the Pellix_Key mark back
 * from every text input and select. The values prepared for kWindowId are dropped at the end.
 * FormatMatches turns the results into TAB-separated lines.
 */
#include "tools/match-fields/field_matches.h"

#include <memory>

#include "data/data_startup.h"
#include "data/field_dictionary.h"
#include "data/identities.h"
#include "formfill/browser_access.h"
#include "formfill/html_text_filler.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/browser/html_document.h"

namespace match_fields {
namespace {

using platform::com::BString;
using platform::com::ComPtr;

// The same id is passed to Fill and to DropWindow, so the values one run prepares are discarded
// when it ends.
constexpr char16_t kWindowId[] = u"PXID_MATCH_FIELDS";

// Text inputs (text-like types as the page reports them) and selects of a form, in document order.
std::vector<ComPtr<IHTMLElement>> Fields(IHTMLElement* form) {
  std::vector<ComPtr<IHTMLElement>> fields;
  ComPtr<IDispatch> all;
  // A form with no element collection contributes no fields.
  if (FAILED(form->get_all(all.Put())) || !all) return fields;
  formfill::ForEachItem(all.As<IHTMLElementCollection>().get(), [&](IDispatch* item) {
    ComPtr<IDispatch> element(item);
    std::string type;
    // Every select is kept, but an input is kept only when its type can be read and is a text
    // type. Any other element, such as a textarea or a button, is skipped.
    if (element.As<IHTMLSelectElement>() ||
        (element.As<IHTMLInputElement>() && formfill::ReadInputType(element.As<IHTMLElement>().get(), type) &&
         formfill::IsTextType(type))) {
      fields.push_back(element.As<IHTMLElement>());
    }
    return true;
  });
  return fields;
}

}  // namespace

void UseFixedIdentity() {
  ClearDataResourceLists();
  LoadDataResourceLists(ReadDataResource);
  Experience = std::make_unique<TExperience>();
  ActiveIdentity = std::make_unique<TIdentity>("");
  // Each dictionary line "Key=…" gives the value "value of Key", so a filled field shows which key
  // it received. Lines without '=' and the IGNORE key get no value.
  for (int i = 0; i < FieldDictionary.GetCount(); ++i) {
    const std::u16string line = FieldDictionary.Get(i);
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || line.substr(0, eq) == u"IGNORE") continue;
    ActiveIdentity->SetValue(line.substr(0, eq), u"value of " + line.substr(0, eq));
  }
}

void ClearFixedIdentity() {
  // The identity and experience are reset before the lists they were built alongside are cleared.
  ActiveIdentity.reset();
  Experience.reset();
  ClearDataResourceLists();
}

std::vector<FieldMatch> MatchFields(std::string_view html, const std::vector<std::u16string>& formTexts) {
  std::vector<FieldMatch> matches;
  ComPtr<platform::browser::HtmlDocument> document =
      platform::browser::HtmlDocument::Load(html, u"http://site.test/");
  ComPtr<IHTMLElementCollection> forms;
  // Without a document or a form collection the result is empty.
  if (!document || FAILED(document->getElementsByTagName(BString(u"form").get(), forms.Put())) || !forms) {
    return matches;
  }
  // Index counts only items that are elements, so formTexts[i] pairs with the i-th such form and
  // FieldMatch::form uses the same numbering.
  int index = 0;
  // One field map for the page's forms, as the program fills a page.
  const auto fieldMap = formfill::TFieldMatchMap::Current();
  formfill::ForEachItem(forms.get(), [&](IDispatch* item) {
    ComPtr<IHTMLElement> form = ComPtr<IDispatch>(item).As<IHTMLElement>();
    if (!form) return true;
    std::u16string text;
    // A supplied text overrides form index's own HTML; past the end of formTexts, the form's HTML
    // is read instead.
    if (static_cast<std::size_t>(index) < formTexts.size()) {
      text = formTexts[index];
    } else {
      formfill::ReadFormHtml(form.get(), text);
    }
    // Each form gets a new filler, but all of them share fieldMap.
    formfill::TDynamicVedoZorere filler(fieldMap);
    filler.Fill(form.get(), text, kWindowId, true, true, false);
    for (const ComPtr<IHTMLElement>& field : Fields(form.get())) {
      // A field the filler left unmarked is reported with the key "-".
      std::u16string key = formfill::ReadTextMark(field.get(), u"Pellix_Key");
      platform::com::Variant name;
      field->getAttribute(BString(u"name").get(), 0, name.Put());
      matches.push_back(
          {index, name.StringValue(), formfill::ElementId(field.get()), key.empty() ? u"-" : key});
    }
    ++index;
    return true;
  });
  formfill::PreparedValues::Instance().DropWindow(kWindowId);
  return matches;
}

std::string FormatMatches(const std::vector<FieldMatch>& matches) {
  std::string out;
  for (const FieldMatch& match : matches) {
    // For example, form 0 with name "email", id "e1" and no key gives "0\temail\te1\t-\n".
    out += std::to_string(match.form) + "\t" + platform::WideToUtf8(match.name) + "\t" +
           platform::WideToUtf8(match.id) + "\t" + platform::WideToUtf8(match.key) + "\n";
  }
  return out;
}

}  // namespace match_fields
