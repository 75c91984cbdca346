#pragma once
// Rules for what clients send: required fields, formats and sizes, with the messages the
// UI's own forms use.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/errors.hpp"
#include "domain/records.hpp"

namespace tarvo {

std::string trim(std::string_view s);
std::string_view trim_view(std::string_view s);
std::string lowercase_ascii(std::string_view s);
bool is_valid_email(std::string_view s);
std::size_t utf8_length(std::string_view s);
// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view s);
bool is_state_code(std::string_view s);
// The 27 federative units: two-letter code and name folded for comparison ("sao paulo").
struct StateName {
  std::string_view code, foldedName;
};
const std::array<StateName, 27>& brazilian_states();
std::size_t count_digits(std::string_view s);
// A CEP: 8 digits, either bare or as 00000-000.
bool is_zip_code(std::string_view s);

// A coordinate as a client sends it, the one rule for every family: a plain decimal ("-23.550520":
// an optional sign, digits with at most one point; no exponent, no comma, no blanks inside), at
// most 32 characters, within ±limit degrees. nullopt otherwise.
std::optional<double> parse_coordinate(std::string_view text, double limit);

constexpr std::size_t kMinPasswordLength = 8;
constexpr std::size_t kMaxPasswordLength = 256;
// The message when a new password is not acceptable, or nullopt.
std::optional<std::string> password_problem(std::string_view password);

// The registration body as received; absent text fields are "".
struct RegistrationRequest {
  std::string name, email, password, phone, cpf, cnpj, companyName;
  std::optional<std::int64_t> professionId;
  bool hasAddress = false;
  std::string zipCode, street, number, complement, neighborhood, city, state;
};

struct NewAccount {
  std::string email;  // normalised: trimmed, lower case
  std::string password;
  AccountData data;
};

// Throws an `invalid` Refusal naming every faulty field; the first one's message is the message.
NewAccount validate_registration(const RegistrationRequest& r);
// Trims and checks sizes; throws an `invalid` Refusal.
Settings validate_settings(Settings s);
ProfileUpdate validate_profile(ProfileUpdate p);

}  // namespace tarvo
