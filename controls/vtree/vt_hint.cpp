/*
 * Decides whether and where the tree shows a hint, and runs the hint window and the translucent
 * picture that follows a drag. A CM_HINTSHOW message reaches WndProc, where DecideHint fills the
 * THintInfo and the tree's hintData_. The hint window copies that data in CalcHintRect or
 * ActivateHintData, sizes itself from the measured text, keeps itself on the monitor and can slide
 * or fade in over a captured screen picture. The file-wide flag hintWindowDestroyed ties the
 * window's lifetime to the hint pause. TVTDragImage needs PrepareDrag first, then DragTo while the
 * pointer moves, and EndDrag last.
 */
#include "controls/vtree/vt_hint.h"

#include <algorithm>
#include <cmath>

#include "platform/base/text.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/std_ctrls.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/system_metrics.h"
#include "platform/gdi/window_picture.h"
#include "platform/win/metrics.h"

namespace {

// False while a TViewTreeHintWindow exists, because its constructor clears the flag and its
// destructor sets it. AdjustHintPause reads it, so a header hint skips the pause only when no hint
// window is alive.
bool hintWindowDestroyed = true;

// Half-open test: the right and bottom edges lie outside, so RECT{0,0,10,10} holds (9,9) but not
// (10,5), and an empty RECT{} holds no point.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The text before the first '|', or the whole text when there is none, because find gives npos and
// substr(0, npos) keeps everything: "Save|Writes the file" gives "Save".
std::string ShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

POINT ToScreen(HWND window, POINT p) {
  ClientToScreen(window, &p);
  return p;
}

// The factory that the hint window class below registers, so the application can create the tree's
// own hint window.
THintWindow* NewTreeHintWindow(TComponent* owner) { return new TViewTreeHintWindow(owner); }

// A part of a picture (screen coordinates of the whole), as a picture of its own.
std::shared_ptr<platform::gdi::Bitmap> PictureArea(std::shared_ptr<platform::gdi::Bitmap> whole,
                                                   const RECT& area) {
  // The area is given relative to the whole picture's origin. Both bitmaps are selected out of the
  // memory DCs before the DCs and handles are deleted, because GDI does not delete a bitmap that
  // is still selected into a DC.
  const int width = area.right - area.left, height = area.bottom - area.top;
  auto part = platform::gdi::NewBitmap(width, height);
  HDC dest = CreateCompatibleDC(0), source = CreateCompatibleDC(0);
  const HBITMAP partHandle = platform::gdi::AddBitmap(part),
                wholeHandle = platform::gdi::AddBitmap(std::move(whole));
  const HGDIOBJ oldDest = SelectObject(dest, partHandle), oldSource = SelectObject(source, wholeHandle);
  BitBlt(dest, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
  SelectObject(dest, oldDest);
  SelectObject(source, oldSource);
  DeleteDC(dest);
  DeleteDC(source);
  DeleteObject(partHandle);
  DeleteObject(wholeHandle);
  return part;
}

}  // namespace

bool HintWindowDestroyed() { return hintWindowDestroyed; }

// --- the decision ---

TViewTreeHints::~TViewTreeHints() {
  // A tree destroyed during a hint animation sets the flag itself.
  if (InState(tsInAnimation)) hintWindowDestroyed = true;
}

const THintWindowClass& TViewTreeHints::GetHintWindowClass() { return TViewTreeHintWindow::Class(); }

// Both fall back to the control's own Hint, converted to UTF-16; they ignore the node and column
// and leave the line-break style unchanged.
std::u16string TViewTreeHints::DoGetNodeHint(PViewNode, TColumnIndex, TVTTooltipLineBreakStyle&) {
  return platform::AnsiToWide(Hint());
}

std::u16string TViewTreeHints::DoGetNodeTooltip(PViewNode, TColumnIndex, TVTTooltipLineBreakStyle&) {
  return platform::AnsiToWide(Hint());
}

// hatSystemDefault follows the system tooltip settings: animation off gives hatNone, animation on
// with fading gives hatFade, and animation on without fading gives hatSlide. A fade then becomes a
// slide when MMXAvailable is false.
THintAnimationType TViewTreeHints::DoQueryAnimationType() {
  THintAnimationType animation = HintAnimation();
  if (animation == hatSystemDefault) {
    BOOL animated = FALSE, faded = FALSE;
    SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animated, 0);
    SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &faded, 0);
    animation = !animated ? hatNone : faded ? hatFade : hatSlide;
  }
  if (animation == hatFade && !TreeGlobals().MMXAvailable) animation = hatSlide;
  return animation;
}

