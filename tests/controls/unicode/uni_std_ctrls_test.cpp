/*
 * Tests the wide-text standard controls by building them on a fresh form and checking that wide
 * captions, items, hints and password characters survive window re-creation, while the 8-bit views
 * show their lossy forms. The controls are driven in three ways: through library setters, through
 * messages sent straight to their windows, and through the simulated input queue. Each test gets
 * its own application and form from the fixture. Tests that freeze the clock rely on TearDown to
 * release it. Some tests compare pixels or whole pictures rendered with a fixed test font.
 */
#include "controls/unicode/uni_std_ctrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/unicode/uni_ext_ctrls.h"
#include "platform/base/clock.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/hint_window.h"
#include "platform/gdi/picture_compare.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/input_driver.h"
#include "platform/win/keyboard.h"
#include "platform/win/menus.h"

namespace uni_std_ctrls_test {

namespace {

const std::u16string kCyrillic = u"\u0424\u0430\u0439\u043b";  // not in the 8-bit code page
const std::u16string kGreek = u"\u0391\u03b2\u03b3";

class UniStdCtrlsTest : public testing::Test {
 protected:
  // A new application per test keeps windows and focus from one test out of the next. The fixed
  // form bounds keep control positions and captured pictures repeatable.
  void SetUp() override {
    app_ = new TApplication(nullptr);
    form_ = app_->CreateForm<TForm>();
    form_->SetBounds(10, 10, 320, 220);
  }
  // Controls are created with form_ as owner and are never deleted one by one, so deleting the
  // application last is the only cleanup. The clock is released after it so that time frozen by
  // one test does not carry into the next.
  void TearDown() override {
    delete app_;
    platform::test_clock::Release();
  }
  template <typename Control>
  Control* Make(int left = 8, int top = 8) {
    // form_ serves as both owner (constructor) and parent (SetParent). SetBounds keeps the
    // control's default width and height and moves only its origin.
    auto* control = new Control(form_);
    control->SetParent(form_);
    control->SetBounds(left, top, control->Width(), control->Height());
    return control;
  }
  // Types through the window as the keyboard does: the trap hands 8-bit readers the
  // packed character and the system's procedure the wide one.
  static void Type(HWND window, const std::u16string& text) {
    // Each UTF-16 unit goes as its own WM_CHAR, so a surrogate pair would arrive as two messages.
    // SendMessageW runs the handler before returning, so results can be checked right after.
    for (char16_t ch : text) SendMessageW(window, WM_CHAR, ch, 0);
  }
  TApplication* app_ = nullptr;
  TForm* form_ = nullptr;
};

// Each kind keeps a wide caption beside its 8-bit one, before and after its window
// exists and through the window's re-creation; an 8-bit change makes the wide follow.
TEST_F(UniStdCtrlsTest, WideTextsSurviveWindowsAndFollowEightBitChanges) {
  // One entry per control class. The getter and setter are bound to the concrete type, so the loop
  // can run identical checks over differently typed controls held as TControl*.
  struct Kind {
    const char* name;
    std::function<TControl*()> make;
    std::function<std::u16string(TControl*)> get;
    std::function<void(TControl*, const std::u16string&)> set;
  };
  // The typed null pointer only supplies T and is never dereferenced. name and make are left empty
  // here and filled in by add.
  auto caption = [](auto* typed) {
    using T = std::remove_pointer_t<decltype(typed)>;
    return Kind{"", nullptr, [](TControl* c) { return static_cast<T*>(c)->Caption(); },
                [](TControl* c, const std::u16string& v) { static_cast<T*>(c)->SetCaption(v); }};
  };
  std::vector<Kind> kinds;
  // The make lambdas capture the fixture by reference, so Make still works when they run later
  // inside the loop.
  auto add = [&](const char* name, auto* typed, std::function<TControl*()> make) {
    Kind kind = caption(typed);
    kind.name = name;
    kind.make = std::move(make);
    kinds.push_back(kind);
  };
  add("button", static_cast<TUniButton*>(nullptr), [&] { return Make<TUniButton>(); });
  add("check box", static_cast<TUniCheckBox*>(nullptr), [&] { return Make<TUniCheckBox>(); });
  add("radio button", static_cast<TUniRadioButton*>(nullptr), [&] { return Make<TUniRadioButton>(); });
  add("group box", static_cast<TUniGroupBox*>(nullptr), [&] { return Make<TUniGroupBox>(); });
  add("label", static_cast<TUniLabel*>(nullptr), [&] { return Make<TUniLabel>(); });
  add("panel", static_cast<TUniPanel*>(nullptr), [&] { return Make<TUniPanel>(); });
  add("edit", static_cast<TUniEdit*>(nullptr), [&] { return Make<TUniEdit>(); });
  add("combo box", static_cast<TUniComboBox*>(nullptr), [&] { return Make<TUniComboBox>(); });
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TControl* control = kind.make();
    // Setting the wide caption before any window exists must already give the 8-bit Caption its
    // lossy form: the four characters become four '?'.
    kind.set(control, kCyrillic);
    EXPECT_EQ(control->Caption(), "????");
    // Only TWinControl kinds have a window. Handle() creates it, and RecreateWnd destroys and
    // rebuilds it, so the next check proves the wide text outlived the window.
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (windowed != nullptr) {
      EXPECT_TRUE(IsWindowUnicode(windowed->Handle()));
      windowed->RecreateWnd();
    }
    EXPECT_EQ(kind.get(control), kCyrillic);
    // An 8-bit change through the base class replaces the wide text, so the wide getter then
    // returns the widened "plain".
    control->SetCaption("plain");
    EXPECT_EQ(kind.get(control), u"plain");
    kind.set(control, kGreek);
    EXPECT_EQ(kind.get(control), kGreek);
    kind.set(control, u"x" + kCyrillic);  // the same ANSI form as before: still taken
    EXPECT_EQ(kind.get(control), u"x" + kCyrillic);
  }
}

TEST_F(UniStdCtrlsTest, EditTakesWideTypingAndAWidePasswordCharacter) {
  auto* edit = Make<TUniEdit>();
  std::vector<char> pressed;
  int changes = 0;
  edit->OnKeyPress = [&](TObject*, char& key) { pressed.push_back(key); };
  edit->OnChange = [&](TObject*) { ++changes; };
  Type(edit->Handle(), u"a" + kGreek);
  EXPECT_EQ(edit->Text(), u"a" + kGreek);
  // One OnChange per typed character: 'a' plus the three Greek letters gives 4.
  EXPECT_EQ(changes, 4);
  // The 8-bit handler sees 255 for a character beyond the 8-bit range.
  EXPECT_EQ(pressed, (std::vector<char>{'a', '\xFF', '\xFF', '\xFF'}));
  // Selection counts UTF-16 units, so start 1 and length 2 pick the two Greek letters after 'a'.
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), u"\u0391\u03b2");

  // The wide character has no 8-bit form, so the base-class property is expected to report '*'.
  // The window itself must hold the wide character, and re-creation must apply it again without
  // losing the text.
  edit->SetPasswordChar(u'\u25cf');
  EXPECT_EQ(edit->TCustomEdit::PasswordChar(), '*');
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), u'\u25cf');
  edit->RecreateWnd();
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), u'\u25cf');
  EXPECT_EQ(edit->Text(), u"a" + kGreek);
  // Changing the library's character makes the wide one follow.
  edit->TCustomEdit::SetPasswordChar('#');
  EXPECT_EQ(edit->PasswordChar(), u'#');
}

