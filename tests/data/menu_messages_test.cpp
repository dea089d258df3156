/*
 * Checks that menu and navigation message objects start zeroed or empty, and how an object travels
 * to the main window as a number. HandOverMessageObject registers an object and returns an id that
 * ReceiveMessageObject turns back into a shared pointer, once and only for the same type.
 * PostObjectToMainWindow does the handing over and posts the id through the recording shell; a
 * failed post must leave no object registered.
 */
#include "data/menu_messages.h"

#include <gtest/gtest.h>

#include "data/recording_app_services.h"

namespace menu_messages_test {

namespace {

TEST(MenuMessagesTest, ObjectsStartCleared) {
  TObjMenuMessage menu;
  EXPECT_EQ(menu.Command, 0);
  EXPECT_EQ(menu.Param, 0);
  EXPECT_EQ(menu.Param2, 0);
  EXPECT_EQ(menu.BrowserWindow, 0u);
  EXPECT_TRUE(menu.ClientID.empty() && menu.Text1.empty() && menu.Text2.empty());
  TNavigateItem navigate;
  EXPECT_EQ(navigate.IEWin, 0u);
  EXPECT_EQ(navigate.Action, 0);
  EXPECT_FALSE(navigate.Item);
  TMenuEvents events;
  for (const TNotifyEvent& handler : events.Handlers) EXPECT_FALSE(handler);
  TContextMenuEvents context;
  EXPECT_EQ(context.Handlers.size(), 6u);
}

TEST(MenuMessagesTest, AnObjectTravelsAsAnIdAndIsTakenOnceByItsOwnType) {
  auto item = std::make_unique<TMessageItem>();
  item->URL = u"https://shop.example/order";
  TFormListItem field;
  field.Value = u"ann@x.example";
  item->Fields.push_back(field);
  item->Passwords.Add(u"pw");
  LPARAM carried = HandOverMessageObject(std::move(item));
  ASSERT_GT(carried, 0);
  // The id is positive and no larger than an unsigned 32-bit value.
  ASSERT_LE(carried, static_cast<LPARAM>(UINT32_MAX));

  // Another type, an id that was never given and values that cannot be ids get nothing.
  EXPECT_FALSE(ReceiveMessageObject<TObjMenuMessage>(carried));
  // Zero, minus one, an id never handed out, and one just past the 32-bit range.
  for (LPARAM bogus : {LPARAM{0}, LPARAM{-1}, carried + 1000, static_cast<LPARAM>(UINT32_MAX) + 1}) {
    EXPECT_FALSE(ReceiveMessageObject<TMessageItem>(bogus));
  }
  std::shared_ptr<TMessageItem> received = ReceiveMessageObject<TMessageItem>(carried);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->URL, u"https://shop.example/order");
  EXPECT_EQ(received->Fields.at(0).Value, u"ann@x.example");
  EXPECT_EQ(received->Passwords.Strings(0), u"pw");
  // Receiving takes the object out, so the same id yields nothing a second time.
  EXPECT_FALSE(ReceiveMessageObject<TMessageItem>(carried));
}

TEST(MenuMessagesTest, APostThatFailsFreesTheObjectAndOneThatSucceedsHandsItOver) {
  RecordingAppServices shell;
  std::weak_ptr<TObjMenuMessage> watch;
  {
    auto message = std::make_unique<TObjMenuMessage>();
    message->Command = 31;
    shell.postAnswer = true;
    ASSERT_TRUE(PostObjectToMainWindow(9, std::move(message)));
  }
  auto calls = shell.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, 9u);
  // The shell recorded the posted id as the call's argument.
  std::shared_ptr<TObjMenuMessage> taken = ReceiveMessageObject<TObjMenuMessage>(calls[0].argument);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Command, 31);

  std::size_t before = platform::RegisteredObjectCount();
  shell.postAnswer = false;
  auto lost = std::make_unique<TObjMenuMessage>();
  EXPECT_FALSE(PostObjectToMainWindow(9, std::move(lost)));
  // An unchanged count shows that a failed post left nothing registered.
  EXPECT_EQ(platform::RegisteredObjectCount(), before);
  // The id sent with the failed post no longer leads to an object.
  EXPECT_FALSE(ReceiveMessageObject<TObjMenuMessage>(shell.Calls().back().argument));
}

}  // namespace

}  // namespace menu_messages_test
