#pragma once
// The records as the UI reads them.
#include <nlohmann/json.hpp>

#include "domain/records.hpp"

namespace tarvo::http {

nlohmann::json address_json(const Address& a);
nlohmann::json user_json(const User& u);
nlohmann::json settings_json(const Settings& s);
nlohmann::json profile_json(const Profile& p);
// Unix seconds as ISO 8601 UTC text.
std::string iso_time(std::int64_t t);

}  // namespace tarvo::http
