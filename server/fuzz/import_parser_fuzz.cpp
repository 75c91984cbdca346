// libFuzzer entry for the import parser: any bytes, then the checks every result must pass.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "import_parser_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto problem = tarvo::import_checks::check_text(text); !problem.empty()) {
    std::fprintf(stderr, "import parser check failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
