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
// The same moment at an offset from UTC (minutes), e.g. 2025-03-10T22:00:00-03:00; Z at offset 0.
std::string iso_time_at(std::int64_t t, int utc_offset_minutes);

}  // namespace tarvo::http
