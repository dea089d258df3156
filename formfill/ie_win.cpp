/*
 * Watches one browser window and reports what happens in it. Create registers the watcher and
 * derives its window id. Attach marks the browser with properties, records the tab and frame
 * windows, asks the main window for a floating button and connects an event sink whose handlers
 * hold the watcher only weakly. Navigation events take a stored-form request handed over through
 * browser properties. The top frame's document completion, taken once per navigation, hooks
 * password inputs and forms and starts an after-navigation pass, while the element sinks post
 * context-menu and submit commands to the main window. Release flips released_ once, after which
 * every handler does nothing, and cuts every connection.
 */
#include "formfill/ie_win.h"

#include <exception>
#include <utility>

#include "data/app_services.h"
#include "data/menu_messages.h"
#include "formfill/after_navigate.h"
#include "formfill/browser_access.h"
#include "formfill/float_buttons.h"
#include "formfill/form_reading.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/win/window.h"

namespace formfill {
namespace {

using platform::com::BString;
using platform::com::ComPtr;
using platform::com::Variant;

// The text of an event argument (read through a reference).
std::u16string ArgumentText(DISPPARAMS* params, UINT index) {
  VARIANT* argument = platform::com::Argument(params, index);
  Variant text;
  // VariantChangeType also reads a by-reference source, so a BSTR passed by reference still yields
  // its text; a missing or unconvertible argument gives an empty string.
  if (argument == nullptr || FAILED(VariantChangeType(text.get(), argument, 0, VT_BSTR))) return {};
  return text.StringValue();
}

LONG ArgumentLong(DISPPARAMS* params, UINT index) {
  VARIANT* argument = platform::com::Argument(params, index);
  Variant number;
  // The same coercion to VT_I4; 0 stands for a missing or unconvertible argument, so callers
  // cannot tell it from a real 0.
  if (argument == nullptr || FAILED(VariantChangeType(number.get(), argument, 0, VT_I4))) return 0;
  return number.raw().lVal;
}

ComPtr<IDispatch> ArgumentObject(DISPPARAMS* params, UINT index) {
  VARIANT* argument = platform::com::Argument(params, index);
  // Only a direct VT_DISPATCH is accepted, not a by-reference one; anything else gives an empty
  // pointer, which the handlers pass on as a null frame.
  if (argument == nullptr || argument->vt != VT_DISPATCH) return {};
  return ComPtr<IDispatch>(argument->pdispVal);
}

// A browser property as a 32-bit integer; 0 when it is none.
LONG IntegerProperty(IWebBrowser2* browser, std::u16string_view name) {
  Variant value;
  // Any type other than VT_I4 also reads as 0, so a property stored as text counts as absent.
  if (FAILED(browser->GetProperty(BString(name).get(), value.Put())) || value.type() != VT_I4) return 0;
  return value.raw().lVal;
}

// Only web pages get a pass: a blank window, a file or an internal page has nothing
// to fill, and a pass started over a blank window could meet the page loading into it
// next, which gets a pass of its own.
bool IsWebAddress(const std::u16string& url) { return platform::LowerCase(url).rfind(u"http", 0) == 0; }

void PutProperty(IWebBrowser2* browser, std::u16string_view name, const Variant& value) {
  browser->PutProperty(BString(name).get(), value.raw());
}

// Unadvises only when a connection was made (cookie nonzero), then resets point and cookie, so
// calling it again on the same sink does nothing.
void Disconnect(auto& sink) {
  if (sink.point && sink.cookie != 0) sink.point->Unadvise(sink.cookie);
  sink.point.Reset();
  sink.cookie = 0;
}

// Connects Sink to Source's events (dropping its previous connection).
bool Connect(auto& sink, IUnknown* source, const IID& events) {
  // Dropping the old connection first means a sink reused for another element (see HookAll) is
  // never advised on two sources at once; after any later failure the sink stays disconnected with
  // cookie 0.
  Disconnect(sink);
  ComPtr<IConnectionPointContainer> container;
  if (source == nullptr || FAILED(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())))
    return false;
  ComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(events, point.Put())) || !point) return false;
  DWORD cookie = 0;
  if (FAILED(point->Advise(sink.sink.get(), &cookie))) return false;
  // Point and cookie are stored only after Advise succeeds, so Disconnect never unadvises a cookie
  // that was never issued.
  sink.point = point;
  sink.cookie = cookie;
  return true;
}

