/*
 * Answers a small, fixed set of SystemParametersInfoW queries with constant values, or values
 * taken from the primary monitor and the single metrics. A null buffer or any unlisted action
 * fails with ERROR_INVALID_PARAMETER. For the non-client metrics, the caller's structure is
 * checked for size, zeroed and filled. Border, scroll and menu sizes come from GetSystemMetrics;
 * caption sizes and every font are constants built by Face.
 */
#include "platform/gdi/system_metrics.h"

#include <algorithm>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/win/display.h"

namespace {

// The LOGFONTW starts zeroed, and at most LF_FACESIZE - 1 code units of the name are copied, so
// the last element of lfFaceName stays zero as the terminator. A longer name is cut short. The
// negative heights passed in ask, by the usual LOGFONT rule, for a character height rather than a
// cell height.
LOGFONTW Face(std::u16string_view name, LONG height, LONG weight) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1), font.lfFaceName);
  return font;
}

}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT) {
  // This check runs before the switch, so every action, the simple ones included, needs a buffer.
  if (param == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETWORKAREA:  // the primary monitor's
      *static_cast<RECT*>(param) = platform::win::CurrentScreen().monitors.front().work;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      *static_cast<UINT*>(param) = 3;
      return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETTOOLTIPANIMATION:  // tooltips come in animated, faded in
    case SPI_GETTOOLTIPFADE:
      *static_cast<BOOL*>(param) = TRUE;
      return TRUE;
    case SPI_GETNONCLIENTMETRICS:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  auto* metrics = static_cast<NONCLIENTMETRICSW*>(param);
  // Both the structure's own cbSize and a nonzero uiParam must equal the structure's size; 0 for
  // uiParam means "not given".
  if (metrics->cbSize != sizeof(NONCLIENTMETRICSW) ||
      (uiParam != 0 && uiParam != sizeof(NONCLIENTMETRICSW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *metrics = NONCLIENTMETRICSW{};
  metrics->cbSize = sizeof(NONCLIENTMETRICSW);
  metrics->iBorderWidth = GetSystemMetrics(SM_CXBORDER);
  metrics->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  metrics->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
  metrics->iCaptionWidth = metrics->iCaptionHeight = 18;
  metrics->lfCaptionFont = Face(u"Tahoma", -11, FW_BOLD);
  metrics->iSmCaptionWidth = metrics->iSmCaptionHeight = 15;
  metrics->lfSmCaptionFont = Face(u"Tahoma", -11, FW_BOLD);
  metrics->iMenuWidth = metrics->iMenuHeight = GetSystemMetrics(SM_CYMENU);
  metrics->lfMenuFont = Face(u"Tahoma", -11, FW_NORMAL);
  metrics->lfStatusFont = Face(u"Tahoma", -11, FW_NORMAL);
  metrics->lfMessageFont = Face(u"Tahoma", -11, FW_NORMAL);
  return TRUE;
}
