// Stop ordering: time and day length of the brute force (≤ 10 stops), the exact solver (≤ 15),
// nearest neighbour and the heuristic, on random closed tours in a 30 km square (a town and its
// outskirts). Prints a Markdown table (bench/README.md).
//   route_ordering_bench [INSTANCES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "domain/routing/ordering.hpp"

using namespace tarvo::routing;
using Clock = std::chrono::steady_clock;

namespace {

CostMatrix instance(std::mt19937& rng, std::size_t stops) {
  std::uniform_real_distribution<double> coord(0, 30);
  CostMatrix m(stops, true);
  std::vector<std::pair<double, double>> p(m.nodes());
  for (auto& q : p) q = {coord(rng), coord(rng)};
  for (std::size_t a = 0; a < m.nodes(); ++a)
    for (std::size_t b = 0; b < m.nodes(); ++b)
      m.at(a, b) = std::hypot(p[a].first - p[b].first, p[a].second - p[b].second);
  return m;
}

template <class F>
double timed_ms(F&& f, Order& out) {
  const auto t0 = Clock::now();
  out = f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
  double ms_sum = 0, ms_max = 0, length_sum = 0;
  void add(double ms, double length) {
    ms_sum += ms;
    ms_max = std::max(ms_max, ms);
    length_sum += length;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int instances = argc > 1 ? std::atoi(argv[1]) : 20;
  std::printf("| Stops | Solver | Mean time | Worst time | Mean day length (km) | vs exact | vs nearest neighbour |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::mt19937 rng(2025);
  for (std::size_t n : {8, 12, 15, 20, 30, 100}) {
    Figures brute, exact, nn, heur;
    double heur_over_exact = 0, heur_worst_over_exact = 0;
    for (int i = 0; i < instances; ++i) {
      const auto m = instance(rng, n);
      Order o;
      if (n <= 10) {
        const double ms = timed_ms([&] { return order_brute_force(m); }, o);
        brute.add(ms, order_cost(m, o));
      }
      double best = 0;
      if (n <= kExactLimit) {
        const double ms = timed_ms([&] { return order_exact(m); }, o);
        best = order_cost(m, o);
        exact.add(ms, best);
      }
      double ms = timed_ms([&] { return order_nearest_neighbour(m); }, o);
      nn.add(ms, order_cost(m, o));
      ms = timed_ms([&] { return order_heuristic(m); }, o);
      const double h = order_cost(m, o);
      heur.add(ms, h);
      if (best > 0) {
        heur_over_exact += h / best;
        heur_worst_over_exact = std::max(heur_worst_over_exact, h / best);
      }
    }
    auto row = [&](const char* name, const Figures& f, const char* vs_exact) {
      std::printf("| %zu | %s | %.3f ms | %.3f ms | %.1f | %s | %+.2f %% |\n", n, name, f.ms_sum / instances, f.ms_max,
                  f.length_sum / instances, vs_exact, (f.length_sum / nn.length_sum - 1) * 100);
    };
    char buf[64];
    if (n <= 10) row("brute force", brute, n <= kExactLimit ? "+0.00 %" : "–");
    if (n <= kExactLimit) row("exact (Held–Karp)", exact, "+0.00 %");
    if (n <= kExactLimit)
      std::snprintf(buf, sizeof buf, "%+.2f %%",
                    (exact.length_sum / instances > 0 ? (nn.length_sum / exact.length_sum - 1) * 100 : 0));
    row("nearest neighbour", nn, n <= kExactLimit ? buf : "–");
    if (n <= kExactLimit)
      std::snprintf(buf, sizeof buf, "%+.2f %% (worst %+.2f %%)", (heur_over_exact / instances - 1) * 100,
                    (heur_worst_over_exact - 1) * 100);
    row("heuristic", heur, n <= kExactLimit ? buf : "–");
  }
  return 0;
}
