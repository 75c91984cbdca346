#pragma once
// Answering requests: the envelope {"data":…,"message":…} on success, {"message":…,"error":…}
// with the right status on failure, and the guard that turns a handler's exception into one.
// Reading them is http/request.hpp's.
#include <functional>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "domain/errors.hpp"

namespace tarvo::http {

using json = nlohmann::json;

void send_data(httplib::Response& res, const json& data, const std::string& message = "", int status = 200);
// As send_data, with the data written as JSON text by `write` straight into the body
// (large lists are never built as a JSON tree nor copied).
void send_data_text(httplib::Response& res, const std::function<void(std::string&)>& write,
                    const std::string& message = "", int status = 200);
// For answers too large to hold at once: {"data":…,"message":""} is sent in chunks while
// `write` appends the data to `out`, calling `flush` after each piece (it sends `out` once it
// has grown large). Checks belong before this call: once the first chunk is out, a failure
// can only cut the answer short, which the client sees as a broken response.
using StreamWriter = std::function<void(std::string& out, const std::function<void()>& flush)>;
// `keep`, when given, receives the whole answer once it has been sent completely (reserve is a
// guess of its size, to build it in one allocation).
void send_data_stream(httplib::Response& res, StreamWriter write, std::function<void(std::string&&)> keep = {},
                      std::size_t reserve = 0);
// Sends bytes that outlive the call (a kept answer). Every read of the provider is checked
// against the answer's own size, so no request can make it send memory beyond the answer.
void send_shared_bytes(httplib::Response& res, std::shared_ptr<const std::string> bytes,
                       const std::string& content_type);
// The one place where a refusal's kind becomes an HTTP status.
int http_status(RefusalKind kind);
void send_error(httplib::Response& res, const Refusal& e);
void send_json(httplib::Response& res, int status, const json& body);

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Runs a handler, turning a Refusal into its answer and anything else into a 500.
httplib::Server::Handler guarded(Handler h);

}  // namespace tarvo::http
