#include "updater.hpp"

#include <algorithm>
#include <stdexcept>

#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/system.hpp"

namespace tarvo::updater {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string url_path(const std::string& url) {
  std::string path = url;
  for (char stop : {'?', '#'})
    if (auto at = path.find(stop); at != std::string::npos) path.resize(at);
  return path;
}

// Every request goes through here: the address is checked before any transport sees it.
std::string get(const Settings& s, const std::string& url, const FetchOptions& options) {
  if (!is_allowed_url(url)) throw std::runtime_error("refused update address (HTTPS only): " + url);
  return s.fetch(url, options);
}

PublicKey configured_key(const Settings& s) {
  if (s.public_key.empty()) throw std::runtime_error("this build has no update public key");
  return parse_public_key(s.public_key);
}

std::string quote_windows_arg(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  for (char c : a) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Json update_metadata(const Manifest& m, const std::string& current_version, int rid) {
  Json out = Json::object();
  out["rid"] = rid;
  out["currentVersion"] = current_version;
  out["version"] = m.version_text;
  out["date"] = m.pub_date ? Json(*m.pub_date) : Json(nullptr);
  out["body"] = m.notes ? Json(*m.notes) : Json(nullptr);
  out["rawJson"] = m.raw;
  return out;
}

InstallerKind installer_kind(const Target& target, const std::string& url) {
  if (target.os == TargetOs::Linux) return InstallerKind::Deb;
  return ends_with(lower(url_path(url)), ".msi") ? InstallerKind::Msi : InstallerKind::Nsis;
}

std::string installer_file_name(InstallerKind kind, const std::string& url) {
  const char* ext = kind == InstallerKind::Deb ? ".deb" : kind == InstallerKind::Msi ? ".msi" : ".exe";
  std::string path = url_path(url);
  std::string name = path.substr(path.rfind('/') + 1);
  bool plain = !name.empty() && name.size() <= 128 && name[0] != '.' &&
               std::all_of(name.begin(), name.end(), [](unsigned char c) {
                 return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
               });
  if (plain && ends_with(lower(name), ext)) return name;
  return std::string("tarvo-update") + ext;
}

std::vector<std::string> installer_command(InstallerKind kind, const std::string& file,
                                           const std::vector<std::string>& app_args) {
  switch (kind) {
    case InstallerKind::Deb:
      return {"pkexec", "/usr/bin/apt-get", "install", "-y", file};
    case InstallerKind::Nsis: {
      std::vector<std::string> argv{file, "/UPDATE", "/ARGS"};
      argv.insert(argv.end(), app_args.begin(), app_args.end());
      return argv;
    }
    case InstallerKind::Msi: {
      std::string launch_args;
      for (const auto& a : app_args) launch_args += (launch_args.empty() ? "" : " ") + quote_windows_arg(a);
      return {"msiexec.exe", "/i", file, "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=" + launch_args};
    }
  }
  return {};
}

Updater::Updater(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.fetch) settings_.fetch = [](const std::string&, const FetchOptions&) -> std::string {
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
  if (auto why = verify(bytes, m.signature, key)) throw std::runtime_error("the update's signature is not valid: " + *why);
  return bytes;
}

InstallOutcome Updater::install(const Manifest& m, const std::string& verified) const {
  // Checked again here: only bytes that verify are ever written where they could run.
  if (auto why = verify(verified, m.signature, configured_key(settings_)))
    throw std::runtime_error("the update's signature is not valid: " + *why);
  const InstallerKind kind = installer_kind(settings_.target, m.url);
  const std::string file = sys::write_private_temp(installer_file_name(kind, m.url), verified);
  const auto argv = installer_command(kind, file, settings_.app_args);
  if (kind != InstallerKind::Deb) {
    sys::start_detached(argv);
    return InstallOutcome::ExitForInstaller;
  }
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
