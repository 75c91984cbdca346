#include "domain/routing/ordering.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace tarvo::routing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Improvements smaller than this share of the day are rounding noise; taking them could loop
// for ever.
constexpr double kEps = 1e-12;
// How many of each stop's nearest others the local search tries to join it to.
constexpr std::size_t kNeighbours = 10;

// A repeatable pseudo-random source whose draws are the same with every standard library
// (std::uniform_int_distribution is not): SplitMix64.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t s_;
};

// The day as a round trip over N = stops + 1 nodes: node `stops` is the start, or on an open
// path a stand-in joined to every stop at no cost (so that the path's ends are free). The trip
// is kept as an array with that node at position 0, where it never moves; every change is made
// on positions 1..N-1.
class Tour {
 public:
  Tour(const CostMatrix& m, std::size_t neighbours) : n_(m.stops() + 1), d_(n_ * n_, 0.0) {
    const auto stops = m.stops();
    const auto s = static_cast<std::size_t>(m.start());
    for (std::size_t a = 0; a < stops; ++a)
      for (std::size_t b = 0; b < stops; ++b) d_[a * n_ + b] = m(a, b);
    if (m.has_start())
      for (std::size_t a = 0; a < stops; ++a) {
        d_[a * n_ + stops] = m(a, s);
        d_[stops * n_ + a] = m(s, a);
      }
    // Each node's nearest others, both ways of the leg counted; ties by index, so the lists
    // (and all that follows) do not depend on the sorting algorithm.
    const auto k = std::min(neighbours, n_ - 1);
    near_.resize(n_ * k);
    k_ = k;
    std::vector<int> others;
    for (std::size_t a = 0; a < n_; ++a) {
      others.clear();
      for (std::size_t b = 0; b < n_; ++b)
        if (b != a) others.push_back(static_cast<int>(b));
      auto key = [&](int b) {
        return d_[a * n_ + static_cast<std::size_t>(b)] + d_[static_cast<std::size_t>(b) * n_ + a];
      };
      std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(k), others.end(),
                        [&](int x, int y) { return key(x) < key(y) || (key(x) == key(y) && x < y); });
      std::copy(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(k),
                near_.begin() + static_cast<std::ptrdiff_t>(a * k));
    }
    pos_.assign(n_, 0);
    f_.assign(n_, 0.0);
    r_.assign(n_, 0.0);
    active_.assign(n_, 0);
  }

  std::size_t nodes() const { return n_; }
  double cost() const { return cost_; }
  std::size_t evaluations() const { return evaluations_; }

  // Sets the stops' order (the fixed node goes first).
  void set(const Order& stops) {
    t_.clear();
    t_.push_back(static_cast<int>(n_ - 1));
    t_.insert(t_.end(), stops.begin(), stops.end());
    refresh();
  }
  Order stops() const { return Order(t_.begin() + 1, t_.end()); }
  const std::vector<int>& nodes_in_order() const { return t_; }
  void restore(const std::vector<int>& t) {
    t_ = t;
    refresh();
  }

  // Local search from the nodes marked active until none of them has an improving move, or
  // the evaluation ceiling is reached.
  void improve(std::size_t max_evaluations) {
    while (!queue_.empty() && evaluations_ < max_evaluations) {
      const int a = queue_.front();
      queue_.pop_front();
      active_[static_cast<std::size_t>(a)] = 0;
      while (evaluations_ < max_evaluations && improve_at(a)) {
      }
    }
    for (int a : queue_) active_[static_cast<std::size_t>(a)] = 0;
    queue_.clear();
  }

  void activate_all() {
    for (std::size_t k = 0; k < n_; ++k) activate(t_[k]);
  }

  // Double bridge on a stretch near a random place: the segments X = [p, q) and Y = [q, r)
  // trade places (… X Y … becomes … Y X …), a change that 2-opt and Or-opt cannot undo in one
  // step. The stops at the changed joins are searched from again.
  void kick(Rng& rng) {
    const std::size_t movable = n_ - 1;  // positions 1..n_-1
    if (movable < 3) return;
    const std::size_t longest = std::max<std::size_t>(1, std::min<std::size_t>(movable / 3, 30));
    const std::size_t lx = 1 + rng.below(longest), ly = 1 + rng.below(longest);
    const std::size_t p = 1 + rng.below(movable - lx - ly + 1);
    const std::size_t q = p + lx, r = q + ly;
    std::vector<int> swapped(t_.begin() + static_cast<std::ptrdiff_t>(q), t_.begin() + static_cast<std::ptrdiff_t>(r));
    swapped.insert(swapped.end(), t_.begin() + static_cast<std::ptrdiff_t>(p),
                   t_.begin() + static_cast<std::ptrdiff_t>(q));
    std::copy(swapped.begin(), swapped.end(), t_.begin() + static_cast<std::ptrdiff_t>(p));
    refresh();
    for (std::size_t at : {p - 1, p, p + ly - 1, p + ly, r - 1, r % n_}) activate(t_[at]);
  }

 private:
  double d(int a, int b) const { return d_[static_cast<std::size_t>(a) * n_ + static_cast<std::size_t>(b)]; }
  int at(std::size_t position) const { return t_[position % n_]; }

  void activate(int a) {
    if (active_[static_cast<std::size_t>(a)]) return;
    active_[static_cast<std::size_t>(a)] = 1;
    queue_.push_back(a);
  }

  // f_[k]: the legs walked forwards from position 0 to k; r_[k]: the same stretch walked back.
  void refresh() {
    f_[0] = r_[0] = 0;
    for (std::size_t k = 0; k < n_; ++k) pos_[static_cast<std::size_t>(t_[k])] = k;
    for (std::size_t k = 1; k < n_; ++k) {
      f_[k] = f_[k - 1] + d(t_[k - 1], t_[k]);
      r_[k] = r_[k - 1] + d(t_[k], t_[k - 1]);
    }
    cost_ = f_[n_ - 1] + d(t_[n_ - 1], t_[0]);
  }

  // Reversing positions i+1..j (0 <= i, i+2 <= j <= n-1): what it saves (positive: shorter).
  double reversal_gain(std::size_t i, std::size_t j) const {
    const int a = t_[i], b = t_[i + 1], c = t_[j], e = at(j + 1);
    const double before = d(a, b) + d(c, e) + (f_[j] - f_[i + 1]);
    const double after = d(a, c) + d(b, e) + (r_[j] - r_[i + 1]);
    return before - after;
  }

  // Moving the stretch at positions i..i+len-1 (1 <= i, i+len-1 <= n-1) between the nodes at
  // positions g and g+1 (outside the stretch and not its own gap), reversed or not.
  double move_gain(std::size_t i, std::size_t len, std::size_t g, bool reversed) const {
    const std::size_t j = i + len - 1;
    const int p = t_[i - 1], q = at(j + 1), s0 = t_[i], s1 = t_[j];
    const int a = t_[g], b = at(g + 1);
    const double inner = f_[j] - f_[i], inner_rev = r_[j] - r_[i];
    const double removed = d(p, s0) + d(s1, q) - d(p, q) + inner;
    const double added = reversed ? d(a, s1) + d(s0, b) - d(a, b) + inner_rev : d(a, s0) + d(s1, b) - d(a, b) + inner;
    return removed - added;
  }

  void reverse(std::size_t i, std::size_t j) {
    std::reverse(t_.begin() + static_cast<std::ptrdiff_t>(i + 1), t_.begin() + static_cast<std::ptrdiff_t>(j + 1));
    for (std::size_t k : {i, i + 1, j, j + 1}) activate(at(k));
    refresh();
  }

  void move(std::size_t i, std::size_t len, std::size_t g, bool reversed) {
    std::vector<int> stretch(t_.begin() + static_cast<std::ptrdiff_t>(i),
                             t_.begin() + static_cast<std::ptrdiff_t>(i + len));
    if (reversed) std::reverse(stretch.begin(), stretch.end());
    for (std::size_t k : {i - 1, i + len, g, g + 1}) activate(at(k));
    for (int x : stretch) activate(x);
    t_.erase(t_.begin() + static_cast<std::ptrdiff_t>(i), t_.begin() + static_cast<std::ptrdiff_t>(i + len));
    // The gap's left node moved left by len when it lay after the stretch.
    const std::size_t insert_at = (g > i ? g - len : g) + 1;
    t_.insert(t_.begin() + static_cast<std::ptrdiff_t>(insert_at), stretch.begin(), stretch.end());
    refresh();
  }

  // The best improving move that joins `a` to one of its nearest neighbours, applied; false
  // when there is none.
  bool improve_at(int a) {
    enum class Kind { none, reversal, relocation };
    Kind best_kind = Kind::none;
    double best_gain = kEps * (1 + cost_);
    std::size_t bi = 0, bj = 0, blen = 0, bg = 0;
    bool brev = false;
    auto consider_reversal = [&](std::size_t i, std::size_t j) {
      if (i > j) std::swap(i, j);
      if (j < i + 2 || j >= n_) return;
      ++evaluations_;
      const double g = reversal_gain(i, j);
      if (g > best_gain) best_gain = g, best_kind = Kind::reversal, bi = i, bj = j;
    };
    auto consider_move = [&](std::size_t i, std::size_t len, std::size_t g) {
      if (i < 1 || i + len - 1 >= n_) return;
      if (g + 1 >= i && g <= i + len - 1) return;  // inside the stretch or its own gap
      for (bool reversed : {false, true}) {
        ++evaluations_;
        const double gain = move_gain(i, len, g, reversed);
        if (gain > best_gain)
          best_gain = gain, best_kind = Kind::relocation, bi = i, blen = len, bg = g, brev = reversed;
      }
    };
    const std::size_t pa = pos_[static_cast<std::size_t>(a)];
    for (std::size_t k = 0; k < k_; ++k) {
      const int c = near_[static_cast<std::size_t>(a) * k_ + k];
      const std::size_t pc = pos_[static_cast<std::size_t>(c)];
      // 2-opt: a and c become neighbours, their successors (or their predecessors) too.
      consider_reversal(pa, pc);
      if (pa >= 1 && pc >= 1) consider_reversal(pa - 1, pc - 1);
      // Or-opt: a stretch that begins or ends at a goes next to c, on either side of it.
      for (std::size_t len = 1; len <= 3; ++len) {
        for (std::size_t g : {pc, pc == 0 ? n_ - 1 : pc - 1}) {
          consider_move(pa, len, g);
          if (len > 1 && pa + 1 >= len) consider_move(pa + 1 - len, len, g);
        }
      }
    }
    switch (best_kind) {
      case Kind::none: return false;
      case Kind::reversal: reverse(bi, bj); return true;
      case Kind::relocation: move(bi, blen, bg, brev); return true;
    }
    return false;
  }

  std::size_t n_;
  std::vector<double> d_;
  std::vector<int> near_;
  std::size_t k_ = 0;
  std::vector<int> t_;
  std::vector<std::size_t> pos_;
  std::vector<double> f_, r_;
  double cost_ = 0;
  std::vector<char> active_;
  std::deque<int> queue_;
  std::size_t evaluations_ = 0;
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
  const std::size_t cap = options.maxEvaluations;
  Tour tour(m, kNeighbours);
  // Two starting orders, each to its local optimum; the search goes on from the better.
  tour.set(order_nearest_neighbour(m));
  tour.activate_all();
  tour.improve(cap);
  Order best = tour.stops();
  double best_cost = tour.cost();
  tour.set(cheapest_insertion(m));
  tour.activate_all();
  tour.improve(cap);
  if (tour.cost() < best_cost - kEps * (1 + best_cost)) {
    best = tour.stops();
    best_cost = tour.cost();
  }
  tour.set(best);

  // Iterated local search: a fixed number of rounds from a fixed seed. A round that does not
  // make the day longer is kept (moving along equal days helps it out of a plateau).
  Rng rng(options.seed);
  const std::size_t kicks = options.kicks ? options.kicks : std::max(kMinKicks, kKicksPerStop * n);
  std::vector<int> saved = tour.nodes_in_order();
  double current = tour.cost();
  for (std::size_t k = 0; k < kicks && tour.evaluations() < cap; ++k) {
    tour.kick(rng);
    tour.improve(cap);
    if (tour.cost() <= current + kEps * (1 + current)) {
      current = tour.cost();
      saved = tour.nodes_in_order();
      if (current < best_cost - kEps * (1 + best_cost)) {
        best_cost = current;
        best = tour.stops();
      }
    } else {
      tour.restore(saved);
    }
  }
  return best;
}

Order order_stops(const CostMatrix& m, const HeuristicOptions& options) {
  return m.stops() <= kExactLimit ? order_exact(m) : order_heuristic(m, options);
}

}  // namespace tarvo::routing
