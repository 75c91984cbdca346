/*
 * Converts between decimal text and whole centavos with integer arithmetic throughout. Parsing
 * strips blanks and a sign, splits at the point, checks the digits and then builds the amount; a
 * refusal comes back as a problem, not an exception. Formatting also takes negative amounts, which
 * parsing refuses.
 */
#include "domain/money.hpp"

#include "domain/validation.hpp"

namespace tarvo {

ParsedMoney parse_money(std::string_view text, bool round_extra) {
  const std::string t = trim(text);
  if (t.empty()) return {};
  std::string_view s = t;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const auto point = s.find('.');
  const auto whole = s.substr(0, point);
  const auto frac = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  auto all_digits = [](std::string_view p) {
    for (char c : p)
      if (c < '0' || c > '9') return false;
    return true;
  };
  // "1.", ".5" and "1.234,56" are not plain decimal text.
  if (whole.empty() || !all_digits(whole) || !all_digits(frac) || (point != std::string_view::npos && frac.empty()))
    return {std::nullopt, MoneyProblem::malformed};

  // Leading zeros don't count towards the 12-digit limit, but one digit stays, so "000" reads as
  // 0. The limit also keeps the arithmetic below far from overflow.
  std::size_t lead = 0;
  while (lead + 1 < whole.size() && whole[lead] == '0') ++lead;
  if (whole.size() - lead > 12) return {std::nullopt, MoneyProblem::too_large};
  Cents cents = 0;
  for (char c : whole.substr(lead)) cents = cents * 10 + (c - '0');
  cents *= 100;
  for (std::size_t i = 0; i < 2; ++i) cents += (i < frac.size() ? frac[i] - '0' : 0) * (i == 0 ? 10 : 1);
  if (frac.size() > 2) {
    const auto extra = frac.substr(2);
    if (extra.find_first_not_of('0') != std::string_view::npos) {
      if (!round_extra) return {std::nullopt, MoneyProblem::too_precise};
      // The first extra digit decides: 1.005 gives 101, 1.0049 gives 100. The carry can pass the
      // ceiling (999999999999.995 becomes 100000000000000), so kMaxCents is tested after it.
      if (extra[0] >= '5') ++cents;
    }
  }
  // "-0.00" is accepted as zero.
  if (negative && cents != 0) return {std::nullopt, MoneyProblem::negative};
  if (cents > kMaxCents) return {std::nullopt, MoneyProblem::too_large};
  return {cents, MoneyProblem::none};
}

std::string format_money(Cents c) {
  const bool neg = c < 0;
  // Adding 1 before negating keeps the lowest int64 value from overflowing; -5 becomes 4 + 1 = 5
  // and prints "-0.05".
  const std::uint64_t a = neg ? static_cast<std::uint64_t>(-(c + 1)) + 1 : static_cast<std::uint64_t>(c);
  std::string out = neg ? "-" : "";
  out += std::to_string(a / 100);
  out += '.';
  out += static_cast<char>('0' + a % 100 / 10);
  out += static_cast<char>('0' + a % 10);
  return out;
}

}  // namespace tarvo