TEST_F(UniStdCtrlsTest, ComboBoxKeepsWideItemsThroughRecreation) {
  auto* combo = Make<TUniComboBox>();
  // In drop-down list style the shown text can only come from the items, so the later Text check
  // proves the index was restored.
  combo->SetStyle(csDropDownList);
  TObject marker;
  combo->Items().Add(u"plain");
  combo->AddItem(kCyrillic, &marker);
  combo->Items().Add(kGreek);
  EXPECT_EQ(combo->AnsiItems().Strings(1), "????");
  // IndexOf compares wide strings, so the Greek item is found at 2 even though its 8-bit form is
  // only question marks.
  EXPECT_EQ(combo->Items().IndexOf(kGreek), 2);
  combo->SetItemIndex(1);
  combo->SetStyle(csDropDown);  // the window is made again
  // ASSERT rather than EXPECT, because the lines after it index item 1.
  ASSERT_EQ(combo->Items().Count(), 3);
  EXPECT_EQ(combo->Items().Strings(1), kCyrillic);
  EXPECT_EQ(combo->Items().Objects(1), &marker);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), kCyrillic);
  EXPECT_TRUE(IsWindowUnicode(combo->EditHandle()));
  // Clearing the items in drop-down style leaves the edit's text as it was.
  combo->Items().Clear();
  EXPECT_EQ(combo->Items().Count(), 0);
  EXPECT_EQ(combo->Text(), kCyrillic);
  // An insert position past the count (5 into an empty list) is expected to raise EOutOfResources.
  EXPECT_THROW(combo->Items().Insert(5, u"x"), EOutOfResources);

  // The user's choice gives the wide text, then Change and Select.
  combo->Items().Add(kGreek);
  std::vector<std::u16string> seen;
  combo->OnChange = [&](TObject*) { seen.push_back(combo->Text()); };
  combo->OnSelect = [&](TObject*) { seen.push_back(u"select"); };
  // Down in the edit moves to the only item. The expected order shows OnChange already reads the
  // new wide text before OnSelect runs.
  SendMessageW(combo->EditHandle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(seen, (std::vector<std::u16string>{kGreek, u"select"}));
}

