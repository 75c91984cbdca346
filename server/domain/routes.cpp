/*
 * Turns client input into checked route fields and decides which status a route may take next.
 * validate_route merges the input over a stored route or the defaults and collects its errors
 * before throwing, while the other checks throw at the first failure. The status functions return
 * the next status and leave the Route untouched, so storing it is up to the caller. validate_route
 * never sees the status; check_route_editable is the separate test for that.
 */
#include "domain/routes.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "domain/routing/plan.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {

constexpr std::size_t kMaxPlate = 16;
constexpr std::size_t kMaxDescription = 2000;
constexpr std::size_t kMaxAddressText = 200;

Refusal finished_route() { return conflict("route_finished", "Esta rota já foi concluída e não pode ser alterada"); }

// "HH:MM" or "HH:MM:SS" → "HH:MM"; nullopt when not a time of day.
std::optional<std::string> parse_time(const std::string& raw) {
  const auto t = trim(raw);
  // The fixed indexes below rely on this length test.
  if (t.size() != 5 && t.size() != 8) return std::nullopt;
  auto two = [&](std::size_t at, int max) -> std::optional<int> {
    if (!std::isdigit(static_cast<unsigned char>(t[at])) || !std::isdigit(static_cast<unsigned char>(t[at + 1])))
      return std::nullopt;
    const int v = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return v <= max ? std::optional<int>(v) : std::nullopt;
  };
  if (t[2] != ':' || !two(0, 23) || !two(3, 59)) return std::nullopt;
  if (t.size() == 8 && (t[5] != ':' || !two(6, 59))) return std::nullopt;
  // Seconds are checked and then dropped: "08:30:59" gives "08:30", while "08:30:60" is refused.
  return t.substr(0, 5);
}

}  // namespace

bool is_route_status(std::string_view s) {
  return std::find(kRouteStatuses.begin(), kRouteStatuses.end(), s) != kRouteStatuses.end();
}
bool is_route_finished(std::string_view status) { return status == "Concluída" || status == "Executada"; }
// Every other text counts as active, so a "Rascunho" route already holds its orders.
bool is_route_active(std::string_view status) { return !is_route_finished(status) && status != "Cancelada"; }

RouteFields validate_route(const RouteInput& in, const std::optional<RouteFields>& base) {
  // Members absent from the input keep what is copied here: the stored values, or for a new route
  // the defaults such as 08:00 to 18:00 and 30 minutes.
  RouteFields f = base.value_or(RouteFields{});
  FieldErrors errors;
  auto fail = [&](const std::string& field, const std::string& message) { errors.emplace_back(field, message); };

  if (in.startDate && *in.startDate && !trim(**in.startDate).empty()) {
    // The dates of every family: "yyyy-MM-dd", optionally with a well-formed time part, 1900–2199.
    const auto d = parse_client_date(trim(**in.startDate));
    if (d.date)
      f.routeDate = *d.date;
    else if (d.problem == ClientDate::Problem::out_of_range)
      fail("startDate", std::string("Data da rota") + kYearRangeProblem);
    else
      fail("startDate", "Data da rota inválida: use AAAA-MM-DD");
  } else if (!base || in.startDate) {
    // Reached by a new route without a date and by an update that sends null or blank; an update
    // that leaves startDate out keeps the stored date.
    fail("startDate", "Informe a data da rota");
  }
  // Absent keeps the current time, but null or blank is an error, because a route can't be without
  // its hours.
  auto time_field = [&](const Given<std::string>& given, std::string& into, const char* name, const char* label) {
    if (!given) return;
    if (!*given || trim(**given).empty()) return fail(name, std::string("Informe o horário de ") + label);
    if (auto t = parse_time(**given))
      into = *t;
    else
      fail(name, std::string("Horário de ") + label + " inválido: use HH:MM");
  };
  time_field(in.startTime, f.startTime, "startTime", "início");
  time_field(in.endTime, f.endTime, "endTime", "término");
  // Comparing as text works because both times are zero-padded HH:MM. The merged values are
  // compared, so sending only startTime "19:00" against a stored end of "18:00" is refused, as is
  // a span over midnight. After an earlier error the check is skipped, since a refused time leaves
  // the old value in place.
  if (errors.empty() && f.endTime <= f.startTime)
    fail("endTime", "O horário de término deve ser depois do horário de início");

  if (in.visitDurationMinutes) {
    const auto v = *in.visitDurationMinutes;
    // The range is tested on the 64-bit value, so the cast to int below can't truncate. Null is
    // refused as well.
    if (!v || *v < 5 || *v > 480)
      fail("visitDurationMinutes", "Duração da visita inválida: de 5 a 480 minutos");
    else
      f.visitDurationMinutes = static_cast<int>(*v);
  }
  if (in.vehiclePlate) {
    // Null and blank both clear the plate.
    auto plate = *in.vehiclePlate ? trim(**in.vehiclePlate) : "";
    for (auto& c : plate) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (utf8_length(plate) > kMaxPlate)
      fail("vehiclePlate", "Placa do veículo muito longa");
    else
      f.vehiclePlate = plate.empty() ? std::nullopt : std::optional<std::string>(plate);
  }
  if (in.routeDescription) {
    auto text = *in.routeDescription ? trim(**in.routeDescription) : "";
    if (utf8_length(text) > kMaxDescription)
      fail("routeDescription", "Descrição muito longa (até 2000 caracteres)");
    else
      f.routeDescription = text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  if (in.useUserAddress) f.useUserAddress = *in.useUserAddress;
  if (in.optimizedOrder) f.optimizedOrder = *in.optimizedOrder;
  // The flag tells an absent address, which keeps the stored one, from a null one, which removes
  // it.
  if (in.startAddressGiven) {
    if (!in.startAddress) {
      f.startAddress.reset();
    } else {
      const auto& a = *in.startAddress;
      // Starts empty and not from the stored address: a given address replaces the whole, and
      // members it leaves out become "".
      RouteAddress out;
      auto text = [&](const Given<std::string>& g, std::string& into, const char* name) {
        into = g && *g ? trim(**g) : "";
        if (utf8_length(into) > kMaxAddressText) fail(std::string("startAddress.") + name, "Texto muito longo");
      };
      text(a.addressLine1, out.addressLine1, "addressLine1");
      text(a.number, out.number, "number");
      text(a.neighborhood, out.neighborhood, "neighborhood");
      text(a.city, out.city, "city");
      text(a.state, out.state, "state");
      text(a.zipCode, out.zipCode, "zipCode");
      text(a.latitude, out.latitude, "latitude");
      text(a.longitude, out.longitude, "longitude");
      // Upper-casing comes before the state check, so "sp" is tested and stored as "SP".
      for (auto& c : out.state) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!out.state.empty() && !is_state_code(out.state)) fail("startAddress.state", "UF inválida");
      if (!out.zipCode.empty() && !is_zip_code(out.zipCode)) fail("startAddress.zipCode", "CEP inválido");
      // One filled coordinate is enough to have the pair checked; with both empty the address
      // simply has no position.
      if ((!out.latitude.empty() || !out.longitude.empty()) && !routing::parse_position(out.latitude, out.longitude))
        fail("startAddress.latitude", "Coordenadas do endereço de partida inválidas");
      f.startAddress = out;
    }
  }
  // The first error found doubles as the overall message, so the order of the checks above decides
  // what it says. Throwing also discards the partly updated copy.
  if (!errors.empty()) throw invalid(errors.front().second, errors);
  return f;
}

