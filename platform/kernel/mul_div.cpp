/*
 * Computes number times numerator over denominator in 64 bits and rounds half away from zero:
 * MulDiv(5, 1, 2) is 3 and MulDiv(-5, 1, 2) is -3; a zero denominator or an out-of-range result
 * gives -1.
 */
#include "platform/kernel/mul_div.h"

#include <cstdint>
#include <limits>

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  std::int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  const std::int64_t half = divisor / 2;
  const std::int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}