TEST_F(UniStdCtrlsTest, WideActionsGiveTheirWideCaptionAndHint) {
  auto* action = new TUniAction(form_);
  action->SetWideCaption(kCyrillic);
  action->SetWideHint(kGreek);
  auto* button = Make<TUniButton>();
  auto* box = Make<TUniCheckBox>(8, 40);
  auto* label = Make<TUniLabel>(8, 70);
  // Linking copies the action's wide caption into every control, the label included, and its wide
  // hint into the button.
  button->SetAction(action);
  box->SetAction(action);
  label->SetAction(action);
  EXPECT_EQ(button->Caption(), kCyrillic);
  EXPECT_EQ(box->Caption(), kCyrillic);
  EXPECT_EQ(label->Caption(), kCyrillic);
  EXPECT_EQ(button->Hint(), kGreek);
  EXPECT_FALSE(IsControlCaptionStored(button));  // the action supplies it
  // A later wide caption of the action reaches the linked controls.
  action->SetWideCaption(u"\u03b4");
  EXPECT_EQ(button->Caption(), u"\u03b4");
  EXPECT_EQ(label->Caption(), u"\u03b4");
}

TEST_F(UniStdCtrlsTest, CopiedSelectionStaysWideWhereItCan) {
  auto* source = Make<TUniComboBox>();
  TObject marker;
  source->AddItem(kCyrillic, &marker);
  auto* wide = Make<TUniComboBox>(8, 40);
  auto* plain = Make<TComboBox>(8, 70);
  source->CopySelection(wide);  // nothing chosen: nothing copied
  EXPECT_EQ(wide->Items().Count(), 0);
  source->SetItemIndex(0);
  source->CopySelection(wide);
  // The plain combo receives the 8-bit form of the text but the same object pointer as the wide
  // one.
  source->CopySelection(plain);
  EXPECT_EQ(wide->Items().Strings(0), kCyrillic);
  EXPECT_EQ(wide->Items().Objects(0), &marker);
  EXPECT_EQ(plain->Items().Strings(0), "????");
  EXPECT_EQ(plain->Items().Objects(0), &marker);
}

TEST_F(UniStdCtrlsTest, DropDownListSearchesWhatIsTypedWithinTheDelay) {
  // Frozen time lets Advance step it by exact amounts. TearDown releases it.
  platform::test_clock::Freeze(100000, 0);
  auto* combo = Make<TUniComboBox>();
  combo->SetStyle(csDropDownList);
  for (const char16_t* item :
       {u"banana", u"\u0431\u0435\u043b\u044b\u0439", u"\u0431\u0443\u043a", u"bread"}) {
    combo->Items().Add(item);
  }
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  HWND handle = combo->Handle();
  // The first letter matches item 1, the first item starting with it. The second letter narrows
  // the match to item 2. Each move fires OnChange, hence 2.
  Type(handle, u"\u0431\u0443");  // two letters in quick succession
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->Text(), u"\u0431\u0443\u043a");
  EXPECT_EQ(changes, 2);
  // The test expects 1250 ms to end the search, so "b" starts afresh and matches "banana" at 0.
  platform::test_clock::Advance(1250);
  Type(handle, u"b");  // a new search
  EXPECT_EQ(combo->ItemIndex(), 0);
  // 100 ms is within the delay, so "r" extends the search to "br" and matches "bread" at 3.
  platform::test_clock::Advance(100);
  Type(handle, u"r");
  EXPECT_EQ(combo->ItemIndex(), 3);
  Type(handle, u"z");  // no item: the search leaves the choice alone
  EXPECT_EQ(combo->ItemIndex(), 3);
}

