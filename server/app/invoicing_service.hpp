#pragma once
// The signed-in user's invoicing: a month's figures and the invoiced mark of an order.
#include <cstdint>
#include <string>

#include "domain/clock.hpp"
#include "domain/invoicing.hpp"
#include "store/store.hpp"

namespace tarvo {

class InvoicingService {
 public:
  InvoicingService(store::Store& store, Clock clock) : store_(store), clock_(std::move(clock)) {}

  // An `invalid` refusal naming referenceMonth unless it is "yyyy-MM".
  InvoicingFigures report(UserId user, const std::string& reference_month, bool include_expenses);
  // Not found ("OS não encontrada") when the order is not the user's; a conflict when
  // check_invoice_mark refuses.
  store::InvoicingRepository::Mark mark(UserId user, std::int64_t id);
  store::InvoicingRepository::Mark unmark(UserId user, std::int64_t id);

 private:
  store::InvoicingRepository::Mark set(UserId user, std::int64_t id, bool invoiced);
  store::Store& store_;
  Clock clock_;
};

}  // namespace tarvo
