#pragma once
// A failure the client is told about: HTTP status, a stable code and a Portuguese message.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

using FieldErrors = std::vector<std::pair<std::string, std::string>>;  // field, message

struct ApiError : std::runtime_error {
  ApiError(int status, std::string code, std::string message, FieldErrors fields = {}, long retry_after = 0)
      : std::runtime_error(message),
        status(status),
        code(std::move(code)),
        fields(std::move(fields)),
        retryAfter(retry_after) {}
  int status;
  std::string code;
  FieldErrors fields;
  long retryAfter;  // seconds, for 429
};

inline ApiError invalid(const std::string& message, FieldErrors fields = {}) {
  return {400, "validation_error", message, std::move(fields)};
}
inline ApiError session_invalid() {
  // The UI tells an expired session from bad credentials by the word "expirada".
  return {401, "invalid_token", "Sessão inválida ou expirada. Faça login novamente."};
}
inline ApiError too_many_attempts(long retry_after) {
  return {429, "rate_limited", "Muitas tentativas. Aguarde alguns minutos e tente novamente.", {}, retry_after};
}

}  // namespace tarvo
