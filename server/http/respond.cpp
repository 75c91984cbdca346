/*
 * Writes handlers' results and refusals as HTTP answers, and turns a request's body, headers, path
 * and query into checked values. A handler wrapped by guarded() reads its input through
 * read_object, Fields, path_id and query_pairs, which throw a Refusal on bad input where they
 * refuse it; guarded() catches that and send_error gives it a status and a JSON body. Answers
 * leave whole, as shared bytes or as a stream of chunks, and a stream handles its own failures.
 * The body limit is state of the thread, so it must be set on the thread that then calls
 * read_object.
 */
#include "http/respond.hpp"

#include <charconv>
#include <iostream>

namespace tarvo::http {

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Text from the database is UTF-8; replace rather than fail should any slip through.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void send_data(httplib::Response& res, const json& data, const std::string& message, int status) {
  send_json(res, status, json{{"data", data}, {"message", message}});
}

// `write` must append exactly one complete JSON value: it lands between the pieces of the envelope
// unparsed, so a stray comma there spoils the whole answer. Only `message` is escaped here.
void send_data_text(httplib::Response& res, const std::function<void(std::string&)>& write, const std::string& message,
                    int status) {
  std::string body = "{\"data\":";
  write(body);
  body += ",\"message\":";
  body += json(message).dump(-1, ' ', false, json::error_handler_t::replace);
  body += '}';
  res.status = status;
  res.body = std::move(body);
  res.set_header("Content-Type", "application/json; charset=utf-8");
}

namespace {
// Thrown by `flush` to leave `write` from any depth once the sink refuses bytes. It does not
// derive from std::exception, so a writer catching those does not swallow it, and it ends the
// stream without a log line.
struct ClientGone {};
}  // namespace

// The provider runs after the handler has returned, outside the try of guarded(): hence its own
// try, and callbacks moved into the lambda. Whatever `write` refers to must still be alive then.
// `keep` runs only when the last bytes were accepted, so a partial answer is not kept.
void send_data_stream(httplib::Response& res, StreamWriter write, std::function<void(std::string&&)> keep,
                      std::size_t reserve) {
  constexpr std::size_t kChunk = 64 * 1024;
  res.status = 200;
  res.set_chunked_content_provider("application/json; charset=utf-8", [write = std::move(write), keep = std::move(keep),
                                                                       reserve](std::size_t, httplib::DataSink& sink) {
    std::string out;
    // `out` is sent only once it has reached 64 KiB; the 8 KiB more let the last piece overshoot
    // without a reallocation.
    out.reserve(kChunk + 8 * 1024);
    std::string whole;
    if (keep) whole.reserve(reserve);
    out += "{\"data\":";
    // Text joins `whole` only after the sink took it; clear() then leaves the buffer's capacity
    // for the next chunk.
    const auto send = [&] {
      if (!sink.write(out.data(), out.size())) return false;
      if (keep) whole += out;
      out.clear();
      return true;
    };
    const auto flush = [&] {
      if (out.size() >= kChunk && !send()) throw ClientGone{};
    };
    try {
      write(out, flush);
      out += ",\"message\":\"\"}";
      if (!send()) return false;
      // Kept before the answer ends: a client that asks again as soon as it has read this one
      // is answered from what was kept, not from a second read of the rows.
      if (keep) keep(std::move(whole));
      sink.done();
      return true;
    } catch (const ClientGone&) {
      return false;
    } catch (const std::exception& e) {
      // The 200 and part of the body may already be out, so no error answer can follow; false
      // breaks the stream off without its closing chunk.
      std::cerr << "[http] streamed answer cut short: " << e.what() << "\n";
      return false;
    }
  });
}

int http_status(RefusalKind kind) {
  switch (kind) {
    case RefusalKind::invalid: return 400;
    case RefusalKind::unauthenticated: return 401;
    case RefusalKind::forbidden: return 403;
    case RefusalKind::not_found: return 404;
    case RefusalKind::conflict: return 409;
    case RefusalKind::too_large: return 413;
    case RefusalKind::rate_limited: return 429;
    case RefusalKind::unavailable: return 503;
    // Leaves the switch for the 500 below, which also answers a kind without a case here.
    case RefusalKind::internal: break;
  }
  return 500;
}

void send_shared_bytes(httplib::Response& res, std::shared_ptr<const std::string> bytes,
                       const std::string& content_type) {
  // Read before the call below, where `bytes` is moved into the lambda; that copy of the pointer
  // keeps the text alive until the answer is sent.
  const std::size_t size = bytes->size();
  res.set_content_provider(size, content_type,
                           [bytes = std::move(bytes)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             const std::size_t size = bytes->size();
                             // Subtracting avoids the overflow `offset + length` could have: of
                             // 100 bytes, offset 90 and length 20 fail because 20 > 10.
                             if (offset > size || length > size - offset) return false;
                             return sink.write(bytes->data() + offset, length);
                           });
}

void send_error(httplib::Response& res, const Refusal& e) {
  json body{{"message", e.what()}, {"error", e.code}};
  if (!e.fields.empty()) {
    json fields = json::object();
    for (const auto& [f, m] : e.fields) fields[f] = m;
    body["fields"] = fields;
  }
  if (e.retryAfter > 0) res.set_header("Retry-After", std::to_string(e.retryAfter));
  send_json(res, http_status(e.kind), body);
}

namespace {
// One limit per thread, so requests handled at once do not disturb each other. It stays until the
// next set_request_body_limit() on that thread; before the first, no body is too large.
thread_local std::size_t t_body_limit = SIZE_MAX;
thread_local std::string t_too_large;
}  // namespace

void set_request_body_limit(std::size_t bytes, std::string message) {
  t_body_limit = bytes;
  t_too_large = std::move(message);
}

json read_object(const httplib::Request& req) {
  if (req.body.size() > t_body_limit) throw Refusal(RefusalKind::too_large, "payload_too_large", t_too_large);
  if (req.body.empty()) throw invalid("Corpo da requisição vazio: envie um objeto JSON.");
  // With exceptions off, malformed text comes back as a discarded value and is refused below in
  // our own words.
  auto j = json::parse(req.body, nullptr, false);
  if (j.is_discarded()) throw invalid("Corpo da requisição inválido: JSON malformado.");
  if (!j.is_object()) throw invalid("Corpo da requisição inválido: esperado um objeto JSON.");
  return j;
}

std::string bearer_token(const httplib::Request& req) {
  const auto h = req.get_header_value("Authorization");
  // Only these two spellings count, and "Bearer " with nothing after it fails the size test;
  // "Bearer   abc" gives "abc".
  if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0)) {
    auto t = h.substr(7);
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t;
  }
  return {};
}

