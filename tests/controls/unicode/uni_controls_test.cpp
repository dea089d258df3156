/*
 * Checks the Unicode layer's control helpers: wide captions and hints kept beside the class
 * library's 8-bit text, wide WM_CHAR handling, and wide canvas text. A window class registered
 * once per suite records every WM_CHAR that reaches it. The test controls record what the class
 * library's Dispatch sees. Comparing the two lists shows what each side received. Each test gets a
 * fresh application and form from SetUp, and TearDown deletes the application.
 */
#include "controls/unicode/uni_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/unicode/uni_system.h"
#include "platform/classlib/forms.h"

namespace uni_controls_test {

namespace {

// A global is needed because the window procedure is a plain function with no object behind it.
// SetUp clears it, so each test starts with an empty list.
std::vector<WPARAM> g_system_chars;

// Stands in for a system control class: records the characters it gets.
LRESULT SystemEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_CHAR is recorded. Every message, including WM_CHAR, still goes on to default handling,
  // so the window otherwise behaves normally.
  if (message == WM_CHAR) g_system_chars.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// A wide windowed control as the Unicode layer's controls are built.
class TUniBox : public TWinControl {
 public:
  explicit TUniBox(TComponent* owner) : TWinControl(owner) {}
  std::string ClassName() const override { return "TUniBox"; }
  // Holds each WM_CHAR wParam as the class library's Dispatch receives it, before the base class
  // passes it on. A test compares this list with g_system_chars.
  std::vector<WPARAM> libraryChars;
  // Counts CM_TEXTCHANGED notifications, so a test can tell whether a wide text change was
  // announced to the class library.
  int textChanges = 0;
  void Dispatch(TMessage& message) override {
    if (message.Msg == WM_CHAR) libraryChars.push_back(message.WParam);
    if (message.Msg == CM_TEXTCHANGED) ++textChanges;
    TWinControl::Dispatch(message);
  }

 protected:
  void CreateWindowHandle(const TCreateParams& params) override {
    // The handle is made through the Unicode layer on the registered recording class, so the
    // window is a wide one; the first test checks this with IsWindowUnicode.
    CreateUnicodeHandle(this, params, u"UniTestEdit");
  }
};

// A graphic control has no window handle, so its wide caption cannot live in a window. The
// GraphicControlsKeepWideCaptionsInTheirHelper test checks that it is held by a helper.
class TUniLabel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int textChanges = 0;
  void Dispatch(TMessage& message) override {
    if (message.Msg == CM_TEXTCHANGED) ++textChanges;
    TGraphicControl::Dispatch(message);
  }
};

class UniControlsTest : public testing::Test {
 protected:
  // This runs once for the suite and must finish before any box creates its handle. The return
  // value of RegisterClassW is not checked.
  static void SetUpTestSuite() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SystemEditProc;
    wc.lpszClassName = u"UniTestEdit";
    wc.hInstance = HInstance;
    RegisterClassW(&wc);
  }
  void SetUp() override {
    app_ = new TApplication(nullptr);
    form_ = app_->CreateForm<TForm>();
    g_system_chars.clear();
  }
  void TearDown() override { delete app_; }
  // Setting a parent and bounds lets the box create its handle on demand the first time Handle()
  // is called.
  TUniBox* MakeBox() {
    auto* box = new TUniBox(form_);
    box->SetParent(form_);
    box->SetBounds(0, 0, 50, 20);
    return box;
  }
  TApplication* app_ = nullptr;
  TForm* form_ = nullptr;
};

// Six characters with no 8-bit form, so the ANSI conversion gives six "?" characters.
const std::u16string kRussian = u"\u041f\u0440\u0438\u0432\u0435\u0442";  // not in the 8-bit code page

