#pragma once
// Standard base64 (RFC 4648 alphabet), as files cross the API and the host's bridge.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The bytes of `text`: padding optional, no line breaks, spaces or other characters; nothing
// when the text is not that.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace tarvo
