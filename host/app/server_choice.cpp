/*
 * Normalizes a typed server address into an API base, asks that address whether a Tarvo server
 * answers, and keeps the user's choice in a small JSON file. Setting an office runs the parser at
 * once, then probes and saves on a detached thread, and replies through post_to_main. Loading
 * sends both stored addresses back through the same parser and keeps one only if it comes out
 * unchanged, so the parser's own output must always parse back to itself. The commands share one
 * read-only settings object; saving a choice leaves the active address in it as it was.
 */
#include "app/server_choice.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/identity.hpp"
#include "platform/files.hpp"

namespace tarvo {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxAddress = 2048;
// A larger file counts as no saved choice, and this is decided before a buffer is allocated for
// it.
constexpr std::size_t kMaxChoiceFile = 16 * 1024;
// The window's own server: choosing it as "the office's" would leave nothing to answer.
constexpr const char* kLocalPort = "8787";

const char* const kNeedsHttps =
    "Use um endereço HTTPS: sem criptografia, só são aceitos endereços da rede local (como 192.168.0.10) "
    "ou deste computador.";
const char* const kBadAddress = "Endereço inválido. Informe algo como https://servidor.escritorio.com.br.";

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Needs exactly four dotted decimal numbers, each at most 255. Shorthand such as "10.1" gives
// nullopt, so callers treat it as a name and not as a private address.
std::optional<std::array<int, 4>> ipv4(const std::string& host) {
  std::array<int, 4> out{};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t start = pos;
    int value = 0;
    // Stopping at three digits keeps value at 999 or less; a fourth digit is left at pos and fails
    // the dot or end check.
    while (pos < host.size() && std::isdigit(static_cast<unsigned char>(host[pos])) && pos - start < 3)
      value = value * 10 + (host[pos++] - '0');
    if (pos == start || value > 255) return std::nullopt;
    out[static_cast<std::size_t>(i)] = value;
    if (i < 3) {
      if (pos >= host.size() || host[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  // Without this, "10.0.0.1.example.com" would pass as the private address 10.0.0.1.
  if (pos != host.size()) return std::nullopt;
  return out;
}

// The 8 groups of an IPv6 address written with hex groups and at most one "::" (no embedded
// IPv4, no zone: those are refused as addresses, which then need HTTPS like any name).
std::optional<std::array<std::uint16_t, 8>> ipv6(const std::string& text) {
  // Appends the colon-separated hex groups of one side to out. An empty side succeeds with no
  // groups, which "::1" needs for its head; a trailing colon fails because no digit follows it.
  auto groups = [](const std::string& part, std::vector<std::uint16_t>& out) {
    if (part.empty()) return true;
    std::size_t pos = 0;
    for (;;) {
      std::size_t start = pos;
      unsigned value = 0;
      while (pos < part.size() && std::isxdigit(static_cast<unsigned char>(part[pos])) && pos - start < 4) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(part[pos++])));
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      }
      if (pos == start) return false;
      out.push_back(static_cast<std::uint16_t>(value));
      if (pos == part.size()) return true;
      if (part[pos] != ':') return false;
      ++pos;
    }
  };
  std::vector<std::uint16_t> head, tail;
  const auto gap = text.find("::");
  if (gap == std::string::npos) {
    if (!groups(text, head) || head.size() != 8) return std::nullopt;
  } else {
    // Searching from gap + 1 also catches ":::", where the second match overlaps the first.
    if (text.find("::", gap + 1) != std::string::npos) return std::nullopt;
    if (!groups(text.substr(0, gap), head) || !groups(text.substr(gap + 2), tail)) return std::nullopt;
    // The "::" must stand for at least one zero group, so at most seven are written out. This also
    // keeps the two copies below inside the array.
    if (head.size() + tail.size() > 7) return std::nullopt;
  }
  // Head groups fill from the left and tail groups from the right, with zeros between: "fe80::1"
  // gives 0xfe80 in the first place and 1 in the last.
  std::array<std::uint16_t, 8> out{};
  std::copy(head.begin(), head.end(), out.begin());
  std::copy(tail.begin(), tail.end(), out.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return out;
}

// Loopback or private-network address given as a number, or "localhost".
bool is_local_network(const std::string& host, bool bracketed) {
  if (!bracketed) {
    if (host == "localhost") return true;
    const auto v4 = ipv4(host);
    if (!v4) return false;
    const auto [a, b, c, d] = *v4;
    (void)c;
    (void)d;
    return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254);
  }
  const auto v6 = ipv6(host);
  if (!v6) return false;
  const auto& g = *v6;
  const bool loopback = std::all_of(g.begin(), g.end() - 1, [](std::uint16_t x) { return x == 0; }) && g[7] == 1;
  // The masks keep the top seven and top ten bits: 0xfd12 & 0xfe00 is 0xfc00, so it matches, and
  // fe80 through febf match the second test.
  return loopback || (g[0] & 0xfe00) == 0xfc00 || (g[0] & 0xffc0) == 0xfe80;
}

bool is_loopback(const std::string& host, bool bracketed) {
  if (!bracketed) {
    if (host == "localhost") return true;
    const auto v4 = ipv4(host);
    return v4 && (*v4)[0] == 127;
  }
  const auto v6 = ipv6(host);
  return v6 && std::all_of(v6->begin(), v6->end() - 1, [](std::uint16_t x) { return x == 0; }) && (*v6)[7] == 1;
}

// Checks length and characters only, with labels of 1 to 63 characters. Dotted IPv4 numbers pass
// too, and a leading, doubled or trailing dot fails because it leaves an empty label.
bool valid_name(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(host[i]);
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!(std::isalnum(c) || c == '-') || ++label > 63) return false;
  }
  return label > 0;
}