std::string client_address(const httplib::Request& req) { return req.remote_addr; }

// The pointer leads into the object given to the constructor, which Fields does not copy: that
// object must outlive this Fields, those made by given_object() and the pointers returned here.
const json* Fields::raw(const char* key) const {
  auto it = obj_->find(key);
  return it == obj_->end() ? nullptr : &*it;
}

void Fields::wrong_type(const char* key, const char* what) const {
  const auto name = prefix_ + key;
  const auto msg = "O campo " + name + " deve ser " + what + ".";
  throw invalid(msg, {{name, msg}});
}

namespace {
template <class T>
Given<T> null_member() {
  // The outer optional is set and the inner one empty, meaning null. A plain nullopt would empty
  // the outer one and read as absent.
  return std::optional<T>();
}
// The parser holds numbers above INT64_MAX as unsigned, and reading 9223372036854775808 as signed
// would turn it negative. 45.0 is a float and does not pass either.
bool fits_int64(const json& v) {
  return v.is_number_integer() &&
         !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
}
// A whole number, or its digits as text; nullopt for anything else ("" included).
std::optional<std::int64_t> id_value(const json& v) {
  if (fits_int64(v)) return v.get<std::int64_t>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // Any 18 digits fit an int64, so stoll cannot throw. "007" gives 7; "-5" and " 5" are no ids.
    if (!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos) return std::stoll(s);
  }
  return std::nullopt;
}
}  // namespace

void Fields::refuse_nul(const char* key, const std::string& text) const {
  // PostgreSQL cuts text at a NUL and SQLite keeps it: refused, so both store the same.
  if (text.find('\0') == std::string::npos) return;
  const auto name = prefix_ + key;
  const auto msg = "O campo " + name + " não pode conter o caractere nulo.";
  throw invalid(msg, {{name, msg}});
}