TEST_F(UniControlsTest, WideCaptionBeforeTheWindowAppearsAndSurvivesRecreation) {
  auto* box = new TUniBox(form_);
  // The text is set before the box has a parent, so no window exists yet. The layer must hold the
  // wide text and apply it when the handle is created.
  SetWideControlText(box, kRussian);
  EXPECT_EQ(box->Caption(), "??????");  // the 8-bit caption is the ANSI form
  box->SetParent(form_);
  HWND first = box->Handle();
  EXPECT_TRUE(IsWindowUnicode(first));
  EXPECT_EQ(GetWideControlText(box), kRussian);
  char16_t text[16];
  GetWindowTextW(first, text, 16);
  EXPECT_EQ(std::u16string(text), kRussian);
  // RecreateWnd destroys the window and makes a new one. The wide text must be carried across, and
  // the new handle must still map back to the box.
  box->RecreateWnd();
  EXPECT_NE(box->Handle(), first);
  EXPECT_EQ(GetWideControlText(box), kRussian);
  EXPECT_EQ(TWinControl::FindControl(box->Handle()), box);
}

TEST_F(UniControlsTest, EightBitChangesFromTheClassLibraryReachTheWideText) {
  auto* box = MakeBox();
  SetWideControlText(box, kRussian);
  // A change on the 8-bit side replaces the wide text outright, even though the wide text held
  // characters the 8-bit form lost.
  box->SetCaption("Plain");
  EXPECT_EQ(GetWideControlText(box), u"Plain");
  EXPECT_EQ(box->Caption(), "Plain");
  int before = box->textChanges;
  // The character after "Caf" exists in the 8-bit code page, so the 8-bit caption keeps it as byte
  // 0xE9. The change raises exactly one text-changed notification.
  SetWideControlText(box, u"Caf\u00e9");
  EXPECT_EQ(box->textChanges, before + 1);
  EXPECT_EQ(box->Caption(), "Caf\xe9");
}

TEST_F(UniControlsTest, GraphicControlsKeepWideCaptionsInTheirHelper) {
  auto* label = new TUniLabel(form_);
  SetWideControlText(label, kRussian);
  EXPECT_EQ(GetWideControlText(label), kRussian);
  EXPECT_EQ(label->Caption(), "??????");
  // Another wide text with the same ANSI form still tells the label it changed.
  int before = label->textChanges;
  SetWideControlText(label, u"\u0410\u0411\u0412\u0413\u0414\u0415");
  EXPECT_GT(label->textChanges, before);
  EXPECT_EQ(GetWideControlText(label), u"\u0410\u0411\u0412\u0413\u0414\u0415");
  // The class library changing the 8-bit caption wins over the stale wide copy.
  label->SetCaption("Other");
  EXPECT_EQ(GetWideControlText(label), u"Other");
  EXPECT_NE(TWideControlHelper::Find(label), nullptr);
  delete label;  // its helper goes with it
}

TEST_F(UniControlsTest, WideCharactersReachTheLibraryAs255AndTheSystemWhole) {
  auto* box = MakeBox();
  // 0x0416 is above 255. The library sees the low word 255 with the wide code in the high word,
  // MAKELONG(255, 0x0416), while the system class gets 0x0416 unchanged. The value 'a' passes
  // unchanged to both sides.
  SendMessageW(box->Handle(), WM_CHAR, 0x0416, 0);
  SendMessageW(box->Handle(), WM_CHAR, u'a', 0);
  EXPECT_EQ(box->libraryChars, (std::vector<WPARAM>{MAKELONG(255, 0x0416), u'a'}));
  EXPECT_EQ(g_system_chars, (std::vector<WPARAM>{0x0416, u'a'}));
}

