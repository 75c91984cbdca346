#pragma once
// Expenses as the UI reads and writes them (service orders and routes alike).
#include <nlohmann/json.hpp>

#include "domain/expenses.hpp"

namespace tarvo::http {

// An `invalid` refusal for a member of the wrong type; the values are checked by validate_expense.
ExpenseInput decode_expense(const nlohmann::json& body);
nlohmann::json expense_json(const Expense& e);

}  // namespace tarvo::http
