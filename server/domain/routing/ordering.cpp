#include "domain/routing/ordering.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

namespace tarvo::routing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Improvements smaller than this are rounding noise; taking them could loop for ever.
constexpr double kEps = 1e-9;

// The visiting sequence with its fixed ends: the start before the first stop and after the
// last on a closed tour, nothing (-1) on an open path.
class Path {
 public:
  Path(const CostMatrix& m, Order t) : m_(&m), t_(std::move(t)), end_(m.has_start() ? m.start() : -1) { refresh(); }

  const Order& order() const { return t_; }
  double cost() const { return cost_; }
  std::size_t size() const { return t_.size(); }

  // 2-opt: the best reversal of a stretch t[i..j], applied; false when none gains.
  bool two_opt() {
    const auto n = t_.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const int a = before(i);
      for (std::size_t j = i + 1; j < n; ++j) {
        const int b = after(j);
        const double old_cost = e(a, t_[i]) + e(t_[j], b) + (f_[j] - f_[i]);
        const double new_cost = e(a, t_[j]) + e(t_[i], b) + (r_[j] - r_[i]);
        if (new_cost < old_cost - kEps) {
          std::reverse(t_.begin() + static_cast<std::ptrdiff_t>(i), t_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
          refresh();
          return true;
        }
      }
    }
    return false;
  }

  // Or-opt: moves a stretch of 1 to 3 stops, as it is or reversed, to another place.
  bool or_opt() {
    const auto n = t_.size();
    for (std::size_t len = 1; len <= 3 && len < n; ++len) {
      for (std::size_t i = 0; i + len <= n; ++i) {
        const std::size_t j = i + len - 1;
        const int first = t_[i], last = t_[j];
        const int a = before(i), b = after(j);
        const double removed = e(a, first) + e(last, b) - e(a, b);
        const double inner = f_[j] - f_[i], inner_rev = r_[j] - r_[i];
        // The gaps of the sequence without the stretch: g between rest[g-1] and rest[g].
        const std::size_t rest = n - len;
        for (std::size_t g = 0; g <= rest; ++g) {
          if (g == i) continue;  // its own place
          const int p = g == 0 ? begin_node() : t_[g - 1 < i ? g - 1 : g - 1 + len];
          const int q = g == rest ? end_ : t_[g < i ? g : g + len];
          const double gap = e(p, q);
          const double fwd = e(p, first) + e(last, q) - gap;
          const double rev = e(p, last) + e(first, q) - gap + (inner_rev - inner);
          const bool reverse = rev < fwd;
          if (std::min(fwd, rev) < removed - kEps) {
            move(i, len, g, reverse);
            return true;
          }
        }
      }
    }
    return false;
  }

  void local_search() {
    while (two_opt() || or_opt()) {
    }
  }

  // Double bridge: A B C D becomes A C B D, a change 2-opt and Or-opt cannot undo in one step.
  void kick(std::mt19937& rng) {
    const auto n = t_.size();
    if (n < 8) {
      std::uniform_int_distribution<std::size_t> pick(0, n - 1);
      std::swap(t_[pick(rng)], t_[pick(rng)]);
    } else {
      std::uniform_int_distribution<std::size_t> pick(1, n - 1);
      std::size_t cut[3] = {pick(rng), pick(rng), pick(rng)};
      std::sort(cut, cut + 3);
      if (cut[0] == cut[1] || cut[1] == cut[2]) return kick(rng);
      Order next(t_.begin(), t_.begin() + static_cast<std::ptrdiff_t>(cut[0]));
      next.insert(next.end(), t_.begin() + static_cast<std::ptrdiff_t>(cut[1]),
                  t_.begin() + static_cast<std::ptrdiff_t>(cut[2]));
      next.insert(next.end(), t_.begin() + static_cast<std::ptrdiff_t>(cut[0]),
                  t_.begin() + static_cast<std::ptrdiff_t>(cut[1]));
      next.insert(next.end(), t_.begin() + static_cast<std::ptrdiff_t>(cut[2]), t_.end());
      t_ = std::move(next);
    }
    refresh();
  }

