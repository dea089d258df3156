#include "app/help/help_window.h"

#include <cctype>
#include <memory>
#include <optional>

#include "app/main_window/main_form.h"
#include "app/start/install_actions.h"
#include "app/window_base/dialog_launcher.h"
#include "app/window_base/form_translation.h"
#include "app/window_base/window_parts.h"
#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "data/app_services.h"
#include "data/data_startup.h"
#include "platform/base/text.h"
#include "platform/browser/default_browser.h"
#include "platform/browser/in_process_browser.h"
#include "platform/browser/page_source.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/image_control.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/atoms.h"
#include "platform/win/display.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "support/debug_log.h"
#include "support/help_pages.h"
#include "support/process_version.h"
#include "support/program_paths.h"
#include "support/shell.h"
#include "support/translator.h"

namespace {

// The help window's Chromium profile, beside the running program's.
constexpr char kHelpBrowserProfile[] = "help-browser";
// The window's size, the button panel below the page, and the button's margin.
constexpr int kFormWidth = 782;
constexpr int kFormHeight = 521;
constexpr int kPanelHeight = 41;
constexpr int kButtonTop = 8;
// Chromium's window shows a little after the page is asked for, and the window
// manager lets go of it a little after it is taken: it is fitted into the page's part
// again for a while (twenty seconds at most: a headless Chromium shows none), until
// it has been in place for two seconds.
constexpr UINT_PTR kFitTimer = 1;
constexpr UINT kFitInterval = 250;
constexpr int kFitLooks = 80;
constexpr int kFittedLooks = 8;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The own page a page topic names; empty for the other topics.
std::u16string PageAddress(const std::u16string& topic) {
  const auto is = [&topic](long page) { return topic == platform::AnsiToWide(std::to_string(page)); };
  if (is(kHelpTopicContents)) return HelpPageAddress();
  if (is(kHelpTopicQuestions)) return HelpPageAddress(u"faq");
  if (is(kHelpTopicAbout)) return AboutPageAddress();
  return {};
}

// The help window's own pages for the in-process browser, which reads no files.
class OwnHelpPages : public platform::browser::PageSource {
 public:
  std::optional<std::string> Load(const std::u16string& url) override { return OwnHelpPageText(url); }
};

}  // namespace

THelpForm::THelpForm(TComponent* owner) : TForm(owner) {
  SetName("HelpForm");
  SetWideControlText(this, u"Pellix - Help");
  SetBounds(0, 0, kFormWidth, kFormHeight);
  topicMessage_ = RegisterWindowMessageA(kHelpTopicMessage);
  // The controls' names are the keys of their texts in language packs.
  panel_ = PlaceControl<TUniPanel>(*this, *this, "Panel1",
                                   {0, kFormHeight - kPanelHeight, kFormWidth, kPanelHeight});
  panel_->SetAlign(alBottom);
  close_ = PlaceButton(*this, *panel_, "Button1", u"Close", kFormWidth - 75 - kButtonTop, kButtonTop, mrNone);
  close_->OnClick = [this](TObject*) { Close(); };
  close_->Cancel = true;
  OnShow = [this](TObject*) {
    // The keyboard goes to the window's only control: Escape and Return reach it.
    close_->SetFocus();
    ShowPending();
  };
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
}

THelpForm::~THelpForm() {
  if (HandleAllocated()) KillTimer(Handle(), kFitTimer);
  if (browser_) browser_->Quit();
  if (Application != nullptr && Application->MainForm == this) Application->Terminate();
}

void THelpForm::WndProc(TMessage& message) {
  if (message.Msg == topicMessage_) {
    if (message.LParam != 0) ShowTopic(std::to_string(message.LParam));
    BringWindowToFront(Handle());
    return;
  }
  // Escape closes the window when the window itself has the keyboard (the Close
  // button, when it has it, is the window's Cancel button).
  if (message.Msg == WM_KEYUP && message.WParam == VK_ESCAPE) {
    Close();
    return;
  }
  TForm::WndProc(message);
  if (message.Msg == WM_SIZE) {
    // The button keeps its distance from the panel's right edge.
    close_->SetBounds(panel_->Width() - close_->Width() - kButtonTop, kButtonTop, close_->Width(),
                      close_->Height());
    FitPage();
  } else if (message.Msg == WM_TIMER && message.WParam == kFitTimer) {
    fitted_ = FitPage() ? fitted_ + 1 : 0;
    if (fitted_ >= kFittedLooks || ++fitLooks_ >= kFitLooks) KillTimer(Handle(), kFitTimer);
  }
}

void THelpForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.WinClassName = kHelpFormClass;
  params.ExStyle |= WS_EX_TOPMOST;
}

void THelpForm::ShowPending() {
  if (PendingTopic.empty()) return;
  ShowTopic(PendingTopic);
  PendingTopic.clear();
}

