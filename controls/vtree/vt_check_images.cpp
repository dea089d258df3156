#include "controls/vtree/vt_check_images.h"

#include <array>
#include <memory>
#include <mutex>

#include "controls/vtree/vt_globals.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/frame_drawing.h"
#include "platform/gdi/load_image.h"
#include "platform/kernel/resources.h"

namespace {

constexpr int kImageSize = 16;
// Never a colour of a drawn image: what is left of it is transparent.
constexpr COLORREF kMaskColor = RGB(255, 0, 255);

struct TBitmapSetSource {
  TCheckImageSet set;
  const char* resource;
  bool mapsSystemColors;
};

constexpr std::array<TBitmapSetSource, 7> kBitmapSets{{
    {cisLightCheck, "VT_CHECK_LIGHT", true},
    {cisDarkCheck, "VT_CHECK_DARK", true},
    {cisLightTick, "VT_TICK_LIGHT", true},
    {cisDarkTick, "VT_TICK_DARK", true},
    {cisFlat, "VT_FLAT", true},
    {cisXP, "VT_XP", false},
    {cisUtilities, "VT_UTILITIES", true},
}};

// Kept to the end of the process and never freed there: the window system's image
// lists may be gone by the time the statics of this file would be.
std::array<std::unique_ptr<TImageList>, cisCount>& Sets() {
  static auto* const sets = new std::array<std::unique_ptr<TImageList>, cisCount>();
  return *sets;
}

// The bitmap's square cells, left to right, each with the bitmap's top-left pixel as
// its transparent colour; the cells are as wide as the bitmap is high. They replace
// what the list held: a reload after a colour change must not add a second copy
// behind the pictures in the former colours.
void LoadBitmapSet(TImageList& list, const TBitmapSetSource& source) {
  std::scoped_lock lock(TreeUnitLock());
  const UINT flags = LR_CREATEDIBSECTION | (source.mapsSystemColors ? LR_LOADMAP3DCOLORS : 0);
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(platform::kProgramInstance, source.resource, IMAGE_BITMAP, 0, 0, flags));
  auto picture = platform::gdi::BitmapOf(bitmap);
  list.Clear();
  if (!picture) return;
  const std::uint8_t* corner = picture->Row(0);
  list.SetSize(picture->height(), picture->height());
  ImageList_AddMasked(list.Handle(), bitmap, RGB(corner[2], corner[1], corner[0]));
  DeleteObject(bitmap);
}

// A 16 x 16 image drawn on the mask colour, added masked.
template <typename Draw>
void AddDrawnImage(TImageList& list, Draw draw) {
  TBitmap image;
  image.SetSize(kImageSize, kImageSize);
  HDC dc = image.Canvas().Handle();
  RECT all{0, 0, kImageSize, kImageSize};
  HBRUSH back = CreateSolidBrush(kMaskColor);
  FillRect(dc, &all, back);
  DeleteObject(back);
  draw(dc, all);
  list.AddMasked(image, static_cast<TColor>(kMaskColor));
}

// Image 0 empty; 1 to 20 the radio buttons and check boxes through the frame drawing
// in the normal, hot, pressed and inactive states; 21 to 24 the push buttons of a
// bitmap set.
void DrawSystemSet(TImageList& list, bool flat, TImageList& pushButtons) {
  list.SetBkColor(clWhite);
  AddDrawnImage(list, [](HDC, RECT&) {});
  constexpr UINT kStates[] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
  for (int i = 0; i < 20; ++i) {
    UINT state = (i < 8 ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | kStates[i % 4];
    if (i >= 16) state |= DFCS_BUTTON3STATE;
    if ((i >= 4 && i <= 7) || i >= 12) state |= DFCS_CHECKED;
    if (flat) state |= DFCS_FLAT;
    AddDrawnImage(list, [state](HDC dc, RECT& r) { DrawFrameControl(dc, &r, DFC_BUTTON, state); });
  }
  for (int i = 21; i <= 24; ++i) {
    AddDrawnImage(list,
                  [&](HDC dc, RECT&) { ImageList_Draw(pushButtons.Handle(), i, dc, 0, 0, ILD_TRANSPARENT); });
  }
}

TImageList& MadeSet(TCheckImageSet set) {
  auto& slot = Sets()[set];
  if (!slot) slot = std::make_unique<TImageList>(nullptr, kImageSize, kImageSize);
  return *slot;
}

}  // namespace

void CreateCheckImageSets() {
  if (Sets()[cisSystemFlat]) return;
  for (const auto& source : kBitmapSets) LoadBitmapSet(MadeSet(source.set), source);
  DrawSystemSet(MadeSet(cisSystem), false, *Sets()[cisDarkCheck]);
  DrawSystemSet(MadeSet(cisSystemFlat), true, *Sets()[cisFlat]);
}

void ReloadCheckImageSets() {
  CreateCheckImageSets();
  for (const auto& source : kBitmapSets) {
    if (source.mapsSystemColors) LoadBitmapSet(*Sets()[source.set], source);
  }
}

TImageList& CheckImageSet(TCheckImageSet set) {
  CreateCheckImageSets();
  return *Sets()[set];
}

TImageList* CheckImageListFor(TCheckImageKind kind) {
  switch (kind) {
    case ckLightCheck:
      return &CheckImageSet(cisLightCheck);
    case ckDarkCheck:
      return &CheckImageSet(cisDarkCheck);
    case ckLightTick:
      return &CheckImageSet(cisLightTick);
    case ckDarkTick:
      return &CheckImageSet(cisDarkTick);
    case ckFlat:
      return &CheckImageSet(cisFlat);
    case ckXP:
      return &CheckImageSet(cisXP);
    case ckSystem:
      return &CheckImageSet(cisSystem);
    case ckSystemFlat:
      return &CheckImageSet(cisSystemFlat);
    case ckCustom:
      break;
  }
  return nullptr;
}