TEST_F(UniStdCtrlsTest, DropDownCompletesTheTypedText) {
  auto* combo = Make<TUniComboBox>();
  combo->Items().Add(u"Deutschland");
  combo->Items().Add(u"\u00d6sterreich");
  combo->AutoDropDown = true;
  HWND edit = combo->EditHandle();
  // The lower-case typed letters match the item starting with the upper-case letter, so matching
  // ignores case. The typed part keeps its own case and the rest comes from the item. The 8
  // completed units after the 2 typed ones are selected, so further typing replaces them.
  Type(edit, u"\u00f6s");
  EXPECT_EQ(combo->Text(), u"\u00f6sterreich");
  EXPECT_EQ(combo->SelStart(), 2);
  EXPECT_EQ(combo->SelLength(), 8);
  EXPECT_EQ(combo->SelText(), u"terreich");
  EXPECT_TRUE(combo->DroppedDown());
  // Return closes the list instead of reaching the edit.
  SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), u"\u00f6sterreich");
}

TEST_F(UniStdCtrlsTest, WideHotKeysAct) {
  const WORD hotKey = u'\u0444';  // the first letter of kCyrillic, lower case
  auto* button = Make<TUniButton>();
  button->SetCaption(u"&" + kCyrillic);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  auto* box = Make<TUniCheckBox>(8, 40);
  box->SetCaption(u"&\u03b2eta");
  auto* group = Make<TUniGroupBox>(8, 70);
  group->SetCaption(u"&\u0391lpha");
  auto* inside = new TUniEdit(form_);
  inside->SetParent(group);
  auto* label = Make<TUniLabel>(150, 8);
  label->SetCaption(u"&\u0434ata");
  auto* target = Make<TUniEdit>(150, 40);
  label->SetFocusControl(target);
  form_->Show();

  // CM_DIALOGCHAR returns 1 when a control took the key. The lower-case key matches the upper-case
  // hot-key letter of the button, which clicks.
  EXPECT_EQ(form_->Perform(CM_DIALOGCHAR, hotKey, 0), 1);
  EXPECT_EQ(clicks, 1);
  // Upper-case Beta matches the check box's lower-case hot key: the box gets focus and toggles to
  // checked.
  EXPECT_EQ(form_->Perform(CM_DIALOGCHAR, u'\u0392', 0), 1);
  EXPECT_TRUE(box->Focused());
  EXPECT_TRUE(box->Checked());
  // The group box has no focus of its own, so its hot key focuses its child edit.
  EXPECT_EQ(form_->Perform(CM_DIALOGCHAR, u'\u03b1', 0), 1);
  EXPECT_TRUE(inside->Focused());
  // Sent to the label itself; the label hands focus to its FocusControl.
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, u'\u0414', 0), 1);
  EXPECT_TRUE(target->Focused());
  EXPECT_EQ(form_->Perform(CM_DIALOGCHAR, u'q', 0), 0);
  // A disabled button ignores its hot key: the result is 0 and clicks stays 1.
  button->SetEnabled(false);
  EXPECT_EQ(form_->Perform(CM_DIALOGCHAR, hotKey, 0), 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UniStdCtrlsTest, LabelMeasuresAndShortensItsWideText) {
  auto* label = Make<TUniLabel>();
  label->Font().SetName("Pellix Test Fixed");
  // An empty caption still gives a positive height, taken as the one-line reference.
  label->SetCaption(u"");
  int line = label->Height();
  EXPECT_GT(line, 0);  // an empty label keeps one line's height
  // A lone '&' is only a hot-key marker with nothing to show, so the height stays one line.
  label->SetCaption(u"&");
  EXPECT_EQ(label->Height(), line);
  // Nine characters in a fixed-width font against two must measure wider.
  label->SetCaption(kCyrillic + u" " + kCyrillic);
  int wide = label->Width();
  label->SetCaption(u"ab");
  EXPECT_GT(wide, label->Width());
}

