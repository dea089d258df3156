// Makes a state root with one identity and the given number of records (10,000 when
// none is given) in each of the history, bookmark and password lists, no master
// password asked, and prints its path: start_against_keepassxc.sh starts the program on
// it. The caller removes the root.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/common/list_sample.h"

int main(int argc, char** argv) {
  int items = pellix_bench::kSampleItems;
  if (argc > 1) {
    const char* end = argv[1] + std::strlen(argv[1]);
    const auto [stop, error] = std::from_chars(argv[1], end, items);
    // The records are numbered in five digits.
    if (error != std::errc() || stop != end || items < 0 || items > 99999) {
      std::fprintf(stderr, "bench_sample_root: records per list must be a number from 0 to 99999\n");
      return 2;
    }
  }
  pellix_bench::ListSample sample(true, true, items);
  if (!sample.ready) {
    std::fprintf(stderr, "bench_sample_root: the sample could not be made\n");
    return 1;
  }
  std::printf("%s\n", sample.Keep().c_str());
  return 0;
}