void TViewTreeHints::PrepareTooltipCanvas(TCanvas& canvas, PViewNode, TColumnIndex) {
  canvas.Font().Assign(&Font());
}

// For CM_HINTSHOW, a Result of 0 lets the hint show and 1 suppresses it. For CM_HINTSHOWPAUSE,
// LParam points to the pause, which is changed in place. All other messages go to the painting
// layer.
void TViewTreeHints::WndProc(TMessage& message) {
  if (message.Msg == CM_HINTSHOW && IsHintInfo(reinterpret_cast<void*>(message.LParam))) {
    message.Result = DecideHint(*reinterpret_cast<THintInfo*>(message.LParam)) ? 0 : 1;
    return;
  }
  if (message.Msg == CM_HINTSHOWPAUSE && message.LParam != 0) {
    AdjustHintPause(*reinterpret_cast<int*>(message.LParam));
    return;
  }
  TViewTreePainting::WndProc(message);
}

// The header sits above the client area, so a client y below 0 means the cursor is over the
// header. The pause drops to zero in tooltip mode, or for a header hint while no hint window
// exists.
void TViewTreeHints::AdjustHintPause(int& pause) {
  POINT cursor{};
  GetCursorPos(&cursor);
  if (HandleAllocated()) ScreenToClient(Handle(), &cursor);
  const bool headerHint = Header().UseColumns() && (Header().Options() & hoShowHint) != 0 && cursor.y < 0;
  if ((headerHint && hintWindowDestroyed) || HintMode() == hmTooltip) pause = 0;
}

// While editing, a hint appears only for a node other than focusedNode_. Otherwise the tree must
// have focus or GetActiveWindow must report an active window.
bool TViewTreeHints::OwnHintCondition(PViewNode hitNode) {
  if (InState(tsEditing)) return hitNode != focusedNode_;
  TCustomForm* form = GetParentForm(this);
  return Focused() || (form != nullptr && form->HandleAllocated() && GetActiveWindow() == form->Handle()) ||
         GetActiveWindow() != 0;
}

