/*
 * Shows the Caption as HTML. SetCaption parses it with TDefaultParser into a node tree. Paint
 * fills the background unless transparent, lets the renderer lay the tree out in textRect_ and,
 * under AutoHeight, fits the height to the text. Dispatch passes font and mouse messages to the
 * base class first, then to handlers that keep one active link, switch it between normal, hot and
 * clicked, and redraw only that link on the parent window's DC. activeLink_ points into the tree,
 * so it is cleared before the tree is replaced or freed.
 */
#include "controls/htmllabel/mk_html_label.h"

#include "platform/gdi/window_picture.h"
#include "platform/win/input.h"

namespace {

// Sets a flag for as long as the scope runs.
class FlagScope {
 public:
  // Paint's reentrancy guard: the flag is cleared on every exit, including unwinding from an
  // exception.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

// Gives a canvas the parent window's DC, moved and clipped to the control's bounds,
// for as long as the scope runs.
class WindowCanvasScope {
 public:
  // Example: bounds (10, 20, 75, 37) in the parent's client area move the origin to (10, 20) and
  // clip to (0, 0, 65, 17), so control-relative drawing lands on the control and stays inside it.
  // When GetDC fails, the canvas is untouched and Valid is false.
  WindowCanvasScope(TCanvas& canvas, HWND window, const RECT& bounds)
      : canvas_(canvas), window_(window), dc_(GetDC(window)) {
    if (dc_ == 0) return;
    SetViewportOrgEx(dc_, bounds.left, bounds.top, nullptr);
    IntersectClipRect(dc_, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top);
    canvas_.SetHandle(dc_);
  }
  // The canvas gives up the handle before ReleaseDC, so it never holds a released DC.
  ~WindowCanvasScope() {
    if (dc_ == 0) return;
    canvas_.SetHandle(0);
    ReleaseDC(window_, dc_);
  }
  WindowCanvasScope(const WindowCanvasScope&) = delete;
  WindowCanvasScope& operator=(const WindowCanvasScope&) = delete;
  bool Valid() const { return dc_ != 0; }

