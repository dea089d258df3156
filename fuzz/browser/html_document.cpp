// Pages are outside input: any bytes must build a document, and the walks the form
// filler makes over it (every element and attribute, the forms' inputs and selects
// with their options, marks written and read back) must hold.
#include "platform/browser/html_document.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// Aborting makes the fuzzer record the input as a failure; every expectation of the walks below
// goes through this one test.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Answers the text an accessor filled in; the call must succeed even when the page gives the
// element no such text, in which case the result may be empty.
std::u16string Text(HRESULT hr, const BString& text) {
  Check(SUCCEEDED(hr));
  return text.Text();
}

// Descendants of the element with the tag, asked through IHTMLElement2; a failed query aborts, so
// a form with no such tag must still answer an empty collection.
ComPtr<IHTMLElementCollection> Tagged(IHTMLElement* element, const char16_t* tag) {
  ComPtr<IHTMLElementCollection> found;
  Check(SUCCEEDED(ComPtr<IHTMLElement>(element).As<IHTMLElement2>()->getElementsByTagName(BString(tag).get(),
                                                                                          found.Put())));
  return found;
}

// Every item of the collection as an element: the length must not be negative, and each index from
// 0 to length minus one must give a non-null item that answers IHTMLElement, so a collection's
// count and its items must agree.
std::vector<ComPtr<IHTMLElement>> Items(IHTMLElementCollection* collection) {
  LONG length = 0;
  Check(SUCCEEDED(collection->get_length(&length)) && length >= 0);
  std::vector<ComPtr<IHTMLElement>> items;
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IDispatch> item;
    Variant index = Variant::Int(i);
    // The same index goes as both the name and the index argument.
    Check(SUCCEEDED(collection->item(index.raw(), index.raw(), item.Put())) && item);
    items.push_back(item.As<IHTMLElement>());
    Check(bool(items.back()));
  }
  return items;
}

void WalkAttributes(IHTMLElement* element) {
  BString text;
  Text(element->get_tagName(text.Put()), text);
  Text(element->get_outerHTML(text.Put()), text);
  std::u16string name = Text(element->get_id(text.Put()), text);
  // The attributes the form filler reads; each must be readable even where the page did not set
  // it.
  for (const char16_t* attribute : {u"type", u"name", u"id", u"value", u"style", u"disableff", u"size"}) {
    Variant value;
    Check(SUCCEEDED(element->getAttribute(BString(attribute).get(), 0, value.Put())));
  }
  // The mark holds the element's id followed by a quote, angle brackets and an ampersand, so text
  // that would need escaping in markup must come back unchanged.
  Variant mark = Variant::Text(name + u"\"<>&");
  Check(SUCCEEDED(element->setAttribute(BString(u"Pellix_Value").get(), mark.raw(), 0)));
  Variant back;
  // Read back under a lower-case name with flag 0, so the attribute must be found whatever the
  // case of its name.
  Check(SUCCEEDED(element->getAttribute(BString(u"pellix_value").get(), 0, back.Put())));
  Check(back.StringValue() == mark.StringValue());
}

void WalkForm(IHTMLElement* form) {
  // Each input is read, written "filled", asked for its form and given a background colour, the
  // steps a fill takes.
  for (const ComPtr<IHTMLElement>& each : Items(Tagged(form, u"input").get())) {
    auto input = each.As<IHTMLInputElement>();
    Check(bool(input));
    BString type, value;
    std::u16string typed = Text(input->get_type(type.Put()), type);
    // An input without a usable type attribute must still report some type.
    Check(!typed.empty());
    Text(input->get_value(value.Put()), value);
    Check(SUCCEEDED(input->put_value(BString(u"filled").get())));
    // A control inside the form is its own unless its form attribute names another
    // form, or none.
    ComPtr<IHTMLFormElement> owner;
    Check(SUCCEEDED(input->get_form(owner.Put())));
    Variant named;
    Check(SUCCEEDED(each->getAttribute(BString(u"form").get(), 0, named.Put())));
    // A form attribute is the only allowed reason for an input to have no owning form.
    Check(owner || (named.raw().vt != VT_EMPTY && named.raw().vt != VT_NULL));
    ComPtr<IHTMLStyle> style;
    Check(SUCCEEDED(each->get_style(style.Put())));
    Check(SUCCEEDED(style->setAttribute(BString(u"background").get(), Variant::Text(u"#CEFF84").raw(), 0)));
  }
  for (const ComPtr<IHTMLElement>& each : Items(Tagged(form, u"select").get())) {
    auto select = each.As<IHTMLSelectElement>();
    Check(bool(select));
    LONG length = 0;
    Check(SUCCEEDED(select->get_length(&length)));
    for (LONG i = 0; i < length; ++i) {
      ComPtr<IDispatch> item;
      Check(SUCCEEDED(select->item(Variant::Int(i).raw(), Variant::Byte(0).raw(), item.Put())) && item);
      auto option = item.As<IHTMLOptionElement>();
      Check(bool(option));
      BString text;
      Text(option->get_text(text.Put()), text);
      // Each option is selected and read back in turn, so a selection must hold at least until it
      // is read.
      Check(SUCCEEDED(option->put_selected(VARIANT_TRUE)));
      VARIANT_BOOL selected = VARIANT_FALSE;
      Check(SUCCEEDED(option->get_selected(&selected)) && selected == VARIANT_TRUE);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 256 KiB are skipped to keep each run short.
  if (size > 256 * 1024) return 0;
  auto document = platform::browser::HtmlDocument::Load(
      std::string_view(reinterpret_cast<const char*>(data), size), u"http://fuzz.test/");
  ComPtr<IHTMLElementCollection> all;
  Check(SUCCEEDED(document->get_all(all.Put())));
  // Every element is walked first, then every form, so the marks written on elements are already
  // in place when the forms are walked.
  for (const ComPtr<IHTMLElement>& element : Items(all.get())) WalkAttributes(element.get());
  ComPtr<IHTMLElementCollection> forms;
  Check(SUCCEEDED(document->get_forms(forms.Put())));
  for (const ComPtr<IHTMLElement>& form : Items(forms.get())) WalkForm(form.get());
  BString title;
  Text(document->get_title(title.Put()), title);
  return 0;
}
