// Makes a state root with one identity and the given number of records (10,000 when
// none is given) in each of the history, bookmark and password lists, no master
// password asked, and prints its path: start_against_keepassxc.sh starts the program on
// it. The caller removes the root.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/list_sample.h"

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : pellix_bench::kSampleItems;
  if (items < 0 || items > 99999) {
    std::fprintf(stderr, "sample_root: records per list must be 0 to 99999\n");
    return 2;
  }
  pellix_bench::ListSample sample(true, true, items);
  if (!sample.ready) {
    std::fprintf(stderr, "sample_root: the sample could not be made\n");
    return 1;
  }
  std::printf("%s\n", sample.Keep().c_str());
  return 0;
}
