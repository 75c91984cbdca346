/*
 * Checks expense input and writes it through the store, turning the store's empty or false results
 * into refusals. Adding validates the fields, then the category, and leaves the order's ownership
 * to the store; updating validates inside the store's modify step.
 */
#include "app/expenses_service.hpp"

#include <algorithm>

#include "domain/errors.hpp"

namespace tarvo {
namespace {

Refusal order_not_found() { return not_found("OS não encontrada"); }
Refusal expense_not_found() { return not_found("Despesa não encontrada"); }

}  // namespace

std::vector<ExpenseCategory> ExpensesService::categories() { return store_.expenses().categories(); }

void ExpensesService::check_category(std::int64_t id) {
  const auto all = categories();
  // An empty list refuses every id, since none_of is true for an empty range.
  if (std::none_of(all.begin(), all.end(), [&](const ExpenseCategory& c) { return c.id == id; }))
    throw invalid("Categoria não encontrada", {{"categoryId", "Categoria não encontrada"}});
}

Expense ExpensesService::add_to_order(UserId user, std::int64_t order_id, const ExpenseInput& input) {
  // Bad fields are refused before the category list is read or the order looked up.
  const auto fields = validate_expense(input);
  check_category(fields.categoryId);
  auto added = store_.expenses().add_to_order(user, order_id, fields, std::nullopt, clock_());
  if (!added) throw order_not_found();
  return *added;
}

std::vector<Expense> ExpensesService::for_order(UserId user, std::int64_t order_id) {
  auto list = store_.expenses().for_order(user, order_id);
  if (!list) throw order_not_found();
  return std::move(*list);
}

Expense ExpensesService::update(UserId user, std::int64_t id, const ExpenseInput& input) {
  // The list never changes, so the category is checked before the write begins.
  if (input.categoryId && *input.categoryId) check_category(**input.categoryId);
  // Validation needs the stored fields to fill in absent members, so it runs inside modify, on the
  // expense the store hands over.
  auto changed = store_.expenses().modify(
      user, id, [&](const Expense& current) { return validate_expense(input, current.fields); }, clock_());
  if (!changed) throw expense_not_found();
  return *changed;
}

void ExpensesService::remove(UserId user, std::int64_t id) {
  if (!store_.expenses().remove(user, id)) throw expense_not_found();
}

}  // namespace tarvo
