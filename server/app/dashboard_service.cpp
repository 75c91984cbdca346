/*
 * Answers the dashboard's questions for one user by combining the store with the clock and the UTC
 * offset given at construction. Figures, series and notes go almost straight to the store, while
 * warnings() loads each candidate order and works out its deadline state here.
 */
#include "app/dashboard_service.hpp"

#include <algorithm>

#include "domain/errors.hpp"

namespace tarvo {

store::DashboardRepository::MonthFigures DashboardService::stats(UserId user, MonthIndex month) {
  return store_.dashboard().month_figures(user, month);
}

std::vector<store::DashboardRepository::MonthSeries> DashboardService::series(UserId user, MonthIndex month) {
  // Both ends are included, hence the minus one: twelve months ending at m start at m - 11.
  return store_.dashboard().series(user, month - (kSeriesMonths - 1), month);
}

std::vector<ServiceOrderView> DashboardService::warnings(UserId user) {
  // One clock reading serves the whole list, so a call that straddles midnight can't judge two
  // orders against different days.
  const auto now = clock_();
  const auto today = day_of(now, offset_);
  std::vector<ServiceOrderView> out;
  // The store narrows the orders down to those that may be near their deadline; the state
  // itself is the one every order answers with.
  for (const auto id : store_.dashboard().deadline_candidates(user, today + kWarningDays)) {
    auto o = store_.service_orders().find(user, id);
    if (!o) continue;  // removed meanwhile
    const auto state = deadline_status(*o, now, offset_);
    if (!state || *state == "ok") continue;
    ServiceOrderView v;
    v.effectiveDeadline = effective_deadline(*o, now, offset_);
    v.deadlineStatus = state;
    v.utcOffsetMinutes = offset_;
    // Moved last, because deadline_status and effective_deadline above still read the order.
    v.order = std::move(*o);
    out.push_back(std::move(v));
  }
  std::stable_sort(out.begin(), out.end(), [](const ServiceOrderView& a, const ServiceOrderView& b) {
    return a.effectiveDeadline < b.effectiveDeadline;  // ids ascending within a day
  });
  return out;
}

std::vector<DashboardNote> DashboardService::notes(UserId user) { return store_.dashboard().notes(user); }

DashboardNote DashboardService::add_note(UserId user, const NoteInput& input) {
  return store_.dashboard().add_note(user, validate_note(input), clock_());
}

void DashboardService::remove_note(UserId user, std::int64_t id) {
  if (!store_.dashboard().remove_note(user, id)) throw not_found("Anotação não encontrada");
}

}  // namespace tarvo