bool TViewTreeHints::DecideHint(THintInfo& info) {
  const POINT cursor = info.CursorPos;
  // The cursor is still inside the rectangle of the last hint, so false is returned at once,
  // leaving lastHintRect_ and tsHint as they are.
  if (Inside(lastHintRect_, cursor)) return false;
  THitInfo hit;
  // Only client points are hit-tested; over the header, hit stays empty.
  if (cursor.y >= 0) GetHitTestInfoAt(cursor.x, cursor.y, true, hit);
  const bool blocked =
      GetCapture() != 0 || !ShowHint ||
      InState(tsOLEDragging | tsVCLDragging | tsDrawSelecting | tsScrolling | tsWheelPanning) ||
      Header().States() != 0 || !OwnHintCondition(hit.HitNode);
  bool show = false;
  RECT hintRect{};
  if (!blocked) {
    // A lone space means the hint has no text of its own: EffectiveText ignores it and takes
    // hintData_.HintText or the node's hint instead.
    info.HintStr.assign(1, ' ');  // a space: g++ 12 misjudges a literal copy here (-Wrestrict)
    hintData_ = TVTHintData{};
    hintData_.Tree = this;
    hintData_.BiDiMode = BiDiMode();
    hintData_.Alignment = Alignment();
    const bool inHeader = cursor.y < 0;
    // Priority: a column hint over the header, then a node hint over an item, and then the
    // control's short hint when HintMode allows it.
    if (inHeader && Header().UseColumns() && (Header().Options() & hoShowHint) != 0) {
      show = DecideHeaderHint(cursor, hintRect);
    } else if (HintMode() != hmDefault && hit.HitNode != nullptr && (hit.HitPositions & hiOnItem) != 0) {
      show = DecideNodeHint(info, hit, hintRect);
    } else if (HintMode() == hmDefault || HintMode() == hmHintAndDefault) {
      hintData_.HintText = platform::AnsiToWide(ShortHint(Hint()));
      show = !hintData_.HintText.empty();
      // The default hint covers the whole client area, so it stays up while the cursor moves over
      // empty space.
      hintRect = TreeClientRect();
    }
  }
  if (show) {
    info.HintWindowClass = &GetHintWindowClass();
    info.HintData = &hintData_;
    // The same rectangle becomes the cursor rectangle, the hint data's rectangle and
    // lastHintRect_, so leaving it makes the next CM_HINTSHOW decide again.
    info.CursorRect = hintRect;
    hintData_.HintRect = hintRect;
    lastHintRect_ = hintRect;
    DoStateChange(tsHint);
  } else {
    lastHintRect_ = RECT{};
    DoStateChange(0, tsHint);
  }
  return show;
}

// The column is found from x alone, and the hint rectangle spans the header's height above the
// client area: a header 17 high and a column from 100 to 180 give {100,-17,180,0}. A column with
// an empty Hint shows nothing, although hintRect is already filled.
bool TViewTreeHints::DecideHeaderHint(POINT cursor, RECT& hintRect) {
  const int headerHeight = static_cast<int>(Header().Height());
  int left = 0, right = 0;
  const TColumnIndex column = Header().Columns().ColumnAtX(POINT{cursor.x, 0}, true, left, right);
  if (column < 0) return false;
  hintRect = RECT{left, -headerHeight, right, 0};
  hintData_.Column = column;
  hintData_.DefaultHint = Header().Columns()[column].Hint;
  hintData_.HintText = hintData_.DefaultHint;
  return !hintData_.DefaultHint.empty();
}

// Without a column, or without columns at all, the rectangle is the full row width. With
// toAutoSpanColumns it grows right over each following visible column whose cell is empty.
// Example: column 1 ends at 200, column 2 is 80 wide and empty, and column 3 is not empty, so
// right becomes 280, then 281 after the increment.
RECT TViewTreeHints::NodeHintRect(PViewNode node, TColumnIndex column) {
  RECT row = GetDisplayRect(node, NoColumn, false);
  if (column < 0 || !Header().UseColumns()) return RECT{0, row.top, TreeClientRect().right, row.bottom};
  RECT cell = GetDisplayRect(node, column, false);
  if ((TreeOptions().AutoOptions() & toAutoSpanColumns) != 0) {
    TViewTreeColumns& columns = Header().Columns();
    for (TColumnIndex next = columns.NextVisibleColumn(column); next >= 0 && DoGetCellIsEmpty(node, next);
         next = columns.NextVisibleColumn(next)) {
      cell.right += columns[next].Width();
    }
  }
  ++cell.right;  // the display rectangle leaves the column's last pixel out
  return cell;
}

