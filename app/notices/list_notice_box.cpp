/*
 * Both calls show a system message box with no owner window and the translated warning title.
 * AskListQuestion answers true only when Yes is pressed.
 */
#include "app/notices/list_notice_box.h"

#include "platform/win/message_box.h"
#include "support/translator.h"

void TListNoticeBox::ShowListNotice(const std::u16string& text) {
  MessageBoxW(0, text.c_str(), Translate("Pellix - Warning").c_str(), MB_OK | MB_ICONWARNING);
}

bool TListNoticeBox::AskListQuestion(const std::u16string& text) {
  return MessageBoxW(0, text.c_str(), Translate("Pellix - Warning").c_str(), MB_YESNO | MB_ICONWARNING) ==
         IDYES;
}