VARIANT_BOOL Answer(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

void SetBoolResult(VARIANT* result, bool value) {
  if (result == nullptr) return;
  // Frees whatever the caller left in Result before it is overwritten with a VT_BOOL.
  VariantClear(result);
  result->vt = VT_BOOL;
  result->boolVal = Answer(value);
}

}  // namespace

std::u16string HexId(std::uint32_t n) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  // Takes nibbles from the top (shift 28) down to shift 0, so there are always eight digits with
  // leading zeros: 0x1A3 gives "000001A3".
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(n >> shift) & 0xF];
  return text;
}

std::shared_ptr<TIEWin> TIEWin::Create(ComPtr<IWebBrowser2> browser) {
  // The constructor is private so that every watcher lives in a shared_ptr, which weak_from_this
  // in Attach and MakeElementSink relies on.
  std::shared_ptr<TIEWin> watcher(new TIEWin(std::move(browser)));
  // The id exists only after registering, so win_id_ is derived after it: id 0x2F gives
  // "PXID_0000002F".
  watcher->id_ = platform::RegisterObject(watcher);
  watcher->win_id_ = u"PXID_" + HexId(watcher->id_);
  return watcher;
}

TIEWin::TIEWin(ComPtr<IWebBrowser2> browser) : browser_(std::move(browser)) {}

// Release forgets the id too; the destructor covers a watcher that was never released.
TIEWin::~TIEWin() { platform::ForgetObject(id_); }

HWND TIEWin::FrameWnd() const {
  const platform::MutexLock guard(lock_);
  return frame_wnd_;
}

HWND TIEWin::TabWnd() const {
  const platform::MutexLock guard(lock_);
  return tab_wnd_;
}

std::u16string TIEWin::ClientID() const {
  const platform::MutexLock guard(lock_);
  return client_id_;
}

platform::ObjectId TIEWin::FloatForm() const {
  const platform::MutexLock guard(lock_);
  return float_form_;
}

bool TIEWin::Released() const {
  const platform::MutexLock guard(lock_);
  return released_;
}

