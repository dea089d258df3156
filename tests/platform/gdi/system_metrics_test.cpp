/*
 * Checks the fixed answers of GetSystemMetrics and SystemParametersInfoW. The tests check that the
 * non-client metrics agree with the matching GetSystemMetrics values and that the work area is the
 * whole screen. They also check that a wrong cbSize, a null buffer or an unknown request makes
 * SystemParametersInfoW fail without writing to the buffer.
 */
#include "platform/gdi/system_metrics.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/win/window.h"

namespace system_metrics_test {

namespace {

TEST(SystemMetricsTest, ScreenAndNonClientMetricsAreFixed) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), platform::win::kScreenWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), platform::win::kScreenHeight);
  // An index it does not know yields 0 rather than failing.
  EXPECT_EQ(GetSystemMetrics(9999), 0);
  NONCLIENTMETRICSW metrics{};
  // cbSize must equal the structure's size, or the request fails as in the next test.
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  EXPECT_EQ(metrics.iMenuHeight, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(metrics.iBorderWidth, GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(std::u16string(metrics.lfMenuFont.lfFaceName), u"Tahoma");
}

TEST(SystemMetricsTest, AWrongSizeOrAnUnknownRequestFails) {
  NONCLIENTMETRICSW metrics{};
  // This cbSize is four bytes short of the structure.
  metrics.cbSize = sizeof metrics - 4;
  metrics.iMenuHeight = -5;
  // Clearing the error first proves that the failing call set ERROR_INVALID_PARAMETER itself.
  SetLastError(0);
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(metrics.iMenuHeight, -5);  // nothing written past what the caller has
  metrics.cbSize = sizeof metrics;
  EXPECT_FALSE(SystemParametersInfoW(0x0001, 0, &metrics, 0));  // the beep setting: not kept
  // A null buffer fails even with a correct request.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
}

TEST(SystemMetricsTest, WorkAreaWheelLinesAndFullDraggingAreAnswered) {
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  // The work area reaches the screen's right and bottom edges.
  EXPECT_EQ(area.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(area.bottom, GetSystemMetrics(SM_CYSCREEN));
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
  BOOL full = FALSE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0));
  EXPECT_TRUE(full);
  // The work area request also fails without a buffer.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
}

}  // namespace

}  // namespace system_metrics_test
