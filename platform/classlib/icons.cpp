/*
 * Implements owned icons, image lists over a system image list with change links to their users,
 * and the application's icon. A TIcon destroys its handle when it is replaced or destroyed, and
 * Assign gives it its own copy made by CopyIcon. A TImageList keeps one system list, made anew and
 * emptied when its size or masking changes. After each successful change it runs its own OnChange,
 * then that of each registered link. Lists and links point at each other, and the register,
 * unregister and destructor code clears both sides, so either may be destroyed first.
 */
#include "platform/classlib/icons.h"

#include <algorithm>

#include "platform/gdi/icons.h"

TIcon::~TIcon() {
  if (handle_ != 0) DestroyIcon(handle_);
}

void TIcon::SetHandle(HICON icon) {
  // Without this check, setting the held handle again would destroy the handle it goes on keeping.
  if (icon == handle_) return;
  if (handle_ != 0) DestroyIcon(handle_);
  handle_ = icon;
  if (OnChange) OnChange(this);
}

void TIcon::Assign(const TPersistent* source) {
  auto* icon = dynamic_cast<const TIcon*>(source);
  if (icon == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // An empty source passes 0, which destroys this icon's handle and leaves it empty.
  SetHandle(icon->Empty() ? 0 : CopyIcon(icon->Handle()));
}

void TIcon::FromBitmap(TBitmap& bitmap) {
  // CreateIconIndirect makes its own bitmaps from the ones given, so the TBitmap stays the
  // caller's.
  ICONINFO info{TRUE, 0, 0, 0, bitmap.Handle()};
  SetHandle(CreateIconIndirect(&info));
}

TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), width_(width), height_(height) {
  Recreate();
}

TImageList::~TImageList() {
  // Users that hear of the removal below find their links already let go.
  for (TChangeLink* link : links_) link->sender_ = nullptr;
  links_.clear();
  // The system list is destroyed only after Destroying has run.
  Destroying();
  ImageList_Destroy(handle_);
}

TChangeLink::~TChangeLink() {
  // A link still registered takes itself out, so the list keeps no pointer to it.
  if (sender_ != nullptr) sender_->UnRegisterChanges(*this);
}

void TImageList::RegisterChanges(TChangeLink& link) {
  // Registering twice with the same list keeps one entry. A link registered elsewhere leaves that
  // list first.
  if (link.sender_ == this) return;
  if (link.sender_ != nullptr) link.sender_->UnRegisterChanges(link);
  link.sender_ = this;
  links_.push_back(&link);
}

void TImageList::UnRegisterChanges(TChangeLink& link) {
  if (link.sender_ != this) return;
  link.sender_ = nullptr;
  std::erase(links_, &link);
}

void TImageList::Recreate() {
  if (handle_ != 0) ImageList_Destroy(handle_);
  // The old list is destroyed first, so every picture is lost. The mask flag follows masked_.
  handle_ = ImageList_Create(width_, height_, ILC_COLOR32 | (masked_ ? ILC_MASK : 0), 4, 4);
  if (handle_ == 0) throw EOutOfResources("Out of system resources");
  // clNone maps to CLR_NONE for transparent drawing. Other values go through ColorToRGB, so system
  // colours work.
  ImageList_SetBkColor(handle_, bkColor_ == clNone ? CLR_NONE : ColorToRGB(bkColor_));
}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
  // A link may unregister, or go, while an earlier one hears the change: only those
  // still registered hear it.
  const std::vector<TChangeLink*> links = links_;
  for (TChangeLink* link : links) {
    if (std::find(links_.begin(), links_.end(), link) != links_.end() && link->OnChange) link->OnChange(this);
  }
}

void TImageList::SetSize(int width, int height) {
  // An unchanged size returns early, keeping the pictures.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Recreate();
  Changed();
}

void TImageList::SetMasked(bool masked) {
  if (masked == masked_) return;
  masked_ = masked;
  Recreate();
  Changed();
}

