// Stop ordering: time and day length of the brute force (≤ 10 stops), the exact solver (≤ 15),
// nearest neighbour and the heuristic, on random closed tours in a 30 km square (a town and its
// outskirts), each compared with the exact solver's tour of the same instance; then the
// geographic TSPLIB instances against their published optima. Prints Markdown tables
// (bench/README.md).
//   route_ordering_bench [INSTANCES] [TSPLIB_DIR]   (TSPLIB_DIR: also TARVO_TSPLIB_DIR)
// Reads per call: none (each solver works on a cost matrix built in memory).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "domain/routing/ordering.hpp"
#include "ordering_instances.hpp"

using namespace tarvo::routing;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double timed_ms(F&& f, Order& out) {
  const auto t0 = Clock::now();
  out = f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One solver over the instances of a size: its times, its lengths, and each instance's length
// against the exact tour's of the same instance (when there is one).
struct Figures {
  double ms_sum = 0, ms_max = 0, length_sum = 0;
  double ratio_sum = 0, ratio_max = 0;
  int compared = 0, runs = 0;
  void add(double ms, double length, double exact) {
    ++runs;
    ms_sum += ms;
    ms_max = std::max(ms_max, ms);
    length_sum += length;
    if (exact > 0) {
      ratio_sum += length / exact;
      ratio_max = std::max(ratio_max, length / exact);
      ++compared;
    }
  }
  std::string vs_exact() const {
    if (compared == 0) return "–";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+.2f %% (worst %+.2f %%)", (ratio_sum / compared - 1) * 100,
                  (ratio_max - 1) * 100);
    return buf;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int instances = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string dir = bench::tsplib_dir(argc > 2 ? argv[2] : nullptr);
  std::printf("| Stops | Solver | Mean time | Worst time | Mean day length (km) | vs exact | vs nearest neighbour |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::mt19937 rng(2025);
  for (std::size_t n : {8, 12, 15, 20, 30, 100}) {
    Figures brute, exact, nn, heur;
    for (int i = 0; i < instances; ++i) {
      const auto m = bench::town(rng, n);
      Order o;
      // The exact tour first: every other solver's tour of this instance is compared with it.
      double best = 0;
      if (n <= kExactLimit) {
        const double ms = timed_ms([&] { return order_exact(m); }, o);
        best = order_cost(m, o);
        exact.add(ms, best, best);
      }
      if (n <= 10) {
        const double ms = timed_ms([&] { return order_brute_force(m); }, o);
        brute.add(ms, order_cost(m, o), best);
      }
      double ms = timed_ms([&] { return order_nearest_neighbour(m); }, o);
      nn.add(ms, order_cost(m, o), best);
      ms = timed_ms([&] { return order_heuristic(m); }, o);
      heur.add(ms, order_cost(m, o), best);
    }
    auto row = [&](const char* name, const Figures& f) {
      std::printf("| %zu | %s | %.3f ms | %.3f ms | %.1f | %s | %+.2f %% |\n", n, name, f.ms_sum / f.runs, f.ms_max,
                  f.length_sum / f.runs, f.vs_exact().c_str(), (f.length_sum / nn.length_sum - 1) * 100);
    };
    // The exact row against itself is 0 by definition; it is printed for its time. The brute
    // force row is a real check of the exact solver: both must find the same length.
    if (n <= 10) row("brute force", brute);
    if (n <= kExactLimit) row("exact (Held–Karp)", exact);
    row("nearest neighbour", nn);
    row("heuristic", heur);
  }

  std::printf("\n| Instance | Stops | Optimum | Solver | Found | Gap to optimum | Time |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const auto& k : bench::tsplib_optima()) {
    const auto pts = bench::read_tsplib(dir + "/" + k.name + ".tsp");
    if (pts.size() < 3) {
      std::printf("| %s | – | %ld | – | (no file in %s) | | |\n", k.name, k.optimum, dir.c_str());
      continue;
    }
    const auto m = bench::geo_matrix(pts);
    auto row = [&](const char* solver, const Order& o, double ms) {
      const auto length = static_cast<long>(std::lround(order_cost(m, o)));
      std::printf("| %s | %zu | %ld | %s | %ld | %+.2f %% | %.1f ms |\n", k.name, m.stops(), k.optimum, solver, length,
                  (static_cast<double>(length) / static_cast<double>(k.optimum) - 1) * 100, ms);
    };
    Order o;
    double ms = 0;
    if (m.stops() <= kExactLimit) {
      ms = timed_ms([&] { return order_exact(m); }, o);
      row("exact (Held–Karp)", o, ms);
    }
    ms = timed_ms([&] { return order_nearest_neighbour(m); }, o);
    row("nearest neighbour", o, ms);
    ms = timed_ms([&] { return order_heuristic(m); }, o);
    row("heuristic", o, ms);
  }
  return 0;
}
