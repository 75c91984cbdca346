#pragma once
// The user's expenses: the category list, an order's expenses, and changing or removing one.
#include <cstdint>
#include <vector>

#include "domain/clock.hpp"
#include "domain/expenses.hpp"
#include "store/store.hpp"

namespace tarvo {

class ExpensesService {
 public:
  ExpensesService(store::Store& store, Clock clock) : store_(store), clock_(std::move(clock)) {}

  std::vector<ExpenseCategory> categories();
  // not_found "OS não encontrada" when the order is not the user's.
  Expense add_to_order(UserId user, std::int64_t order_id, const ExpenseInput& input);
  std::vector<Expense> for_order(UserId user, std::int64_t order_id);
  // Members absent from `input` keep their value. 404 "Despesa não encontrada".
  Expense update(UserId user, std::int64_t id, const ExpenseInput& input);
  void remove(UserId user, std::int64_t id);

 private:
  // Refuses (invalid) unless the category is on the list.
  void check_category(std::int64_t id);
  store::Store& store_;
  Clock clock_;
};

}  // namespace tarvo
