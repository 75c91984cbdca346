/*
 * Turns domain records and Unix times into the JSON values and text that the API answers with. The
 * record functions copy fields into new objects and keep no state, so they can be called in any
 * order. User and profile both nest the address built by address_json, so a change to its keys
 * shows in both. Times pass through utc_tm, which hides the platform difference, and are then
 * formatted as text.
 */
#include "http/json_codec.hpp"

#include <cstdio>
#include <ctime>

namespace tarvo::http {

using json = nlohmann::json;

namespace {
// gmtime_r, which Windows has as gmtime_s with its arguments swapped.
void utc_tm(std::time_t t, std::tm& tm) {
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
}
}  // namespace

std::string iso_time(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  utc_tm(tt, tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string iso_time_at(std::int64_t t, int utc_offset_minutes) {
  if (utc_offset_minutes == 0) return iso_time(t);
  // Shifts the clock and then formats it as if it were UTC; the suffix names the shift. With t =
  // 86400 and offset -180 this gives 75600, written 1970-01-01T21:00:00-03:00.
  std::time_t tt = static_cast<std::time_t>(t + std::int64_t{utc_offset_minutes} * 60);
  std::tm tm{};
  utc_tm(tt, tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // The sign is split off first, since dividing a negative offset would put a minus in both parts:
  // -210 becomes 3 and 30, printed as -03:30.
  const int magnitude = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", utc_offset_minutes < 0 ? '-' : '+', magnitude / 60 % 100,
                magnitude % 60);
  return std::string(buf) + zone;
}

json address_json(const Address& a) {
  return {{"addressLine1", a.addressLine1},
          {"number", a.number},
          {"addressLine2", a.addressLine2},
          {"neighborhood", a.neighborhood},
          {"city", a.city},
          {"state", a.state},
          {"zipCode", a.zipCode}};
}

json user_json(const User& u) {
  const auto& d = u.data;
  return {{"id", u.id},
          {"name", d.name},
          {"email", u.email},
          {"companyName", d.companyName},
          {"phone", d.phone},
          {"cpf", d.cpf},
          {"cnpj", d.cnpj},
          {"professionId", d.professionId ? json(*d.professionId) : json(nullptr)},
          {"address", address_json(d.address)},
          {"createdAt", iso_time(u.createdAt)}};
}

json settings_json(const Settings& s) {
  return {{"companyName", s.companyName}, {"defaultOsPath", s.defaultOsPath}, {"whatsappMessage", s.whatsappMessage}};
}

json profile_json(const Profile& p) {
  return {{"name", p.name},
          {"companyName", p.companyName},
          {"cpf", p.cpf},
          {"cnpj", p.cnpj},
          {"contractNumber", p.contractNumber},
          {"address", address_json(p.address)},
          {"hasGmailIntegration", p.hasGmailIntegration}};
}

}  // namespace tarvo::http