void TIEWin::Attach() {
  if (!browser_) return;
  try {
    PutProperty(browser_.get(), kWinIdProperty, Variant::Text(win_id_));
    PutProperty(browser_.get(), kWinObjProperty, Variant::Int(static_cast<LONG>(id_)));
    ComPtr<IServiceProvider> services;
    ComPtr<IOleWindow> tab;
    HWND tabWnd = 0;
    // Each step must succeed and the handle must still be a window; otherwise tab_wnd_ stays 0,
    // which Attach later treats as a shown tab.
    if (SUCCEEDED(browser_->QueryInterface(IID_IServiceProvider, services.PutVoid())) && services &&
        SUCCEEDED(services->QueryService(SID_SShellBrowser, IID_IOleWindow, tab.PutVoid())) && tab &&
        SUCCEEDED(tab->GetWindow(&tabWnd)) && IsWindow(tabWnd)) {
      const platform::MutexLock guard(lock_);
      tab_wnd_ = tabWnd;
    }
    SHANDLE_PTR frame = 0;
    if (SUCCEEDED(browser_->get_HWND(&frame))) {
      {
        const platform::MutexLock guard(lock_);
        frame_wnd_ = static_cast<HWND>(frame);
      }
      // Called with lock_ released, since the main window may call back into this watcher; the
      // result is the floating button's object id, 0 when none.
      auto floatForm =
          static_cast<platform::ObjectId>(SendToMainWindow(kCmdCreateFloat, static_cast<LPARAM>(frame)));
      {
        const platform::MutexLock guard(lock_);
        float_form_ = floatForm;
      }
    }

    // The sink is held by the browser's connection point, so its handlers capture only a weak
    // pointer and never keep the watcher alive.
    std::weak_ptr<TIEWin> weak = weak_from_this();
    auto events = platform::com::MakeComObject<platform::com::DispatchObject>(
        std::initializer_list<IID>{DIID_DWebBrowserEvents2});
    // Wraps each handler: it locks the weak pointer, skips a gone or released watcher, and turns
    // any std::exception into S_OK so no C++ exception reaches the browser.
    auto handle = [weak](auto work) {
      return [weak, work](WORD, DISPPARAMS* params, VARIANT*) -> HRESULT {
        std::shared_ptr<TIEWin> self = weak.lock();
        if (!self || self->Released()) return S_OK;
        try {
          work(*self, params);
        } catch (const std::exception&) {
          // Event handlers swallow their errors.
        }
        return S_OK;
      };
    };
    events->AddMember(
        u"BeforeNavigate2", DISPID_BEFORENAVIGATE2,
        handle([](TIEWin& self, DISPPARAMS* params) { self.OnBeforeNavigate2(ArgumentText(params, 1)); }));
    events->AddMember(u"NavigateComplete2", DISPID_NAVIGATECOMPLETE2,
                      handle([](TIEWin& self, DISPPARAMS* params) {
                        self.OnNavigateComplete2(ArgumentObject(params, 0).get(), ArgumentText(params, 1));
                      }));
    events->AddMember(u"DocumentComplete", DISPID_DOCUMENTCOMPLETE,
                      handle([](TIEWin& self, DISPPARAMS* params) {
                        self.OnDocumentComplete(ArgumentObject(params, 0).get(), ArgumentText(params, 1));
                      }));
    events->AddMember(u"WindowStateChanged", DISPID_WINDOWSTATECHANGED,
                      handle([](TIEWin& self, DISPPARAMS* params) {
                        self.OnWindowStateChanged(ArgumentLong(params, 0), ArgumentLong(params, 1));
                      }));
    {
      const platform::MutexLock guard(sinks_lock_);
      // The sink and its connection are stored under sinks_lock_ so that Release, on the watcher
      // thread, cuts them under the same lock.
      browser_events_.sink = ComPtr<IDispatch>(events.get());
      Connect(browser_events_, browser_.get(), DIID_DWebBrowserEvents2);
    }
    // A tab in the background has a hidden window: its button waits for the tab. Read
    // once the events are connected, so that a tab coming to the front meanwhile still
    // brings its button.
    const platform::ObjectId floatForm = FloatForm();
    const HWND tabShown = TabWnd();
    if (floatForm != 0 && FloatButtons())
      FloatButtons()->Bind(floatForm, id_, tabShown == 0 || IsWindowVisible(tabShown));
    // Hooks whatever page is already there; later pages are hooked as they complete.
    HookForms();

    // The && short-circuits: before the first run completes, TakeLoadedBeforeWatched is not called
    // and load_taken_ stays free for the page's own completion event.
    if (FirstRunCompleted.load() && TakeLoadedBeforeWatched()) {
      // A window opened for a stored form may have loaded its page before it was
      // watched: its request is taken now, as the page's completion takes it.
      BString location;
      if (SUCCEEDED(browser_->get_LocationURL(location.Put()))) {
        // A pending action goes through PageCompleted, which takes the request and hooks the page;
        // without one, a web page only gets a pass with no stored form.
        if (IntegerProperty(browser_.get(), kNavActionProperty) != 0) {
          PageCompleted(location.Text());
        } else if (IsWebAddress(location.Text())) {
          StartAfterNavigate(nullptr, 0);
        }
      }
    }
    if (!StandaloneMode.load() && !InprocHostMode.load()) ReadToolbarClientId();
  } catch (const std::exception&) {
    // A watcher that could not be bound whole watches what it could bind.
  }
}

void TIEWin::Release() {
  {
    const platform::MutexLock guard(lock_);
    // released_ flips once, so a second call returns here; from this point every handler ignores
    // its events, even before the sinks are cut.
    if (released_) return;
    released_ = true;
  }
  platform::ForgetObject(id_);
  {
    // Cut under sinks_lock_, the lock HookForms holds while it checks Released.
    const platform::MutexLock guard(sinks_lock_);
    Disconnect(browser_events_);
    for (Sink& sink : input_sinks_) Disconnect(sink);
    for (Sink& sink : form_sinks_) Disconnect(sink);
    input_sinks_.clear();
    form_sinks_.clear();
  }
  FreePasswordContext();
  PreparedValues::Instance().CloseWindow(win_id_);
}

void TIEWin::ReadToolbarClientId() {
  Variant value;
  if (!browser_ || FAILED(browser_->GetProperty(BString(kToolbarClientIdProperty).get(), value.Put())))
    return;
  std::u16string clientId = value.AsText();
  platform::ObjectId floatForm = 0;
  {
    const platform::MutexLock guard(lock_);
    client_id_ = clientId;
    floatForm = float_form_;
  }
  // The id is recorded even when empty; it is forwarded only when nonempty and a floating button
  // exists.
  if (!clientId.empty() && floatForm != 0 && FloatButtons()) FloatButtons()->SetClientID(floatForm, clientId);
}

