/*
 * Finds, downloads, verifies and installs updates. check fetches the manifest and answers it only
 * when its version is newer; download streams the installer into a private temporary file and
 * verifies its signature; install verifies that file again and runs it. The file belongs to the
 * caller between download and install, and discard removes it when it is not going to be
 * installed. Failures meant for the user are UpdateFailure objects, which pair a reason with a
 * technical detail. The executable's stamp, taken in the constructor, later tells whether an
 * installation replaced the running program.
 */
#include "updater.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/system.hpp"

namespace tarvo::updater {
namespace {

namespace fs = std::filesystem;

// The reason a failed request gives the user.
const char* fetch_reason(const std::exception& e) {
  // An exception that is not a FetchError carries no kind, so it gets the general download reason,
  // as do the kinds not listed in the switch.
  const auto* f = dynamic_cast<const FetchError*>(&e);
  if (!f) return reason::kDownloadFailed;
  switch (f->kind) {
    case FetchFailure::Connect: return reason::kNoAnswer;
    case FetchFailure::Timeout: return reason::kTooSlow;
    case FetchFailure::TooLarge: return reason::kTooLarge;
    case FetchFailure::HttpStatus: return reason::kServerRefused;
    default: return reason::kDownloadFailed;
  }
}

// Every request goes through here: the address is checked before any transport sees it.
std::string get(const Settings& s, const std::string& url, const FetchOptions& options) {
  if (!is_allowed_url(url)) throw UpdateFailure(reason::kBadAddress, "refused update address (HTTPS only): " + url);
  try {
    return s.fetch(url, options);
  } catch (const UpdateFailure&) {
    // Passed on unchanged, so it keeps the reason it already carries.
    throw;
  } catch (const std::exception& e) {
    throw UpdateFailure(fetch_reason(e), e.what());
  }
}

// A missing key and an unreadable one give the same reason, updates being off, with a different
// detail. Callers ask for the key before any network request.
PublicKey configured_key(const Settings& s) {
  if (s.public_key.empty())
    throw UpdateFailure(reason::kUpdatesOff,
                        "this build has no update public key, so no update can be verified or installed");
  try {
    return parse_public_key(s.public_key);
  } catch (const std::exception& e) {
    throw UpdateFailure(reason::kUpdatesOff, e.what());
  }
}

// The reason a signature check gives the user: another key or a malformed signature is an
// invalid signature; a signature of this key that does not match means the file was altered.
UpdateFailure signature_failure(const std::string& why) {
  // Relies on the wording in minisign.cpp: "the signature does not match the file" gives
  // kAlteredFile, while "the signature was made with another key" gives kBadSignature.
  const bool altered = why.find("does not match") != std::string::npos;
  return UpdateFailure(altered ? reason::kAlteredFile : reason::kBadSignature,
                       "the update's signature is not valid: " + why);
}

// Writes the body to the file as it arrives; remembers why it stopped.
class FileSink {
 public:
  // Opening errors are stored, not thrown; the first failure stays, later writes answer false, and
  // download reads it through failure().
  explicit FileSink(const std::string& path) : out_(fs::u8path(path), std::ios::binary | std::ios::trunc), path_(path) {
    if (!out_) failure_ = UpdateFailure(reason::kCannotWrite, "cannot open " + path);
  }

  bool write(std::string_view chunk) {
    if (failure_) return false;
    // Cleared first, because a stream does not promise to set errno; otherwise fail() could blame
    // an older, unrelated error.
    errno = 0;
    out_.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out_) fail();
    return !failure_;
  }

  void close() {
    if (failure_) return;
    errno = 0;
    // The stream buffers, so a full disk may show up only when the last bytes are flushed here.
    out_.flush();
    out_.close();
    if (out_.fail()) fail();
  }

  const std::optional<UpdateFailure>& failure() const { return failure_; }

 private:
  void fail() {
    // Copied at once, since building the messages below may change errno. Zero means the cause is
    // unknown, and the text then goes without a system message.
    const int e = errno;
    if (e == ENOSPC
#ifdef EDQUOT
        || e == EDQUOT
#endif
    )
      failure_ = UpdateFailure(reason::kNoSpace, "no space left to write " + path_);
    else
      failure_ = UpdateFailure(reason::kCannotWrite,
                               "cannot write " + path_ + (e ? ": " + std::generic_category().message(e) : ""));
  }

  std::ofstream out_;
  std::string path_;
  std::optional<UpdateFailure> failure_;
};

// Progress events at most every kProgressIntervalMs, each with the bytes since the one before.
class ProgressThrottle {
 public:
  // Keeps a reference to `emit`, which must outlive this object.
  explicit ProgressThrottle(const std::function<void(const Json&)>& emit) : emit_(emit) {}

