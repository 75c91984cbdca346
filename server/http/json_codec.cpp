#include "http/json_codec.hpp"

#include <ctime>

namespace tarvo::http {

using json = nlohmann::json;

std::string iso_time(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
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
