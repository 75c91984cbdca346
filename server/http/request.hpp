#pragma once
// Reading requests: the JSON body within the call's size limit, the one decoder of a body's
// members, the bearer token, the path's id and the query string. Refusals are thrown as
// `invalid`, `too_large` or `not_found`, for the guard of http/respond.hpp to answer.
#include <cstdint>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/errors.hpp"
#include "domain/records.hpp"

namespace tarvo::http {

using json = nlohmann::json;

// The request body as a JSON object; an `invalid` Refusal for anything else.
json read_object(const httplib::Request& req);
// The most bytes read_object accepts on this thread's request, with the 413 message past it.
// The server sets it before each request's handler runs (handler and routing share a thread).
void set_request_body_limit(std::size_t bytes, std::string message);
// The token of an "Authorization: Bearer …" value, or "".
std::string bearer_of(const std::string& authorization);
// The token of the request's "Authorization: Bearer …", or "".
std::string bearer_token(const httplib::Request& req);
// Key for per-client attempt counting.
std::string client_address(const httplib::Request& req);

// The one decoder of a JSON object's members, used by every family. The given_* reads tell an
// absent member (nullopt), a null (an empty value) and a value apart; the short reads fold absent
// and null together for bodies where they mean the same. A member of the wrong type is an
// `invalid` refusal naming it (with its path inside nested objects: "customerAddress.city").
class Fields {
 public:
  explicit Fields(const json& obj, std::string prefix = "") : obj_(&obj), prefix_(std::move(prefix)) {}

  // `what` names the expected value in the refusal ("um texto no formato AAAA-MM").
  Given<std::string> given_text(const char* key, const char* what = "um texto") const;
  // Text, or a JSON number taken as it was written (coordinates, house numbers); NUL refused.
  Given<std::string> given_text_or_number(const char* key) const;
  // Decimal text, or a JSON number taken as it was written (45 or 45.5). `example` ends the
  // message of a refusal ("1500.00").
  Given<std::string> given_decimal(const char* key, const char* example) const;
  Given<std::int64_t> given_integer(const char* key) const;
  // A whole number or its digits as text (the value of a form's drop-down); "" is null.
  Given<std::int64_t> given_id(const char* key) const;
  Given<bool> given_boolean(const char* key, const char* what = "verdadeiro ou falso") const;
  // A list of whole numbers (or their digits as text); `what` names it in the refusal.
  Given<std::vector<std::int64_t>> given_id_list(const char* key, const char* what) const;
  Given<Fields> given_object(const char* key, const char* what = "um objeto") const;
  // The member itself, for rules of their own; nullptr when absent.
  const json* raw(const char* key) const;

  // Absent and null alike: "" / nullopt. Text with a NUL is refused here (PostgreSQL would cut
  // it where SQLite keeps it); families reading with given_* check it in their own words.
  std::string text(const char* key) const;
  std::optional<std::string> optional_text(const char* key) const;
  std::optional<std::int64_t> integer(const char* key) const;
  std::optional<Fields> object(const char* key) const;

 private:
  [[noreturn]] void wrong_type(const char* key, const char* what) const;
  void refuse_nul(const char* key, const std::string& text) const;
  const json* obj_;
  std::string prefix_;
};

// The record id of a path matched with "(\d+)"; a not_found Refusal with the message `not_found` when it is
// beyond any id.
std::int64_t path_id(const httplib::Request& req, const char* not_found);

// The pairs of the request's query string, form-decoded as browsers encode them (UTF-8
// percent escapes, "+" for a space), in their order. cpp-httplib's own params leave "+" as is.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;
QueryPairs query_pairs(const httplib::Request& req);
// The first value of `key`, or "".
std::string query_value(const QueryPairs& pairs, const std::string& key);

}  // namespace tarvo::http
