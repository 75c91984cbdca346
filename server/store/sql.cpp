#include "store/sql.hpp"

#include <charconv>

namespace tarvo::store {

std::int64_t Row::integer(std::size_t i) const {
  const auto& v = cells_.at(i);
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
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

}  // namespace tarvo::store
