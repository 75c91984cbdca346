// GET/POST /os, GET/PUT/DELETE /os/{id}, PATCH /os/{id}/status,
// POST /os/{id}/pause-deadline and /os/{id}/resume-deadline, POST /os/import and
// /os/import/files: the signed-in user's orders.
#include <cstdint>
#include <optional>

#include "domain/import/import_parser.hpp"
#include "http/list_cache.hpp"
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"
#include "http/service_order_codec.hpp"
#include "shared/base64.hpp"

namespace tarvo::http {
namespace {

// The writer holds order by reference, and order may be a temporary in the caller's expression,
// such as the result of orders.create, so the writer must have run by the time this function
// returns.
void send_order(httplib::Response& res, const ServiceOrderView& order, const std::string& message = "",
                int status = 200) {
  send_data_text(
      res, [&](std::string& out) { append_service_order(out, order); }, message, status);
}

// An empty type gives the fallback as it stands: "copy_paste" for pasted text, "multi_file" for
// files. A value that is_import_source_type does not know is refused before anything is imported.
std::string source_type(const json& body, const char* fallback) {
  auto type = Fields(body).text("sourceType");
  if (type.empty()) return fallback;
  if (!is_import_source_type(type))
    throw invalid("Tipo de origem inválido: use file_import, copy_paste ou multi_file",
                  {{"sourceType", "Tipo de origem inválido"}});
  return type;
}

// A file's text: `contentBase64` carries its bytes, whose encoding is decided here (a browser
// or the desktop host cannot know it); `content` is text already.
std::string file_text(const Fields& file, const std::string& name) {
  // contentBase64 wins when both fields are sent. Absent or null falls back to content, while a
  // value that is not a string is refused just like broken base64, since both leave decoded empty.
  const json* bytes = file.raw("contentBase64");
  if (!bytes || bytes->is_null()) return file.text("content");
  const auto decoded = bytes->is_string() ? from_base64(bytes->get_ref<const std::string&>()) : std::nullopt;
  if (!decoded)
    throw invalid("O arquivo " + name + " não pôde ser lido: conteúdo em base64 inválido",
                  {{"files", "Arquivo inválido"}});
  return decode_import_bytes(*decoded);
}

// Starting from json::array() makes an empty list dump as [] rather than null.
json messages_of(const std::vector<std::string>& list) {
  json out = json::array();
  for (const auto& message : list) out.push_back({{"message", message}});
  return out;
}

// The count comes from created alone, so two created orders give "success":2 and "2 OS(s)
// importada(s)" even when errors has entries too.
void send_import(httplib::Response& res, const ImportOutcome& outcome) {
  const auto n = outcome.created.size();
  send_data_text(
      res,
      [&](std::string& out) {
        out += "{\"success\":" + std::to_string(n) + ",\"created\":" + json(outcome.created).dump() + ",\"records\":[";
        for (std::size_t i = 0; i < outcome.records.size(); ++i) {
          if (i) out += ',';
          append_service_order(out, outcome.records[i]);
        }
        // By default dump() throws on invalid UTF-8. With replace, bad bytes become U+FFFD, so one
        // odd message cannot lose the answer to an import that has already been done.
        const auto replace = json::error_handler_t::replace;
        out += "],\"errors\":" + messages_of(outcome.errors).dump(-1, ' ', false, replace) +
               ",\"warnings\":" + messages_of(outcome.warnings).dump(-1, ' ', false, replace) + "}";
      },
      std::to_string(n) + " OS(s) importada(s)");
}

}  // namespace

// The handlers keep accounts and orders by reference, so both services must outlive the routes
// registered here.
void register_service_order_routes(RouteTable& srv, AccountsService& accounts, ServiceOrdersService& orders) {
  // Shared by the requests to GET /api/os. The handler takes its own copy of the shared_ptr, since
  // this local variable is gone once registration returns.
  auto cache = std::make_shared<ListCache>();
  srv.Get("/api/os",
          authenticated(accounts, [&, cache](UserId user, const httplib::Request& req, httplib::Response& res) {
            auto listing = orders.prepare_list(user, decode_list_query(req));
            // Key and version are both taken before orders.list runs, so the rows written below
            // are never read earlier than the version they are sent with.
            const auto version = orders.list_version(user);
            send_cached_list(
                cache, orders.list_key(listing), version, req, res,
                [&orders, listing](std::string& out, const std::function<void()>& flush) {
                  out += '[';
                  bool first = true;
                  // The comma goes before each order except the first, so no orders give [] and
                  // two give [A,B]. flush() follows a whole order, when no element is half
                  // written.
                  orders.list(listing, [&](const ServiceOrderView& order) {
                    if (!first) out += ',';
                    first = false;
                    append_service_order(out, order);
                    flush();
                  });
                  out += ']';
                },
                ListMiss::stream);
          }));

  srv.Post("/api/os", authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             const auto input = decode_service_order(read_object(req));
             send_order(res, orders.create(user, input), "OS criada com sucesso", 201);
           }));

  srv.Post("/api/os/import",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             auto content = Fields(body).text("content");
             // Content made only of spaces, tabs and line breaks counts as none.
             if (content.find_first_not_of(" \t\r\n") == std::string::npos)
               throw invalid("Nenhum conteúdo fornecido para importar", {{"content", "Conteúdo é obrigatório"}});
             const auto type = source_type(body, "copy_paste");
             // Pasted text takes the same path as uploaded files, as a single source with an empty
             // name.
             send_import(res, orders.import_texts(user, {{"", std::move(content)}}, type));
           }));

  srv.Post("/api/os/import/files",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             const auto type = source_type(body, "multi_file");
             const json* files = Fields(body).raw("files");
             if (!files || !files->is_array() || files->empty())
               throw invalid("Nenhum arquivo fornecido para importar", {{"files", "Envie ao menos um arquivo"}});
             std::vector<ImportSource> sources;
             // The files are all checked and decoded before import_texts is called, so one bad
             // entry refuses the request with nothing imported from the files ahead of it.
             for (const auto& file : *files) {
               if (!file.is_object())
                 throw invalid("Cada arquivo deve ter filename e content", {{"files", "Arquivo inválido"}});
               const Fields f(file, "files.");
               auto name = f.text("filename");
               // sources holds the files already read, so a nameless third file becomes "arquivo
               // 3". This comes before file_text, which puts the name in its error message.
               if (name.empty()) name = "arquivo " + std::to_string(sources.size() + 1);
               auto text = file_text(f, name);
               sources.push_back({std::move(name), std::move(text)});
             }
             send_import(res, orders.import_texts(user, sources, type));
           }));

  srv.Get(R"(/api/os/(\d+))",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            send_order(res, orders.get(user, path_id(req, "OS não encontrada")));
          }));

  srv.Put(R"(/api/os/(\d+))",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            // The id is taken first, so a path that path_id refuses is answered before the body is
            // read.
            const auto id = path_id(req, "OS não encontrada");
            const auto input = decode_service_order(read_object(req));
            send_order(res, orders.update(user, id, input), "OS atualizada com sucesso");
          }));

  srv.Delete(R"(/api/os/(\d+))",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               orders.remove(user, path_id(req, "OS não encontrada"));
               send_data(res, nullptr, "OS excluída com sucesso");
             }));

  srv.Patch(R"(/api/os/(\d+)/status)",
            authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
              const auto id = path_id(req, "OS não encontrada");
              const auto body = read_object(req);
              const auto status = Fields(body).text("status");
              // Only an empty status is refused here; any other text goes to change_status as it
              // was sent.
              if (status.empty()) throw invalid("Informe o novo status", {{"status", "Status é obrigatório"}});
              send_order(res, orders.change_status(user, id, status), "Status atualizado");
            }));

  srv.Post(R"(/api/os/(\d+)/pause-deadline)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             send_order(res, orders.pause_deadline(user, path_id(req, "OS não encontrada")), "Prazo pausado");
           }));

  srv.Post(R"(/api/os/(\d+)/resume-deadline)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             send_order(res, orders.resume_deadline(user, path_id(req, "OS não encontrada")), "Prazo retomado");
           }));
}

}  // namespace tarvo::http
