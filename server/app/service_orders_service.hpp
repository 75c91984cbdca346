#pragma once
// The user's service orders: listing with filters, the record's life, status and deadline.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/clock.hpp"
#include "domain/service_orders.hpp"
#include "store/store.hpp"

namespace tarvo {

// An order with what the server works out for it at the moment of the answer.
struct ServiceOrderView {
  ServiceOrder order;
  std::optional<Date> effectiveDeadline;
  std::optional<std::string_view> deadlineStatus;
};

// The orders of a listing, most urgent first: by effective deadline, orders without one
// last. A list may hold thousands of large records, so each stays where it was read and
// only their places are sorted.
class ServiceOrderList {
 public:
  std::size_t size() const { return order_.size(); }
  const ServiceOrderView& operator[](std::size_t i) const { return views_[order_[i]]; }

 private:
  friend class ServiceOrdersService;
  std::deque<ServiceOrderView> views_;
  std::vector<std::size_t> order_;
};

// The filter of a listing as it arrives; empty texts are no filter.
struct ServiceOrderQuery {
  std::vector<std::string> statuses;
  std::optional<std::string> typologyId;
  std::string referenceMonth, search, dateFrom, dateTo;
};

class ServiceOrdersService {
 public:
  // "Today" for deadlines is the calendar day at utc_offset_minutes from UTC.
  ServiceOrdersService(store::Store& store, Clock clock, int utc_offset_minutes)
      : store_(store), clock_(std::move(clock)), offset_(utc_offset_minutes) {}

  ServiceOrderList list(UserId user, const ServiceOrderQuery& query);
  ServiceOrderView get(UserId user, std::int64_t id);
  ServiceOrderView create(UserId user, const ServiceOrderInput& input);
  ServiceOrderView update(UserId user, std::int64_t id, const ServiceOrderInput& input);
  void remove(UserId user, std::int64_t id);
  ServiceOrderView change_status(UserId user, std::int64_t id, const std::string& status);
  ServiceOrderView pause_deadline(UserId user, std::int64_t id);
  ServiceOrderView resume_deadline(UserId user, std::int64_t id);

 private:
  ServiceOrderView view(ServiceOrder o, std::int64_t now) const;
  ServiceOrderView modify(UserId user, std::int64_t id, const std::function<bool(ServiceOrder&, std::int64_t)>& change);
  store::Store& store_;
  Clock clock_;
  int offset_;
};

}  // namespace tarvo
