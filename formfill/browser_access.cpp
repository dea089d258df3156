/*
 * Finds the open browser a command concerns by walking the shell's collection of browser windows,
 * and reaches that browser's window handle, document, title, body and the program's marks on
 * elements. The three finders share Search, which visits each browser in index order and stops at
 * the first one its test accepts; any failure or exception inside a finder ends with the out
 * pointer reset. The client-id and body searches check a flag on the desktop window first, and set
 * it when the collection cannot be made, so those two searches return nil at once from then on.
 * The window-id search ignores the flag and retries once instead. Title and body are read through
 * GetDocument3 and then through IHTMLDocument2.
 */
#include "formfill/browser_access.h"

#include <exception>
#include <functional>

#include "controls/unicode/uni_sysutils.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/browser/program_element.h"
#include "platform/com/class_table.h"
#include "platform/win/window.h"

namespace formfill {
namespace {

using platform::com::BString;
using platform::com::Variant;

// Asks COM for the collection of open browser windows, in process or from a local server. A failed
// creation gives a null pointer rather than a half-set one, which callers test.
ComPtr<IShellWindows> CreateShellWindows() {
  ComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IShellWindows, windows.PutVoid()))) {
    windows.Reset();
  }
  return windows;
}

// The flag is a property of the desktop window, so it outlives this call and every later search
// sees it; nothing in this file removes it.
bool SearchesSwitchedOff() { return GetPropA(GetDesktopWindow(), kFindIeFlag) != 0; }

void SwitchSearchesOff() { SetPropA(GetDesktopWindow(), kFindIeFlag, 1); }

// Text taken through the system's 8-bit code page and back.
std::u16string ThroughAnsi(const std::u16string& text) {
  // Characters the code page cannot hold do not survive the round trip, so the text is compared in
  // the form it takes as 8-bit text.
  return platform::AnsiToWide(platform::WideToAnsi(text));
}

// A failed read gives empty text, so a browser without the property matches only an empty id.
std::u16string PropertyText(IWebBrowser2* browser, std::u16string_view name) {
  Variant value;
  if (FAILED(browser->GetProperty(BString(name).get(), value.Put()))) return {};
  return value.AsText();
}