TEST_F(UniStdCtrlsTest, CommonDialogRunsModallyAndHearsItsWindow) {
  // Execute is made trivial only so the class can be instantiated; the test drives TaskModalDialog
  // directly.
  class Dialog : public TUniCommonDialog {
   public:
    using TUniCommonDialog::TUniCommonDialog;
    bool Execute() override { return false; }
  };
  Dialog dialog(nullptr);
  std::vector<std::string> events;
  dialog.OnShow = [&](TObject*) { events.push_back("show"); };
  dialog.OnClose = [&](TObject*) { events.push_back("close"); };
  form_->Show();
  int seven = 7;
  // TaskModalDialog passes the data pointer to the function and returns its result. While the
  // function runs, UniCreationDialog points at the dialog and the form is disabled; afterwards
  // both are restored.
  BOOL answer = dialog.TaskModalDialog(
      [&](void* data) -> BOOL {
        EXPECT_EQ(UniCreationDialog, &dialog);
        EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
        HWND window = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        // After HookWindow, WM_INITDIALOG fires OnShow and destroying the window fires OnClose.
        // The handle is back to 0 once the call returns.
        dialog.HookWindow(window);
        SendMessageA(window, WM_INITDIALOG, 0, 0);
        DestroyWindow(window);
        return *static_cast<int*>(data) == 7;
      },
      &seven);
  EXPECT_TRUE(answer);
  EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
  EXPECT_EQ(dialog.Handle(), 0u);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  EXPECT_EQ(UniCreationDialog, nullptr);

  // A help request with a help context cannot be served here and says so.
  std::string reported;
  app_->OnException = [&](TObject*, const Exception& error) { reported = error.Message(); };
  // A message carrying the registered common-dialog help id.
  TMessage help{CommDlgHelpMessage(), 0, 0, 0};
  // With HelpContext 0 the hook does not claim the message. With 12 it claims it and reports an
  // error through the application's OnException, whose text contains the context number.
  EXPECT_FALSE(dialog.MessageHook(help));
  dialog.HelpContext = 12;
  EXPECT_TRUE(dialog.MessageHook(help));
  EXPECT_NE(reported.find("12"), std::string::npos);
}

// The mouse and keyboard as a user works them, through the system's input queue.
TEST_F(UniStdCtrlsTest, UserWorksTheControlsWithMouseAndKeyboard) {
  namespace input = platform::input_driver;
  auto* edit = Make<TUniEdit>(8, 8);
  auto* button = Make<TUniButton>(8, 40);
  button->SetCaption(kCyrillic);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  auto* box = Make<TUniCheckBox>(8, 70);
  auto* combo = Make<TUniComboBox>(150, 8);
  combo->SetStyle(csDropDownList);
  for (const std::u16string& item : {kGreek, kCyrillic, std::u16string(u"plain")}) combo->Items().Add(item);
  std::vector<std::u16string> chosen;
  combo->OnSelect = [&](TObject*) { chosen.push_back(combo->Text()); };
  form_->Show();
  // Draining the queue first finishes showing and activation before any clicks.
  input::RunPending();

  input::Click(edit->Handle(), 5, 5, VK_LBUTTON);
  input::Type(u"a" + kGreek);
  input::Key(VK_LEFT);
  // The caret ends after the last Greek letter. Left moves it before that letter, and Backspace
  // deletes the one before, leaving "a", Alpha, gamma.
  input::Key(VK_BACK);
  input::RunPending();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->Text(), u"a\u0391\u03b3");

  input::Click(button->Handle(), 5, 5, VK_LBUTTON);
  // The click and then Space on the focused button each click it: 2.
  input::Key(VK_SPACE);
  input::RunPending();
  EXPECT_EQ(clicks, 2);

  // The click checks the box; Space on the now focused box unchecks it.
  input::Click(box->Handle(), 3, 3, VK_LBUTTON);
  input::RunPending();
  EXPECT_TRUE(box->Checked());
  input::Key(VK_SPACE);
  input::RunPending();
  EXPECT_FALSE(box->Checked());

  // Alt with the hot key of a caption clicks its button.
  button->SetCaption(u"&Save \u0444");
  // Alt+S matches the '&S' of the new caption, giving the third click.
  input::Chord({VK_MENU, 'S'});
  input::RunPending();
  EXPECT_EQ(clicks, 3);

  input::Click(combo->Handle(), 5, 5, VK_LBUTTON);
  input::RunPending();
  ASSERT_TRUE(combo->DroppedDown());
  int row = combo->ItemHeight();
  // y = 1 + row + row/2 is the middle of the second row, counted from 1 pixel down: the Cyrillic
  // item. Picking it closes the list, Down then moves to "plain", and each fires OnSelect.
  input::Click(combo->ListHandle(), 5, 1 + row + row / 2, VK_LBUTTON);
  input::RunPending();
  EXPECT_FALSE(combo->DroppedDown());
  input::Key(VK_DOWN);
  input::RunPending();
  EXPECT_EQ(chosen, (std::vector<std::u16string>{kCyrillic, u"plain"}));
}