// Plain hints appear at the cursor's x, 2 pixels below the cell. Multiline tooltips cover the cell
// from its top-left corner. A single-line tooltip appears only when the cursor is on the text and
// the text is cut off by the cell or the client area; it sits one pixel up and left, so its text
// lies over the node's text.
bool TViewTreeHints::DecideNodeHint(THintInfo& info, const THitInfo& hit, RECT& hintRect) {
  PViewNode node = hit.HitNode;
  const TColumnIndex column = Header().UseColumns() ? hit.HitColumn : NoColumn;
  hintRect = NodeHintRect(node, column);
  hintData_.Node = node;
  hintData_.Column = column;
  if (Header().Columns().IsValidColumn(column)) {
    hintData_.BiDiMode = Header().Columns()[column].BiDiMode();
    hintData_.Alignment = Header().Columns()[column].Alignment();
  }
  if (HintMode() != hmTooltip) {
    info.HintPos = ToScreen(Handle(), POINT{info.CursorPos.x, hintRect.bottom + 2});
    return true;
  }
  if (node->Has(vsMultiline)) {
    info.HintPos = ToScreen(Handle(), POINT{hintRect.left, hintRect.top});
    return true;
  }
  const RECT text = GetDisplayRect(node, column, true, true);
  const RECT client = TreeClientRect();
  const bool cutOff = text.right > hintRect.right || text.left < hintRect.left || text.right > client.right ||
                      text.left < client.left;
  if (!Inside(text, info.CursorPos) || !cutOff) return false;
  info.HintPos = ToScreen(Handle(), POINT{text.left - 1, text.top - 1});
  return true;
}

// --- the hint window ---

const THintWindowClass& TViewTreeHintWindow::Class() {
  // A function-local static, built on the first call and shared afterwards.
  static const THintWindowClass type("TViewTreeHintWindow", &THintWindow::Class(), NewTreeHintWindow);
  return type;
}

TViewTreeHintWindow::TViewTreeHintWindow(TComponent* owner) : THintWindow(owner) {
  hintWindowDestroyed = false;
}

TViewTreeHintWindow::~TViewTreeHintWindow() { hintWindowDestroyed = true; }

void TViewTreeHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  // Replaces the base style entirely with a plain popup, and drops the client edge.
  params.Style = WS_POPUP;
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

bool TViewTreeHintWindow::IsTooltipOverNode() const {
  return data_.Tree != nullptr && data_.Node != nullptr && data_.Tree->HintMode() == hmTooltip;
}

// Order: the data's HintText; then the hint string unless it is the single-space placeholder; then
// the tree's tooltip or hint for the node, chosen by HintMode.
std::u16string TViewTreeHintWindow::EffectiveText(const std::string& hint) {
  std::u16string text = data_.HintText;
  if (text.empty() && hint != " ") text = platform::AnsiToWide(hint);
  if (text.empty() && data_.Tree != nullptr && data_.Node != nullptr) {
    text = data_.Tree->HintMode() == hmTooltip
               ? data_.Tree->DoGetNodeTooltip(data_.Node, data_.Column, data_.LineBreakStyle)
               : data_.Tree->DoGetNodeHint(data_.Node, data_.Column, data_.LineBreakStyle);
  }
  return text;
}

