// Stop ordering beyond the exact limit: the heuristic the server uses against a much longer
// search, on random towns of 30/60/100/200 stops, and against the published optima of the
// geographic TSPLIB instances; its time; and whether its answer stays the same while other
// threads load the machine. Prints Markdown tables (bench/README.md).
//   ordering_quality_bench [TSPLIB_DIR] [INSTANCES]   (TSPLIB_DIR: also TARVO_TSPLIB_DIR)
// Reads per call: none (the ordering works on a cost matrix built in memory).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domain/routing/ordering.hpp"
#include "ordering_instances.hpp"

using namespace tarvo::routing;
using Clock = std::chrono::steady_clock;
using bench::geo_matrix;
using bench::read_tsplib;
using bench::town;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Processor time of this thread: on a shared machine, what the work itself costs.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The much longer search: eight seeds, twenty-five times the rounds each, the best kept.
double reference(const CostMatrix& m) {
  double best = 1e300;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    HeuristicOptions o;
    o.seed = seed * 7919;
    o.kicks = 25 * kKicksPerStop * m.stops();
    best = std::min(best, order_cost(m, order_heuristic(m, o)));
  }
  return best;
}

// Runs the heuristic while `threads` others spin, and says whether the answer is `expected`.
bool same_under_load(const CostMatrix& m, const Order& expected, unsigned threads) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < threads; ++i)
    load.emplace_back([&] {
      volatile double x = 1;
      while (!stop) x = x * 1.0000001 + 1e-9;
    });
  const auto got = order_heuristic(m);
  stop = true;
  for (auto& t : load) t.join();
  return got == expected;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = bench::tsplib_dir(argc > 1 ? argv[1] : nullptr);
  const int instances = argc > 2 ? std::atoi(argv[2]) : 5;
  const unsigned load_threads = 2 * std::max(1u, std::thread::hardware_concurrency());

  std::printf(
      "| Stops | Instances | Mean gap to the long search | Worst gap | Mean time (CPU) | Worst time (CPU) | Same "
      "answer under load |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::mt19937 rng(2026);
  for (std::size_t n : {30, 60, 100, 200}) {
    double gap_sum = 0, gap_max = 0, ms_sum = 0, ms_max = 0, cpu_sum = 0, cpu_max = 0;
    int same = 0;
    for (int i = 0; i < instances; ++i) {
      const auto m = town(rng, n);
      const auto t0 = Clock::now();
      const double c0 = cpu_ms();
      const auto o = order_heuristic(m);
      const double ms = ms_since(t0), cpu = cpu_ms() - c0;
      cpu_sum += cpu;
      cpu_max = std::max(cpu_max, cpu);
      const double gap = order_cost(m, o) / reference(m) - 1;
      gap_sum += gap;
      gap_max = std::max(gap_max, gap);
      ms_sum += ms;
      ms_max = std::max(ms_max, ms);
      same += same_under_load(m, o, load_threads) ? 1 : 0;
    }
    std::printf("| %zu | %d | %+.2f %% | %+.2f %% | %.1f ms (%.1f ms) | %.1f ms (%.1f ms) | %d of %d |\n", n, instances,
                gap_sum / instances * 100, gap_max * 100, ms_sum / instances, cpu_sum / instances, ms_max, cpu_max,
                same, instances);
  }

  std::printf("\n| Instance | Stops | Optimum | Found | Gap | Time (CPU) | Same answer under load |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const auto& k : bench::tsplib_optima()) {
    const auto pts = read_tsplib(dir + "/" + k.name + ".tsp");
    if (pts.size() < 3) {
      std::printf("| %s | – | %ld | (file not found) | | | |\n", k.name, k.optimum);
      continue;
    }
    const auto m = geo_matrix(pts);
    const auto t0 = Clock::now();
    const double c0 = cpu_ms();
    // As a route would: the exact solver up to its limit, the heuristic beyond.
    const auto o = order_stops(m);
    const double ms = ms_since(t0), cpu = cpu_ms() - c0;
    const auto length = static_cast<long>(std::lround(order_cost(m, o)));
    const bool same = m.stops() <= kExactLimit || same_under_load(m, o, load_threads);
    std::printf("| %s | %zu | %ld | %ld | %+.2f %% | %.1f ms (%.1f ms) | %s |\n", k.name, m.stops(), k.optimum, length,
                (static_cast<double>(length) / static_cast<double>(k.optimum) - 1) * 100, ms, cpu, same ? "yes" : "NO");
  }
  return 0;
}