// Reports the saved choice and the running one separately, since they differ between a save and
// the next start. Without an office choice, the last office address is offered instead.
Json choice_json(const ServerChoice& saved, const ServerCommandSettings& s) {
  const std::string& remembered = saved.office() ? saved.office_api_base : saved.last_office_api_base;
  return Json{{"choice", saved.office() ? "office" : "local"},
              {"officeAddress", remembered.empty() ? Json(nullptr) : Json(remembered)},
              {"active", s.active_office ? "office" : "local"},
              {"activeApiBase", s.active_api_base}};
}

}  // namespace

OfficeAddress parse_office_address(const std::string& typed) {
  std::string text = typed;
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  text.erase(text.begin(),
             std::find_if(text.begin(), text.end(), [&](char c) { return !blank(static_cast<unsigned char>(c)); }));
  if (text.empty()) return {"", "Informe o endereço do servidor do escritório."};
  if (text.size() > kMaxAddress) return {"", "Endereço longo demais."};
  // Refuses inner blanks, control characters and bytes outside ASCII, so an accented host name has
  // to be given in its ASCII form.
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f) return {"", kBadAddress};

  std::string scheme;
  std::string rest = text;
  // Only "://" marks a scheme, so "servidor:8080" is read as host and port. A missing scheme stays
  // empty until the host is known to be local or not.
  if (const auto sep = text.find("://"); sep != std::string::npos) {
    scheme = lower(text.substr(0, sep));
    rest = text.substr(sep + 3);
    if (scheme != "http" && scheme != "https")
      return {"", "Use um endereço que comece com https:// (ou http:// na rede local)."};
  }
  // A query or fragment would swallow the "/api" and later "/system/health" that are appended to
  // the address.
  if (rest.find_first_of("?#") != std::string::npos) return {"", kBadAddress};
  const auto slash = rest.find('/');
  // Only the authority is lowercased; the path keeps its case because servers may tell cases
  // apart.
  const std::string authority = lower(rest.substr(0, slash));
  std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  if (authority.find('@') != std::string::npos) return {"", kBadAddress};

  std::string host, port;
  bool bracketed = false, has_port = false;
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return {"", kBadAddress};
    host = authority.substr(1, close - 1);
    bracketed = true;
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return {"", kBadAddress};
      port = after.substr(1);
      has_port = true;
    }
    if (!ipv6(host)) return {"", kBadAddress};
  } else {
    // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves ":1"
    // as the port, which is not all digits.
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      has_port = true;
    }
    if (!valid_name(host)) return {"", kBadAddress};
  }
  if (has_port) {
    // The five-digit cap keeps strtol far from overflow; a colon with nothing after it is refused.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
      return {"", kBadAddress};
    const long n = std::strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return {"", kBadAddress};
    // Rewriting the number drops leading zeros, so "0443" becomes "443" and the text comparisons
    // with known ports below work.
    port = std::to_string(n);
  }

  const bool local = is_local_network(host, bracketed);
  if (scheme.empty()) scheme = local ? "http" : "https";
  if (scheme == "http" && !local) return {"", kNeedsHttps};
  if (scheme == "http" && is_loopback(host, bracketed) && (port == kLocalPort))
    return {"", "Esse é o endereço do servidor deste computador: escolha \"Este computador\"."};

  while (!path.empty() && path.back() == '/') path.pop_back();
  // The percent sign is not in the accepted set, so a dot segment cannot arrive in escaped form
  // past the next check.
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (!(std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')) return {"", kBadAddress};
  }
  // Trailing slashes are already gone, so a final "/.." or "/." needs its own test beside the
  // inner ones.
  if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
      path.find("/../") != std::string::npos || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0) ||
      (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0))
    return {"", kBadAddress};
  // The slash is part of the suffix: "/api" stays as it is, while "/myapi" becomes "/myapi/api".
  if (path.size() < 4 || path.compare(path.size() - 4, 4, "/api") != 0) path += "/api";

  std::string base = scheme + "://" + (bracketed ? "[" + host + "]" : host);
  // Dropping the scheme's default port gives one spelling per address, which the exact comparison
  // in load_server_choice relies on.
  const bool default_port = (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
  if (!port.empty() && !default_port) base += ":" + port;
  return {base + path, ""};
}