// Walks the browsers of the collection in index order until Matches answers true;
// an item that fails or is no browser is skipped, and so is one whose handling throws.
void Search(IShellWindows* windows, const std::function<bool(IWebBrowser2*)>& matches,
            ComPtr<IWebBrowser2>& browser) {
  // A failed count ends the search with Browser untouched; each caller has reset it beforehand.
  LONG count = 0;
  if (FAILED(windows->get_Count(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    try {
      ComPtr<IDispatch> item;
      // An item whose call fails or that comes back null is skipped, so one bad entry does not end
      // the walk.
      if (FAILED(windows->Item(Variant::Int(i).raw(), item.Put())) || !item) continue;
      ComPtr<IWebBrowser2> candidate;
      if (FAILED(item.As(candidate)) || !candidate) continue;
      if (matches(candidate.get())) {
        // The first match wins; later browsers with the same value are never looked at.
        browser = candidate;
        return;
      }
    } catch (const std::exception&) {
      // This browser is skipped; the search goes on.
    }
  }
}

}  // namespace

void FindBrowserByWinId(std::u16string_view winId, ComPtr<IWebBrowser2>& browser) {
  // Cleared first so that every early return and every caught exception leaves nil.
  browser.Reset();
  try {
    ComPtr<IShellWindows> windows = CreateShellWindows();
    // Only the creation is retried, and only once; a second failure returns nil and, unlike the
    // other two searches, sets no desktop flag.
    if (!windows) {
      // The pause of a 1000 ms wait on the program's own process handle, on the
      // platform clock (which tests advance instead of waiting).
      Sleep(1000);
      windows = CreateShellWindows();
    }
    if (!windows) return;
    Search(
        windows.get(), [&](IWebBrowser2* each) { return CarriesWinId(each, winId); }, browser);
  } catch (const std::exception&) {
    browser.Reset();
  }
}

bool CarriesWinId(IWebBrowser2* browser, std::u16string_view winId) {
  // Exact comparison of wide text, without the 8-bit round trip the client-id search uses.
  return PropertyText(browser, u"Pellix_Win_ID") == winId;
}

void FindBrowserByClientId(std::u16string_view clientId, std::u16string_view propName,
                           ComPtr<IWebBrowser2>& browser) {
  browser.Reset();
  try {
    // A blank id (empty, or only blanks once trimmed) or a set flag ends the search before any COM
    // call.
    if (SearchesSwitchedOff() || WideTrim(clientId).empty()) return;
    ComPtr<IShellWindows> windows = CreateShellWindows();
    if (!windows) {
      // From here on every client-id and body search returns nil at once.
      SwitchSearchesOff();
      return;
    }
    // The default name applies only when PropName is empty. The string is built once, and the
    // lambda reads it by reference for each browser.
    std::u16string property(propName.empty() ? u"TOOLBAR_CLIENT_ID" : propName);
    Search(
        windows.get(),
        [&](IWebBrowser2* each) { return ThroughAnsi(PropertyText(each, property)) == clientId; }, browser);
  } catch (const std::exception&) {
    browser.Reset();
  }
}

void FindBrowserByBodyId(std::u16string_view attrName, std::u16string_view value,
                         ComPtr<IWebBrowser2>& browser) {
  browser.Reset();
  try {
    if (SearchesSwitchedOff() || WideTrim(attrName).empty()) return;
    ComPtr<IShellWindows> windows = CreateShellWindows();
    if (!windows) {
      SwitchSearchesOff();
      return;
    }
    Search(
        windows.get(),
        [&](IWebBrowser2* each) {
          // Busy starts as true, so a browser whose state cannot be read counts as busy and is
          // skipped.
          VARIANT_BOOL busy = VARIANT_TRUE;
          if (FAILED(each->get_Busy(&busy)) || busy != VARIANT_FALSE) return false;
          ComPtr<IHTMLElement> body;
          GetDocumentBody(each, body);
          if (!body) return false;
          Variant attribute;
          if (FAILED(body->getAttribute(BString(attrName).get(), 0, attribute.Put()))) return false;
          // Only the attribute side goes through the code page; Value is compared as given.
          return ThroughAnsi(attribute.AsText()) == value;
        },
        browser);
  } catch (const std::exception&) {
    browser.Reset();
  }
}

HWND GetBrowserWindowHandle(IWebBrowser2* browser) {
  SHANDLE_PTR window = 0;
  // Zero for a null browser or a failed read.
  if (browser == nullptr || FAILED(browser->get_HWND(&window))) return 0;
  return static_cast<HWND>(window);
}

void GetDocument3(IWebBrowser2* browser, ComPtr<IHTMLDocument3>& document) {
  document.Reset();
  if (browser == nullptr) return;
  ComPtr<IDispatch> dispatch;
  // Each step that fails leaves Document reset: no document, a document without IHTMLDocument2, or
  // one without IHTMLDocument3.
  if (FAILED(browser->get_Document(dispatch.Put())) || !dispatch) return;
  ComPtr<IHTMLDocument2> document2;
  if (FAILED(dispatch.As(document2)) || !document2) return;
  if (FAILED(document2.As(document))) document.Reset();
}

void GetDocumentTitle(IWebBrowser2* browser, std::u16string& title) {
  title.clear();
  ComPtr<IHTMLDocument3> document;
  GetDocument3(browser, document);
  ComPtr<IHTMLDocument2> document2;
  // The title is read through IHTMLDocument2, reached again from the IHTMLDocument3 that
  // GetDocument3 gave, so each document read passes the same checks.
  if (!document || FAILED(document.As(document2))) return;
  BString text;
  if (SUCCEEDED(document2->get_title(text.Put()))) title = text.Text();
}

void GetDocumentBody(IWebBrowser2* browser, ComPtr<IHTMLElement>& body) {
  body.Reset();
  ComPtr<IHTMLDocument3> document;
  GetDocument3(browser, document);
  ComPtr<IHTMLDocument2> document2;
  if (!document || FAILED(document.As(document2))) return;
  if (FAILED(document2->get_body(body.Put()))) body.Reset();
}

bool ForEachItem(IHTMLElementCollection* collection, const std::function<bool(IDispatch* item)>& visit) {
  LONG length = 0;
  if (collection == nullptr || FAILED(collection->get_length(&length))) return false;
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IDispatch> item;
    // One variant serves as both name and index of the item call. The walk runs to the length read
    // once at the start, so items added meanwhile are not visited.
    Variant index = Variant::Int(i);
    if (FAILED(collection->item(index.raw(), index.raw(), item.Put())) || !item) continue;
    if (!visit(item.get())) break;
  }
  // True means only that the length was read, not that every item was visited.
  return true;
}

ComPtr<IHTMLElementCollection> ElementsByTag(IUnknown* element, std::u16string_view tag) {
  ComPtr<IHTMLElement> container;
  ComPtr<IDispatch> all, tagged;
  // Anything that is not an element, or an element whose all collection cannot be read, gives nil.
  if (element == nullptr || FAILED(element->QueryInterface(IID_IHTMLElement, container.PutVoid())) ||
      FAILED(container->get_all(all.Put())) || !all) {
    return {};
  }
  ComPtr<IHTMLElementCollection> elements = all.As<IHTMLElementCollection>();
  // tags narrows the all collection to one tag name; the result is queried once more for the
  // collection interface.
  if (!elements || FAILED(elements->tags(Variant::Text(tag).raw(), tagged.Put())) || !tagged) return {};
  return tagged.As<IHTMLElementCollection>();
}

