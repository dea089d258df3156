// Context help: a window of its own process ("pellix help <topic>") that shows the
// product's help page for a numeric topic in a window of the browser model, and the
// small question-mark pictures of the dialogs that ask the main window for a topic.
//
// The main window finds an open help window by its class "PellixHelpForm" and hands it
// a further topic with the registered message "PellixHelpTopic" (lParam the topic), so
// a second request changes the page instead of starting another process.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/browser/exdisp.h"
#include "platform/classlib/controls.h"
#include "platform/classlib/forms.h"

class TImage;
class TUniButton;
class TUniPanel;

// Topics that name a whole page of the program's own help rather than a part of the
// help page: the help from its start, its questions, and the About page.
inline constexpr long kHelpTopicContents = 1;
inline constexpr long kHelpTopicQuestions = 2;
inline constexpr long kHelpTopicAbout = 3;
// The help page's sections: bookmarks, the form history and their windows; the master
// password, choosing a password, the security level, the master password's settings
// and a forgotten master password.
inline constexpr long kHelpTopicRecords = 2577;
inline constexpr long kHelpTopicMaster = 2612;
inline constexpr long kHelpTopicPassword = 2613;
inline constexpr long kHelpTopicSecurityLevel = 2614;
inline constexpr long kHelpTopicMasterSettings = 2638;
inline constexpr long kHelpTopicForgotten = 2640;

// The address of a topic: a page topic's own page; else every "%s" of the template
// (letter case ignored) becomes the topic, and an empty template is the program's own
// help page at the topic's part.
std::u16string HelpAddress(const std::u16string& addressTemplate, const std::u16string& topic);

// Shows a topic in the help window: the open one, else a help window started anew.
void OpenHelpTopic(long topic);
// The program's end: an open help window closes, as the program's other windows go
// with it.
void CloseHelpWindow();
// The address of a setting (HELP_URL, ABOUT_URL) in the web browser when it names one,
// else the page topic in the help window.
void OpenHelpSetting(const std::u16string& address, long topic);

// Runs the help window on Topic (decimal digits) until it is closed; the exit code.
int RunHelpWindow(const std::string& topic);

// The in-process browser (where Chromium is missing) serves the program's own help
// pages, which it reads from no file.
void ServeHelpPagesInProcess();

// The help window: the page in the browser's window, which fills the window above the
// panel with the Close button (Chromium's window is shown inside it; the in-process
// browser shows none, and the desktop's browser shows the page instead). Escape and
// Close close it, closing frees it, and as the application's main form it ends the
// help process.
class THelpForm : public TForm {
 public:
  explicit THelpForm(TComponent* owner);
  ~THelpForm() override;
  std::string ClassName() const override { return "THelpForm"; }

  // Shows a topic (decimal digits) in the page.
  void ShowTopic(const std::string& topic);
  // The title of the page shown; empty before a page has loaded.
  std::u16string PageTitle() const;

  // The topic shown when the window shows.
  std::string PendingTopic;

 protected:
  // An override, not a hook: while the form is destroyed its window still gets
  // messages, and only virtual dispatch then stops reaching this class.
  void WndProc(TMessage& message) override;
  void CreateParams(TCreateParams& params) override;

 private:
  void ShowPending();
  // Chromium's window of the page into the page's part of the window, or there again;
  // false while it is not there.
  bool FitPage();

  UINT topicMessage_ = 0;
  int fitLooks_ = 0;
  int fitted_ = 0;
  TUniPanel* panel_;
  TUniButton* close_;
  platform::com::ComPtr<IWebBrowser2> browser_;
};

// A help picture: it shows the question mark, lit while the pointer is over it, and a
// click asks the main window for the topic in the picture's Tag.
// Lives as long as the dialog that made it, and no longer than the picture.
class TImageHelp {
 public:
  explicit TImageHelp(TImage& picture);
  ~TImageHelp();
  TImageHelp(const TImageHelp&) = delete;
  TImageHelp& operator=(const TImageHelp&) = delete;
  long Topic() const { return topic_; }

 private:
  void Show(const char* resource);

  TImage& picture_;
  long topic_;
  TWndMethod previousWindowProc_;
};
