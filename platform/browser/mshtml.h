// The HTML document object model as the program calls it: the document, elements,
// collections, forms, inputs, selects, options, inline style, the event object and
// the element events. Each interface offers the members the program uses, under the
// names and numbers of the browser's object model; a second browser backend
// implements the same interfaces.
#pragma once

#include "platform/com/connection_point.h"

// Declared ahead so that an interface can name another in its members before that one is defined,
// as IHTMLElement2 does with IHTMLElementCollection.
struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLFormElement;
struct IHTMLStyle;

// Each interface's identifier, which QueryInterface compares against; the macro below binds a
// struct to the constant named IID_ followed by the struct's name, so that constant must be
// declared first.
inline constexpr IID IID_IHTMLDocument2 = {
    0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
inline constexpr IID IID_IHTMLDocument3 = {
    0x3050F485, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLElement = {
    0x3050F1FF, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLElement2 = {
    0x3050F434, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLElementCollection = {
    0x3050F21F, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLFormElement = {
    0x3050F1F7, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLInputElement = {
    0x3050F5D2, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLInputTextElement = {
    0x3050F2A6, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLSelectElement = {
    0x3050F244, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLOptionElement = {
    0x3050F211, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLStyle = {
    0x3050F25E, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IHTMLEventObj = {
    0x3050F32D, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// Event interfaces have no struct here: a sink receives their members by number through IDispatch,
// which is why only these identifiers and the numbers below are declared.
inline constexpr IID DIID_HTMLFormElementEvents2 = {
    0x3050F614, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID DIID_HTMLInputTextElementEvents2 = {
    0x3050F618, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};

// Element events: each is invoked with one argument, the event object (VT_DISPATCH,
// an IHTMLEventObj).
inline constexpr DISPID DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT = 1007;
// The element event for a right-click; RightClick in the in-process browser is the user action
// that raises it.
inline constexpr DISPID DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU = 1023;

// Gives each interface a Base alias and a kIid reference inside its body, so generic code can find
// an interface's parent and identifier from the type alone; it is undefined at the end of this
// header so it does not leak into files that include it.
#define PELLIX_DISPATCH_INTERFACE(Name) \
  using Base = IDispatch;               \
  static constexpr const IID& kIid = IID_##Name;

// The inline style of one element, reached through IHTMLElement::get_style; attributes are read
// and written as VARIANTs, and the background and the whole style text as BSTRs.
struct IHTMLStyle : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLStyle)
  virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
  virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
  virtual HRESULT get_background(BSTR* value) = 0;
  virtual HRESULT put_background(BSTR value) = 0;
  virtual HRESULT get_cssText(BSTR* text) = 0;

 protected:
  // Protected and not virtual, as in each interface here: callers cannot delete an object through
  // an interface pointer and must let its reference count end its life.
  ~IHTMLStyle() = default;
};

// The members common to every element; the more specific interfaces below are obtained from the
// same object by QueryInterface with their own kIid.
struct IHTMLElement : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLElement)
  virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
  virtual HRESULT getAttribute(BSTR name, LONG flags, VARIANT* value) = 0;
  virtual HRESULT removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) = 0;
  virtual HRESULT get_id(BSTR* id) = 0;
  virtual HRESULT put_id(BSTR id) = 0;
  virtual HRESULT get_tagName(BSTR* name) = 0;
  virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
  virtual HRESULT get_style(IHTMLStyle** style) = 0;
  virtual HRESULT get_innerText(BSTR* text) = 0;
  virtual HRESULT get_outerHTML(BSTR* html) = 0;
  // Every element inside this one, in document order (an IHTMLElementCollection).
  virtual HRESULT get_all(IDispatch** all) = 0;

 protected:
  ~IHTMLElement() = default;
};

// A separate interface from IHTMLElement, so a caller must query for it before asking for
// descendants by tag name.
struct IHTMLElement2 : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLElement2)
  virtual HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** elements) = 0;

 protected:
  ~IHTMLElement2() = default;
};

// A live list of elements; item takes both a name and an index as VARIANTs, and tags answers
// another collection, typed as IDispatch, holding only the elements of one tag.
struct IHTMLElementCollection : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLElementCollection)
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
  virtual HRESULT tags(VARIANT tag, IDispatch** elements) = 0;

 protected:
  ~IHTMLElementCollection() = default;
};

// A form: its name, action and method as text, plus a count and an item lookup shaped like a
// collection's.
struct IHTMLFormElement : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLFormElement)
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_action(BSTR* action) = 0;
  virtual HRESULT get_method(BSTR* method) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
  // Sends the form as a script does: no submit event, then navigation to the action.
  virtual HRESULT submit() = 0;

 protected:
  ~IHTMLFormElement() = default;
};

// IHTMLInputElement and IHTMLInputTextElement declare the same members in the same order and
// differ only in their identifiers, so either may be queried for a text field.
struct IHTMLInputElement : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLInputElement)
  virtual HRESULT get_type(BSTR* type) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_form(IHTMLFormElement** form) = 0;

 protected:
  ~IHTMLInputElement() = default;
};