std::string check_office_server(const std::string& api_base, const updater::Fetch& fetch) {
  const char* const kNotTarvo = "O endereço respondeu, mas não é um servidor Tarvo.";
  updater::FetchOptions options;
  options.connect_timeout_s = 10;
  options.total_timeout_s = 20;
  options.max_bytes = 64 * 1024;
  options.user_agent = std::string(identity::kProductName) + "/" + identity::kVersion;
  std::string body;
  try {
    body = fetch(api_base + "/system/health", options);
  } catch (const updater::FetchError& e) {
    // Failures other than connecting or timing out are reported as an answer from something that
    // is not a Tarvo server.
    switch (e.kind) {
      case updater::FetchFailure::Connect:
        return "Não foi possível conectar ao servidor. Confira o endereço, se o servidor está ligado e, com HTTPS, "
               "se o certificado é válido.";
      case updater::FetchFailure::Timeout: return "O servidor não respondeu a tempo. Confira o endereço e a rede.";
      default: return kNotTarvo;
    }
  } catch (const std::exception&) {
    return "Não foi possível conectar ao servidor. Confira o endereço e se o servidor está ligado.";
  }
  // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
  // ends in the refusal below.
  const Json answer = Json::parse(body, nullptr, false);
  // On a const Json, operator[] requires the key to exist, so contains has to come first.
  if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) return kNotTarvo;
  const Json& data = answer["data"];
  if (!data.contains("service") || data["service"] != "tarvo") return kNotTarvo;
  return "";
}

fs::path server_choice_file() {
  fs::path dir;
#ifdef _WIN32
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
    dir = fs::path(local);
  else if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile)
    dir = fs::path(profile) / L"AppData" / L"Local";
#else
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    dir = platform::path_from_utf8(x);
  else if (const char* h = std::getenv("HOME"); h && *h)
    dir = platform::path_from_utf8(h) / ".local" / "share";
#endif
  // With none of the variables set, or all of them empty, the file goes under the current
  // directory.
  if (dir.empty()) dir = fs::path(".");
  return dir / identity::kIdentifier / "server.json";
}