void TIEWin::PostReleaseFloat() {
  platform::ObjectId floatForm = FloatForm();
  if (floatForm == 0) return;
  // The command carries the button's window handle, not its object id, so the handle is looked up
  // now; with no handle nothing is posted.
  HWND window = FloatButtons() ? FloatButtons()->Handle(floatForm) : 0;
  if (window != 0) PostToMainWindow(kCmdReleaseFloat, static_cast<LPARAM>(window));
}

void TIEWin::NavigateTo(const std::u16string& url) {
  if (!browser_) return;
  Variant address = Variant::Text(url);
  browser_->Navigate2(address.get(), nullptr, nullptr, nullptr, nullptr);
}

void TIEWin::SetPending(std::u16string url, std::shared_ptr<TFormItem> item, std::uint8_t action) {
  // Replaces any earlier request; PageCompleted later consumes it or lets it expire.
  const platform::MutexLock guard(lock_);
  pending_url_ = std::move(url);
  pending_item_ = std::move(item);
  pending_action_ = action;
}

std::shared_ptr<TInputPasswordContext> TIEWin::PasswordContext() const {
  const platform::MutexLock guard(lock_);
  return password_context_;
}

void TIEWin::FreePasswordContext() {
  // dropped is declared before the guard, so it is destroyed after the guard unlocks: the
  // context's destructor runs outside lock_.
  std::shared_ptr<TInputPasswordContext> dropped;
  const platform::MutexLock guard(lock_);
  dropped = std::move(password_context_);
}

std::uint64_t TIEWin::AfterNavThread() const {
  const platform::MutexLock guard(lock_);
  return after_nav_thread_;
}

void TIEWin::ClearAfterNavThread(std::uint64_t pass) {
  const platform::MutexLock guard(lock_);
  // Compared before clearing, so a pass that finishes late cannot erase the number of a newer pass
  // started since.
  if (after_nav_thread_ == pass) after_nav_thread_ = 0;
}

void TIEWin::StartAfterNavigate(std::shared_ptr<TFormItem> item, std::uint8_t action) {
  // Start runs outside lock_; only the returned pass number is stored, replacing the previous one.
  std::uint64_t pass = TAfterNavigateThr::Start(id_, win_id_, std::move(item), action, false);
  const platform::MutexLock guard(lock_);
  after_nav_thread_ = pass;
}

ComPtr<IDispatch> TIEWin::MakeElementSink(DISPID event, const IID& events) {
  std::weak_ptr<TIEWin> weak = weak_from_this();
  auto sink = platform::com::MakeComObject<platform::com::DispatchObject>(std::initializer_list<IID>{events});
  // The member has an empty name and is reached by its DISPID; the boolean written into Result is
  // the event's answer to the browser.
  sink->AddMember(u"", event, [weak, event](WORD, DISPPARAMS* params, VARIANT* result) -> HRESULT {
    std::shared_ptr<TIEWin> self = weak.lock();
    bool answer =
        event == DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU;  // an inactive sink keeps the browser's menu
    if (self && !self->Released()) {
      ComPtr<IHTMLEventObj> eventObj = ArgumentObject(params, 0).As<IHTMLEventObj>();
      if (event == DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU) {
        answer = self->OnPasswordContextMenu(eventObj.get());
      } else {
        ComPtr<IHTMLElement> form;
        // The event's source element is passed on as the form; OnFormSubmit ignores it unless it
        // is a form element.
        if (eventObj && SUCCEEDED(eventObj->get_srcElement(form.Put()))) self->OnFormSubmit(form.get());
        answer = false;
      }
    }
    SetBoolResult(result, answer);
    return S_OK;
  });
  return ComPtr<IDispatch>(sink.get());
}

void TIEWin::HookForms() {
  if (!browser_) return;
  // A page being hooked again ends any password menu left from the page before.
  FreePasswordContext();
  ComPtr<IHTMLDocument3> document;
  GetDocument3(browser_.get(), document);
  if (!document) return;
  const platform::MutexLock guard(sinks_lock_);
  // Checked after taking sinks_lock_, while Release sets the flag before taking it: a hook pass
  // either finishes before Release cuts the sinks or sees the flag and connects nothing.
  if (Released()) return;
  try {
    HookAll(document.get(), u"input", input_sinks_, DISPID_HTMLELEMENTEVENTS2_ONCONTEXTMENU,
            DIID_HTMLInputTextElementEvents2, true);
    HookAll(document.get(), u"form", form_sinks_, DISPID_HTMLFORMELEMENTEVENTS2_ONSUBMIT,
            DIID_HTMLFormElementEvents2, false);
  } catch (const std::exception&) {
    // The pass ends; what was hooked stays hooked.
  }
}

