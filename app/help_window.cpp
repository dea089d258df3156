/*
 * Runs context help in a process of its own and gives dialogs clickable question-mark pictures.
 * RunHelpWindow sets up COM, the language and the help browser's profile, then makes THelpForm its
 * main form and runs it. The form turns a topic into an address with HelpAddress and opens it in
 * an IWebBrowser2 window it creates on first use and reuses after that. While the form is open, a
 * registered message from another window can switch it to a new topic. Closing the form frees it,
 * and its destructor ends the message loop so RunHelpWindow can return. TImageHelp wraps a
 * picture's window procedure to swap its image on hover and post the picture's topic to the main
 * window on a click.
 */
#include "app/help_window.h"

#include <cctype>

#include "app/dialog_launcher.h"
#include "app/form_translation.h"
#include "app/install_actions.h"
#include "app/main_form.h"
#include "app/window_parts.h"
#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "data/app_services.h"
#include "data/data_startup.h"
#include "platform/base/text.h"
#include "platform/browser/default_browser.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/image_control.h"
#include "platform/com/variant.h"
#include "platform/win/atoms.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "support/debug_log.h"
#include "support/help_pages.h"
#include "support/shell.h"
#include "support/translator.h"

namespace {

// The help window's Chromium profile, beside the running program's.
constexpr char kHelpBrowserProfile[] = "help-browser";

// Folds only ASCII A to Z and leaves every other character as it is, so both "%s" and "%S" count
// as the placeholder.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The help window: a Close button below the page, the page in the browser model's
// window. Frees itself when closed; closing ends the help process.
class THelpForm : public TForm {
 public:
  explicit THelpForm(TComponent* owner) : TForm(owner) {
    SetName("HelpForm");
    SetWideControlText(this, u"Pellix - Help");
    SetBounds(0, 0, 782, 521);
    // The same name registers the same message number in every process, so a message posted by the
    // main window's process arrives here under topicMessage_.
    topicMessage_ = RegisterWindowMessageA(kHelpTopicMessage);
    auto* panel = new TUniPanel(this);
    panel->SetName("Panel1");
    panel->SetParent(this);
    panel->SetBounds(0, 480, 782, 41);
    auto* close = new TUniButton(this);
    close->SetName("Button1");
    close->SetParent(panel);
    // Left 782 - 75 - 8 = 699 puts the button's right edge 8 pixels inside the 782-wide panel.
    close->SetBounds(782 - 75 - 8, 8, 75, 25);
    SetWideControlText(close, u"Close");
    close->OnClick = [this](TObject*) { Close(); };
    close->Cancel = true;  // Escape closes the window
    OnShow = [this](TObject*) { ShowPending(); };
    // caFree frees the form on close, and its destructor then ends the application.
    OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  }
  ~THelpForm() override {
    if (browser_) browser_->Quit();
    // Terminate ends the loop in RunHelpWindow, so Run returns and the browser and COM are shut
    // down.
    if (Application != nullptr) Application->Terminate();
  }
  std::string ClassName() const override { return "THelpForm"; }

  std::string PendingTopic;

 protected:
  // An override, not a hook: while the form is destroyed its window still gets
  // messages, and only virtual dispatch then stops reaching this class.
  void WndProc(TMessage& message) override {
    // The registered number is known only at run time, so it is tested here before normal dispatch
    // and cannot be a message-map case. An lParam of 0 brings the window forward without
    // navigating.
    if (message.Msg == topicMessage_) {
      if (message.LParam != 0) Navigate(std::to_string(message.LParam));
      BringWindowToFront(Handle());
      return;
    }
    TForm::WndProc(message);
  }
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    // The fixed class name is what lets another process find this open window by its class.
    params.WinClassName = kHelpFormClass;
    params.ExStyle |= WS_EX_TOPMOST;
  }

 private:
  void ShowPending() {
    // The topic is cleared after use, so a later OnShow does not load the same page again.
    if (PendingTopic.empty()) return;
    Navigate(PendingTopic);
    PendingTopic.clear();
  }
  void Navigate(const std::string& topic) {
    std::u16string addressTemplate;
    // With no Config, or no HELP_ID_URL setting, the template stays empty and HelpAddress falls
    // back to the program's own help page.
    if (Config) Config->ReadString(u"HELP_ID_URL", addressTemplate);
    // Each byte is widened as it stands, which suffices because a topic holds only decimal digits.
    const std::u16string address = HelpAddress(addressTemplate, std::u16string(topic.begin(), topic.end()));
    // The browser window is made on the first navigation and reused for every later topic; if it
    // cannot be made, the request is logged and dropped.
    if (!browser_) browser_ = platform::browser::OpenBrowserWindow();
    if (!browser_) {
      LogError("help: no browser window for the help page");
      return;
    }
    platform::com::Variant url = platform::com::Variant::Text(address);
    platform::com::Variant none;
    browser_->Navigate2(url.get(), none.get(), none.get(), none.get(), none.get());
    browser_->put_Visible(VARIANT_TRUE);
    // The in-process browser shows no page a person can see: the desktop's browser does.
    if (platform::browser::DefaultBrowserKind() == platform::browser::BrowserKind::kInProcess) {
      ShellOpen(platform::WideToAnsi(address));
    }
  }

  UINT topicMessage_ = 0;
  platform::com::ComPtr<IWebBrowser2> browser_;
};

}  // namespace

std::u16string HelpAddress(const std::u16string& addressTemplate, const std::u16string& topic) {
  // For example, the template "help?id=%S" with topic "2612" gives "help?id=2612". A "%" that is
  // last, or followed by anything other than s or S, is copied as it stands.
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

int RunHelpWindow(const std::string& topic) {
  // An empty topic exits with 0 and shows no window.
  if (topic.empty()) return 0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  LoadLanguageSetting();
  // The help browser's profile is named before any browser is installed or opened.
  platform::browser::UseBrowserProfile(kHelpBrowserProfile);
  platform::browser::InstallBrowser();
  TApplication application(nullptr);
  application.SetTitle(platform::WideToAnsi(Translate("Pellix - Help")));
  auto* form = application.CreateForm<THelpForm>();
  TranslateForm(*form);
  // Set before Show, because OnShow is what navigates to the pending topic.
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
  // Posted rather than sent, so the click returns at once and the main window handles the topic
  // later.
  picture_.OnClick = [this](TObject*) { PostToMainWindow(kCmdHelpTopic, static_cast<LPARAM>(topic_)); };
  // The pointer over the picture lights it; pressed, it shows the plain picture.
  picture_.WindowProc = [this](TMessage& message) {
    if (message.Msg == CM_MOUSEENTER) Show("HELP_ICON_OVER");
    if (message.Msg == CM_MOUSELEAVE || message.Msg == WM_LBUTTONDOWN) Show("HELP_ICON");
    // The picture swap only adds to the message handling: every message still reaches the earlier
    // handler.
    previousWindowProc_(message);
  };
}

// Puts back the original procedure, so the picture no longer calls into this object once it is
// gone.
TImageHelp::~TImageHelp() { picture_.WindowProc = previousWindowProc_; }

void TImageHelp::Show(const char* resource) {
  LoadResourcePicture(picture_, resource);
  // Invalidate makes the newly loaded picture repaint.
  picture_.Invalidate();
}
