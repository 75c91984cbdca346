// The updater: check the manifest at the build's endpoint, download this platform's installer,
// verify its minisign signature against the build's public key, and install it. Portable; the
// operating-system calls sit in system.hpp, how an installer is started in install.hpp. The
// blocking calls belong off the main thread.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "updater/http.hpp"
#include "updater/install.hpp"
#include "updater/manifest.hpp"

namespace tarvo::updater {

struct Settings {
  std::string endpoint;         // the manifest's address
  std::string public_key;       // base64 of the minisign public key file
  std::string current_version;  // the running version
  Target target = build_target();
  std::vector<std::string> app_args;  // this run's arguments, handed to the new version
  std::string user_agent;
  Fetch fetch;  // the HTTPS transport
  // The whole download's time limit (kDownloadTimeoutS; test builds may shorten it).
  long download_timeout_s = 0;
};

// Limits of the two requests. A package is under 2 MB: the cap is far above any real one and
// still bounds the disk a hostile server can fill.
inline constexpr long kConnectTimeoutS = 10;
inline constexpr long kCheckTimeoutS = 30;
inline constexpr long kDownloadTimeoutS = 600;
inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxInstallerBytes = std::size_t{200} << 20;
// Progress events reach the page at most this often; a chunk between two is added to the next.
inline constexpr long kProgressIntervalMs = 250;

// A failure with a reason the user can act on. `reason` is the Portuguese line the page shows
// under its error toast; what() is the reason, a line break and the technical detail (English),
// which goes to the console.
struct UpdateFailure : std::runtime_error {
  UpdateFailure(const std::string& reason_text, const std::string& detail)
      : std::runtime_error(reason_text + "\n" + detail), reason(reason_text) {}
  std::string reason;
};

// The reasons, as the page shows them.
namespace reason {
inline constexpr const char* kUpdatesOff = "Atualizações automáticas desativadas nesta instalação";
inline constexpr const char* kBadSignature = "assinatura inválida";
inline constexpr const char* kAlteredFile = "arquivo alterado: o pacote baixado não confere com a assinatura";
inline constexpr const char* kNoAnswer = "servidor não respondeu";
inline constexpr const char* kTooSlow = "o download demorou demais e foi interrompido";
inline constexpr const char* kTooLarge = "o arquivo da atualização é grande demais";
inline constexpr const char* kServerRefused = "o servidor de atualizações recusou o pedido";
inline constexpr const char* kBadAddress = "endereço de atualização recusado (somente HTTPS)";
inline constexpr const char* kNoSpace = "espaço insuficiente no disco";
inline constexpr const char* kCannotWrite = "não foi possível gravar o arquivo da atualização";
inline constexpr const char* kNoAdmin = "sem permissão de administrador";
inline constexpr const char* kNoPkexec = "pkexec não encontrado: instale o pacote pkexec para atualizar";
inline constexpr const char* kNoAgent = "nenhum agente de autenticação (polkit) em execução para pedir a senha";
inline constexpr const char* kInstallerFailed = "o instalador de pacotes não concluiu a instalação";
inline constexpr const char* kCannotStart = "não foi possível iniciar o instalador";
inline constexpr const char* kDownloadFailed = "falha no download";
}  // namespace reason

// Whether this build can update itself; when not, why (in Portuguese, for the settings page).
struct Availability {
  bool enabled = false;
  std::string reason;
};

// A downloaded installer whose signature verified, in its own private temporary folder.
struct VerifiedFile {
  std::string path;
};

class Updater {
 public:
  explicit Updater(Settings settings);
  const Settings& settings() const { return settings_; }

  Availability availability() const;

  // The manifest when it describes a newer version, nullopt when not. Throws UpdateFailure.
  std::optional<Manifest> check() const;

  // Downloads the entry's installer into a private temporary folder, chunk by chunk as it
  // arrives, and verifies it; answers the verified file. `emit` receives the download events
  // ({"event":"Started","data":{"contentLength":n}}, "Progress" with "chunkLength" at most every
  // kProgressIntervalMs, "Finished"). Refused past kMaxInstallerBytes or the time limit; on any
  // failure the file is removed. Throws UpdateFailure.
  VerifiedFile download(const Manifest& m, const std::function<void(const Json&)>& emit) const;

  // Verifies the file again and runs the installer; the file is removed unless a Windows
  // installer runs from it. Throws UpdateFailure.
  InstallOutcome install(const Manifest& m, const VerifiedFile& verified) const;

  // Removes a downloaded file that will not be installed.
  static void discard(const VerifiedFile& verified);

 private:
  Settings settings_;
  std::string executable_;
  std::string executable_stamp_;
};

}  // namespace tarvo::updater
