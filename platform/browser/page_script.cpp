#include "platform/browser/page_script.h"

#include "page_script_text.h"
#include "platform/browser/devtools_pipe.h"

namespace platform::browser {

namespace {

// The script's text with each Placeholder replaced by Value written as a script's
// string.
std::string Filled(std::string text, std::string_view placeholder, std::string_view value) {
  const std::string literal = Json(std::string(value)).dump();
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + literal.size())) {
    text.replace(at, placeholder.size(), literal);
  }
  return text;
}

}  // namespace

std::string PageScript(std::string_view token, std::string_view binding) {
  const std::string text(reinterpret_cast<const char*>(kPageScriptText), sizeof kPageScriptText - 1);
  return Filled(Filled(text, "TOKEN", token), "BINDING", binding);
}

}  // namespace platform::browser