void TIEWin::HookAll(IHTMLDocument3* document, const std::u16string& tag, std::vector<Sink>& sinks,
                     DISPID event, const IID& events, bool passwordsOnly) {
  ComPtr<IHTMLElementCollection> elements;
  if (FAILED(document->getElementsByTagName(BString(tag).get(), elements.Put())) || !elements) return;
  // Sinks are reused by position: the first ones are reconnected to this page's elements, and a
  // new sink is added only when the page has more matching elements than any before; sinks past
  // used are left as they are.
  std::size_t used = 0;
  ForEachItem(elements.get(), [&](IDispatch* item) {
    ComPtr<IHTMLElement> element = ComPtr<IDispatch>(item).As<IHTMLElement>();
    if (passwordsOnly) {
      std::string type;
      // Only inputs whose type reads as "password" are hooked; an element that is not an
      // IHTMLElement, or whose type cannot be read, is skipped.
      if (!element || !ReadInputType(element.get(), type) || type != "password") return true;
    }
    if (used == sinks.size()) sinks.push_back(Sink{MakeElementSink(event, events), {}, 0});
    Connect(sinks[used], item, events);
    ++used;
    return true;
  });
}

void TIEWin::OnBeforeNavigate2(const std::u16string& url) {
  // Any navigation, a frame's included, ends the password menu and may take a request handed over
  // for it.
  FreePasswordContext();
  TakePendingNavigation(url);
}

void TIEWin::OnNavigateComplete2(IDispatch* frame, const std::u16string& url) {
  if (platform::com::IsSameObject(frame, browser_.get())) {
    // The window shows another page: what was prepared for the last one goes with it,
    // and the page's completion is still to come.
    PreparedValues::Instance().DropWindow(win_id_);
    const platform::MutexLock guard(lock_);
    // The count lets TakeLoadedBeforeWatched see that a page began while it read Busy; clearing
    // load_taken_ lets this page's completion be taken once.
    ++navigations_;
    load_taken_ = false;
  }
  TakePendingNavigation(url);
}

bool TIEWin::TakeLoad() {
  const platform::MutexLock guard(lock_);
  // exchange sets the flag and returns its old value: the first caller after a navigation gets
  // true, every later one gets false.
  return !std::exchange(load_taken_, true);
}

bool TIEWin::TakeLoadedBeforeWatched() {
  std::uint64_t navigations = 0;
  {
    const platform::MutexLock guard(lock_);
    navigations = navigations_;
  }
  // A page that started coming meanwhile completes by its own event.
  VARIANT_BOOL busy = VARIANT_TRUE;
  // Read without lock_ held; a failed read counts as busy.
  if (FAILED(browser_->get_Busy(&busy)) || busy != VARIANT_FALSE) return false;
  const platform::MutexLock guard(lock_);
  // A changed count means a new page began and its own event will take it: 3 read before,
  // NavigateComplete2 makes it 4, and 3 != 4 gives false.
  return navigations == navigations_ && !std::exchange(load_taken_, true);
}

void TIEWin::TakePendingNavigation(const std::u16string& url) {
  LONG action = IntegerProperty(browser_.get(), kNavActionProperty);
  if (action == 0) return;
  // The action is cleared before the object id is read, so a request is taken at most once, even
  // when its id is 0 or its item does not match.
  PutProperty(browser_.get(), kNavActionProperty, Variant::Int(0));
  LONG request = IntegerProperty(browser_.get(), kNavObjProperty);
  if (request == 0) return;
  PutProperty(browser_.get(), kNavObjProperty, Variant::Int(0));
  // The opener handed the request over under its id; an id that names no request
  // (unknown, taken already, or forged) is no request.
  std::shared_ptr<TNavigateItem> item =
      platform::TakeObject<TNavigateItem>(static_cast<platform::ObjectId>(request));
  // The request must carry an item for exactly this address; otherwise it is dropped, having
  // already been removed from the registry and the browser.
  if (!item || !item->Item || url != item->Item->URL()) return;
  SetPending(url, item->Item, static_cast<std::uint8_t>(action));
}

void TIEWin::OnDocumentComplete(IDispatch* frame, const std::u16string& url) {
  // A frame's completion is part of its page's load: the page's own completion, which
  // comes last, starts the one pass over it (the page's collections hold no frame's
  // elements), and a pending request waits for it.
  if (!platform::com::IsSameObject(frame, browser_.get()) || !TakeLoad()) return;
  PageCompleted(url);
}

