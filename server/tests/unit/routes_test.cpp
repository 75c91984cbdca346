// Routes: the stop ordering against brute force and nearest neighbour, the day plan (times,
// distance, stops without a position, the map link), the status rules and the payload checks.
#include "domain/routes.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>

#include "domain/errors.hpp"
#include "domain/routing/ordering.hpp"
#include "domain/routing/plan.hpp"
#include "http/respond.hpp"

namespace tarvo {
namespace {

using routing::CostMatrix;
using routing::Order;

// Points scattered over a town (kilometres), with an optional start; `skew` makes each leg
// dearer one way than the other, as road durations often are.
CostMatrix random_instance(std::mt19937& rng, std::size_t stops, bool with_start, double skew = 0) {
  // With skew 0 the noise range shrinks to [0, 0], so a leg costs the same both ways.
  std::uniform_real_distribution<double> coord(0, 30), noise(0, skew);
  CostMatrix m(stops, with_start);
  // Sized by nodes() and not by stops, so that every row and column the matrix holds has a point
  // behind it.
  std::vector<std::pair<double, double>> p(m.nodes());
  for (auto& q : p) q = {coord(rng), coord(rng)};
  // Each ordered pair draws its own noise, which is how the two directions come to differ: with
  // skew 5, points 10 km apart may cost 11.2 one way and 14.7 back. Noise is added and never
  // subtracted, so no leg is cheaper than the straight distance. The diagonal is left as the
  // matrix was built.
  for (std::size_t a = 0; a < m.nodes(); ++a)
    for (std::size_t b = 0; b < m.nodes(); ++b)
      if (a != b) m.at(a, b) = std::hypot(p[a].first - p[b].first, p[a].second - p[b].second) + noise(rng);
  return m;
}

// The set drops repeats, so n entries that stay n distinct values, with lowest 0 and highest n -
// 1, can only be 0 to n - 1. For n = 3, {0, 2, 2} fails on the set's size and {0, 1, 3} on the
// highest value. The n == 0 test must come first, because an empty set has no element for begin()
// or rbegin() to read.
bool is_permutation_of_stops(const Order& o, std::size_t n) {
  std::set<int> seen(o.begin(), o.end());
  return o.size() == n && seen.size() == n && (n == 0 || (*seen.begin() == 0 && *seen.rbegin() == int(n) - 1));
}

// Costs are compared and not orders, since several orders can be equally good: without skew, a
// route driven backwards costs the same. Brute force sets the upper limit of 9 stops, which
// already have 362,880 orders.
TEST(StopOrdering, ExactSolverMatchesBruteForceOnRandomInstances) {
  // A fixed seed repeats the same instances on each run, so a failure can be reproduced. All cases
  // draw from this one generator in turn, so adding a case or changing a loop bound changes the
  // instances of the cases after it.
  std::mt19937 rng(7);
  for (std::size_t n = 1; n <= 9; ++n)
    for (bool with_start : {true, false})
      for (double skew : {0.0, 5.0})
        for (int round = 0; round < 6; ++round) {
          const auto m = random_instance(rng, n, with_start, skew);
          const auto exact = routing::order_exact(m);
          // An assertion and not an expectation: the cost of an order with missing or repeated
          // stops would mean nothing, so the test ends here.
          ASSERT_TRUE(is_permutation_of_stops(exact, n));
          EXPECT_NEAR(routing::order_cost(m, exact), routing::order_cost(m, routing::order_brute_force(m)), 1e-9)
              << n << " stops, start " << with_start << ", skew " << skew;
        }
}

// Squeezes the heuristic between two bounds on 32 instances with a start and 32 without: no dearer
// than nearest neighbour, no cheaper than the exact optimum. The sizes go past those checked by
// brute force but stay small enough for the exact solver.
TEST(StopOrdering, HeuristicBeatsNearestNeighbourAndStaysNearTheOptimum) {
  std::mt19937 rng(11);
  const routing::HeuristicOptions options;
  for (bool with_start : {true, false}) {
    double ratio_sum = 0;
    int count = 0;
    for (std::size_t n = 12; n <= 15; ++n)
      for (int round = 0; round < 8; ++round) {
        const auto m = random_instance(rng, n, with_start);
        const auto h = routing::order_heuristic(m, options);
        ASSERT_TRUE(is_permutation_of_stops(h, n));
        const double hc = routing::order_cost(m, h);
        // The small allowance covers rounding, as the same legs added in another order can differ
        // in the last digits.
        EXPECT_LE(hc, routing::order_cost(m, routing::order_nearest_neighbour(m)) + 1e-9);
        const double best = routing::order_cost(m, routing::order_exact(m));
        // Nothing can beat the optimum, so a failure here points at the exact solver or the cost
        // function, not at a lucky heuristic.
        EXPECT_GE(hc, best - 1e-9);
        // Ratios are averaged and not costs, so a long route weighs no more than a short one.
        ratio_sum += hc / best;
        ++count;
      }
    // The 1% limit holds for the mean, not for each instance: 31 optimal answers and one that is
    // 20% too long average 1.00625 and pass.
    EXPECT_LE(ratio_sum / count, 1.01) << "start " << with_start;
    // The figure goes into the test report even when the check passes, so a slow drift towards the
    // limit can be seen. A route with a start is the closed one, since it also drives back.
    RecordProperty(with_start ? "mean_ratio_closed" : "mean_ratio_open", std::to_string(ratio_sum / count));
  }
}

// No optimum is worked out at these sizes, so the test asks only for a complete order and uses
// nearest neighbour as the upper bound. It goes through order_stops, the general entry point, and
// a skew of 2 makes the direction of travel matter.
TEST(StopOrdering, LargeRoutesGetAValidOrderNoWorseThanNearestNeighbour) {
  std::mt19937 rng(3);
  for (std::size_t n : {16, 40, 100})
    for (bool with_start : {true, false}) {
      const auto m = random_instance(rng, n, with_start, 2.0);
      const auto o = routing::order_stops(m);
      ASSERT_TRUE(is_permutation_of_stops(o, n));
      EXPECT_LE(routing::order_cost(m, o), routing::order_cost(m, routing::order_nearest_neighbour(m)) + 1e-9);
    }
}

TEST(StopOrdering, LargeRoutesComeNearWhatAMuchLongerSearchFinds) {
  // The reference: the same search with five times the rounds from three other seeds, the best
  // kept (bench/README.md compares with published optima).
  std::mt19937 rng(5);
  for (std::size_t n : {40, 70})
    for (bool with_start : {true, false}) {
      // Routes with a start get symmetric costs and open ones get skewed costs, so both kinds are
      // searched without doubling the number of long runs.
      const auto m = random_instance(rng, n, with_start, with_start ? 0.0 : 1.5);
      const double got = routing::order_cost(m, routing::order_heuristic(m));
      // Starting from the result itself means the reference is never dearer than it. If none of
      // the three long searches finds better, the check below holds at once.
      double reference = got;
      for (std::uint32_t seed : {1u, 2u, 3u}) {
        routing::HeuristicOptions strong;
        strong.seed = seed;
        // The number of kicks grows with the route, so 70 stops get 1.75 times as many as 40.
        strong.kicks = 5 * routing::kKicksPerStop * n;
        reference = std::min(reference, routing::order_cost(m, routing::order_heuristic(m, strong)));
      }
      EXPECT_LE(got, reference * 1.01) << n << " stops, start " << with_start;
    }
}

// Guards repeatability: a search steered by elapsed time or by state left over from an earlier
// call could give the same route two different plans.
TEST(StopOrdering, TheAnswerDependsOnTheInputAndTheSeedAlone) {
  std::mt19937 rng(9);
  const auto m = random_instance(rng, 120, true, 1.0);
  const auto first = routing::order_heuristic(m);
  // Another search in between (other allocations, other caches) changes nothing.
  (void)routing::order_heuristic(random_instance(rng, 80, false));
  // The whole order is compared, so another order of equal cost fails too.
  EXPECT_EQ(routing::order_heuristic(m), first);
  routing::HeuristicOptions other;
  other.seed = 99;
  // Another seed and a short search may well end in a different order, so only its completeness is
  // checked.
  other.kicks = 50;
  EXPECT_TRUE(is_permutation_of_stops(routing::order_heuristic(m, other), 120));
}

// The smallest inputs go through both entry points. No stops must give an empty order, and a
// single stop must give {0}, even without a start, when there is no leg to drive at all.
TEST(StopOrdering, TinyRoutes) {
  for (bool with_start : {true, false}) {
    CostMatrix none(0, with_start);
    EXPECT_TRUE(routing::order_stops(none).empty());
    EXPECT_TRUE(routing::order_heuristic(none).empty());
    CostMatrix one(1, with_start);
    EXPECT_EQ(routing::order_stops(one), Order{0});
    EXPECT_EQ(routing::order_heuristic(one), Order{0});
  }
}

// ---- Day plan ------------------------------------------------------------------------------

// Points on a line 1 km apart per 0.009 degrees of latitude, travel at 1 minute per km.
routing::TravelMatrix line_matrix(const std::vector<routing::LatLng>& pts) {
  routing::TravelMatrix t;
  t.points = pts.size();
  for (const auto& a : pts)
    for (const auto& b : pts) {
      // Only latitude counts, so the points must share a longitude: 0.027 degrees apart is 3 km,
      // which becomes 3000 m and 180 s.
      const double km = std::abs(a.lat - b.lat) / 0.009;
      // Entries are appended row by row, so the leg from point a to point b lands at a * points +
      // b. Swapping the loops would turn every leg round.
      t.meters.push_back(km * 1000);
      t.seconds.push_back(km * 60);
    }
  return t;
}

// at_km(20) is latitude 0.18 on longitude 0, with empty text beside the position.
routing::StopPlace at_km(double km) { return {routing::LatLng{km * 0.009, 0}, ""}; }

TEST(DayPlan, OrdersPlacedStopsTimesEachVisitAndCountsTheWayBack) {
  routing::DayInput in;
  // Inputs 0, 2 and 3 have positions and are listed out of order. Input 1 has only an address and
  // input 4 has neither.
  in.stops = {at_km(30), {std::nullopt, "Rua A, 1, Centro"}, at_km(10), at_km(20), {std::nullopt, ""}};
  // The start lies 0.1 m out, so the first drive takes slightly under 10 minutes, and 08:10 comes
  // out only if times are rounded and not cut to the whole minute.
  in.start = routing::LatLng{0.0001 * 0.009, 0};  // ~0 km
  in.day = parse_date("2025-03-10").value();
  in.startMinutes = 8 * 60;
  in.visitMinutes = 30;
  // The matrix is made from the points of the same input that plan_day receives, so that its rows
  // match the places the plan looks up.
  const auto travel = line_matrix(routing::travel_points(in));
  const auto plan = routing::plan_day(in, travel);

  std::vector<std::size_t> inputs;
  std::vector<std::string> times;
  for (const auto& s : plan.stops) inputs.push_back(s.input), times.push_back(s.time);
  // 10, 20, 30 km out, then the two without a position in the user's order.
  EXPECT_EQ(inputs, (std::vector<std::size_t>{2, 3, 0, 1, 4}));
  // Each time is the previous one plus 30 minutes of visit plus the drive: 08:00 and 10 give
  // 08:10, then 40 more give 08:50 and 09:30. The two stops without a position add no drive, so
  // they follow at 30-minute steps.
  EXPECT_EQ(times, (std::vector<std::string>{"08:10", "08:50", "09:30", "10:00", "10:30"}));
  // Sequence numbers start at 1 and run on through the stops without a position.
  for (std::size_t i = 0; i < plan.stops.size(); ++i) EXPECT_EQ(plan.stops[i].sequence, int(i) + 1);
  EXPECT_NEAR(plan.meters, 60000, 1);    // 30 out and 30 back
  EXPECT_EQ(plan.waypoints.size(), 5u);  // start, three stops, start

  // The user's order kept: 30, 10, 20 km, and back.
  in.optimize = false;
  const auto kept = routing::plan_day(in, travel);
  // The matrix can be used again here because switching off the ordering leaves the points as they
  // were.
  EXPECT_EQ(kept.stops[0].input, 0u);
  EXPECT_EQ(kept.stops[0].time, "08:30");
  // The legs run 0 to 30, 30 to 10, 10 to 20 and 20 to 0, which is 80 km against 60 km in the best
  // order.
  EXPECT_NEAR(kept.meters, 30000 + 20000 + 10000 + 20000, 1);

  // Without a start the path is open: no first or last leg.
  in.optimize = true;
  in.start.reset();
  // Taking the start away changes the list of points, so the matrix has to be built anew. The old
  // one would have a row too many.
  const auto open = routing::plan_day(in, line_matrix(routing::travel_points(in)));
  // Driving the line from either end costs 20 km, so the direction is left unchecked. Whichever
  // stop comes first is visited at the start of the day.
  EXPECT_NEAR(open.meters, 20000, 1);
  EXPECT_EQ(open.stops[0].time, "08:00");
}

// The arrivals the details dialog shows and the customer's message names: the route's own
// visit length, the drive from the start counted before the first stop, no visit at the start.
TEST(DayPlan, ArrivalsUseTheRoutesVisitLengthAndTheDriveFromTheStart) {
  struct Case {
    const char* name;
    bool start;
    int visit;
    std::vector<routing::StopPlace> stops;
    std::vector<std::string> times;  // in visiting order
  };
  const routing::StopPlace unplaced{std::nullopt, "Rua B, 2"};
  // No case sets startMinutes, so the 08:00 behind these times is the default of DayInput. In the
  // first, 08:10 plus 45 minutes of visit and 10 of drive is 09:05. In the last, the unplaced stop
  // is listed second but visited third: 08:10 plus 15 and 10 gives 08:35 at 20 km, and 15 more
  // give 08:50.
  const Case cases[] = {
      {"from the office, 45 minutes each", true, 45, {at_km(10), at_km(20)}, {"08:10", "09:05"}},
      {"no start: the day begins at the first stop", false, 45, {at_km(10), at_km(20)}, {"08:00", "08:55"}},
      {"an unplaced stop adds its visit, no drive",
       true,
       15,
       {at_km(10), unplaced, at_km(20)},
       {"08:10", "08:35", "08:50"}},
  };
  for (const auto& c : cases) {
    routing::DayInput in;
    in.stops = c.stops;
    // Latitude 0, longitude 0 counts as a real start here, although parse_position refuses the
    // same pair as text.
    if (c.start) in.start = routing::LatLng{0, 0};
    in.day = parse_date("2025-03-10").value();
    in.visitMinutes = c.visit;
    const auto plan = routing::plan_day(in, line_matrix(routing::travel_points(in)));
    std::vector<std::string> times;
    for (const auto& s : plan.stops) times.push_back(s.time);
    EXPECT_EQ(times, c.times) << c.name;
  }
}

// Without a start the day opens at the first stop at 23:30. Adding 15 minutes of visit and 60 of
// drive makes minute 1485, which is 1440 for the full day and 45 into the next.
TEST(DayPlan, VisitsPastMidnightFallOnTheNextDay) {
  routing::DayInput in;
  in.stops = {at_km(0), at_km(60)};
  in.day = parse_date("2025-03-10").value();
  in.startMinutes = 23 * 60 + 30;
  in.visitMinutes = 15;
  // The two stops cost 60 km in either order, so the given order is kept to fix which one is
  // visited before midnight.
  in.optimize = false;
  const auto plan = routing::plan_day(in, line_matrix(routing::travel_points(in)));
  EXPECT_EQ(plan.stops[0].time, "23:30");
  EXPECT_EQ(plan.stops[0].date, in.day);
  EXPECT_EQ(plan.stops[1].time, "00:45");
  EXPECT_EQ(plan.stops[1].date, in.day + 1);
}

// The three stops cover the ways a place can be named in the link: by position, by address when
// there is no position, and not at all, in which case the stop is left out.
TEST(DayPlan, MapLinkGoesThroughTheStopsInVisitingOrder) {
  routing::DayInput in;
  in.stops = {{routing::LatLng{-23.5, -46.6}, ""}, {std::nullopt, "Rua B, 2"}, {std::nullopt, ""}};
  in.start = routing::LatLng{-23.4, -46.5};
  const auto plan = routing::plan_day(in, routing::straight_line_matrix(routing::travel_points(in)));
  // This base already has a query, so the parameters are joined with &, while the plain base
  // further down gets a ?. With a start, it is both origin and destination, and every nameable
  // stop becomes a waypoint.
  EXPECT_EQ(routing::maps_url("https://maps.example/dir/?api=1", in, plan),
            "https://maps.example/dir/?api=1&origin=-23.400000,-46.500000&destination=-23.400000,-46.500000"
            "&waypoints=-23.500000,-46.600000%7CRua%20B,%202&travelmode=driving");
  in.start.reset();
  // Without a start the first and last nameable stops become the two ends. Two stops leave nothing
  // in between, so the waypoints parameter disappears. The start is read from the input, which is
  // why the earlier plan still serves.
  EXPECT_EQ(routing::maps_url("https://maps.example/dir", in, plan),
            "https://maps.example/dir?origin=-23.500000,-46.600000&destination=Rua%20B,%202&travelmode=driving");
  in.stops = {{std::nullopt, ""}};
  // With no place to name, the result is an empty text and not a link without ends. An empty
  // matrix is enough, as no stop has a position to look up.
  EXPECT_EQ(routing::maps_url("https://maps.example/dir", in, routing::plan_day(in, {})), "");
}

TEST(DayPlan, StraightLineModelUsesTheRoadFactorAndAverageSpeed) {
  const auto t = routing::straight_line_matrix({{-23.5505, -46.6333}, {-22.9068, -43.1729}});
  // São Paulo to Rio: 360.75 km as the crow flies, 468.97 km by road at 1.3 times that, and at
  // 40 km/h 11 h 43 min 28 s. Worked out by hand, so a changed factor or speed fails here.
  EXPECT_NEAR(t.m(0, 1), 468'974, 50);
  // The model has no one-way roads, so the way back must be as long.
  EXPECT_NEAR(t.m(1, 0), 468'974, 50);
  // The tolerances are there for rounding only. A road factor of 1.31 would add about 3.6 km, far
  // beyond the 50 m allowed above.
  EXPECT_NEAR(t.sec(0, 1), 42'208, 5);
  EXPECT_EQ(t.m(1, 1), 0);
}

// The limits themselves are accepted (-90 and 180) and the first step beyond is refused
// (-90.0001). Spaces around a number and a leading plus are allowed, but not a space after the
// sign. The pair 0, 0 is refused even though each half is in range.
TEST(DayPlan, PositionsAreReadFromDecimalText) {
  struct Case {
    const char *lat, *lng;
    bool ok;
  };
  // The coordinate rule of every family: plain decimals in range, nothing else.
  for (const auto& c :
       std::vector<Case>{{"-23.55", "-46.63", true},   {"-23,55", "-46,63", false}, {"1e1", "10", false},
                         {"10", "-4.5E1", false},      {"0x1p3", "10", false},      {"inf", "10", false},
                         {"-", "10", false},           {".", "10", false},          {"-23.5.5", "10", false},
                         {"-90", "180", true},         {"-90.0001", "10", false},   {"- 23.55", "10", false},
                         {" -23.55 ", "+46.63", true}, {"", "-46.63", false},       {"0", "0", false},
                         {"91", "10", false},          {"10", "-181", false},       {"abc", "10", false},
                         {"1e400", "10", false},       {"10.5x", "10", false}})
    EXPECT_EQ(routing::parse_position(c.lat, c.lng).has_value(), c.ok) << c.lat << " " << c.lng;
}

// ---- Status rules and payload --------------------------------------------------------------

Route route_with(const std::string& status, std::vector<bool> confirmed) {
  // Only the status and the confirmations are set. A test that needs order ids fills them in
  // afterwards.
  Route r;
  r.status = status;
  for (bool c : confirmed) {
    RouteStop s;
    s.confirmed = c;
    r.stops.push_back(s);
  }
  return r;
}

// The status a client would be answered with; 0 when nothing was refused.
int status_of_error(const std::function<void()>& f) {
  // Only a Refusal is turned into a number. Any other exception passes through and fails the
  // calling test, so a crash cannot be mistaken for a refusal.
  try {
    f();
  } catch (const Refusal& e) {
    return http::http_status(e.kind);
  }
  return 0;
}

TEST(RouteStatus, ConfirmAndFinalizeFollowTheStops) {
  struct Case {
    std::string from;
    std::vector<bool> stops;
    std::string confirmed;  // "" when refused
  };
  // A draft can always move on: to Confirmada when no stop is left unconfirmed, which includes
  // having no stops, otherwise to Planejada. From Planejada every stop must be confirmed. From the
  // other statuses listed the request is refused even though all stops are confirmed.
  for (const auto& c : std::vector<Case>{{"Rascunho", {}, "Confirmada"},
                                         {"Rascunho", {true, true}, "Confirmada"},
                                         {"Rascunho", {true, false}, "Planejada"},
                                         {"Planejada", {true, true}, "Confirmada"},
                                         {"Planejada", {true, false}, ""},
                                         {"Confirmada", {true}, ""},
                                         {"Em Andamento", {true}, ""},
                                         {"Cancelada", {true}, ""},
                                         {"Concluída", {true}, ""},
                                         {"Executada", {true}, ""}}) {
    const auto r = route_with(c.from, c.stops);
    if (c.confirmed.empty())
      EXPECT_EQ(status_of_error([&] { confirmed_status(r); }), 409) << c.from;
    else
      EXPECT_EQ(confirmed_status(r), c.confirmed) << c.from;
  }
  // Checks the wording the user reads. That an unconfirmed stop causes a refusal is covered by the
  // Planejada row with {true, false}.
  try {
    confirmed_status(route_with("Planejada", {false}));
  } catch (const Refusal& e) {
    EXPECT_STREQ(e.what(), "Confirme todas as OS antes de confirmar a rota");
  }
  EXPECT_EQ(finalized_status(route_with("Confirmada", {true})), "Concluída");
  // Every stop is confirmed here, so the status alone causes the refusal. Concluída is in the
  // list, so finalizing a second time answers 409.
  for (const char* s : {"Rascunho", "Planejada", "Em Andamento", "Concluída", "Executada", "Cancelada"})
    EXPECT_EQ(status_of_error([&] { finalized_status(route_with(s, {true})); }), 409) << s;

  // One unconfirmed stop takes a confirmed route back to Planejada. A draft stays a draft whatever
  // its stops say.
  EXPECT_EQ(status_after_stop_change(route_with("Confirmada", {true, false})), "Planejada");
  EXPECT_EQ(status_after_stop_change(route_with("Confirmada", {true})), "Confirmada");
  EXPECT_EQ(status_after_stop_change(route_with("Rascunho", {false})), "Rascunho");
  EXPECT_TRUE(is_route_active("Em Andamento"));
  EXPECT_FALSE(is_route_active("Cancelada"));
  EXPECT_FALSE(is_route_active("Executada"));
}

TEST(RoutePayload, ChecksDatesTimesDurationAndAddress) {
  // The valid payload from which each case below starts. It has to pass as a whole, or a case
  // could be refused for a field it did not spoil.
  RouteInput ok;
  ok.startDate = std::optional<std::string>("2025-03-10T00:00:00.000Z");
  ok.startTime = std::optional<std::string>("07:30:00");
  ok.endTime = std::optional<std::string>("17:00");
  ok.visitDurationMinutes = std::optional<std::int64_t>(45);
  ok.vehiclePlate = std::optional<std::string>(" abc1d23 ");
  ok.routeDescription = std::optional<std::string>("  ");
  // Validation also tidies the values: the date-time is cut to its date, the seconds are dropped,
  // the plate is trimmed and put in capitals, and a description of blanks counts as none.
  const auto f = validate_route(ok);
  EXPECT_EQ(format_date(f.routeDate), "2025-03-10");
  EXPECT_EQ(f.startTime, "07:30");
  EXPECT_EQ(f.visitDurationMinutes, 45);
  EXPECT_EQ(f.vehiclePlate, "ABC1D23");
  EXPECT_EQ(f.routeDescription, std::nullopt);

  struct Case {
    std::function<void(RouteInput&)> spoil;
    std::string field;
  };
  // Each case breaks one thing and names the field that must be blamed. The end time 07:00 is a
  // valid time in itself and fails only because the route starts at 07:30. Parts of the address
  // are reported with a dotted path.
  const std::vector<Case> cases = {
      {[](RouteInput& r) { r.startDate = std::optional<std::string>("10/03/2025"); }, "startDate"},
      {[](RouteInput& r) { r.startDate.reset(); }, "startDate"},
      {[](RouteInput& r) { r.startTime = std::optional<std::string>("25:00"); }, "startTime"},
      {[](RouteInput& r) { r.endTime = std::optional<std::string>("07:00"); }, "endTime"},
      {[](RouteInput& r) { r.visitDurationMinutes = std::optional<std::int64_t>(0); }, "visitDurationMinutes"},
      {[](RouteInput& r) {
         // Whether an address was sent and what it holds are kept apart, so both are set.
         r.startAddressGiven = true;
         r.startAddress = RouteAddressInput{};
         r.startAddress->latitude = std::optional<std::string>("abc");
         r.startAddress->longitude = std::optional<std::string>("-46");
       },
       "startAddress.latitude"},
      {[](RouteInput& r) {
         r.startAddressGiven = true;
         r.startAddress = RouteAddressInput{};
         r.startAddress->zipCode = std::optional<std::string>("123");
       },
       "startAddress.zipCode"},
  };
  for (const auto& c : cases) {
    // Works on a copy, so that one case's damage does not reach the next.
    auto in = ok;
    c.spoil(in);
    try {
      validate_route(in);
      // Reached only when nothing was thrown. It records the failure without ending the test, so
      // the remaining cases still run.
      ADD_FAILURE() << c.field << " accepted";
    } catch (const Refusal& e) {
      EXPECT_EQ(e.kind, RefusalKind::invalid);
      // Has to stop the test when the list is empty, because front() on the next line needs an
      // element.
      ASSERT_FALSE(e.fields.empty());
      EXPECT_EQ(e.fields.front().first, c.field);
    }
  }

  EXPECT_EQ(status_of_error([] { check_stop_list({}); }), 400);
  EXPECT_EQ(status_of_error([] { check_stop_list({1, 2, 1}); }), 400);
  EXPECT_EQ(status_of_error([] { check_stop_list(std::vector<std::int64_t>(201, 0)); }), 400);
  auto r = route_with("Rascunho", {false, false});
  r.stops[0].serviceOrderId = 5;
  r.stops[1].serviceOrderId = 9;
  EXPECT_EQ(status_of_error([&] { check_reorder(r, {9, 5}); }), 0);
  // Each list breaks the rule in its own way: an order left out, one added, one repeated, none at
  // all, and a foreign order in a list of the right length. The last shows that comparing lengths
  // is not enough.
  for (const auto& bad : std::vector<std::vector<std::int64_t>>{{5}, {5, 9, 7}, {5, 5}, {}, {9, 7}})
    EXPECT_EQ(status_of_error([&] { check_reorder(r, bad); }), 400);
}

}  // namespace
}  // namespace tarvo