// The keyboard moves wide text between the wide edits through the clipboard, and Tab
// moves the focus between the wide controls in tab order; a wide password stays put.
TEST_F(UniStdCtrlsTest, ClipboardKeysAndTabWorkInWideEdits) {
  namespace input = platform::input_driver;
  auto* from = Make<TUniEdit>(8, 8);
  auto* to = Make<TUniEdit>(8, 40);
  auto* password = Make<TUniEdit>(8, 70);
  auto* button = Make<TUniButton>(150, 8);
  // Tab order becomes to, from, password, button, so Shift+Tab from "from" lands on "to".
  to->SetTabOrder(0);
  password->SetPasswordChar(u'\u25cf');
  password->SetText(u"secret");
  form_->Show();
  input::RunPending();
  from->SetText(u"x" + kCyrillic);
  from->SetFocus();
  // Selects everything after the leading 'x', so the cut leaves "x".
  SendMessageW(from->Handle(), EM_SETSEL, 1, -1);
  input::Chord({VK_CONTROL, 'X'});
  input::Chord({VK_SHIFT, VK_TAB});  // back to the edit first in tab order
  // Two pastes of the cut text give it twice.
  input::Chord({VK_CONTROL, 'V'});
  input::Chord({VK_CONTROL, 'V'});
  input::RunPending();
  EXPECT_TRUE(to->Focused());
  EXPECT_EQ(from->Text(), u"x");
  EXPECT_EQ(to->Text(), kCyrillic + kCyrillic);

  password->SetFocus();
  SendMessageW(password->Handle(), EM_SETSEL, 0, -1);
  // Copy from the password edit is expected to leave the clipboard alone, so the paste below still
  // yields the earlier cut text once, replacing all of to's text.
  input::Chord({VK_CONTROL, 'C'});
  input::Key(VK_TAB);
  input::RunPending();
  EXPECT_TRUE(button->Focused());
  to->SetFocus();
  SendMessageW(to->Handle(), EM_SETSEL, 0, -1);
  input::Chord({VK_CONTROL, 'V'});
  input::RunPending();
  EXPECT_EQ(to->Text(), kCyrillic);
}

