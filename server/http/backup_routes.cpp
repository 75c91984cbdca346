// The backups of a SQLite server: status and copies, a copy now, the folder, and a restore.
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

// One shape for a copy, shared by the status list, lastGood and the answer to a new backup.
json file_json(const BackupFile& f) {
  return {{"name", f.name}, {"takenAt", f.takenAt}, {"size", f.size}, {"automatic", f.automatic}};
}

json status_json(const BackupStatus& s) {
  // Starting from json::array() makes an empty list come out as [] and not as null.
  json copies = json::array();
  for (const auto& c : s.copies) copies.push_back(file_json(c));
  // What is missing becomes null: lastGood and lastFailureAt when unset, lastFailure when its text
  // is empty. Both arms of these conditionals are made json so that they have one type.
  return {{"available", s.available},
          {"folder", s.folder},
          {"folderChangeable", s.folderChangeable},
          {"restoreAllowed", s.restoreAllowed},
          {"lastGood", s.lastGood ? file_json(*s.lastGood) : json(nullptr)},
          {"lastFailureAt", s.lastFailureAt ? json(*s.lastFailureAt) : json(nullptr)},
          {"lastFailure", s.lastFailure.empty() ? json(nullptr) : json(s.lastFailure)},
          {"copies", copies}};
}

}  // namespace

// accounts and backups are captured by reference and must outlive the handlers. The user id stays
// unnamed because a backup concerns the whole server, not one user's records.
void register_backup_routes(httplib::Server& srv, AccountsService& accounts, BackupService& backups) {
  srv.Get("/api/system/backups", authenticated(accounts, [&](UserId, const httplib::Request&, httplib::Response& res) {
            send_data(res, status_json(backups.status()));
          }));

  srv.Post("/api/system/backups", authenticated(accounts, [&](UserId, const httplib::Request&, httplib::Response& res) {
             send_data(res, file_json(backups.take_now()), "Backup concluído", 201);
           }));

  srv.Put("/api/system/backups/folder",
          authenticated(accounts, [&](UserId, const httplib::Request& req, httplib::Response& res) {
            const auto body = read_object(req);
            Fields f(body);
            backups.set_folder(f.text("folder"));
            // The status is read after set_folder, so the answer reflects the change.
            send_data(res, status_json(backups.status()), "Pasta de backups salva");
          }));

  // The caller signs in again afterwards: every session of the replaced database has ended.
  srv.Post("/api/system/backups/restore",
           authenticated(accounts, [&](UserId, const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             Fields f(body);
             // Both texts are passed on, a missing one as "", and restore decides between them.
             // The sign-in check has already run by now, so ending the sessions does not stop this
             // answer.
             const auto r = backups.restore(f.text("name"), f.text("path"));
             send_data(res,
                       {{"schemaVersion", r.schemaVersion},
                        {"users", r.users},
                        {"serviceOrders", r.serviceOrders},
                        {"safetyCopy", r.safetyCopy}},
                       "Backup restaurado. Entre novamente.");
           }));
}

}  // namespace tarvo::http
