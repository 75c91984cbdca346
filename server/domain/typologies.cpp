/*
 * Merges stored typology rows into the list one user sees, answers look-ups by id and code on that
 * list, and checks the typology form. find_typology and code_taken scan the entries built by
 * user_typologies and return pointers into the caller's vector, valid only while it lives
 * unchanged. Codes are compared folded, both for sorting and for clashes, so case and accents make
 * no difference.
 */
#include "domain/typologies.hpp"

#include <algorithm>
#include <map>

#include "domain/errors.hpp"
#include "domain/search.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {

// The size test comes first, so s[0] exists: "#1a2B3c" passes, "#fff" and "" do not.
bool is_color(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

// userId is tested only for presence, so rows must hold the defaults and the rows of a single
// user.
std::vector<TypologyEntry> user_typologies(const std::vector<TypologyRow>& rows) {
  // Filled in a pass of its own because a version may come before its default in rows. If a
  // default has two versions, the later row wins.
  std::map<std::int64_t, const TypologyRow*> versions;  // default id → the user's version
  for (const auto& r : rows)
    if (r.userId && r.defaultId) versions[*r.defaultId] = &r;
  std::vector<TypologyEntry> out;
  for (const auto& r : rows) {
    if (!r.userId) {
      TypologyEntry e{r.id, r.fields, true, false, std::nullopt};
      // The version replaces the fields but the entry keeps the default's id, so orders that refer
      // to the default still find it.
      if (auto it = versions.find(r.id); it != versions.end()) {
        e.fields = it->second->fields;
        e.userTypologyId = it->second->id;
      }
      out.push_back(std::move(e));
    } else if (!r.defaultId) {
      out.push_back({r.id, r.fields, false, true, r.id});
    }
  }
  // Equal codes fall back to the id, which makes the order definite.
  std::stable_sort(out.begin(), out.end(), [](const TypologyEntry& a, const TypologyEntry& b) {
    const auto ka = fold_for_search(a.fields.code), kb = fold_for_search(b.fields.code);
    return ka != kb ? ka < kb : a.id < b.id;
  });
  return out;
}

// An empty userTypologyId equals no id, so a default without a version is found by its own id
// alone.
const TypologyEntry* find_typology(const std::vector<TypologyEntry>& entries, std::int64_t id) {
  for (const auto& e : entries)
    if (e.id == id || e.userTypologyId == id) return &e;
  return nullptr;
}

// self is compared with the entry's id, which for an edited default is the default's id, not the
// version's. With nullopt no entry is left out.
const TypologyEntry* code_taken(const std::vector<TypologyEntry>& entries, const std::string& code,
                                std::optional<std::int64_t> self) {
  const auto key = fold_for_search(code);
  for (const auto& e : entries)
    if (e.id != self && fold_for_search(e.fields.code) == key) return &e;
  return nullptr;
}

// The terms must already be folded, since only the entry's text is folded here. An empty list
// matches every entry.
bool typology_matches(const TypologyEntry& e, const std::vector<std::string>& terms) {
  const auto text = fold_for_search(e.fields.code + "\n" + e.fields.name + "\n" + e.fields.description);
  return std::all_of(terms.begin(), terms.end(),
                     [&](const std::string& t) { return text.find(t) != std::string::npos; });
}

TypologyFields validate_typology(const TypologyInput& in) {
  FieldErrors errors;
  auto add = [&](const char* field, std::string message) {
    for (const auto& [f, _] : errors)
      if (f == field) return;
    errors.emplace_back(field, std::move(message));
  };
  TypologyFields out;
  out.code = trim(in.code);
  out.name = trim(in.name);
  out.description = trim(in.description);
  out.colorHex = trim(in.colorHex);
  if (out.code.empty()) add("code", "Código é obrigatório");
  if (utf8_length(out.code) > 20) add("code", "Máximo 20 caracteres");
  if (out.name.empty()) add("name", "Nome é obrigatório");
  if (utf8_length(out.name) > 120) add("name", "Máximo 120 caracteres");
  if (utf8_length(out.description) > 1000) add("description", "Descrição deve ter no máximo 1000 caracteres");
  // Accepts 1 to 3650. After a failure out keeps its initial value, but the throw below stops it
  // from being returned.
  if (!in.deadlineDays)
    add("deadlineDays", "Prazo deve ser um número inteiro de dias");
  else if (*in.deadlineDays <= 0)
    add("deadlineDays", "Prazo deve ser um número positivo");
  else if (*in.deadlineDays > kMaxDeadlineDays)
    add("deadlineDays", "Prazo deve ser de no máximo 3650 dias");
  else
    out.deadlineDays = *in.deadlineDays;
  if (!out.colorHex.empty() && !is_color(out.colorHex)) add("colorHex", "Cor deve estar no formato #RRGGBB");
  if (!errors.empty()) throw invalid(errors.front().second, errors);
  return out;
}

}  // namespace tarvo
