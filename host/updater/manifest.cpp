/*
 * Reads the update endpoint's JSON into a Manifest and writes the metadata the page gets from it.
 * parse_manifest checks the version and date, then takes the address and signature from the first
 * of the given keys found under `platforms`, or from the top level when that is absent. A broken
 * rule throws through invalid(), so a returned Manifest has a parsed version and a nonempty
 * address and signature. The signature is only carried along here, not verified.
 */
#include "manifest.hpp"

#include <cctype>
#include <stdexcept>

namespace tarvo::updater {
namespace {

[[noreturn]] void invalid(const std::string& why) { throw std::runtime_error("invalid update manifest: " + why); }

// Absent and null both give nullopt, an empty text stays an empty text, and another type is an
// error.
std::optional<std::string> optional_text(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) invalid(std::string("`") + key + "` must be a text");
  return it->get<std::string>();
}

// Stricter than optional_text: absent, null, another type and empty text all fail with the same
// message.
std::string required_text(const Json& entry, const char* key, const std::string& where) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    invalid(where + " has no `" + key + "`");
  return it->get<std::string>();
}

// Answers -1 for a non-digit or a range past the end, so is_rfc3339 can read fields before it
// knows the length. On 2025-03, position 5 and length 2 give 3.
int digits(const std::string& s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::vector<std::string> platform_keys(const Target& t) {
  std::string base = std::string(t.os == TargetOs::Windows ? "windows" : "linux") + "-" + t.arch;
  const char* kind = t.installer == InstallerKind::Deb ? "deb" : t.installer == InstallerKind::Msi ? "msi" : "nsis";
  // The narrower key comes first because parse_manifest stops at the first one present.
  return {base + "-" + kind, base};
}

Target build_target() {
#ifdef _WIN32
  return {TargetOs::Windows, "x86_64", InstallerKind::Nsis};
#else
  return {TargetOs::Linux, "x86_64", InstallerKind::Deb};
#endif
}

bool is_rfc3339(const std::string& s) {
  // full-date "T" partial-time time-offset
  int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  // The month is checked before it indexes kDays, and the length before single characters are
  // read. 20 is the shortest form, whole seconds and a Z.
  if (year < 0 || month < 1 || month > 12 || day < 1 || s.size() < 20 || s[4] != '-' || s[7] != '-') return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 have a 29 February, 2100 does not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // Second 60 is allowed for leap seconds.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;
  if (s[13] != ':' || s[16] != ':') return false;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    // A point needs at least one digit after it, so 12:00:00.Z is refused.
    if (at == start) return false;
  }
  if (at >= s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
  // An offset such as +03:00 takes exactly six characters; testing the size first keeps the read
  // of the colon in range.
  return at + 6 == s.size() && s[at + 3] == ':' && oh >= 0 && oh <= 23 && om >= 0 && om <= 59;
}

Manifest parse_manifest(const std::string& body, const std::vector<std::string>& keys) {
  // With `false` the parser returns a discarded value instead of throwing, so bad JSON gets the
  // same kind of message as other errors.
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) invalid("not a JSON object");
  Manifest m;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) invalid("no `version`");
  m.version_text = version->get<std::string>();
  auto parsed = parse_version(m.version_text);
  if (!parsed) invalid("`version` is not a semantic version: " + m.version_text);
  m.version = *parsed;
  m.notes = optional_text(doc, "notes");
  m.pub_date = optional_text(doc, "pub_date");
  if (m.pub_date && !is_rfc3339(*m.pub_date)) invalid("`pub_date` is not an RFC 3339 date: " + *m.pub_date);

  auto platforms = doc.find("platforms");
  if (platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) invalid("`platforms` must be an object");
    for (const auto& key : keys) {
      auto entry = platforms->find(key);
      // Only an absent key moves on to the next; an entry that is present but broken throws.
      if (entry == platforms->end()) continue;
      if (!entry->is_object()) invalid("the entry " + key + " must be an object");
      m.platform = key;
      m.url = required_text(*entry, "url", "the entry " + key);
      m.signature = required_text(*entry, "signature", "the entry " + key);
      // Moved last, since `entry` points into `doc`; the address and signature are already copies.
      m.raw = std::move(doc);
      return m;
    }
    // Once `platforms` is given, a top-level address is not used as a substitute.
    invalid("no entry for the platform " + (keys.empty() ? std::string("?") : keys.front()));
  }
  m.url = required_text(doc, "url", "the manifest");
  m.signature = required_text(doc, "signature", "the manifest");
  m.raw = std::move(doc);
  return m;
}

Json update_metadata(const Manifest& m, const std::string& current_version, int rid) {
  Json out = Json::object();
  out["rid"] = rid;
  out["currentVersion"] = current_version;
  out["version"] = m.version_text;
  // Missing values are sent as null, so the page finds the same fields in each answer.
  out["date"] = m.pub_date ? Json(*m.pub_date) : Json(nullptr);
  out["body"] = m.notes ? Json(*m.notes) : Json(nullptr);
  out["rawJson"] = m.raw;
  return out;
}

}  // namespace tarvo::updater