namespace {

// True when Holder is Element or stands around it.
bool Holds(IHTMLElement* holder, IHTMLElement* element) {
  // Climbs from Element through its parents, comparing COM identity, so two different interface
  // pointers to one node count as the same. Reaching the top, or a failed parent read, answers
  // false.
  for (ComPtr<IHTMLElement> up(element); up;) {
    if (platform::com::IsSameObject(up.get(), holder)) return true;
    ComPtr<IHTMLElement> parent;
    if (FAILED(up->get_parentElement(parent.Put()))) return false;
    up = parent;
  }
  return false;
}

}  // namespace

bool ReadFormHtml(IHTMLElement* form, std::u16string& html) {
  html.clear();
  if (form == nullptr) return false;
  // Holder starts at the form and only ever climbs. For each element of the form's all collection,
  // it moves up until it stands around that element too, so it ends as the nearest element holding
  // every control. A form left empty in a table, with its inputs in the cells, climbs to the table
  // or higher.
  ComPtr<IHTMLElement> holder(form);
  ComPtr<IDispatch> all;
  if (SUCCEEDED(form->get_all(all.Put())) && all) {
    ForEachItem(all.As<IHTMLElementCollection>().get(), [&](IDispatch* item) {
      ComPtr<IHTMLElement> element = ComPtr<IDispatch>(item).As<IHTMLElement>();
      // When the climb runs out of parents, Holder becomes null. The loop then does nothing for
      // this item or any later one, and the read below fails.
      while (element && holder && !Holds(holder.get(), element.get())) {
        ComPtr<IHTMLElement> parent;
        if (FAILED(holder->get_parentElement(parent.Put()))) parent.Reset();
        holder = parent;
      }
      return true;
    });
  }
  BString text;
  // A null Holder or a failed outerHTML read leaves Html empty and answers false.
  if (!holder || FAILED(holder->get_outerHTML(text.Put()))) return false;
  html = text.Text();
  return true;
}

Variant ReadMark(IHTMLElement* element, std::u16string_view name) {
  // The marks are reached only through the program's own element interface; an element without it
  // gives an empty Variant.
  ComPtr<IProgramElement> marks = ComPtr<IHTMLElement>(element).As<IProgramElement>();
  Variant value;
  if (!marks || FAILED(marks->GetMark(BString(name).get(), value.Put()))) return Variant();
  return value;
}

std::u16string ReadTextMark(IHTMLElement* element, std::u16string_view name) {
  return ReadMark(element, name).StringValue();
}

HRESULT WriteMark(IHTMLElement* element, std::u16string_view name, const Variant& value) {
  if (element == nullptr) return E_POINTER;
  ComPtr<IProgramElement> marks = ComPtr<IHTMLElement>(element).As<IProgramElement>();
  // E_POINTER for a null element, E_NOINTERFACE for an element without the program's interface,
  // else the HRESULT of SetMark.
  return marks ? marks->SetMark(BString(name).get(), value.raw()) : E_NOINTERFACE;
}

bool SeenByPerson(IHTMLElement* element) {
  ComPtr<IProgramElement> program = ComPtr<IHTMLElement>(element).As<IProgramElement>();
  VARIANT_BOOL seen = VARIANT_FALSE;
  // Only an explicit VARIANT_TRUE counts; a failure or any other value reads as not seen.
  return program && SUCCEEDED(program->get_seen(&seen)) && seen == VARIANT_TRUE;
}

std::u16string ElementId(IHTMLElement* element) {
  BString id;
  if (element == nullptr || FAILED(element->get_id(id.Put()))) return {};
  return id.Text();
}

bool ReadInputType(IHTMLElement* element, std::string& type) {
  type.clear();
  // A value that is not a string, such as a missing attribute, answers false rather than giving an
  // empty type.
  Variant value;
  if (element == nullptr || FAILED(element->getAttribute(BString(u"type").get(), 0, value.Put())) ||
      value.type() != VT_BSTR) {
    return false;
  }
  type = LowerAscii8(value.StringValue());
  return true;
}

bool IsTextType(std::string_view type) {
  // Exact, case-sensitive matches. Callers pass the lower-cased text from ReadInputType, so
  // "Email" on the page still matches "email".
  for (std::string_view each : {"text", "email", "tel", "url", "search", "number"}) {
    if (type == each) return true;
  }
  return false;
}

std::string LowerAscii8(std::u16string_view text) {
  // Conversion comes first and lowering second, so only the bytes A to Z change; bytes of
  // non-ASCII characters in the code page are kept.
  std::string out = platform::WideToAnsi(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace formfill