void THelpForm::ShowTopic(const std::string& topic) {
  std::u16string addressTemplate;
  if (Config) Config->ReadString(u"HELP_ID_URL", addressTemplate);
  const std::u16string address = HelpAddress(addressTemplate, std::u16string(topic.begin(), topic.end()));
  if (!browser_) browser_ = platform::browser::OpenBrowserWindow();
  if (!browser_) {
    LogError("help: no browser window for the help page");
    return;
  }
  platform::com::Variant url = platform::com::Variant::Text(address);
  platform::com::Variant none;
  browser_->Navigate2(url.get(), none.get(), none.get(), none.get(), none.get());
  if (platform::browser::DefaultBrowserKind() == platform::browser::BrowserKind::kInProcess) {
    // The in-process browser shows no page a person can see: the desktop's browser does.
    ShellOpen(platform::WideToAnsi(address));
  } else {
    fitLooks_ = 0;
    fitted_ = 0;
    SetTimer(Handle(), kFitTimer, kFitInterval, nullptr);
  }
}

std::u16string THelpForm::PageTitle() const {
  platform::com::BString title;
  if (!browser_ || FAILED(browser_->get_LocationName(title.Put()))) return {};
  return title.Text();
}

bool THelpForm::FitPage() {
  SHANDLE_PTR standIn = 0;
  if (!browser_ || !HandleAllocated() || FAILED(browser_->get_HWND(&standIn))) return false;
  RECT window;
  RECT client;
  GetWindowRect(Handle(), &window);
  GetClientRect(Handle(), &client);
  POINT origin{0, 0};
  ClientToScreen(Handle(), &origin);
  // The page's part of the client area, as a place in the whole window.
  const int left = origin.x - window.left;
  const int top = origin.y - window.top;
  const RECT area{left, top, left + client.right, top + panel_->Top()};
  return platform::win::EmbedShownWindow(Handle(), static_cast<HWND>(standIn), area);
}

void ServeHelpPagesInProcess() {
  platform::browser::InProcessBrowser::Instance().SetPages(std::make_shared<OwnHelpPages>());
}

std::u16string HelpAddress(const std::u16string& addressTemplate, const std::u16string& topic) {
  if (std::u16string page = PageAddress(topic); !page.empty()) return page;
  const std::u16string source = addressTemplate.empty() ? HelpPageAddress(u"topic-%s") : addressTemplate;
  std::u16string address;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == u'%' && i + 1 < source.size() && Lower(source[i + 1]) == u's') {
      address += topic;
      ++i;
    } else {
      address += source[i];
    }
  }
  return address;
}

void OpenHelpTopic(long topic) {
  const HWND help = FindWindowA(kHelpFormClass, nullptr);
  if (help != 0) {
    PostMessageA(help, RegisterWindowMessageA(kHelpTopicMessage), 0, static_cast<LPARAM>(topic));
  } else if (!RunProgram(ProgramFile(), "/help " + std::to_string(topic), SW_SHOW)) {
    LogError("help: the help window could not be started");
  }
}

void CloseHelpWindow() {
  if (const HWND help = FindWindowA(kHelpFormClass, nullptr)) PostMessageA(help, WM_CLOSE, 0, 0);
}

void OpenHelpSetting(const std::u16string& address, long topic) {
  if (address.empty()) {
    OpenHelpTopic(topic);
  } else {
    ShellOpen(platform::WideToAnsi(address));
  }
}

int RunHelpWindow(const std::string& topic) {
  if (topic.empty()) return 0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  LoadLanguageSetting();
  platform::browser::UseBrowserProfile(kHelpBrowserProfile);
  platform::browser::InstallBrowser();
  ServeHelpPagesInProcess();
  TApplication application(nullptr);
  application.SetTitle(platform::WideToAnsi(Translate("Pellix - Help")));
  auto* form = application.CreateForm<THelpForm>();
  TranslateForm(*form);
  form->PendingTopic = topic;
  CenterOnWindow(*form, 0);
  form->Show();
  application.Run();
  platform::browser::CloseBrowser();
  CoUninitialize();
  return 0;
}

TImageHelp::TImageHelp(TImage& picture)
    : picture_(picture), topic_(picture.Tag), previousWindowProc_(picture.WindowProc) {
  Show("HELP_ICON");
  picture_.Cursor = crHandPoint;
  picture_.OnClick = [this](TObject*) { PostToMainWindow(kCmdHelpTopic, static_cast<LPARAM>(topic_)); };
  // The pointer over the picture lights it; pressed, it shows the plain picture.
  picture_.WindowProc = [this](TMessage& message) {
    if (message.Msg == CM_MOUSEENTER) Show("HELP_ICON_OVER");
    if (message.Msg == CM_MOUSELEAVE || message.Msg == WM_LBUTTONDOWN) Show("HELP_ICON");
    previousWindowProc_(message);
  };
}

TImageHelp::~TImageHelp() { picture_.WindowProc = previousWindowProc_; }

void TImageHelp::Show(const char* resource) {
  LoadResourcePicture(picture_, resource);
  picture_.Invalidate();
}