RECT TViewTreeHintWindow::CalcHintRect(int maxWidth, const std::string& hint, void* data) {
  // Data that is a THintInfo is not a TVTHintData, so it is not copied.
  if (data != nullptr && !IsHintInfo(data)) data_ = *static_cast<const TVTHintData*>(data);
  if (IsTooltipOverNode()) {
    data_.Tree->PrepareTooltipCanvas(Canvas(), data_.Node, data_.Column);
  } else {
    Canvas().Font().Assign(&Screen().HintFont());
  }
  Font().Assign(&Canvas().Font());
  text_ = EffectiveText(hint);
  // An empty rectangle makes ActivateHintData cancel the hint.
  if (text_.empty()) return RECT{};
  if (IsTooltipOverNode()) {
    if (data_.LineBreakStyle == hlbDefault) {
      data_.LineBreakStyle = data_.Node->Has(vsMultiline) ? hlbForceMultiLine : hlbForceSingleLine;
    }
    // A single-line tooltip is sized to the node's text, not wrapped to maxWidth.
    if (data_.LineBreakStyle == hlbForceSingleLine) return TooltipRect(text_);
  }
  RECT rect{0, 0, std::max(maxWidth, 1), 0};
  HDC dc = BeginMeasure();
  DrawTextW(dc, text_.data(), static_cast<int>(text_.size()), &rect,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EndMeasure(dc);
  // Example: wrapped text measured 120x14 with a margin of 4 gives a hint of 130x20.
  const int margin = data_.Tree != nullptr ? data_.Tree->TextMargin() : 4;
  rect.bottom += 6;
  rect.right += 2 * margin + 2;
  return rect;
}

// The text is measured at an effectively unlimited width, so it stays on one line unless it holds
// line breaks. The width is margin + text + margin + 1: 100 pixels of text with a margin of 4 give
// 109, returned as 111 with the border. An empty rectangle comes back when the text fits the
// node's height (+2) and lies within both the cell and the client area, allowing 3 pixels of
// slack.
RECT TViewTreeHintWindow::TooltipRect(const std::u16string& text) {
  TViewTreeHints& tree = *data_.Tree;
  RECT r = tree.GetDisplayRect(data_.Node, data_.Column, true, true);
  RECT measured{0, 0, 1 << 16, 0};
  HDC dc = BeginMeasure();
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &measured,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EndMeasure(dc);
  const int margin = tree.TextMargin();
  r.right = r.left + margin + measured.right + margin + 1;
  const int textHeight = measured.bottom - measured.top;
  r.bottom = std::max<LONG>(r.bottom, r.top + textHeight);
  const RECT client = tree.TreeClientRect();
  const RECT cell = data_.HintRect;
  const bool fits =
      r.right <= std::min(cell.right, client.right) + 3 && r.left >= std::max(cell.left, client.left) - 3;
  if (static_cast<int>(data_.Node->NodeHeight) + 2 >= textHeight && fits) return RECT{};
  return RECT{0, 0, r.right - r.left + 2, r.bottom - r.top + 2};
}

void TViewTreeHintWindow::ActivateHint(RECT rect, const std::string& hint) {
  ActivateHintData(rect, hint, nullptr);
}

void TViewTreeHintWindow::ActivateHintData(RECT rect, const std::string& hint, void* data) {
  if (data != nullptr && !IsHintInfo(data)) data_ = *static_cast<const TVTHintData*>(data);
  // A zero-sized or inverted rectangle cancels the hint instead of showing it.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    if (Application != nullptr) Application->CancelHint();
    return;
  }
  if (text_.empty()) text_ = EffectiveText(hint);
  if (data_.Tree != nullptr && data_.Tree->InState(tsInAnimation))
    data_.Tree->DoStateChange(tsCancelHintAnimation);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Kept on the desktop: up and left where it passes the bottom or right edge, then
  // down and right where it starts before the top or left edge.
  const RECT monitor = platform::win::MonitorAreaAt(rect);
  // Example: a monitor ending at 1920 and a 120-wide hint at left 1850 give left 1800.
  const int left = std::max<int>(monitor.left, std::min<int>(rect.left, monitor.right - width));
  const int top = std::max<int>(monitor.top, std::min<int>(rect.top, monitor.bottom - height));
  SetWindowPos(Handle(), 0, left, top, width, height, SWP_NOACTIVATE | SWP_NOZORDER | SWP_HIDEWINDOW);
  SetBounds(left, top, width, height);
  // Pending tree painting is flushed first, so the screen picture taken next shows the tree as it
  // is now.
  if (data_.Tree != nullptr && data_.Tree->HandleAllocated()) data_.Tree->Update();
  const THintAnimationType animation = data_.Tree != nullptr ? data_.Tree->DoQueryAnimationType() : hatNone;
  // What lies below, taken while the window is hidden: the animation builds on it.
  std::shared_ptr<platform::gdi::Bitmap> background;
  if (animation != hatNone)
    background = PictureArea(platform::gdi::ScreenPicture(), RECT{left, top, left + width, top + height});
  SetWindowPos(Handle(), HWND_TOPMOST, left, top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
  if (background != nullptr) AnimateIn(animation, std::move(background));
}

void TViewTreeHintWindow::AnimateIn(THintAnimationType animation,
                                    std::shared_ptr<platform::gdi::Bitmap> background) {
  // Painting now and synchronously lets target_ capture the finished hint.
  UpdateWindow(Handle());
  target_ = platform::gdi::CopyPicture(*platform::gdi::WindowPicture(Handle()));
  background_ = std::move(background);
  TViewTreeHints& tree = *data_.Tree;
  const bool fade = animation == hatFade;
  // A fade steps through 255 alpha levels over twice the duration; a slide steps once per pixel
  // row.
  const int steps = fade ? 255 : Height();
  // Step 0 covers the window with what lay below it, before any of the hint shows.
  ShowAnimationStep(animation, 0, false);
  tree.Animate(static_cast<std::uint32_t>(steps),
               fade ? 2 * tree.AnimationDuration() : tree.AnimationDuration(), [&](int step, int stepSize) {
                 // Once tsCancelHintAnimation is set, the callback asks to stop, except on calls
                 // with a step size of 0. Each call draws the step reached, capped at steps.
                 if (stepSize != 0 && tree.InState(tsCancelHintAnimation)) return false;
                 ShowAnimationStep(animation, std::min(step + stepSize, steps), stepSize == 0);
                 return true;
               });
  // Whether it ran, was cancelled or had no time: the hint ends whole.
  ShowAnimationStep(animation, steps, true);
  background_.reset();
  target_.reset();
}

// Draws into the window DC. A step that is not the last puts the captured background down first,
// then either blends the hint over it at a constant alpha of amount, or copies the hint's bottom
// amount rows to the top. Example: for a height of 20, amount 5 shows hint rows 15 to 19 in window
// rows 0 to 4. The last step copies the hint whole.
void TViewTreeHintWindow::ShowAnimationStep(THintAnimationType animation, int amount, bool end) {
  const int width = target_->width(), height = target_->height();
  HDC dc = GetWindowDC(Handle());
  HDC source = CreateCompatibleDC(dc);
  const HBITMAP back = platform::gdi::AddBitmap(background_), front = platform::gdi::AddBitmap(target_);
  const HGDIOBJ old = SelectObject(source, back);
  if (!end) BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
  SelectObject(source, front);
  if (end) {
    BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
  } else if (animation == hatFade) {
    AlphaBlend(dc, 0, 0, width, height, source, 0, 0, width, height,
               BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(amount), 0});
  } else if (amount > 0) {
    // The hint slides down from the window's top edge.
    BitBlt(dc, 0, 0, width, amount, source, 0, height - amount, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(back);
  DeleteObject(front);
  ReleaseDC(Handle(), dc);
  // The step reaches the screen now rather than at the thread's next look for messages.
  MSG pending;
  PeekMessageW(&pending, Handle(), 0, 0, PM_NOREMOVE);
}

void TViewTreeHintWindow::Dispatch(TMessage& message) {
  switch (message.Msg) {
    // Paint fills the whole client area, so erasing would only flicker.
    case WM_ERASEBKGND:
      message.Result = 1;
      return;
    case WM_NCPAINT:
      message.Result = 0;
      return;
    // Swallowed so the base class does not react to caption changes; painting uses text_.
    case CM_TEXTCHANGED:
      return;
    default:
      THintWindow::Dispatch(message);
  }
}

// The text is inset one pixel for the frame, plus the tree's text margin on the reading side.
// Wrapped text also starts 2 pixels down, while a single-line tooltip is centred vertically. The
// shadow is blended last, over what was just drawn.
void TViewTreeHintWindow::Paint() {
  TCanvas& canvas = Canvas();
  const RECT client = ClientRect();
  canvas.Brush().SetColor(clInfoBk);
  canvas.FillRect(client);
  canvas.Brush().SetColor(clInfoText);
  canvas.FrameRect(client);
  canvas.Font().Assign(&Font());
  canvas.Font().SetColor(clInfoText);
  canvas.RequiredState(csHandleValid | csFontValid);
  HDC dc = canvas.Handle();
  SetBkMode(dc, TRANSPARENT);
  const int margin = data_.Tree != nullptr ? data_.Tree->TextMargin() : 4;
  const bool rightToLeft = data_.BiDiMode != bdLeftToRight;
  RECT r = client;
  r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  UINT flags = DT_NOPREFIX;
  if (rightToLeft) {
    r.right -= margin;
    flags |= DT_RTLREADING | DT_RIGHT;
  } else {
    r.left += margin;
  }
  if (!IsTooltipOverNode() || data_.LineBreakStyle == hlbForceMultiLine) {
    flags |= DT_WORDBREAK;
    r.top += 2;
  } else {
    flags |= DT_VCENTER | DT_SINGLELINE;
  }
  DrawTextW(dc, text_.data(), static_cast<int>(text_.size()), &r, flags);
  BlendShadow(canvas);
}

// Band 0 lies 5 pixels inside the right and bottom edges with an alpha of 5, and band 4 is the
// outermost at 50. Each band scales the channels by (255-alpha)/255: in band 4, 200 becomes 160.
// Columns stop above their band's row, and rows end at their band's column, so no pixel is
// darkened twice.
void TViewTreeHintWindow::BlendShadow(TCanvas& canvas) {
  // Five bands along the right and bottom edges, darker towards the edge.
  static constexpr int alphas[] = {5, 10, 20, 35, 50};
  HDC dc = canvas.Handle();
  const RECT client = ClientRect();
  for (int band = 0; band < 5; ++band) {
    const int x = client.right - 5 + band, y = client.bottom - 5 + band;
    auto darken = [&](int px, int py) {
      const COLORREF c = GetPixel(dc, px, py);
      auto mix = [&](int v) { return static_cast<BYTE>(v * (255 - alphas[band]) / 255); };
      ::SetPixel(dc, px, py, RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c))));
    };
    for (int py = client.top + 5; py < y; ++py) darken(x, py);
    for (int px = client.left + 5; px <= x; ++px) darken(px, y);
  }
}

