/*
 * Reads a stored cell as a number or as text whatever type it holds, and gives drivers that do not
 * stream a query_each() built on query(), with an adapter showing each stored Row as a RowView.
 */
#include "store/sql.hpp"

#include <charconv>

namespace tarvo::store {

std::int64_t Row::integer(std::size_t i) const {
  const auto& v = cells_.at(i);
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
  // The text must be a number to its last character: "42" gives 42, "42x" throws. NULL falls
  // through to 0.
  if (auto p = std::get_if<std::string>(&v)) {
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(p->data(), p->data() + p->size(), out);
    if (ec == std::errc() && end == p->data() + p->size()) return out;
    throw DatabaseError("column " + std::to_string(i) + " is not an integer");
  }
  return 0;
}

std::string Row::text(std::size_t i) const {
  const auto& v = cells_.at(i);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v)) return std::to_string(*p);
  return {};
}

namespace {

class RowAsView final : public RowView {
 public:
  explicit RowAsView(const Row& r) : r_(r), numbers_(r.size()) {}
  bool is_null(std::size_t i) const override { return r_.is_null(i); }
  std::int64_t integer(std::size_t i) const override { return r_.integer(i); }
  std::string_view text(std::size_t i) const override {
    if (auto p = std::get_if<std::string>(&r_.cell(i))) return *p;
    // numbers_ has its full size from the start, so filling one column leaves views of the others
    // valid.
    numbers_.at(i) = r_.text(i);  // a number read as text: kept while the row is
    return numbers_[i];
  }

 private:
  const Row& r_;
  mutable std::vector<std::string> numbers_;
};

}  // namespace

void SqlSession::query_each(std::string_view sql, const Params& params,
                            const std::function<void(const RowView&)>& each) {
  // The adapter is a temporary that ends when the callback returns, and its views of numbers end
  // with it.
  for (const auto& r : query(sql, params)) each(RowAsView(r));
}

}  // namespace tarvo::store
