#pragma once
// Expenses: costs a user bore for a service order or a route, in whole centavos, and the
// rules for what a client may write into one.
#include <cstdint>
#include <optional>
#include <string>

#include "domain/calendar.hpp"
#include "domain/money.hpp"
#include "domain/records.hpp"

namespace tarvo {

struct ExpenseCategory {
  std::int64_t id = 0;
  std::string name;
};

// The fields a client writes. The amount is positive; the currency is "BRL".
struct ExpenseFields {
  std::string name;
  std::optional<std::string> description;  // nullopt: none
  std::int64_t categoryId = 0;
  Date expenseDate = 0;
  Cents amount = 0;
  std::string currency = "BRL";
};

struct Expense {
  std::int64_t id = 0;
  UserId userId = 0;
  std::optional<std::int64_t> serviceOrderId;
  std::optional<std::int64_t> routeId;  // recorded on a route (for the order, when both are set)
  ExpenseFields fields;
  std::string categoryName;
  std::int64_t createdAt = 0, updatedAt = 0;
};

// An expense body as it arrives. Text members hold what was sent; money and dates are
// checked by validate_expense.
struct ExpenseInput {
  Given<std::string> name, description, expenseDate, amountSpent, currency;
  Given<std::int64_t> categoryId;
};

// The fields of a new expense (base nullopt) or of a stored one changed by `in` (members
// absent from `in` keep the stored value). Throws an `invalid` Refusal naming every faulty field,
// the first one's message as the message. The category's existence is the caller's check.
ExpenseFields validate_expense(const ExpenseInput& in, const std::optional<ExpenseFields>& base = std::nullopt);

}  // namespace tarvo
