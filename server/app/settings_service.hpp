#pragma once
// The settings record and the profile of the signed-in user.
#include <functional>

#include "domain/clock.hpp"
#include "domain/records.hpp"
#include "store/store.hpp"

namespace tarvo {

class SettingsService {
 public:
  SettingsService(store::Store& store, Clock clock) : store_(store), clock_(std::move(clock)) {}
  Settings get(UserId user);
  Settings put(UserId user, Settings s);
  Profile get_profile(UserId user);
  Profile put_profile(UserId user, ProfileUpdate p);
  // Told the profile's address after each save (the geocoder locates it ahead of the routes).
  void on_profile_saved(std::function<void(const Address&)> f) { profile_saved_ = std::move(f); }

 private:
  store::Store& store_;
  Clock clock_;
  std::function<void(const Address&)> profile_saved_;
};

}  // namespace tarvo
