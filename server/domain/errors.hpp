#pragma once
// A refusal the client is told about, free of any transport: what kind of refusal it is, a
// stable code, a Portuguese message and the fields at fault. http/ turns the kind into a status.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {

using FieldErrors = std::vector<std::pair<std::string, std::string>>;  // field, message

enum class RefusalKind {
  invalid,          // the request's content breaks a rule
  unauthenticated,  // no valid session or wrong credentials
  forbidden,        // known caller, not allowed
  not_found,        // no such record (or not the caller's)
  conflict,         // the record's state does not allow it
  too_large,        // more than the request may carry
  rate_limited,     // too many attempts; retryAfter says how long to wait
  unavailable,      // the server cannot take it now; retryAfter says when to try again
  internal,         // a fault of ours
};

struct Refusal : std::runtime_error {
  Refusal(RefusalKind kind, std::string code, const std::string& message, FieldErrors fields = {}, long retry_after = 0)
      : std::runtime_error(message),
        kind(kind),
        code(std::move(code)),
        fields(std::move(fields)),
        retryAfter(retry_after) {}
  RefusalKind kind;
  std::string code;
  FieldErrors fields;
  long retryAfter;  // seconds, for rate_limited and unavailable
};

inline Refusal invalid(const std::string& message, FieldErrors fields = {}) {
  return {RefusalKind::invalid, "validation_error", message, std::move(fields)};
}
inline Refusal not_found(const std::string& message) { return {RefusalKind::not_found, "not_found", message}; }
inline Refusal conflict(std::string code, const std::string& message, FieldErrors fields = {}) {
  return {RefusalKind::conflict, std::move(code), message, std::move(fields)};
}
inline Refusal session_invalid() {
  // The UI tells an expired session from bad credentials by the word "expirada".
  return {RefusalKind::unauthenticated, "invalid_token", "Sessão inválida ou expirada. Faça login novamente."};
}
inline Refusal too_many_attempts(long retry_after) {
  return {RefusalKind::rate_limited,
          "rate_limited",
          "Muitas tentativas. Aguarde alguns minutos e tente novamente.",
          {},
          retry_after};
}
inline Refusal internal_error() {
  return {RefusalKind::internal, "internal_error", "Erro interno do servidor. Tente novamente mais tarde."};
}

}  // namespace tarvo
