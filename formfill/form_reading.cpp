/*
 * Reads what a page's form holds so that it can be stored. GetFormIdentity gives the form's name
 * and element id, and falls back to the "Pellix_FormID" mark when both are empty. ReadFormFields
 * appends one item for each text or password input, then one for each select. Each item carries
 * the element id, name, value and the "Pellix_Key" mark that preparing left; password values also
 * go to Passwords when it is given.
 */
#include "formfill/form_reading.h"

#include "data/field_dictionary.h"
#include "formfill/browser_access.h"
#include "platform/base/text.h"

namespace formfill {

bool GetFormIdentity(IHTMLFormElement* form, std::u16string& formName, std::u16string& formId) {
  formName.clear();
  formId.clear();
  // A null form returns false with both outputs empty, since they are cleared first.
  if (form == nullptr) return false;
  platform::com::BString name;
  if (SUCCEEDED(form->get_name(name.Put()))) formName = name.Text();
  platform::com::ComPtr<IHTMLElement> element;
  if (FAILED(form->QueryInterface(IID_IHTMLElement, element.PutVoid())) || !element) return false;
  formId = ElementId(element.get());
  // The mark is consulted only when the form has neither a name nor an id.
  if (formName.empty() && formId.empty()) formId = ReadTextMark(element.get(), u"Pellix_FormID");
  return true;
}

namespace {

using platform::com::BString;
using platform::com::ComPtr;

// A failed getter yields empty text rather than whatever the string holds.
std::u16string Text(HRESULT hr, const BString& text) {
  return SUCCEEDED(hr) ? text.Text() : std::u16string();
}

}  // namespace

void ReadFormFields(IUnknown* form, TFormFieldList* fields, TWideStrings* passwords) {
  if (form == nullptr || fields == nullptr) return;
  ComPtr<IHTMLElementCollection> inputs = ElementsByTag(form, u"input");
  if (!inputs) return;
  ForEachItem(inputs.get(), [&](IDispatch* item) {
    ComPtr<IHTMLElement> element = ComPtr<IDispatch>(item).As<IHTMLElement>();
    ComPtr<IHTMLInputElement> input = ComPtr<IDispatch>(item).As<IHTMLInputElement>();
    std::string type;
    if (!element || !input || !ReadInputType(element.get(), type)) return true;
    if (!IsTextType(type) && type != "password") return true;
    TFormListItem field;
    field.ID = ElementId(element.get());
    BString name, value;
    field.Name = Text(input->get_name(name.Put()), name);
    field.FieldType = platform::AnsiToWide(type);
    // The built-in ignore list applies to text inputs and selects, never to password inputs.
    if (type != "password" && IsBuiltInIgnored(field.Name, field.ID)) return true;
    field.Value = Text(input->get_value(value.Put()), value);
    // A value longer than kMaxRememberedValue drops the whole field; it is not shortened.
    if (field.Value.size() > kMaxRememberedValue) return true;
    if (type == "password") {
      field.Generated = true;
      fields->push_back(field);
      if (passwords) passwords->Add(field.Value);
      return true;
    }
    fields->push_back(field);
    std::u16string key = ReadTextMark(element.get(), u"Pellix_Key");
    // "VALUE" marks a stored form or password as the source, so it becomes no identity key; any
    // other mark names the identity key.
    fields->back().IdentKey = key == u"VALUE" ? std::u16string() : key;
    return true;
  });
  ComPtr<IHTMLElementCollection> selects = ElementsByTag(form, u"select");
  if (!selects) return;
  ForEachItem(selects.get(), [&](IDispatch* item) {
    ComPtr<IHTMLElement> element = ComPtr<IDispatch>(item).As<IHTMLElement>();
    ComPtr<IHTMLSelectElement> select = ComPtr<IDispatch>(item).As<IHTMLSelectElement>();
    if (!element || !select) return true;
    TFormListItem field;
    field.ID = ElementId(element.get());
    BString name, value;
    field.Name = Text(select->get_name(name.Put()), name);
    if (IsBuiltInIgnored(field.Name, field.ID)) return true;
    field.Value = Text(select->get_value(value.Put()), value);
    // The text of the first selected option stands for the select.
    LONG length = 0;
    if (SUCCEEDED(select->get_length(&length))) {
      // The loop stops at the first selected option and skips options whose text or state cannot
      // be read; with options "A" and "B" and B selected, Value becomes the text "B".
      for (LONG i = 0; i < length; ++i) {
        ComPtr<IDispatch> option;
        if (FAILED(select->item(platform::com::Variant::Int(i).raw(), platform::com::Variant::Byte(0).raw(),
                                option.Put())) ||
            !option) {
          continue;
        }
        ComPtr<IHTMLOptionElement> each = option.As<IHTMLOptionElement>();
        BString text;
        VARIANT_BOOL selected = VARIANT_FALSE;
        if (!each || FAILED(each->get_text(text.Put())) || FAILED(each->get_selected(&selected))) continue;
        if (selected != VARIANT_FALSE) {
          field.Value = text.Text();
          break;
        }
      }
    }
    if (field.Value.size() > kMaxRememberedValue) return true;
    fields->push_back(field);
    // Unlike inputs, a select keeps the mark as read, "VALUE" included.
    fields->back().IdentKey = ReadTextMark(element.get(), u"Pellix_Key");
    return true;
  });
}

}  // namespace formfill