void TIEWin::PageCompleted(const std::u16string& url) {
  FreePasswordContext();
  // A request handed over while the window was not yet watched is still there.
  TakePendingNavigation(url);
  // A non-web page stops here, so a pending request stays until a later page matches it, expires
  // it or SetPending replaces it.
  if (!IsWebAddress(url)) return;
  std::shared_ptr<TFormItem> record;
  std::uint8_t action = 0;
  {
    const platform::MutexLock guard(lock_);
    // With a request pending for address A, a completion at B clears it, while a completion at A
    // takes its item and action.
    if (!pending_url_.empty()) {
      if (url != pending_url_) {
        // The page completing at another address was redirected: the request expires
        // and the page is handled as any other.
        pending_url_.clear();
        pending_item_.reset();
        pending_action_ = 0;
      } else {
        record = pending_item_;
        action = pending_action_;
      }
    }
  }
  // With the fill-and-submit action the page's forms and password inputs are not hooked by this
  // completion.
  if (action != kNavigateFillSubmit) HookForms();
  if (FirstRunCompleted.load()) StartAfterNavigate(record, action);
  const platform::MutexLock guard(lock_);
  // Cleared only if the request still names this address; one set meanwhile by SetPending for
  // another address survives.
  if (pending_url_ == url) {
    pending_url_.clear();
    pending_item_.reset();
    pending_action_ = 0;
  }
}

void TIEWin::OnWindowStateChanged(LONG flags, LONG validMask) {
  platform::ObjectId floatForm = FloatForm();
  if (floatForm == 0) return;
  // When neither bit is set in the mask, the flags say nothing about visibility and are ignored.
  if ((validMask & (OLECMDIDF_WINDOWSTATE_USERVISIBLE_VALID | 1)) == 0) return;
  // The button's state is the main window's to check: read here, it may still show a
  // hide posted a moment ago, and the show that follows would be lost for good.
  if (flags & OLECMDIDF_WINDOWSTATE_USERVISIBLE) {
    // A minimized frame or a disabled floating button gets no show; a hide is posted either way.
    if (!IsIconic(FrameWnd()) && FloatButtonEnabled.load()) PostToMainWindow(kCmdShowFloat, floatForm);
  } else {
    PostToMainWindow(kCmdHideFloat, floatForm);
  }
}

bool TIEWin::OnPasswordContextMenu(IHTMLEventObj* event) {
  try {
    FreePasswordContext();
    ComPtr<IHTMLElement> element;
    // A failed read or a null event leaves element empty, and the context is still built from it.
    if (event != nullptr && FAILED(event->get_srcElement(element.Put()))) element.Reset();
    auto context = std::make_shared<TInputPasswordContext>(element, win_id_, id_);
    // An empty value picks the empty-menu command; otherwise ValueTyped chooses the typed command
    // over the prepared one.
    WPARAM command = context->Value().empty() ? kCmdPasswordMenuEmpty
                     : context->ValueTyped()  ? kCmdPasswordMenuTyped
                                              : kCmdPasswordMenuPrepared;
    {
      const platform::MutexLock guard(lock_);
      // Stored before the post, so the main window finds it through PasswordContext when it
      // handles the command.
      password_context_ = context;
    }
    PostToMainWindow(command, static_cast<LPARAM>(id_));
    // false keeps the browser's menu from showing; an exception answers true, as an inactive sink
    // does.
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

void TIEWin::OnFormSubmit(IHTMLElement* element) {
  ComPtr<IHTMLFormElement> form;
  if (element == nullptr || FAILED(element->QueryInterface(IID_IHTMLFormElement, form.PutVoid())) || !form)
    return;
  BString location;
  if (FAILED(browser_->get_LocationURL(location.Put()))) return;
  auto item = std::make_unique<TMessageItem>();
  // A form whose identity cannot be read is not reported.
  if (!GetFormIdentity(form.get(), item->FormName, item->FormID)) return;
  GetDocumentTitle(browser_.get(), item->Caption);
  item->URL = location.Text();
  item->Sender = id_;
  ReadFormFields(form.get(), &item->Fields, &item->Passwords);
  // A form with neither fields nor passwords, or one IsSkippedForm rejects, is dropped without a
  // message.
  if (item->Fields.empty() && item->Passwords.GetCount() == 0) return;
  if (IsSkippedForm(item->URL, item->FormName, &item->Fields)) return;
  // Ownership of the item moves into the posted message.
  PostObjectToMainWindow(kCmdFormSubmitted, std::move(item));
}

}  // namespace formfill