TEST_F(UniStdCtrlsTest, OwnerDrawnComboBoxDrawsItsWideItems) {
  auto* combo = Make<TUniComboBox>();
  combo->SetStyle(csOwnerDrawFixed);
  combo->Font().SetName("Pellix Test Fixed");
  for (const std::u16string& item : {kGreek, kCyrillic}) combo->Items().Add(item);
  combo->SetItemIndex(1);
  // A defaulted == lets vectors of draw records be compared directly.
  struct Drawn {
    int index;
    UINT state;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> drawn;
  combo->OnDrawItem = [&](TWinControl*, int index, const RECT&, UINT state) {
    drawn.push_back({index, state});
  };
  form_->Show();
  app_->ProcessMessages();
  ASSERT_FALSE(drawn.empty());
  // Before the list opens, the last draw is the selection field showing item 1.
  EXPECT_EQ(drawn.back(), (Drawn{1, ODS_COMBOBOXEDIT}));  // the selection field
  drawn.clear();
  combo->SetDroppedDown(true);
  UpdateWindow(combo->ListHandle());
  // Opening the list draws each row once, with only the chosen row 1 marked selected.
  EXPECT_EQ(drawn, (std::vector<Drawn>{{0, 0}, {1, ODS_SELECTED}}));

  // Without a handler the wide item text is drawn on the item's colour.
  combo->OnDrawItem = nullptr;
  InvalidateRect(combo->ListHandle(), nullptr, TRUE);
  UpdateWindow(combo->ListHandle());
  auto picture = platform::gdi::WindowPicture(combo->ListHandle());
  ASSERT_TRUE(picture);
  int row = combo->ItemHeight();
  // Counts pixels in columns 2..39 of one row that differ from the background. The colour is
  // packed as 0xBBGGRR, the layout ColorToRGB returns.
  auto inked = [&](int top, int background) {
    int count = 0;
    for (int y = top; y < top + row; ++y) {
      for (int x = 2; x < 40; ++x) {
        auto p = pellix_test::PixelOf(*picture, x, y);
        if ((p.r | p.g << 8 | p.b << 16) != background) ++count;
      }
    }
    return count;
  };
  // Text shows on white in row 0 and on the highlight colour in the selected row 1.
  EXPECT_GT(inked(1, 0xFFFFFF), 0);
  EXPECT_GT(inked(1 + row, static_cast<int>(ColorToRGB(clHighlight))), 0);
}

TEST_F(UniStdCtrlsTest, GraphicControlsHandTheHintWindowTheirWideHint) {
  auto* label = Make<TUniLabel>();
  label->SetHint(kCyrillic + u"|long part");
  auto* shape = Make<TUniShape>(8, 40);
  shape->SetHint(kGreek);
  for (TControl* control : std::vector<TControl*>{label, shape}) {
    THintInfo info;
    info.HintControl = control;
    info.HintWindowClass = &THintWindow::Class();
    // CM_HINTSHOW replaces the hint window class with the wide one and points HintData at the info
    // record itself, marked as wide.
    control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.HintWindowClass, &TUniCustomHintWindow::Class());
    EXPECT_EQ(info.HintData, &info);
    EXPECT_TRUE(IsWideHintData(info.HintData));
  }
  THintInfo info;
  info.HintControl = label;
  info.HintWindowClass = &THintWindow::Class();
  label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  // HintStr gets the 8-bit form of the short part before '|'. The wide short part is recovered
  // from HintData.
  EXPECT_EQ(info.HintStr, "????");
  EXPECT_EQ(GetWideHintFromHintData(info.HintStr, info.HintData), kCyrillic);
}

TEST_F(UniStdCtrlsTest, PanelBevelsAndGroupBoxPicture) {
  form_->SetColor(clBtnFace);
  form_->SetBounds(10, 10, 200, 120);
  auto* raised = Make<TUniPanel>();
  raised->SetBounds(4, 4, 90, 30);
  raised->Font().SetName("Pellix Test Fixed");
  raised->SetCaption(u"\u03b1\u03b2");
  auto* lowered = Make<TUniPanel>();
  lowered->SetBounds(100, 4, 90, 30);
  lowered->SetBevelOuter(bvLowered);
  lowered->SetBevelInner(bvRaised);
  lowered->SetBevelWidth(2);
  lowered->SetAlignment(taLeftJustify);
  auto* group = Make<TUniGroupBox>();
  group->SetBounds(4, 40, 110, 60);
  group->Font().SetName("Pellix Test Fixed");
  group->SetCaption(kCyrillic);
  auto* check = new TUniCheckBox(form_);
  check->SetParent(group);
  check->SetBounds(8, 20, 90, 17);
  check->Font().SetName("Pellix Test Fixed");
  check->SetCaption(u"\u03b2");
  check->SetChecked(true);
  auto* shape = Make<TUniShape>();
  shape->SetBounds(130, 50, 30, 20);
  shape->Brush().SetColor(clRed);
  shape->Pen().SetColor(clBlue);
  form_->Show();
  app_->ProcessMessages();
  auto picture = platform::gdi::WindowPicture(form_->Handle());
  ASSERT_TRUE(picture);
  // An empty result means the capture matched the stored picture.
  EXPECT_EQ(pellix_test::CompareWithExpected(*picture, "uni_panels_and_group_box.png", 0), "");
}

}  // namespace

}  // namespace uni_std_ctrls_test
