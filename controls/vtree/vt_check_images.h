// The check image sets every tree shares: six sets of pictures the program carries
// (light and dark check, light and dark tick, flat and XP) and two drawn with the
// window system's frame drawing (system and system flat), each a list of 16 x 16
// images in the order GetCheckImage indexes them; and the utility images the header
// draws its drop marks, sort glyphs and hot bar from. Made once per process, on the
// thread that makes the first tree; any thread may load them under TreeUnitLock.
//
// Ownership: the sets live as long as the process; trees only point at them.
#pragma once

#include "platform/classlib/icons.h"

enum TCheckImageKind {
  ckLightCheck,
  ckDarkCheck,
  ckLightTick,
  ckDarkTick,
  ckFlat,
  ckXP,
  ckCustom,
  ckSystem,
  ckSystemFlat
};

enum TCheckImageSet {
  cisLightCheck,
  cisDarkCheck,
  cisLightTick,
  cisDarkTick,
  cisFlat,
  cisXP,
  cisUtilities,
  cisSystem,
  cisSystemFlat,
  cisCount
};

// Makes the sets that are not made yet; the one-time set-up runs it.
void CreateCheckImageSets();
// Loads the sets drawn in the classic greys again, so that they show the system
// colours in force now; the XP set keeps its own colours and the drawn sets stay.
void ReloadCheckImageSets();
// A set, made on first use. A picture the program lacks leaves its set empty.
TImageList& CheckImageSet(TCheckImageSet set);
// The built-in list of a kind; nullptr for ckCustom, which has none.
TImageList* CheckImageListFor(TCheckImageKind kind);