TEST_F(UniControlsTest, WmCharHelpersRoundTrip) {
  struct Case {
    WPARAM in;
    WPARAM safe;
    char16_t wide;
  };
  const Case cases[] = {
      {0x41, 0x41, u'A'}, {0xFF, 0xFF, u'\u00ff'}, {0x20AC, MAKELONG(255, 0x20AC), u'\u20ac'}};
  for (const auto& c : cases) {
    TMessage m{WM_CHAR, c.in, 0, 0};
    // Packing the character, reading it back, restoring it and then setting it again must each
    // give the expected value, so the four helpers agree in both directions.
    MakeWMCharMsgSafeForAnsi(m);
    EXPECT_EQ(m.WParam, c.safe);
    EXPECT_EQ(GetWideCharFromWMCharMsg(m), c.wide);
    RestoreWMCharMsg(m);
    EXPECT_EQ(m.WParam, c.in);
    SetWideCharForWMCharMsg(m, c.wide);
    EXPECT_EQ(m.WParam, c.safe);
  }
}

TEST_F(UniControlsTest, HintsSplitAndComeFromParents) {
  auto* box = MakeBox();
  // The box has no hint of its own, so WideGetHint falls back to its parent's. The short hint is
  // the part before the bar and the long hint is the part after it. With no bar, the long hint is
  // the whole string.
  SetWideControlHint(form_, u"Short \u0416|Long \u0416 text");
  EXPECT_EQ(WideGetHint(box), u"Short \u0416|Long \u0416 text");
  EXPECT_EQ(WideGetShortHint(WideGetHint(box)), u"Short \u0416");
  EXPECT_EQ(WideGetLongHint(WideGetHint(box)), u"Long \u0416 text");
  EXPECT_EQ(WideGetLongHint(u"no bar"), u"no bar");
  SetWideControlHint(box, u"Own");
  EXPECT_EQ(WideGetHint(box), u"Own");
  EXPECT_TRUE(IsHintStored(box));
}

TEST_F(UniControlsTest, HooksAboveTheTrapStayInOnePieceAcrossRecreation) {
  auto* box = MakeBox();
  box->HandleNeeded();
  int seen = 0;
  // The hook captures the handler below it by value and chains to it. After RecreateWnd, one
  // WM_USER must be counted exactly once. A WM_CHAR must still reach the system class whole, which
  // shows the layer is still beneath the hook.
  TWndMethod below = box->WindowProc;
  box->WindowProc = [&, below](TMessage& m) {
    if (m.Msg == WM_USER) ++seen;
    below(m);
  };
  box->RecreateWnd();
  SendMessageW(box->Handle(), WM_USER, 0, 0);
  EXPECT_EQ(seen, 1);  // the trap found itself under the hook and did not hook twice
  SendMessageW(box->Handle(), WM_CHAR, 0x0416, 0);
  EXPECT_EQ(g_system_chars, std::vector<WPARAM>{0x0416});
}

TEST_F(UniControlsTest, HelpersAreMadeOnlyThroughTheList) {
  // Constructing a helper directly, outside the helper list, must throw.
  EXPECT_THROW(TWideComponentHelper helper(nullptr), EUniInternalError);
}

TEST_F(UniControlsTest, WideCanvasTextUsesTheCanvasFont) {
  TBitmap bitmap;
  bitmap.SetSize(40, 12);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font().SetName("Pellix Test Fixed");
  // A negative height sets the character height. With this test font, the six characters measure
  // 24 wide, 4 pixels each, and 8 high.
  canvas.Font().SetHeight(-8);
  EXPECT_EQ(WideCanvasTextWidth(canvas, kRussian), 24);
  EXPECT_EQ(WideCanvasTextHeight(canvas, kRussian), 8);
  // A clear brush means the text background is not filled, so only the glyph's own pixels change.
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  WideCanvasTextOut(canvas, 2, 1, u"\u0416");
  // The pen starts at x = 2 and advances by one 4-pixel character, ending at 6.
  EXPECT_EQ(canvas.PenPos().x, 6);
  // With 4 bytes per pixel, index 2 * 4 + 3 = 11 is the fourth byte of the pixel at x = 2 in row
  // 1.
  EXPECT_EQ(bitmap.ScanLine(1)[2 * 4 + 3], 255);  // the box glyph landed at (2, 1)
}

}  // namespace

}  // namespace uni_controls_test
