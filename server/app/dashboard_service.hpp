#pragma once
// The dashboard of the signed-in user: a month's figures, the monthly series, the orders
// whose deadline needs attention, and the quick notes.
#include <cstdint>
#include <vector>

#include "app/service_orders_service.hpp"
#include "domain/clock.hpp"
#include "domain/dashboard.hpp"
#include "store/store.hpp"

namespace tarvo {

class DashboardService {
 public:
  // "Today" for deadlines is the calendar day at utc_offset_minutes from UTC, as for orders.
  DashboardService(store::Store& store, Clock clock, int utc_offset_minutes)
      : store_(store), clock_(std::move(clock)), offset_(utc_offset_minutes) {}

  store::DashboardRepository::MonthFigures stats(UserId user, MonthIndex month);
  // The kSeriesMonths months that end with `month`, oldest first.
  std::vector<store::DashboardRepository::MonthSeries> series(UserId user, MonthIndex month);
  // The open orders whose deadline state is "warning", "danger" or "expired", the earliest
  // effective deadline first.
  std::vector<ServiceOrderView> warnings(UserId user);

  std::vector<DashboardNote> notes(UserId user);
  // `invalid` for a blank or oversized text or a malformed reminder.
  DashboardNote add_note(UserId user, const NoteInput& input);
  // not_found "Anotação não encontrada" when the user has no such note.
  void remove_note(UserId user, std::int64_t id);

 private:
  store::Store& store_;
  Clock clock_;
  int offset_;
};

}  // namespace tarvo
