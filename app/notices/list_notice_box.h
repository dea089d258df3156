// Tells the user of a list that could not be read with a message box, and asks with
// one whether its backup is to be restored.
#pragma once

#include <string>

#include "data/list_notice.h"

class TListNoticeBox : public TListNotice {
 public:
  void ShowListNotice(const std::u16string& text) override;
  bool AskListQuestion(const std::u16string& text) override;
};
