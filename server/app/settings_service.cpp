/*
 * Reads and writes one user's settings and profile through the store, validating what is written
 * first. Each store answer passes through one helper that turns an empty result into a session
 * refusal.
 */
#include "app/settings_service.hpp"

#include "domain/errors.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {
template <class T>
T found(std::optional<T> v) {
  if (!v) throw session_invalid();  // the token's account no longer exists
  return std::move(*v);
}
}  // namespace

Settings SettingsService::get(UserId user) { return found(store_.settings().get_settings(user, clock_())); }

Settings SettingsService::put(UserId user, Settings s) {
  return found(store_.settings().put_settings(user, validate_settings(std::move(s)), clock_()));
}

Profile SettingsService::get_profile(UserId user) { return found(store_.settings().get_profile(user, clock_())); }

Profile SettingsService::put_profile(UserId user, ProfileUpdate p) {
  auto saved = found(store_.settings().put_profile(user, validate_profile(std::move(p)), clock_()));
  // Reached only when found() did not throw, so the listener hears of an address after its save
  // and in the form the store returned.
  if (profile_saved_) profile_saved_(saved.address);
  return saved;
}

}  // namespace tarvo
