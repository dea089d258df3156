// The platform's conversions between wide text and 8-bit (Windows-1252), UTF-8 and
// UTF-16LE bytes, each beside glibc's iconv doing the same conversion of the same text
// in this process. The ratio is our time over iconv's.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/ratio_main.h"
#include "platform/base/text.h"

namespace {

// About 64 KB of text: Western European words (all in Windows-1252), and a mixed text
// with Greek, Chinese and characters beyond the basic plane.
std::u16string Repeat(std::u16string_view piece) {
  // Appends whole copies until there are at least 32 * 1024 UTF-16 units, which can overshoot by
  // most of one piece. For example, a 60-unit piece gives 547 copies, 32820 units, about 64 KB.
  std::u16string text;
  while (text.size() < 32 * 1024) text += piece;
  return text;
}

// Built once on first call; every benchmark then gets the same text by reference.
const std::u16string& Western() {
  static const std::u16string text = Repeat(
      u"Caf\u00E9 cr\u00E8me, na\u00EFve fa\u00E7ade \u2013 \u201Cquoted\u201D \u20AC12,50 Stra\u00DFe.\r\n");
  return text;
}

const std::u16string& Mixed() {
  // The \U0001F600 character becomes a surrogate pair in UTF-16 and 4 bytes in UTF-8.
  static const std::u16string text = Repeat(
      u"Pellix \u03B1\u03B2\u03B3 \u4E2D\u6587\u5B57 \U0001F600 na\u00EFve plain ASCII words here.\r\n");
  return text;
}

// One iconv conversion of a whole buffer; the output is sized for the worst case.
class Iconv {
 public:
  // iconv_open returns (iconv_t)-1 when it cannot convert; the process exits rather than time a
  // conversion that cannot run.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
      std::exit(1);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  // Copying is deleted, since two copies would both close the same descriptor.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  std::string Convert(const char* in, std::size_t size) {
    // Four output bytes per input byte always suffice here. Windows-1252 to UTF-16LE needs 2 per
    // byte, UTF-8 to UTF-16LE at most 2, and UTF-16LE to UTF-8 at most 3 per 2 bytes.
    std::string out(size * 4 + 16, '\0');
    // iconv's signature takes char**, although it only reads the input.
    char* source = const_cast<char*>(in);
    char* target = out.data();
    std::size_t left = size, room = out.size();
    // Passing null input resets the descriptor's conversion state, so each call starts afresh.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv returns (size_t)-1 and sets errno on invalid or incomplete input, or when the output
    // buffer is full.
    if (iconv(cd_, &source, &left, &target, &room) == static_cast<std::size_t>(-1)) {
      std::fprintf(stderr, "iconv failed: %s\n", std::strerror(errno));
      std::exit(1);
    }
    // room is the unused space left at the end, so size minus room is the number of bytes written.
    out.resize(out.size() - room);
    return out;
  }

 private:
  iconv_t cd_;
};

// Gives the wide text as UTF-16LE bytes, the form iconv's UTF-16LE side takes or produces, so
// results compare byte for byte.
std::string Bytes(const std::u16string& wide) { return platform::WideToUtf16Le(wide); }

// Each pair converts the same input; the results are checked equal once.
void Check(const std::string& ours, const std::string& theirs, const char* what) {
  // Exits the whole process on the first mismatch, so no timings are reported for conversions that
  // disagree.
  if (ours != theirs) {
    std::fprintf(stderr, "%s: the platform and iconv disagree\n", what);
    std::exit(1);
  }
}

void AnsiToWidePlatform(benchmark::State& state) {
  // The input is made once, outside the loop, so only the conversion is timed.
  const std::string input = platform::WideToAnsi(Western());
  for (auto _ : state) benchmark::DoNotOptimize(platform::AnsiToWide(input));
  // One input byte per character, so this equals the character count.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
void AnsiToWideIconv(benchmark::State& state) {
  const std::string input = platform::WideToAnsi(Western());
  Iconv cd("UTF-16LE", "CP1252");
  // Runs once before timing. It compares the platform's wide result, turned into UTF-16LE bytes,
  // with iconv's UTF-16LE output.
  Check(Bytes(platform::AnsiToWide(input)), cd.Convert(input.data(), input.size()), "AnsiToWide");
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(input.data(), input.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void WideToAnsiPlatform(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::WideToAnsi(Western()));
  // The wide input is counted at two bytes per unit, the same count the iconv side gets from
  // input.size(), so the throughputs are comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Western().size() * 2));
}
void WideToAnsiIconv(benchmark::State& state) {
  const std::string input = Bytes(Western());
  Iconv cd("CP1252", "UTF-16LE");
  Check(platform::WideToAnsi(Western()), cd.Convert(input.data(), input.size()), "WideToAnsi");
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(input.data(), input.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void Utf8ToWidePlatform(benchmark::State& state) {
  const std::string input = platform::WideToUtf8(Mixed());
  for (auto _ : state) benchmark::DoNotOptimize(platform::Utf8ToWide(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
void Utf8ToWideIconv(benchmark::State& state) {
  const std::string input = platform::WideToUtf8(Mixed());
  Iconv cd("UTF-16LE", "UTF-8");
  Check(Bytes(platform::Utf8ToWide(input)), cd.Convert(input.data(), input.size()), "Utf8ToWide");
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(input.data(), input.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void WideToUtf8Platform(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::WideToUtf8(Mixed()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Mixed().size() * 2));
}
void WideToUtf8Iconv(benchmark::State& state) {
  const std::string input = Bytes(Mixed());
  Iconv cd("UTF-8", "UTF-16LE");
  Check(platform::WideToUtf8(Mixed()), cd.Convert(input.data(), input.size()), "WideToUtf8");
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(input.data(), input.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// UTF-16LE bytes (as text files hold them) into wide text; iconv checks and copies.
void Utf16LeToWidePlatform(benchmark::State& state) {
  const std::string input = Bytes(Mixed());
  for (auto _ : state) benchmark::DoNotOptimize(platform::Utf16LeToWide(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
void Utf16LeToWideIconv(benchmark::State& state) {
  const std::string input = Bytes(Mixed());
  Iconv cd("UTF-16LE", "UTF-16LE");
  // The input itself is the expected output here, since iconv converts UTF-16LE into UTF-16LE; the
  // platform's result is not what is checked.
  Check(input, cd.Convert(input.data(), input.size()), "Utf16LeToWide");
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(input.data(), input.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// main's ratio pairs name these registered functions by their strings.
BENCHMARK(AnsiToWidePlatform);
BENCHMARK(AnsiToWideIconv);
BENCHMARK(WideToAnsiPlatform);
BENCHMARK(WideToAnsiIconv);
BENCHMARK(Utf8ToWidePlatform);
BENCHMARK(Utf8ToWideIconv);
BENCHMARK(WideToUtf8Platform);
BENCHMARK(WideToUtf8Iconv);
BENCHMARK(Utf16LeToWidePlatform);
BENCHMARK(Utf16LeToWideIconv);

}  // namespace

int main(int argc, char** argv) {
  return pellix_bench::RunWithRatios(argc, argv,
                                     {{"AnsiToWidePlatform", "AnsiToWideIconv"},
                                      {"WideToAnsiPlatform", "WideToAnsiIconv"},
                                      {"Utf8ToWidePlatform", "Utf8ToWideIconv"},
                                      {"WideToUtf8Platform", "WideToUtf8Iconv"},
                                      {"Utf16LeToWidePlatform", "Utf16LeToWideIconv"}});
}