 private:
  TCanvas& canvas_;
  HWND window_;
  HDC dc_;
};

// The macros sign-extend, so points left of or above the control stay negative.
POINT PointOf(const TMessage& message) {
  return POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
}

}  // namespace

TMkCustomHtmlLabel::TMkCustomHtmlLabel(TComponent* owner)
    : TGraphicControl(owner),
      renderer_(std::make_unique<TMkHtmlRenderer>()),
      nodeTree_(std::make_unique<TNodeTree>()) {
  // No visual themes here: the label starts opaque.
  ControlStyle |= csOpaque;
  // Default size 65 by 17; this also sets textRect_ for the first time.
  TMkCustomHtmlLabel::SetBounds(Left(), Top(), 65, 17);
  renderer_->LinkColor = clBlue;
  renderer_->LinkColorClicked = clRed;
  renderer_->LinkColorHot = 0x800080;
  renderer_->LinkStyle = fsUnderline;
}

// The active link goes before the tree it points into, and the renderer is freed before the tree.
TMkCustomHtmlLabel::~TMkCustomHtmlLabel() {
  activeLink_ = nullptr;
  renderer_.reset();
  nodeTree_.reset();
}

void TMkCustomHtmlLabel::SetCaption(const std::string& value) {
  // An equal text is not parsed again, so the tree and its link states survive.
  if (value == caption_) return;
  caption_ = value;
  activeLink_ = nullptr;
  nodeTree_.reset();
  TDefaultParser parser(this);
  nodeTree_ = parser.Parse(value);
  // A fresh tree's root takes the control font's style and colour.
  UpdateRootFont();
  Invalidate();
}

void TMkCustomHtmlLabel::SetAutoHeight(bool value) {
  if (value == autoHeight_) return;
  autoHeight_ = value;
  Invalidate();
}

template <typename T>
void TMkCustomHtmlLabel::SetRendererValue(T& field, T value) {
  // An equal value is neither written nor repainted; every renderer-held property goes through
  // here.
  if (field == value) return;
  field = value;
  Invalidate();
}

void TMkCustomHtmlLabel::SetLinkColor(TColor value) { SetRendererValue(renderer_->LinkColor, value); }
void TMkCustomHtmlLabel::SetLinkColorClicked(TColor value) {
  SetRendererValue(renderer_->LinkColorClicked, value);
}
void TMkCustomHtmlLabel::SetLinkColorHot(TColor value) { SetRendererValue(renderer_->LinkColorHot, value); }
void TMkCustomHtmlLabel::SetLinkStyle(TFontStyles value) { SetRendererValue(renderer_->LinkStyle, value); }
void TMkCustomHtmlLabel::SetOffsetY(std::int32_t value) { SetRendererValue(renderer_->OffsetY, value); }

void TMkCustomHtmlLabel::SetMarginHeight(std::int32_t value) {
  if (value == marginHeight_) return;
  marginHeight_ = value;
  UpdateTextRect();
  Invalidate();
}

void TMkCustomHtmlLabel::SetMarginWidth(std::int32_t value) {
  if (value == marginWidth_) return;
  marginWidth_ = value;
  UpdateTextRect();
  Invalidate();
}

void TMkCustomHtmlLabel::SetTransparent(bool value) {
  // Transparency is just the csOpaque bit; transparentSet_ is set even for an unchanged value,
  // recording that the property was assigned.
  if (value != Transparent()) {
    if (value) {
      ControlStyle &= ~csOpaque;
    } else {
      ControlStyle |= csOpaque;
    }
    Invalidate();
  }
  transparentSet_ = true;
}

void TMkCustomHtmlLabel::SetBounds(int left, int top, int width, int height) {
  // Inside a paint (AutoHeight) the new bounds only invalidate: the text is laid out
  // again by the next paint, not by this one.
  TGraphicControl::SetBounds(left, top, width, height);
  UpdateTextRect();
}

void TMkCustomHtmlLabel::Loaded() {
  TGraphicControl::Loaded();
  normalCursor_ = Cursor;
  UpdateTextRect();
}

void TMkCustomHtmlLabel::UpdateTextRect() {
  // The bottom margin is not taken off: the text may run to the client bottom.
  const RECT client = ClientRect();
  // Example: client (0, 0, 65, 17) with margins 2 and 3 gives (2, 3, 63, 17).
  textRect_ = RECT{client.left + marginWidth_, client.top + marginHeight_, client.right - marginWidth_,
                   client.bottom};
}

void TMkCustomHtmlLabel::UpdateRootFont() {
  nodeTree_->Root().Style = Font().Style();
  nodeTree_->Root().Color = Font().Color();
}

void TMkCustomHtmlLabel::FontChanged() {
  UpdateRootFont();
  nodeTree_->ClearWordCaches();
  Invalidate();
}

void TMkCustomHtmlLabel::Dispatch(TMessage& message) {
  // Handled messages reach the base class first, so its processing and events run before the link
  // states change.
  switch (message.Msg) {
    case CM_FONTCHANGED:
      TGraphicControl::Dispatch(message);
      FontChanged();
      return;
    case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(message);
      MouseLeft();
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      TGraphicControl::Dispatch(message);
      MouseDown(PointOf(message));
      return;
    case WM_MOUSEMOVE:
      TGraphicControl::Dispatch(message);
      MouseMove(PointOf(message));
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      TGraphicControl::Dispatch(message);
      MouseUp(PointOf(message));
      return;
    default:
      TGraphicControl::Dispatch(message);
  }
}

void TMkCustomHtmlLabel::Paint() {
  // A paint started during a paint, for instance through the SetBounds below, returns at once.
  if (painting_) return;
  FlagScope painting(painting_);
  TCanvas& canvas = Canvas();
  if (!Transparent()) {
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(ClientRect());
  } else {
    // A clear brush leaves whatever lies underneath visible around the text.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
  }
  canvas.Font().Assign(&Font());
  renderer_->Render(canvas, textRect_, *nodeTree_);
  const TAlign align = Align();
  if (autoHeight_ && (align == alNone || align == alTop || align == alBottom)) {
    // TextBottom already holds the top margin; the bottom margin is added.
    const int height = renderer_->TextBottom + marginHeight_;
    // Example: TextBottom 40 and MarginHeight 3 give 43; an unchanged height calls no SetBounds.
    if (height != Height()) SetBounds(Left(), Top(), Width(), height);
  }
  if (OnAfterPaint) OnAfterPaint(this);
}

void TMkCustomHtmlLabel::DoLinkClick(const std::u16string& linkHref, const std::u16string& linkText) {
  if (OnLinkClick) OnLinkClick(this, linkHref, linkText);
}

void TMkCustomHtmlLabel::DoDynamicTagInit(const std::u16string& id, std::string& source) {
  // Cleared first, so without a handler, or when the handler sets nothing, the source is empty.
  source.clear();
  if (OnDynamicTagInit) OnDynamicTagInit(this, id, source);
}

void TMkCustomHtmlLabel::GetDynamicSource(TDynamicNode& node, std::string& source) {
  source.clear();
  DoDynamicTagInit(node.ID, source);
}

bool TMkCustomHtmlLabel::OverLink(POINT point) const {
  return nodeTree_->HasNodeAt(point, &IsNodeOf<TLinkNode>);
}

bool TMkCustomHtmlLabel::LinkPressed() const {
  return activeLink_ != nullptr && activeLink_->State == kMkLinkClicked;
}

void TMkCustomHtmlLabel::MouseDown(POINT point) { SetLinkState(point, kMkLinkClicked); }

void TMkCustomHtmlLabel::MouseMove(POINT point) {
  const bool over = OverLink(point);
  Cursor = over ? crHandPoint : normalCursor_;
  if (!HotLinks || LinkPressed()) return;
  if (over) {
    SetLinkState(point, kMkLinkHot);
  } else {
    ResetActiveLink();
  }
}

void TMkCustomHtmlLabel::MouseUp(POINT point) {
  // The click goes to the link under the button at release, wherever the press began.
  if (OverLink(point)) {
    if (const auto* link =
            static_cast<const TLinkNode*>(nodeTree_->FindNodeAt(point, &IsNodeOf<TLinkNode>))) {
      // Copied before the event, since a handler that sets a new Caption frees this node along
      // with its tree.
      const std::u16string href = link->Href, text = ::GetText(*link);
      DoLinkClick(href, text);
    }
  }
  // After such a replacement activeLink_ is already null and this does nothing.
  ResetActiveLink();
}

void TMkCustomHtmlLabel::MouseLeft() {
  if (HotLinks && !LinkPressed()) ResetActiveLink();
}

void TMkCustomHtmlLabel::SetLinkState(POINT point, std::uint8_t state) {
  auto* link = static_cast<TLinkNode*>(nodeTree_->FindNodeAt(point, &IsNodeOf<TLinkNode>));
  // No link under the point leaves the current active link as it is; the same link already in this
  // state is not redrawn.
  if (link == nullptr || (link == activeLink_ && link->State == state)) return;
  // The previous link is redrawn normal before the new one takes the state.
  ResetActiveLink();
  link->State = state;
  activeLink_ = link;
  RepaintLink(*link);
}

void TMkCustomHtmlLabel::ResetActiveLink() {
  if (activeLink_ == nullptr) return;
  TLinkNode* link = activeLink_;
  // The state and the pointer are reset even when RepaintLink draws nothing.
  link->State = kMkLinkNormal;
  activeLink_ = nullptr;
  RepaintLink(*link);
}

void TMkCustomHtmlLabel::RepaintLink(TLinkNode& link) {
  TWinControl* parent = Parent();
  // Without a parent window handle, or while hidden, nothing is drawn here.
  if (parent == nullptr || !parent->HandleAllocated() || !Visible()) return;
  WindowCanvasScope scope(Canvas(), parent->Handle(), BoundsRect());
  if (!scope.Valid()) return;
  // Drawn over the link's text in place, with the brush the last paint left.
  Canvas().Font().Assign(&Font());
  renderer_->RenderArea(Canvas(), textRect_, link);
}
