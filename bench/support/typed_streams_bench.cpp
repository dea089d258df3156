// Typed stream writes and reads of a list-like file against a raw fwrite/fread of the
// same bytes.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/common/ratio_main.h"
#include "support/typed_streams.h"

namespace {

// Number of records each typed or hand-made file holds; it is also passed as the last argument of
// RunWithRatios.
constexpr int kRecords = 20000;
// Each record's text is 40 characters; the hand encoder writes it after a 4-byte length.
const std::string kText(40, 'x');

// A temporary directory that is made once and removed, with all its contents, when the object is
// destroyed.
struct Folder {
  Folder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so on success pattern holds the name of the
    // directory it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "pellix-bench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~Folder() {
    // This remove_all overload reports errors through the error_code instead of throwing, so the
    // destructor does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// A function-local static, so every benchmark shares one folder; it is created on first use and
// removed at program exit.
Folder& TheFolder() {
  static Folder folder;
  return folder;
}

std::string TypedFile() { return TheFolder().path + "/typed.bin"; }
std::string RawFile() { return TheFolder().path + "/raw.bin"; }

// Encodes every record into memory first, then writes that buffer to TypedFile in one call. It
// returns false if opening or writing fails. BM_TypedRead reads the fields in this same order, and
// ReadDecoded decodes the file by hand.
bool WriteTyped() {
  TMemoryStreamWriter memory;
  for (int i = 0; i < kRecords; ++i) {
    memory.WriteWord(static_cast<std::uint16_t>(i));
    memory.WriteDouble(45000.0 + i);
    memory.WriteInteger(i);
    memory.WriteString(kText);
  }
  TFileWriter file;
  return file.Open(TypedFile()) && file.WriteStream(memory.Memory());
}

std::string FileBytes(const std::string& path) {
  // The string is sized from file_size before the file is opened, so one fread fills it.
  std::string bytes(std::filesystem::file_size(path), '\0');
  FILE* in = std::fopen(path.c_str(), "rb");
  std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  return bytes;
}

// Each iteration times both the encoding of all records and the file write.
void BM_TypedWrite(benchmark::State& state) {
  for (auto _ : state) {
    if (!WriteTyped()) state.SkipWithError("write failed");
  }
}

// The typed file's exact bytes are loaded once, outside the timed loop, so each iteration times
// only fopen, fwrite and fclose of the same byte count.
void BM_RawWrite(benchmark::State& state) {
  WriteTyped();
  const std::string bytes = FileBytes(TypedFile());
  for (auto _ : state) {
    FILE* out = std::fopen(RawFile().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// The fairer baselines: the same records encoded by hand into a buffer and written with
// fwrite, and read with fread and decoded by hand, since the typed streams must do
// both and the plain copies above do neither.
template <typename T>
void Append(std::string& bytes, T value) {
  // Copies the value's bytes as they lie in memory, so the byte order is the machine's.
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);  // little-endian machine
}

void BM_RawWriteEncoded(benchmark::State& state) {
  for (auto _ : state) {
    // The buffer starts empty in every iteration, so its growth is timed just as WriteTyped's is.
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
      Append(bytes, static_cast<std::uint16_t>(i));
      Append(bytes, 45000.0 + i);
      Append(bytes, static_cast<std::int32_t>(i));
      // The length is a 4-byte signed integer placed before the characters; ReadDecoded reads the
      // typed file back with this same layout.
      Append(bytes, static_cast<std::int32_t>(kText.size()));
      bytes += kText;
    }
    FILE* out = std::fopen(RawFile().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

template <typename T>
void Take(const std::string& bytes, std::size_t& at, T& value) {
  // No bounds check happens here; the checked take lambda tests the remaining size before calling
  // this.
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
}

// Decoding by hand; checked, also with the checks a typed reader must make and plain
// decoding leaves out (no read past the end of a short or damaged file; a text length
// must be positive and fit what remains): the fairest baseline.
template <bool kChecked>
void ReadDecoded(benchmark::State& state) {
  // The file is written once before timing, and its size is reused for every read.
  WriteTyped();
  const std::size_t size = std::filesystem::file_size(TypedFile());
  for (auto _ : state) {
    // The buffer is allocated afresh in each iteration, so that cost is timed.
    std::string bytes(size, '\0');
    FILE* in = std::fopen(TypedFile().c_str(), "rb");
    std::fread(bytes.data(), 1, size, in);
    std::fclose(in);
    std::size_t at = 0;
    std::uint16_t word;
    double date;
    std::int32_t integer;
    std::int32_t length;
    std::string text;
    const auto take = [&](auto& value) {
      // The subtraction cannot wrap, because in the checked path at never passes the buffer's
      // size. For example, with 8 bytes left a double passes, and the int32 after it fails. When
      // kChecked is false, only Take runs.
      if (kChecked && bytes.size() - at < sizeof value) return false;
      Take(bytes, at, value);
      return true;
    };
    for (int i = 0; i < kRecords; ++i) {
      // The && stops at the first take that fails, which leaves the later fields unread and whole
      // false.
      const bool whole = take(word) && take(date) && take(integer) && take(length);
      // Short-circuiting means length is tested only when all four takes succeeded. A length of 0
      // is rejected as well as a negative one.
      if (kChecked && (!whole || length <= 0 || static_cast<std::size_t>(length) > bytes.size() - at)) {
        state.SkipWithError("damaged");
        break;
      }
      text.assign(bytes, at, static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
    }
    // Keeps the last decoded text observable, so the decoding loop cannot be dropped.
    benchmark::DoNotOptimize(text);
  }
}

// The two instantiations are paired with BM_TypedRead in main's ratio list.
void BM_RawReadDecoded(benchmark::State& state) { ReadDecoded<false>(state); }
void BM_RawReadDecodedChecked(benchmark::State& state) { ReadDecoded<true>(state); }

void BM_TypedRead(benchmark::State& state) {
  WriteTyped();
  for (auto _ : state) {
    TFileReader file;
    TMemoryStreamReader memory;
    if (!file.Open(TypedFile()) || !file.ReadToStream(memory.Memory())) state.SkipWithError("read failed");
    // Reading starts at offset 0 whatever position ReadToStream left behind.
    memory.Memory().SetPosition(0);
    std::uint16_t word;
    double date;
    std::int32_t integer;
    std::string text;
    for (int i = 0; i < kRecords; ++i) {
      memory.ReadWord(word);
      memory.ReadDouble(date);
      memory.ReadInteger(integer);
      memory.ReadString(text);
    }
    benchmark::DoNotOptimize(text);
  }
}

// Pure I/O with no decoding; the buffer is allocated once, outside the loop.
void BM_RawRead(benchmark::State& state) {
  WriteTyped();
  const std::size_t size = std::filesystem::file_size(TypedFile());
  std::string bytes(size, '\0');
  for (auto _ : state) {
    FILE* in = std::fopen(TypedFile().c_str(), "rb");
    std::fread(bytes.data(), 1, size, in);
    std::fclose(in);
    benchmark::DoNotOptimize(bytes);
  }
}

// main's ratio pairs refer to these functions by their names as strings, so renaming a function
// means changing both places.
BENCHMARK(BM_TypedWrite);
BENCHMARK(BM_RawWrite);
BENCHMARK(BM_TypedRead);
BENCHMARK(BM_RawRead);
BENCHMARK(BM_RawWriteEncoded);
BENCHMARK(BM_RawReadDecoded);
BENCHMARK(BM_RawReadDecodedChecked);

}  // namespace

int main(int argc, char** argv) {
  return pellix_bench::RunWithRatios(argc, argv,
                                     {{"BM_TypedWrite", "BM_RawWrite"},
                                      {"BM_TypedRead", "BM_RawRead"},
                                      {"BM_TypedWrite", "BM_RawWriteEncoded"},
                                      {"BM_TypedRead", "BM_RawReadDecoded"},
                                      {"BM_TypedRead", "BM_RawReadDecodedChecked"}},
                                     kRecords);
}