struct IHTMLInputTextElement : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLInputTextElement)
  virtual HRESULT get_type(BSTR* type) = 0;
  virtual HRESULT put_value(BSTR value) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_form(IHTMLFormElement** form) = 0;

 protected:
  ~IHTMLInputTextElement() = default;
};

// A select list: the value and selectedIndex follow whichever option is selected, and get_form
// answers the form that owns it.
struct IHTMLSelectElement : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLSelectElement)
  virtual HRESULT get_type(BSTR* type) = 0;
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT get_selectedIndex(LONG* index) = 0;
  // Options, by their index in Name (Index unused) or by name or id.
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;
  virtual HRESULT get_form(IHTMLFormElement** form) = 0;

 protected:
  ~IHTMLSelectElement() = default;
};

// One option of a select; put_selected changes which option the select reports as chosen.
struct IHTMLOptionElement : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLOptionElement)
  virtual HRESULT put_selected(VARIANT_BOOL selected) = 0;
  virtual HRESULT get_selected(VARIANT_BOOL* selected) = 0;
  virtual HRESULT get_value(BSTR* value) = 0;
  virtual HRESULT get_text(BSTR* text) = 0;
  virtual HRESULT get_index(LONG* index) = 0;
  virtual HRESULT get_form(IHTMLFormElement** form) = 0;

 protected:
  ~IHTMLOptionElement() = default;
};

// The document's main entry: its whole element list, body, forms, title, address and load state,
// each answered as a new reference or string.
struct IHTMLDocument2 : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLDocument2)
  virtual HRESULT get_all(IHTMLElementCollection** all) = 0;
  virtual HRESULT get_body(IHTMLElement** body) = 0;
  virtual HRESULT get_forms(IHTMLElementCollection** forms) = 0;
  virtual HRESULT get_title(BSTR* title) = 0;
  virtual HRESULT get_URL(BSTR* url) = 0;
  virtual HRESULT get_readyState(BSTR* state) = 0;

 protected:
  ~IHTMLDocument2() = default;
};

// Lookups across the whole document by name, tag or id, plus the root element.
struct IHTMLDocument3 : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLDocument3)
  virtual HRESULT getElementsByName(BSTR name, IHTMLElementCollection** elements) = 0;
  virtual HRESULT getElementsByTagName(BSTR tag, IHTMLElementCollection** elements) = 0;
  virtual HRESULT getElementById(BSTR id, IHTMLElement** element) = 0;
  virtual HRESULT get_documentElement(IHTMLElement** root) = 0;

 protected:
  ~IHTMLDocument3() = default;
};

// The object passed to each element event; put_returnValue is how a handler answers the event, and
// get_returnValue reads that answer back.
struct IHTMLEventObj : IDispatch {
  PELLIX_DISPATCH_INTERFACE(IHTMLEventObj)
  virtual HRESULT get_srcElement(IHTMLElement** element) = 0;
  virtual HRESULT get_type(BSTR* type) = 0;
  virtual HRESULT put_returnValue(VARIANT value) = 0;
  virtual HRESULT get_returnValue(VARIANT* value) = 0;

 protected:
  ~IHTMLEventObj() = default;
};

#undef PELLIX_DISPATCH_INTERFACE
