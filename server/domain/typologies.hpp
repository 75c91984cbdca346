#pragma once
// Typologies: the defaults every user has, a user's edited version of a default, and the
// user's own. Which entry a user sees, and the rules for what a user may write.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.hpp"

namespace tarvo {

struct TypologyFields {
  std::string code;
  std::string name;
  std::string description;
  std::int64_t deadlineDays = 1;
  std::string colorHex;  // "#RRGGBB" or ""
  bool operator==(const TypologyFields&) const = default;
};

// A stored row: a default (no user), a user's version of a default (user and defaultId) or
// a user's own typology (user, no defaultId).
struct TypologyRow {
  std::int64_t id = 0;
  std::optional<UserId> userId;
  std::optional<std::int64_t> defaultId;
  TypologyFields fields;
};

// One typology as a user sees it. For a default, `id` is the default's and `fields` are the
// user's version when there is one.
struct TypologyEntry {
  std::int64_t id = 0;
  TypologyFields fields;
  bool isDefault = false;
  bool isCustom = false;
  std::optional<std::int64_t> userTypologyId;  // the user's own row: their typology or version
};

// The user's entries from the defaults and the user's own rows, ordered by code.
std::vector<TypologyEntry> user_typologies(const std::vector<TypologyRow>& rows);

// The entry an id names for this user: a default's id, the user's own typology's id, or the
// id of the user's version (which names its default). nullopt for anything else.
const TypologyEntry* find_typology(const std::vector<TypologyEntry>& entries, std::int64_t id);

// An entry other than `self` whose code equals `code` (letter case ignored), or nullptr.
const TypologyEntry* code_taken(const std::vector<TypologyEntry>& entries, const std::string& code,
                                std::optional<std::int64_t> self);

// Every folded search term is in the code, name or description.
bool typology_matches(const TypologyEntry& e, const std::vector<std::string>& terms);

// The form values as received; deadlineDays is nullopt when absent or not a whole number.
struct TypologyInput {
  std::string code, name, description, colorHex;
  std::optional<std::int64_t> deadlineDays;
};

constexpr std::int64_t kMaxDeadlineDays = 3650;

// Trims and checks with the messages of the typology form; throws an `invalid` Refusal.
TypologyFields validate_typology(const TypologyInput& in);

}  // namespace tarvo