// --- the drag image ---

namespace {

constexpr char kDragImageClass[] = "TVTDragImageWindow";

// Registers the class once per instance. The window is layered and lets mouse input pass through;
// it is a tool window, topmost, and zero-sized until UpdateLayeredWindow places it. Returns 0 on
// failure.
HWND MakeDragWindow() {
  WNDCLASSA existing{};
  if (!GetClassInfoA(HInstance, kDragImageClass, &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = HInstance;
    wc.lpszClassName = kDragImageClass;
    RegisterClassA(&wc);
  }
  return CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT,
                         kDragImageClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, HInstance, nullptr);
}

}  // namespace

TVTDragImage::~TVTDragImage() { EndDrag(); }

// Reads each source pixel as four bytes, blue first. Alpha starts from transparency_ plus
// preBlendBias_, clamped to 0..255; color-key pixels get 0. Fading scales alpha by exp(-8d), where
// d is the distance from the centre over the longer side. In a 100x50 image at a base of 128, the
// centre pixel gets 120 and a corner pixel gets 1. postBlendBias_ then applies only to alpha above
// 0.
void TVTDragImage::MakeAlphaImage(TBitmap& source) {
  const int width = source.Width(), height = source.Height();
  alphaImage_.SetPixelFormat(TPixelFormat::pf32bit);
  alphaImage_.SetSize(width, height);
  const COLORREF key = colorKey_ == clNone ? CLR_INVALID : ColorToRGB(colorKey_);
  const double cx = width / 2.0, cy = height / 2.0, extent = std::max(1, std::max(width, height));
  const int base = std::clamp(static_cast<int>(transparency_) + preBlendBias_, 0, 255);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = source.ScanLine(y);
    std::uint8_t* out = alphaImage_.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(x);
      const std::uint8_t b = in[at], g = in[at + 1], r = in[at + 2];
      int alpha = base;
      if (key != CLR_INVALID && RGB(r, g, b) == key) {
        alpha = 0;
      } else if (fade_) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / extent;
        alpha = alpha * static_cast<int>(std::lround(255 * std::exp(-8 * d))) / 255;
      }
      alpha = std::clamp(alpha + (alpha > 0 ? postBlendBias_ : 0), 0, 255);
      // The window system takes premultiplied pixels.
      out[at] = static_cast<std::uint8_t>(b * alpha / 255);
      out[at + 1] = static_cast<std::uint8_t>(g * alpha / 255);
      out[at + 2] = static_cast<std::uint8_t>(r * alpha / 255);
      out[at + 3] = static_cast<std::uint8_t>(alpha);
    }
  }
}