ServerChoice load_server_choice(const fs::path& file) {
  ServerChoice choice;
  std::error_code ec;
  auto in = platform::File::open_read(file, ec);
  if (ec || !in.is_open()) return choice;
  const auto size = in.size(ec);
  if (ec || size > kMaxChoiceFile) return choice;
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so it repeats until the buffer is full, the file
  // ends or an error occurs.
  while (got < text.size()) {
    const long n = in.read(text.data() + got, text.size() - got, ec);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cuts the unread NUL filler, which would otherwise make the JSON invalid.
  text.resize(got);
  const Json saved = Json::parse(text, nullptr, false);
  if (!saved.is_object()) return choice;
  // Each address is taken only when it is one the commands would have saved.
  const auto address = [&](const char* key) -> std::string {
    if (!saved.contains(key) || !saved[key].is_string()) return "";
    const std::string value = saved[key].get<std::string>();
    const auto parsed = parse_office_address(value);
    return parsed.refusal.empty() && parsed.api_base == value ? value : "";
  };
  // The two are judged separately: a rejected "office" means this computer, while a valid
  // "lastOffice" is still kept.
  choice.office_api_base = address("office");
  choice.last_office_api_base = address("lastOffice");
  return choice;
}

void save_server_choice(const fs::path& file, const ServerChoice& choice) {
  const char* const kCannotSave = "Não foi possível salvar a escolha do servidor nesta pasta de dados.";
  if (platform::make_dirs(file.parent_path())) throw std::runtime_error(kCannotSave);
  Json saved = Json::object();
  // An empty address is written as null, which the loader reads back as empty because it is not a
  // string.
  saved["office"] = choice.office_api_base.empty() ? Json(nullptr) : Json(choice.office_api_base);
  saved["lastOffice"] = choice.last_office_api_base.empty() ? Json(nullptr) : Json(choice.last_office_api_base);
  const std::string text = saved.dump(2) + "\n";
  fs::path temp = file;
  temp += ".tmp";
  std::error_code ec;
  // A temporary file left by an interrupted save would make the exclusive create fail.
  platform::remove_file(temp);
  auto out = platform::File::create_exclusive(temp, ec);
  // The order matters: the data is written, synced and closed before the rename, so the old file
  // stays in place until the new one is complete. The first failure skips the remaining steps.
  if (ec || out.write_all(text.data(), text.size()) || out.sync() || out.close() ||
      platform::rename_replace(temp, file)) {
    platform::remove_file(temp);
    throw std::runtime_error(kCannotSave);
  }
}

void register_server_commands(Dispatcher& dispatcher, ServerCommandSettings settings) {
  // The stored commands and the detached thread outlive this call, so they share ownership; being
  // const, the settings can be read from several threads without a lock.
  auto s = std::make_shared<const ServerCommandSettings>(std::move(settings));

  dispatcher.add("server_choice_get", sync_command({}, [s](const Json&, Platform&) {
                   return choice_json(load_server_choice(s->file), *s);
                 }));

  dispatcher.add("server_choice_set_local", sync_command({}, [s](const Json&, Platform&) {
                   ServerChoice choice = load_server_choice(s->file);
                   // The condition lets the command be repeated: a second call finds no office and
                   // leaves the remembered address alone.
                   if (choice.office()) choice.last_office_api_base = choice.office_api_base;
                   choice.office_api_base.clear();
                   try {
                     save_server_choice(s->file, choice);
                   } catch (const std::exception& e) {
                     throw CommandFailure(e.what());
                   }
                   return choice_json(choice, *s);
                 }));

  // The address is checked here, in the host, whatever the page says of it: a page cannot send
  // the window to a server that is not a Tarvo server or to one reached without encryption.
  Command set_office;
  set_office.args = {{"address", ArgKind::Text}};
  set_office.concurrent = true;
  set_office.run = [s](const Json& args, Platform& platform, Reply reply) {
    const auto parsed = parse_office_address(args.at("address").get<std::string>());
    // A malformed address is answered at once, without starting a thread or touching the network.
    if (!parsed.refusal.empty()) return reply.fail(parsed.refusal);
    // The probe can block for many seconds. The thread holds its own copies of the reply and
    // address because run returns before it finishes.
    std::thread([s, &platform, reply, base = parsed.api_base] {
      std::string why = check_office_server(base, s->fetch);
      Json result;
      if (why.empty()) {
        // An exception leaving a thread's function ends the process, so a failed save is turned
        // into the refusal text.
        try {
          ServerChoice choice = load_server_choice(s->file);
          choice.office_api_base = base;
          choice.last_office_api_base = base;
          save_server_choice(s->file, choice);
          result = choice_json(choice, *s);
        } catch (const std::exception& e) {
          why = e.what();
        }
      }
      platform.post_to_main([reply, why, result] {
        if (why.empty())
          reply.ok(result);
        else
          reply.fail(why);
      });
    }).detach();
  };
  dispatcher.add("server_choice_set_office", std::move(set_office));
}

}  // namespace tarvo
