#pragma once
// The settings record and the profile of the signed-in user.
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

 private:
  store::Store& store_;
  Clock clock_;
};

}  // namespace tarvo