void TVTDragImage::PrepareDrag(TBitmap& dragImage, POINT imagePosition, POINT hotSpot) {
  // Any earlier drag is ended first. With an empty image or a failed window, window_ stays 0, so
  // DragTo and the show and hide calls do nothing.
  EndDrag();
  if (dragImage.Empty()) return;
  MakeAlphaImage(dragImage);
  imagePosition_ = imagePosition;
  // hotSpot is the pointer position that later moves are measured from; imagePosition is the
  // window's screen top-left.
  lastPosition_ = hotSpot;
  window_ = MakeDragWindow();
  if (window_ == 0) return;
  ShowDragImage();
}

void TVTDragImage::PlaceWindow() {
  const SIZE size{alphaImage_.Width(), alphaImage_.Height()};
  const POINT source{0, 0};
  // A constant alpha of 255 with AC_SRC_ALPHA leaves each pixel's own premultiplied alpha in
  // charge.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(window_, 0, &imagePosition_, &size, const_cast<TBitmap&>(alphaImage_).Canvas().Handle(),
                      &source, 0, &blend, ULW_ALPHA);
}

// Only a visible image moves, and only along an axis its restriction allows.
bool TVTDragImage::WillMove(POINT p) const {
  if (!visible_) return false;
  const bool dx = p.x != lastPosition_.x && restriction_ != dmrVerticalOnly;
  const bool dy = p.y != lastPosition_.y && restriction_ != dmrHorizontalOnly;
  return dx || dy;
}