void check_stop_list(const std::vector<std::int64_t>& ids) {
  if (ids.empty())
    throw invalid("Selecione pelo menos uma OS para a rota", {{"serviceOrderIds", "Selecione pelo menos uma OS"}});
  if (ids.size() > kMaxRouteStops)
    throw invalid("Uma rota pode ter no máximo 200 OSs", {{"serviceOrderIds", "Máximo de 200 OSs por rota"}});
  std::set<std::int64_t> seen;
  // insert reports false for an id already in the set, so {7, 9, 7} is refused at the second 7.
  for (auto id : ids)
    if (!seen.insert(id).second)
      throw invalid("A OS " + std::to_string(id) + " aparece mais de uma vez na lista",
                    {{"serviceOrderIds", "OS repetida na lista"}});
}

void check_reorder(const Route& route, const std::vector<std::int64_t>& ids) {
  // Sorted copies are compared, so order is ignored but repeats count: stops 4, 9, 2 against a
  // given 2, 4, 4 compare as {2, 4, 9} and {2, 4, 4} and are refused. The caller's list keeps its
  // order.
  std::vector<std::int64_t> mine, given(ids);
  for (const auto& s : route.stops) mine.push_back(s.serviceOrderId);
  std::sort(mine.begin(), mine.end());
  std::sort(given.begin(), given.end());
  if (mine != given)
    throw invalid("A nova ordem deve conter exatamente as OSs da rota, cada uma uma vez",
                  {{"serviceOrderIds", "Lista diferente das OSs da rota"}});
}

void check_route_editable(const Route& route) {
  if (is_route_finished(route.status)) throw finished_route();
}

std::string confirmed_status(const Route& route) {
  // Runs first so that a finished route gets the route_finished refusal and not one of those
  // below.
  check_route_editable(route);
  // all_of is true for an empty list, so a "Planejada" route without stops can be confirmed too.
  const bool all = std::all_of(route.stops.begin(), route.stops.end(), [](const RouteStop& s) { return s.confirmed; });
  if (route.status == kRouteDraft) return std::string(all ? kRouteConfirmed : kRoutePlanned);
  if (route.status == kRoutePlanned) {
    if (!all) throw conflict("stops_unconfirmed", "Confirme todas as OS antes de confirmar a rota");
    return std::string(kRouteConfirmed);
  }
  if (route.status == kRouteConfirmed) throw conflict("already_confirmed", "Esta rota já está confirmada");
  // "Em Andamento" and "Cancelada" end up here.
  throw conflict("invalid_status", "Uma rota com status " + route.status + " não pode ser confirmada");
}

std::string finalized_status(const Route& route) {
  check_route_editable(route);
  // Only the route's status counts; the stops' own confirmed flags aren't looked at again.
  if (route.status != kRouteConfirmed) throw conflict("not_confirmed", "Só uma rota confirmada pode ser finalizada");
  return std::string(kRouteCompleted);
}

std::string status_after_stop_change(const Route& route) {
  // This only ever moves a route back. A "Planejada" route whose last open stop gets confirmed
  // stays as it is until confirmed_status is asked.
  if (route.status != kRouteConfirmed) return route.status;
  const bool all = std::all_of(route.stops.begin(), route.stops.end(), [](const RouteStop& s) { return s.confirmed; });
  return all ? route.status : std::string(kRoutePlanned);
}

void check_order_routable(const ServiceOrder& order) {
  // Cancellation is the only bar here; whether another active route already holds the order isn't
  // tested.
  if (order.status == kCancelled)
    throw conflict("order_cancelled",
                   "A OS " + order.fields.identifierNumber + " está cancelada e não pode entrar em uma rota");
}

}  // namespace tarvo