 private:
  double e(int a, int b) const {
    return a < 0 || b < 0 ? 0.0 : (*m_)(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
  }
  int begin_node() const { return end_; }
  int before(std::size_t i) const { return i == 0 ? begin_node() : t_[i - 1]; }
  int after(std::size_t j) const { return j + 1 == t_.size() ? end_ : t_[j + 1]; }

  void move(std::size_t i, std::size_t len, std::size_t gap, bool reverse) {
    Order stretch(t_.begin() + static_cast<std::ptrdiff_t>(i), t_.begin() + static_cast<std::ptrdiff_t>(i + len));
    if (reverse) std::reverse(stretch.begin(), stretch.end());
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i), t_.begin() + static_cast<std::ptrdiff_t>(i + len));
    t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(gap), stretch.begin(), stretch.end());
    refresh();
  }

  // f_[k]: cost of t[0..k] walked forwards; r_[k]: the same stops walked backwards.
  void refresh() {
    const auto n = t_.size();
    f_.assign(n, 0.0);
    r_.assign(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
      f_[k] = f_[k - 1] + e(t_[k - 1], t_[k]);
      r_[k] = r_[k - 1] + e(t_[k], t_[k - 1]);
    }
    cost_ = n == 0 ? 0.0 : e(end_, t_.front()) + f_[n - 1] + e(t_.back(), end_);
  }

  const CostMatrix* m_;
  Order t_;
  int end_;
  std::vector<double> f_, r_;
  double cost_ = 0;
};

Order identity(std::size_t n) {
  Order o(n);
  std::iota(o.begin(), o.end(), 0);
  return o;
}

Order greedy_from(const CostMatrix& m, int from, std::vector<char> used) {
  Order out;
  const auto n = m.stops();
  if (from >= 0 && static_cast<std::size_t>(from) < n) out.push_back(from);
  int at = from;
  while (out.size() < n) {
    int best = -1;
    double best_cost = kInf;
    for (std::size_t k = 0; k < n; ++k) {
      if (used[k]) continue;
      const double c = m(static_cast<std::size_t>(at), k);
      if (best < 0 || c < best_cost) best = static_cast<int>(k), best_cost = c;
    }
    used[static_cast<std::size_t>(best)] = 1;
    out.push_back(best);
    at = best;
  }
  return out;
}

// Cheapest insertion: each stop in turn goes where it adds least, the farthest-first stop
// order of the seed spreading the frame early.
Order cheapest_insertion(const CostMatrix& m) {
  const auto n = m.stops();
  Order t;
  std::vector<char> in(n, 0);
  const int end = m.has_start() ? m.start() : -1;
  auto e = [&](int a, int b) {
    return a < 0 || b < 0 ? 0.0 : m(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
  };
  while (t.size() < n) {
    double best = kInf;
    int best_k = -1;
    std::size_t best_gap = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (in[k]) continue;
      for (std::size_t g = 0; g <= t.size(); ++g) {
        const int p = g == 0 ? end : t[g - 1];
        const int q = g == t.size() ? end : t[g];
        const int kk = static_cast<int>(k);
        const double add = e(p, kk) + e(kk, q) - e(p, q);
        if (add < best) best = add, best_k = kk, best_gap = g;
      }
    }
    in[static_cast<std::size_t>(best_k)] = 1;
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(best_gap), best_k);
  }
  return t;
}

}  // namespace

double order_cost(const CostMatrix& m, const Order& order) {
  if (order.empty()) return 0;
  double c = 0;
  for (std::size_t k = 1; k < order.size(); ++k)
    c += m(static_cast<std::size_t>(order[k - 1]), static_cast<std::size_t>(order[k]));
  if (m.has_start()) {
    const auto s = static_cast<std::size_t>(m.start());
    c += m(s, static_cast<std::size_t>(order.front())) + m(static_cast<std::size_t>(order.back()), s);
  }
  return c;
}

Order order_brute_force(const CostMatrix& m) {
  Order o = identity(m.stops()), best = o;
  double best_cost = order_cost(m, o);
  while (std::next_permutation(o.begin(), o.end())) {
    const double c = order_cost(m, o);
    if (c < best_cost) best_cost = c, best = o;
  }
  return best;
}