  void add(std::size_t n) {
    pending_ += n;
    const auto now = std::chrono::steady_clock::now();
    // The first chunk is reported at once and later ones add up. After a first chunk of 1000
    // bytes, chunks of 2000 and 3000 within the interval send nothing, and one of 500 after it
    // sends 5500.
    if (sent_any_ && now - last_ < std::chrono::milliseconds(kProgressIntervalMs)) return;
    flush(now);
  }

  void finish() {
    // Sends what the interval held back, so the reported lengths add up to the bytes counted.
    if (pending_) flush(std::chrono::steady_clock::now());
  }

 private:
  void flush(std::chrono::steady_clock::time_point now) {
    emit_(Json{{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
    last_ = now;
    sent_any_ = true;
  }

  const std::function<void(const Json&)>& emit_;
  std::size_t pending_ = 0;
  bool sent_any_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// The free space of the folder that holds `path`; nullopt when it cannot be told.
std::optional<std::uintmax_t> free_space_at(const std::string& path) {
  std::error_code ec;
  // `available` is the space an ordinary user may fill, which can be less than what is free.
  auto info = fs::space(fs::u8path(path).parent_path(), ec);
  if (ec) return std::nullopt;
  return info.available;
}

}  // namespace

Updater::Updater(Settings settings) : settings_(std::move(settings)) {
  // With a transport that throws in place of an empty function, get() turns the missing transport
  // into an ordinary download failure.
  if (!settings_.fetch)
    settings_.fetch = [](const std::string&, const FetchOptions&) -> std::string {
      throw std::runtime_error("no HTTPS transport");
    };
  if (settings_.download_timeout_s <= 0) settings_.download_timeout_s = kDownloadTimeoutS;
  executable_ = sys::executable_path();
  // Must be taken before any installation: install compares against this value to see whether the
  // executable was replaced.
  executable_stamp_ = sys::file_stamp(executable_);
}

// Tests the same two key conditions as configured_key but answers a text for the user in place of
// throwing, and makes no request.
Availability Updater::availability() const {
  if (settings_.public_key.empty())
    return {false,
            "Esta instalação foi gerada sem a chave de assinatura das atualizações: sem ela nenhuma atualização "
            "pode ser verificada, por isso nenhuma é procurada. Instale o pacote oficial para receber atualizações."};
  try {
    parse_public_key(settings_.public_key);
  } catch (const std::exception&) {
    return {false,
            "A chave de assinatura das atualizações desta instalação é inválida, por isso nenhuma atualização é "
            "procurada. Instale o pacote oficial para receber atualizações."};
  }
  return {true, {}};
}

std::optional<Manifest> Updater::check() const {
  // Called only for its exception: without a usable key no request is made.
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
  // An equal or older version is no update: running 1.4.0, a manifest with 1.4.0 or 1.3.9 gives
  // nullopt and 1.4.1 is returned.
  if (compare(m.version, *current) <= 0) return std::nullopt;
  return m;
}

VerifiedFile Updater::download(const Manifest& m, const std::function<void(const Json&)>& emit) const {
  const PublicKey key = configured_key(settings_);
  if (!is_allowed_url(m.url)) throw UpdateFailure(reason::kBadAddress, "refused update address (HTTPS only): " + m.url);
  const InstallerKind kind = installer_kind(settings_.target, m.url);
  VerifiedFile file;
  try {
    // Creates the file empty to reserve a private path; FileSink then opens the same path and
    // fills it.
    file.path = sys::write_private_temp(installer_file_name(kind, m.url), {});
  } catch (const std::exception& e) {
    throw UpdateFailure(reason::kCannotWrite, e.what());
  }
  try {
    FileSink sink(file.path);
    ProgressThrottle progress(emit);
    FetchOptions options;
    options.connect_timeout_s = kConnectTimeoutS;
    options.total_timeout_s = settings_.download_timeout_s;
    options.max_bytes = kMaxInstallerBytes;
    options.user_agent = settings_.user_agent;
    std::optional<UpdateFailure> no_room;
    options.on_start = [&](std::optional<std::uint64_t> length) {
      // A package that cannot fit is refused before a byte is written.
      if (length) {
        auto available = free_space_at(file.path);
        // A length of 80000000 with 50000000 bytes free sets `no_room`. When the length or the
        // free space is unknown, the download goes ahead and a full disk is caught by the sink.
        if (available && *length > *available)
          no_room = UpdateFailure(reason::kNoSpace, "the update needs " + std::to_string(*length) + " bytes, " +
                                                        std::to_string(*available) + " are free");
      }
      Json data = Json::object();
      data["contentLength"] = length ? Json(*length) : Json(nullptr);
      emit(Json{{"event", "Started"}, {"data", data}});
    };
    // Answers false as soon as there is no room or a write has failed, so no further chunk is
    // written.
    options.on_body = [&](std::string_view chunk) { return !no_room && sink.write(chunk); };
    options.on_chunk = [&](std::size_t n) { progress.add(n); };
    std::string rest;
    try {
      rest = get(settings_, m.url, options);
    } catch (const UpdateFailure&) {
      // The causes found on this side come first: the transport's own error may be no more than
      // the result of the refused chunk and would hide them.
      if (no_room) throw *no_room;
      if (sink.failure()) throw *sink.failure();
      throw;
    }
    // A transport that does not stream answers the body whole instead.
    if (!rest.empty()) {
      if (rest.size() > kMaxInstallerBytes)
        throw UpdateFailure(reason::kTooLarge, "the installer is larger than " + std::to_string(kMaxInstallerBytes));
      // The result can be ignored because the sink keeps its failure, which is tested after the
      // close.
      sink.write(rest);
    }
    // Has to come before verify_file, which opens the path anew and would miss bytes still in the
    // stream's buffer.
    sink.close();
    if (sink.failure()) throw *sink.failure();
    progress.finish();
    // Tells that the transfer has ended; the signature is checked after it, so a failure can still
    // follow this event.
    emit(Json{{"event", "Finished"}});
    if (auto why = verify_file(file.path, m.signature, key)) throw signature_failure(*why);
    return file;
  } catch (...) {
    // The sink lives inside the try block, so its stream is already closed here and the file can
    // be deleted on Windows too.
    sys::remove_private_temp(file.path);
    throw;
  }
}

void Updater::discard(const VerifiedFile& verified) {
  if (!verified.path.empty()) sys::remove_private_temp(verified.path);
}

InstallOutcome Updater::install(const Manifest& m, const VerifiedFile& verified) const {
  try {
    // Checked again here: only a file that verifies is ever run.
    if (auto why = verify_file(verified.path, m.signature, configured_key(settings_))) throw signature_failure(*why);
  } catch (...) {
    discard(verified);
    throw;
  }
  const InstallerKind kind = installer_kind(settings_.target, m.url);
  if (kind != InstallerKind::Deb) {
    // The installer runs from the file after this process has ended: it stays unless the start fails.
    try {
      start_windows_installer(kind, verified.path, settings_.app_args);
    } catch (const std::exception& e) {
      discard(verified);
      throw UpdateFailure(reason::kCannotStart, e.what());
    }
    // The file is left in place, and the caller has to end this process for the installer to go
    // on.
    return InstallOutcome::ExitForInstaller;
  }
  const auto argv = installer_command(kind, verified.path, settings_.app_args);
#ifdef _WIN32
  int code;
  try {
    code = sys::run_and_wait(argv);
  } catch (const std::exception& e) {
    discard(verified);
    throw UpdateFailure(reason::kCannotStart, e.what());
  }
  discard(verified);
  if (code != 0) throw UpdateFailure(reason::kInstallerFailed, "the installer ended with code " + std::to_string(code));
#else
  sys::Finished done;
  try {
    done = sys::run_and_wait_capturing(argv);
  } catch (const sys::ProgramNotFound& e) {
    discard(verified);
    throw UpdateFailure(reason::kNoPkexec, e.what());
  } catch (const std::exception& e) {
    discard(verified);
    throw UpdateFailure(reason::kCannotStart, e.what());
  }
  // Removed only now that the installer has ended, since it reads the package while it runs.
  discard(verified);
  if (done.code != 0) {
    const std::string detail = "the installer ended with code " + std::to_string(done.code) +
                               (done.error_tail.empty() ? "" : ": " + done.error_tail);
    // pkexec: 127 when not authorized (or no agent could ask), 126 when the dialog was dismissed.
    if (done.error_tail.find("No authentication agent") != std::string::npos)
      throw UpdateFailure(reason::kNoAgent, detail);
    if (done.code == 126 || done.code == 127) throw UpdateFailure(reason::kNoAdmin, detail);
    if (done.error_tail.find("No space left") != std::string::npos) throw UpdateFailure(reason::kNoSpace, detail);
    throw UpdateFailure(reason::kInstallerFailed, detail);
  }
#endif
  // Compares the file now at the executable's path with the one seen at start. An unchanged stamp,
  // or an empty one because the file cannot be read, gives Installed, so no restart is asked for.
  const std::string now = sys::file_stamp(executable_);
  return !now.empty() && now != executable_stamp_ ? InstallOutcome::RestartIntoNew : InstallOutcome::Installed;
}

}  // namespace tarvo::updater
