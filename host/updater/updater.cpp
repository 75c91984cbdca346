#include "updater.hpp"

#include <stdexcept>

#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/system.hpp"

namespace tarvo::updater {
namespace {

// Every request goes through here: the address is checked before any transport sees it.
std::string get(const Settings& s, const std::string& url, const FetchOptions& options) {
  if (!is_allowed_url(url)) throw std::runtime_error("refused update address (HTTPS only): " + url);
  return s.fetch(url, options);
}

PublicKey configured_key(const Settings& s) {
  if (s.public_key.empty()) throw std::runtime_error("this build has no update public key");
  return parse_public_key(s.public_key);
}

}  // namespace

Updater::Updater(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.fetch)
    settings_.fetch = [](const std::string&, const FetchOptions&) -> std::string {
      throw std::runtime_error("no HTTPS transport");
    };
  executable_ = sys::executable_path();
  executable_stamp_ = sys::file_stamp(executable_);
}

std::optional<Manifest> Updater::check() const {
  configured_key(settings_);
  auto current = parse_version(settings_.current_version);
  if (!current) throw std::runtime_error("the running version is not a semantic version: " + settings_.current_version);
  FetchOptions options;
  options.connect_timeout_s = kConnectTimeoutS;
  options.total_timeout_s = kCheckTimeoutS;
  options.max_bytes = kMaxManifestBytes;
  options.user_agent = settings_.user_agent;
  std::string body = get(settings_, settings_.endpoint, options);
  Manifest m = parse_manifest(body, platform_keys(settings_.target));
  if (compare(m.version, *current) <= 0) return std::nullopt;
  return m;
}

std::string Updater::download(const Manifest& m, const std::function<void(const Json&)>& emit) const {
  const PublicKey key = configured_key(settings_);
  FetchOptions options;
  options.connect_timeout_s = kConnectTimeoutS;
  options.max_bytes = kMaxInstallerBytes;
  options.user_agent = settings_.user_agent;
  options.on_start = [&](std::optional<std::uint64_t> length) {
    Json data = Json::object();
    data["contentLength"] = length ? Json(*length) : Json(nullptr);
    emit(Json{{"event", "Started"}, {"data", data}});
  };
  options.on_chunk = [&](std::size_t n) { emit(Json{{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };
  std::string bytes = get(settings_, m.url, options);
  emit(Json{{"event", "Finished"}});
  if (auto why = verify(bytes, m.signature, key))
    throw std::runtime_error("the update's signature is not valid: " + *why);
  return bytes;
}

InstallOutcome Updater::install(const Manifest& m, const std::string& verified) const {
  // Checked again here: only bytes that verify are ever written where they could run.
  if (auto why = verify(verified, m.signature, configured_key(settings_)))
    throw std::runtime_error("the update's signature is not valid: " + *why);
  const InstallerKind kind = installer_kind(settings_.target, m.url);
  const std::string file = sys::write_private_temp(installer_file_name(kind, m.url), verified);
  if (kind != InstallerKind::Deb) {
    // The installer runs from the file after this process has ended: it stays unless the start fails.
    try {
      start_windows_installer(kind, file, settings_.app_args);
    } catch (...) {
      sys::remove_private_temp(file);
      throw;
    }
    return InstallOutcome::ExitForInstaller;
  }
  const auto argv = installer_command(kind, file, settings_.app_args);
  int code;
  try {
    code = sys::run_and_wait(argv);
  } catch (...) {
    sys::remove_private_temp(file);
    throw;
  }
  sys::remove_private_temp(file);
  if (code != 0) throw std::runtime_error("the installer ended with code " + std::to_string(code));
  const std::string now = sys::file_stamp(executable_);
  return !now.empty() && now != executable_stamp_ ? InstallOutcome::RestartIntoNew : InstallOutcome::Installed;
}

}  // namespace tarvo::updater
