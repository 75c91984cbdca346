#pragma once
// Money in whole centavos. It travels as decimal text with a point and no grouping
// ("1500.00"), and is never held in binary floating point.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

using Cents = std::int64_t;

// The largest amount accepted: R$ 999.999.999.999,99.
constexpr Cents kMaxCents = 99'999'999'999'999;

enum class MoneyProblem { none, malformed, negative, too_precise, too_large };

struct ParsedMoney {
  std::optional<Cents> cents;  // nullopt with a problem, or for an empty text
  MoneyProblem problem = MoneyProblem::none;
};

// "1500", "1500.5", "1500.50", "0.00"; leading and trailing blanks ignored; "" is no amount.
// More than two decimals are refused unless the extra ones are zeros; with round_extra they
// are rounded half up instead (for totals that a client summed in floating point).
ParsedMoney parse_money(std::string_view text, bool round_extra = false);
// Always two decimals: 150000 → "1500.00".
std::string format_money(Cents c);

}  // namespace tarvo