Given<std::string> Fields::given_text(const char* key, const char* what) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return null_member<std::string>();
  if (!v->is_string()) wrong_type(key, what);
  return v->get<std::string>();
}

Given<std::string> Fields::given_text_or_number(const char* key) const {
  const json* v = raw(key);
  // Numbers are taken first because given_text() would refuse them. A null passes through, hence
  // both tests before `**text`.
  if (v && v->is_number()) return v->dump();
  auto text = given_text(key);
  if (text && *text) refuse_nul(key, **text);
  return text;
}

Given<std::string> Fields::given_decimal(const char* key, const char* example) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return null_member<std::string>();
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return v->dump();
  // The built text lives until the end of this statement, long enough for wrong_type() to copy it
  // and throw; nothing returns past here.
  wrong_type(key, (std::string("um número decimal em texto, como \"") + example + "\"").c_str());
}

Given<std::int64_t> Fields::given_integer(const char* key) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return null_member<std::int64_t>();
  if (!fits_int64(*v)) wrong_type(key, "um número inteiro");
  return v->get<std::int64_t>();
}

Given<std::int64_t> Fields::given_id(const char* key) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return null_member<std::int64_t>();
  if (const auto id = id_value(*v)) return *id;
  wrong_type(key, "um número inteiro");
}

Given<bool> Fields::given_boolean(const char* key, const char* what) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return null_member<bool>();
  if (!v->is_boolean()) wrong_type(key, what);
  return v->get<bool>();
}

Given<std::vector<std::int64_t>> Fields::given_id_list(const char* key, const char* what) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return null_member<std::vector<std::int64_t>>();
  if (!v->is_array()) wrong_type(key, what);
  std::vector<std::int64_t> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    const auto id = id_value(item);  // "" names no order here: refused
    // One bad item refuses the whole list, and the message names the list, not the item. Order and
    // duplicates are kept.
    if (!id) wrong_type(key, what);
    out.push_back(*id);
  }
  return out;
}

Given<Fields> Fields::given_object(const char* key, const char* what) const {
  const json* v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return null_member<Fields>();
  if (!v->is_object()) wrong_type(key, what);
  return Fields(*v, prefix_ + key + ".");
}

std::string Fields::text(const char* key) const { return optional_text(key).value_or(""); }

std::optional<std::string> Fields::optional_text(const char* key) const {
  // Folds absent into null: an unset outer optional becomes an empty inner one, as in integer()
  // and object() below.
  auto text = given_text(key).value_or(std::nullopt);
  // The given_* reads leave NUL to the family's own checks, which name the field in their words.
  if (text) refuse_nul(key, *text);
  return text;
}

std::optional<std::int64_t> Fields::integer(const char* key) const { return given_integer(key).value_or(std::nullopt); }

std::optional<Fields> Fields::object(const char* key) const { return given_object(key).value_or(std::nullopt); }

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);  // a stray "%" stays as it is
    }
  }
  return out;
}

}  // namespace

QueryPairs query_pairs(const httplib::Request& req) {
  QueryPairs out;
  const auto q = req.target.find('?');
  if (q == std::string::npos) return out;
  std::string_view rest(req.target);
  rest.remove_prefix(q + 1);
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  // Pairs are split before they are decoded, so a "%26" inside a value does not end it.
  // "a=1&&b&c=x=y" gives a with "1", b with an empty value and c with "x=y".
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    out.emplace_back(form_decode(pair.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
  }
  return out;
}

std::string query_value(const QueryPairs& pairs, const std::string& key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return {};
}

std::int64_t path_id(const httplib::Request& req, const char* missing) {
  const std::string s = req.matches.size() > 1 ? req.matches[1].str() : "";
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
  // "12x" stops before the end and 9223372036854775808 overflows; both, like a path without a
  // matched group, are answered as a missing record.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) throw not_found(missing);
  return id;
}

httplib::Server::Handler guarded(Handler h) {
  // Refusal is caught first, to keep its own status and message. For other exceptions the text
  // goes to the log and is not handed to the answer.
  return [h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    try {
      h(req, res);
    } catch (const Refusal& e) {
      send_error(res, e);
    } catch (const std::exception& e) {
      std::cerr << "[http] " << req.method << " " << req.path << " failed: " << e.what() << "\n";
      send_error(res, internal_error());
    }
  };
}

}  // namespace tarvo::http