void TImageList::SetBkColor(TColor color) {
  // No recreation here, so pictures are kept, and Changed runs even when the colour is the same.
  bkColor_ = color;
  ImageList_SetBkColor(handle_, color == clNone ? CLR_NONE : ColorToRGB(color));
  Changed();
}

int TImageList::Count() const { return ImageList_GetImageCount(handle_); }

int TImageList::Add(TBitmap* image, TBitmap* mask) {
  // Null or empty input answers -1 without calling the system. Changed runs only when something
  // was added.
  if (image == nullptr || image->Empty()) return -1;
  int index = ImageList_Add(handle_, image->Handle(), mask != nullptr ? mask->Handle() : 0);
  if (index >= 0) Changed();
  return index;
}

int TImageList::AddMasked(TBitmap& image, TColor maskColor) {
  if (image.Empty()) return -1;
  int index = ImageList_AddMasked(handle_, image.Handle(), ColorToRGB(maskColor));
  if (index >= 0) Changed();
  return index;
}

int TImageList::AddIcon(const TIcon& icon) {
  if (icon.Empty()) return -1;
  int index = ImageList_AddIcon(handle_, icon.Handle());
  if (index >= 0) Changed();
  return index;
}

void TImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  // A null image or a failed replace throws before Changed.
  if (image == nullptr || !ImageList_Replace(handle_, index, image->Handle(), mask ? mask->Handle() : 0)) {
    throw EInvalidOperation("Invalid image list index");
  }
  Changed();
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid image list index");
  ImageList_Remove(handle_, index);
  Changed();
}

void TImageList::Clear() {
  // Index -1 removes every picture.
  ImageList_Remove(handle_, -1);
  Changed();
}

void TImageList::GetIcon(int index, TIcon& icon) const {
  if (index < 0 || index >= Count()) return;
  // The icon takes ownership of the new handle and destroys the one it held.
  icon.SetHandle(ImageList_GetIcon(handle_, index, ILD_NORMAL));
}

void TImageList::DrawStyled(TCanvas& canvas, int x, int y, int index, UINT style) {
  // A size of 0, 0 draws the whole picture. CLR_DEFAULT uses the list's background colour and
  // CLR_NONE blends nothing.
  ImageList_DrawEx(handle_, index, canvas.Handle(), x, y, 0, 0, CLR_DEFAULT, CLR_NONE, style);
}

namespace {

// The picture's shape (its opaque part) in one colour.
std::shared_ptr<platform::gdi::Bitmap> Silhouette(const platform::gdi::Bitmap& picture, COLORREF color) {
  auto out = platform::gdi::NewBitmap(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* from = picture.Row(y);
    std::uint8_t* to = out->Row(y);
    for (int x = 0; x < picture.width(); ++x) {
      // Pixels with alpha below 128 count as transparent and are skipped. One with alpha 200
      // becomes the colour, fully opaque.
      if (from[x * 4 + 3] < 128) continue;
      std::uint8_t* pixel = to + std::ptrdiff_t{x} * 4;
      pixel[0] = GetBValue(color);
      pixel[1] = GetGValue(color);
      pixel[2] = GetRValue(color);
      pixel[3] = 255;
    }
  }
  out->Surface();
  return out;
}

}  // namespace

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) {
  if (enabled) {
    DrawStyled(canvas, x, y, index, ILD_NORMAL);
    return;
  }
  auto picture = platform::gdi::ImageListPicture(handle_, index);
  // An index with no picture draws nothing.
  if (!picture) return;
  HDC dc = canvas.Handle();
  // The highlight goes first and the shadow is drawn over it, so only the highlight's bottom and
  // right edge shows.
  platform::gdi::DrawPicture(dc, x + 1, y + 1, width_, height_,
                             Silhouette(*picture, ColorToRGB(clBtnHighlight)), true);
  platform::gdi::DrawPicture(dc, x, y, width_, height_, Silhouette(*picture, ColorToRGB(clBtnShadow)), true);
}

TIcon& ApplicationIcon() {
  // Built on first call and destroyed at program exit, taking its icon handle with it.
  static TIcon icon;
  return icon;
}
