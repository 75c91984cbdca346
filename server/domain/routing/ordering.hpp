#pragma once
// Stop ordering: the visiting order of a day's stops that makes the driving shortest.
// Pure functions of a cost matrix (no I/O, no clock): the work each does is bounded by counts,
// never by time, so one input gives one answer on any machine under any load.
//
// Nodes 0..stops-1 are the stops. With a start point the matrix has one more node, the
// start (index `stops`): the day leaves it and comes back to it (a closed tour). Without one
// the path is open: it begins at the first stop and ends at the last. Costs may be
// asymmetric (road durations are).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo::routing {

class CostMatrix {
 public:
  CostMatrix(std::size_t stops, bool has_start)
      : stops_(stops), start_(has_start), n_(stops + (has_start ? 1 : 0)), c_(n_ * n_, 0.0) {}
  std::size_t stops() const { return stops_; }
  bool has_start() const { return start_; }
  std::size_t nodes() const { return n_; }
  int start() const { return static_cast<int>(stops_); }  // meaningful with has_start()
  double operator()(std::size_t from, std::size_t to) const { return c_[from * n_ + to]; }
  double& at(std::size_t from, std::size_t to) { return c_[from * n_ + to]; }

 private:
  std::size_t stops_;
  bool start_;
  std::size_t n_;
  std::vector<double> c_;
};

using Order = std::vector<int>;  // a permutation of the stops 0..stops-1

// The cost of visiting the stops in `order`, with the legs from and back to the start.
double order_cost(const CostMatrix& m, const Order& order);

// The largest number of stops the exact solver takes (its table grows as 2^n · n).
constexpr std::size_t kExactLimit = 15;

// Every permutation: for checking the others on small instances (stops ≤ 11).
Order order_brute_force(const CostMatrix& m);
// Held–Karp dynamic programming: an optimal order (stops ≤ kExactLimit).
Order order_exact(const CostMatrix& m);
// From the start (or, open, from the stop whose greedy path is cheapest), always on to the
// nearest unvisited stop.
Order order_nearest_neighbour(const CostMatrix& m);

struct HeuristicOptions {
  // Perturbation rounds of the iterated search; 0: kKicksPerStop per stop (at least kMinKicks).
  std::size_t kicks = 0;
  // A ceiling on the moves evaluated in all, whatever the matrix (a safeguard; the rounds end
  // the search long before on routes as they are).
  std::size_t maxEvaluations = 200'000'000;
  std::uint32_t seed = 12345;  // the perturbations are pseudo-random but repeatable
};
constexpr std::size_t kKicksPerStop = 60;
constexpr std::size_t kMinKicks = 1000;

// Nearest neighbour and cheapest insertion, each improved by 2-opt and Or-opt (stretches of
// 1–3 stops, either way round) over lists of each stop's nearest neighbours with don't-look
// bits, to a local optimum; then iterated: a pseudo-random segment swap (double bridge) near a
// random place, the same local search from the stops it touched, kept when the day is not
// longer. Never costlier than order_nearest_neighbour. Deterministic: the same matrix and
// options give the same order.
Order order_heuristic(const CostMatrix& m, const HeuristicOptions& options = {});

// The order a route uses: exact up to kExactLimit stops, the heuristic beyond.
Order order_stops(const CostMatrix& m, const HeuristicOptions& options = {});

}  // namespace tarvo::routing
