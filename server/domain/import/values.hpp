#pragma once
// The values of the import text, read from their folded form into the forms the orders keep.
// Each answers nullopt for a value it cannot read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "domain/calendar.hpp"

namespace tarvo::importing {

// The years any date sent by a client may fall in.
inline constexpr int kFirstYear = kFirstAcceptedYear;
inline constexpr int kLastYear = kLastAcceptedYear;

struct DateAndTime {
  Date date;
  std::string time;  // "HH:mm", or "" when the value gives none
};

// A date, optionally followed by a time: "12/03/2024 14:30", "12/03/2024 às 9h",
// "2024-03-12T14:30:00Z".
std::optional<DateAndTime> parse_date_value(std::string_view folded);
std::optional<std::string> parse_time_value(std::string_view folded);
// Money to "1500.00".
std::optional<std::string> parse_money_value(std::string_view folded);
// A CEP to "00000-000".
std::optional<std::string> parse_zip_value(std::string_view folded);
// "SP", "sp", "S.P." or the state's name, with or without accents, to its code.
std::optional<std::string> parse_state_value(std::string_view folded);
// "Santos/SP" to city and state; nullopt only when a "/" is followed by no state.
std::optional<std::pair<std::string, std::string>> parse_city_state_value(const std::string& value);
// A reference month to "YYYY-MM".
std::optional<std::string> parse_month_value(std::string_view folded);
// A deadline as a number of calendar days after the receive date.
enum class DaysResult { not_days, days, working_days };
DaysResult parse_days_value(std::string_view folded, int& days);
// Decimal degrees, at most `limit` away from 0.
std::optional<std::string> parse_coordinate_value(std::string_view folded, int limit);
// The typology code: the value's first word.
std::optional<std::string> parse_typology_value(const std::string& value);

}  // namespace tarvo::importing