Order order_exact(const CostMatrix& m) {
  const auto n = m.stops();
  if (n > kExactLimit) throw std::invalid_argument("order_exact: too many stops");
  if (n <= 1) return identity(n);
  const std::size_t full = (std::size_t{1} << n) - 1;
  const bool closed = m.has_start();
  const auto s = static_cast<std::size_t>(m.start());
  // into[k * n + j] = cost(j → k): the inner loop below reads it contiguously.
  std::vector<double> into(n * n);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t k = 0; k < n; ++k) into[k * n + j] = j == k ? kInf : m(j, k);
  // best[mask * n + k]: the cheapest way through the stops of mask, ending at k; infinite when
  // k is not in mask, so the minimum over a row needs no test of membership.
  std::vector<double> best((full + 1) * n, kInf);
  auto step = [&](std::size_t mask, std::size_t k) {
    const std::size_t prev = mask & ~(std::size_t{1} << k);
    const double* row = &best[prev * n];
    const double* col = &into[k * n];
    double b = kInf;
    for (std::size_t j = 0; j < n; ++j) b = std::min(b, row[j] + col[j]);
    return b;
  };
  for (std::size_t k = 0; k < n; ++k) best[(std::size_t{1} << k) * n + k] = closed ? m(s, k) : 0.0;
  for (std::size_t mask = 1; mask <= full; ++mask) {
    if ((mask & (mask - 1)) == 0) continue;  // one stop: set above
    for (std::size_t k = 0; k < n; ++k)
      if (mask >> k & 1) best[mask * n + k] = step(mask, k);
  }
  std::size_t last = 0;
  double best_cost = kInf;
  for (std::size_t j = 0; j < n; ++j) {
    const double c = best[full * n + j] + (closed ? m(j, s) : 0.0);
    if (c < best_cost) best_cost = c, last = j;
  }
  // Walk back: the predecessor is the stop whose sum gives the stored value (the same
  // arithmetic, so the comparison is exact).
  Order out{static_cast<int>(last)};
  std::size_t mask = full, k = last;
  while ((mask & (mask - 1)) != 0) {
    const std::size_t prev = mask & ~(std::size_t{1} << k);
    std::size_t j = 0;
    while (j < n && !((prev >> j & 1) && best[prev * n + j] + into[k * n + j] == best[mask * n + k])) ++j;
    if (j == n) throw std::logic_error("order_exact: no predecessor");
    out.push_back(static_cast<int>(j));
    mask = prev;
    k = j;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Order order_nearest_neighbour(const CostMatrix& m) {
  const auto n = m.stops();
  if (n == 0) return {};
  if (m.has_start()) return greedy_from(m, m.start(), std::vector<char>(n, 0));
  Order best;
  double best_cost = kInf;
  for (std::size_t first = 0; first < n; ++first) {
    std::vector<char> used(n, 0);
    used[first] = 1;
    auto o = greedy_from(m, static_cast<int>(first), used);
    const double c = order_cost(m, o);
    if (c < best_cost) best_cost = c, best = std::move(o);
  }
  return best;
}

Order order_heuristic(const CostMatrix& m, const HeuristicOptions& options) {
  const auto n = m.stops();
  if (n <= 3) return n <= 1 ? identity(n) : order_brute_force(m);
  const auto deadline = std::chrono::steady_clock::now() + options.budget;
  Path best(m, order_nearest_neighbour(m));
  best.local_search();
  {
    Path other(m, cheapest_insertion(m));
    other.local_search();
    if (other.cost() < best.cost() - kEps) best = other;
  }
  // Iterated local search from the best so far. The kick count bounds the work on small
  // routes; the budget bounds it on large ones.
  std::mt19937 rng(options.seed);
  const std::size_t kicks = std::max<std::size_t>(100, 20 * n);
  Path current = best;
  for (std::size_t k = 0; k < kicks; ++k) {
    if ((k & 7) == 0 && std::chrono::steady_clock::now() >= deadline) break;
    Path trial = current;
    trial.kick(rng);
    trial.local_search();
    if (trial.cost() < current.cost() - kEps) {
      current = trial;
      if (current.cost() < best.cost() - kEps) best = current;
    }
  }
  return best.order();
}

Order order_stops(const CostMatrix& m, const HeuristicOptions& options) {
  return m.stops() <= kExactLimit ? order_exact(m) : order_heuristic(m, options);
}

}  // namespace tarvo::routing
