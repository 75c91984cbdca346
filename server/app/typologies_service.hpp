#pragma once
// The typologies a user sees and changes: defaults, the user's versions of them, the user's own.
#include <string>
#include <vector>

#include "domain/clock.hpp"
#include "domain/typologies.hpp"
#include "store/store.hpp"

namespace tarvo {

class TypologiesService {
 public:
  TypologiesService(store::Store& store, Clock clock) : store_(store), clock_(std::move(clock)) {}

  // Every entry of the user, or those matching every word of `search`.
  std::vector<TypologyEntry> list(UserId user, const std::string& search = "");
  TypologyEntry create(UserId user, const TypologyInput& input);
  // `id` names a default (the user's version is written; a first edit creates it), the
  // user's version of one, or the user's own typology.
  TypologyEntry update(UserId user, std::int64_t id, const TypologyInput& input);
  // Deletes the user's own typology, or the user's version of a default (which restores the
  // default). Answers true when a default was restored.
  bool remove(UserId user, std::int64_t id);

 private:
  TypologyEntry save(UserId user, const TypologyFields& fields, store::TypologyRepository::Write w,
                     std::optional<std::int64_t> self);
  store::Store& store_;
  Clock clock_;
};

}  // namespace tarvo
