/*
 * Routes debug text to a sink set by SetDebugOutputSink, or otherwise to a target named by an
 * environment variable, one line per message, with both paths under one lock.
 */
#include "platform/kernel/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/thread_annotations.h"

namespace {

struct Output {
  platform::Mutex lock;
  std::function<void(std::string_view)> sink GUARDED_BY(lock);
};

Output& TheOutput() {
  static Output output;
  return output;
}

void WriteDefault(std::string_view text) {
  const char* target = std::getenv("PELLIX_DEBUG_OUTPUT");
  // When the variable is unset or empty the text is dropped; "-" means standard error; any other
  // value names a file that is opened for appending and closed after each message.
  if (target == nullptr || *target == 0) return;
  bool toError = std::string_view(target) == "-";
  std::FILE* file = toError ? stderr : std::fopen(target, "a");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputc('\n', file);
  if (!toError) std::fclose(file);
}

}  // namespace

void OutputDebugStringA(const char* outputString) {
  std::string_view text = outputString != nullptr ? outputString : "";
  Output& output = TheOutput();
  const platform::MutexLock guard(output.lock);
  // Passing an empty function to SetDebugOutputSink brings back the default output.
  if (output.sink) {
    output.sink(text);
  } else {
    WriteDefault(text);
  }
}

namespace platform {

void SetDebugOutputSink(std::function<void(std::string_view text)> sink) {
  Output& output = TheOutput();
  const platform::MutexLock guard(output.lock);
  output.sink = std::move(sink);
}

}  // namespace platform