// Shifts the window by the pointer's change on the free axes: from (100,100) to (110,95) with
// horizontal-only gives x+10 and no y change. While hidden, the position is still tracked, and
// ShowDragImage places the window there. forceRepaint redraws a visible image even without
// movement; the result tells whether it moved.
bool TVTDragImage::DragTo(POINT p, bool forceRepaint) {
  if (window_ == 0) return false;
  const bool moves = WillMove(p);
  if (!moves && !forceRepaint) return false;
  if (restriction_ != dmrVerticalOnly) imagePosition_.x += p.x - lastPosition_.x;
  if (restriction_ != dmrHorizontalOnly) imagePosition_.y += p.y - lastPosition_.y;
  lastPosition_ = p;
  if (visible_) PlaceWindow();
  return moves;
}

void TVTDragImage::HideDragImage() {
  if (window_ == 0 || !visible_) return;
  ShowWindow(window_, SW_HIDE);
  visible_ = false;
}

void TVTDragImage::ShowDragImage() {
  if (window_ == 0 || visible_) return;
  PlaceWindow();
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  visible_ = true;
}

// The alpha image is kept; only the window goes.
void TVTDragImage::EndDrag() {
  HideDragImage();
  if (window_ != 0) DestroyWindow(window_);
  window_ = 0;
}

// The image's current screen rectangle, or an empty one when no window exists.
RECT TVTDragImage::GetDragImageRect() const {
  if (window_ == 0) return RECT{};
  return RECT{imagePosition_.x, imagePosition_.y, imagePosition_.x + alphaImage_.Width(),
              imagePosition_.y + alphaImage_.Height()};
}
