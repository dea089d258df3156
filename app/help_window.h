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
#include "platform/classlib/controls.h"

class TImage;

// The address of a topic: every "%s" of the template (letter case ignored) becomes the
// topic; an empty template is the program's own help page at the topic's part.
std::u16string HelpAddress(const std::u16string& addressTemplate, const std::u16string& topic);

// Runs the help window on Topic (decimal digits) until it is closed; the exit code.
int RunHelpWindow(const std::string& topic);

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
