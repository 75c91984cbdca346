/*
 * Holds the text checks that orders and typologies also use, and three form validators built on
 * them. Each validator trims most of its texts, runs its rules through a Checker and calls
 * throw_if_any last, so the caller gets either the tidied copy or one refusal listing the faults
 * by field. The helpers keep no state and report through their return value. Field lengths are
 * counted in characters, while is_valid_email and parse_coordinate limit bytes.
 */
#include "domain/validation.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace tarvo {
namespace {

constexpr std::size_t kMaxText = 200;
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxMessage = 4000;

// The names are in lower case and without accents, the form folded text has. is_state_code looks
// only at the codes.
constexpr std::array<StateName, 27> kStates = {{
    {"AC", "acre"},
    {"AL", "alagoas"},
    {"AP", "amapa"},
    {"AM", "amazonas"},
    {"BA", "bahia"},
    {"CE", "ceara"},
    {"DF", "distrito federal"},
    {"ES", "espirito santo"},
    {"GO", "goias"},
    {"MA", "maranhao"},
    {"MT", "mato grosso"},
    {"MS", "mato grosso do sul"},
    {"MG", "minas gerais"},
    {"PA", "para"},
    {"PB", "paraiba"},
    {"PR", "parana"},
    {"PE", "pernambuco"},
    {"PI", "piaui"},
    {"RJ", "rio de janeiro"},
    {"RN", "rio grande do norte"},
    {"RS", "rio grande do sul"},
    {"RO", "rondonia"},
    {"RR", "roraima"},
    {"SC", "santa catarina"},
    {"SP", "sao paulo"},
    {"SE", "sergipe"},
    {"TO", "tocantins"},
}};

// Since the first failure of a field wins, the order of calls matters: require goes before the
// format and length rules for the same field. The first failure overall also becomes the refusal's
// main message.
class Checker {
 public:
  // Only an empty value fails, so the value has to be trimmed before; a lone blank would pass.
  void require(const std::string& field, const std::string& value, const char* message) {
    if (value.empty()) add(field, message);
  }
  void max_length(const std::string& field, const std::string& value, std::size_t max, const char* label) {
    if (utf8_length(value) > max)
      add(field, std::string(label) + " deve ter no máximo " + std::to_string(max) + " caracteres");
  }
  void add(const std::string& field, std::string message) {
    // One message per field: the first rule that fails.
    for (auto& [f, _] : errors_)
      if (f == field) return;
    errors_.emplace_back(field, std::move(message));
  }
  void throw_if_any() const {
    if (!errors_.empty()) throw invalid(errors_.front().second, errors_);
  }

 private:
  FieldErrors errors_;
};

// Blanks of ASCII only, whatever the locale. Bytes of multi-byte UTF-8 characters never match, so
// trimming cannot cut one in half, and a no-break space stays.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The result points into the text behind s and must not outlive it; trim makes a copy. Text of
// blanks alone gives an empty view.
std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

// Bytes outside A to Z are copied as they are, so UTF-8 stays intact but "É" is not lowered.
std::string lowercase_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_valid_email(std::string_view s) {
  if (s.size() > 254) return false;
  const auto at = s.find('@');
  // Exactly one "@", and not in first place. This also ensures that local has a character for
  // front() and back() at the end.
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) return false;
  const auto local = s.substr(0, at), domain = s.substr(at + 1);
  if (local.size() > 64) return false;
  // Read as unsigned, or bytes of accented letters could be negative and fail the comparison with
  // the blank. As it is, they are accepted.
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' ||
        c == '\\' || c == '"' || c == '[' || c == ']')
      return false;
  // A domain of dot-separated, non-empty labels, with at least one dot.
  if (domain.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  // The <= gives a domain that ends in a dot one more pass: for "x.com." start reaches 6, the
  // size, the label is empty and the address is refused.
  while (start <= domain.size()) {
    auto dot = domain.find('.', start);
    auto label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return local.front() != '.' && local.back() != '.' && local.find("..") == std::string_view::npos;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // n is the number of bytes that must follow, and cp starts with the payload bits of the
      // first byte. Leads 0xC0 and 0xC1 are left out because they could only encode ASCII in two
      // bytes.
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // i + n is the index of the character's last byte, so text cut off in the middle of a
    // character fails before anything past its end is read.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses values written with more bytes than needed (E0 80 80 gives 0), surrogates (ED A0 80
    // gives 0xD800) and values past the end of Unicode (F4 90 80 80 gives 0x110000).
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Counts the bytes that are not continuation bytes, so "ação" is 4 in 6 bytes. A letter followed
// by a combining accent counts as 2. The text is not checked for being valid UTF-8.
std::size_t utf8_length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

const std::array<StateName, 27>& brazilian_states() { return kStates; }

bool is_state_code(std::string_view s) {
  return std::any_of(kStates.begin(), kStates.end(), [&](const StateName& st) { return st.code == s; });
}

bool is_zip_code(std::string_view s) {
  // Eight digits and the hyphen fill all nine places, so no other character can be there.
  if (s.size() == 9 && s[5] == '-') return count_digits(s) == 8;
  return s.size() == 8 && count_digits(s) == 8;
}

std::size_t count_digits(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Counts characters, so eight accented letters are long enough. Blanks count too, since nothing is
// trimmed.
std::optional<std::string> password_problem(std::string_view password) {
  const auto n = utf8_length(password);
  if (n < kMinPasswordLength) return "Senha deve ter no mínimo 8 caracteres";
  if (n > kMaxPasswordLength) return "Senha deve ter no máximo 256 caracteres";
  return std::nullopt;
}

NewAccount validate_registration(const RegistrationRequest& r) {
  Checker c;
  NewAccount out;
  auto& d = out.data;
  d.name = trim(r.name);
  // Lower case makes addresses that differ only in the case of ASCII letters the same account
  // e-mail.
  out.email = lowercase_ascii(trim(r.email));
  out.password = r.password;  // taken exactly as typed
  d.phone = trim(r.phone);
  d.cpf = trim(r.cpf);
  d.cnpj = trim(r.cnpj);
  d.companyName = trim(r.companyName);
  // The values are matched by position, so their order must follow the address type's members:
  // street becomes addressLine1 and complement becomes addressLine2. The messages below still use
  // the request's names, such as address.street.
  d.address = {trim(r.street), trim(r.number), trim(r.complement), trim(r.neighborhood),
               trim(r.city),   trim(r.state),  trim(r.zipCode)};
  const auto& a = d.address;

  c.require("name", d.name, "Nome é obrigatório");
  c.max_length("name", d.name, kMaxText, "Nome");
  c.require("email", out.email, "E-mail é obrigatório");
  if (!out.email.empty() && !is_valid_email(out.email)) c.add("email", "E-mail inválido");
  if (auto p = password_problem(out.password)) c.add("password", *p);
  // The number is narrowed to int only after it is known to be 1 or 2.
  if (!r.professionId)
    c.add("professionId", "Profissão é obrigatória");
  else if (*r.professionId != 1 && *r.professionId != 2)
    c.add("professionId", "Profissão inválida");
  else
    d.professionId = static_cast<int>(*r.professionId);
  // Phone, CPF, CNPJ and company name may be empty; only their length is limited.
  c.max_length("phone", d.phone, 30, "Telefone");
  c.max_length("cpf", d.cpf, 30, "CPF");
  c.max_length("cnpj", d.cnpj, 30, "CNPJ");
  c.max_length("companyName", d.companyName, kMaxText, "Nome da Empresa");

  // A missing address gives one message for the whole instead of one for each of its required
  // members.
  if (!r.hasAddress) {
    c.add("address", "Endereço é obrigatório");
  } else {
    c.require("address.zipCode", a.zipCode, "CEP é obrigatório");
    if (!a.zipCode.empty() && !is_zip_code(a.zipCode)) c.add("address.zipCode", "CEP inválido");
    c.require("address.street", a.addressLine1, "Rua/Logradouro é obrigatório");
    c.max_length("address.street", a.addressLine1, kMaxText, "Rua/Logradouro");
    c.require("address.number", a.number, "Número é obrigatório");
    c.max_length("address.number", a.number, 30, "Número");
    c.max_length("address.complement", a.addressLine2, kMaxText, "Complemento");
    c.require("address.neighborhood", a.neighborhood, "Bairro é obrigatório");
    c.max_length("address.neighborhood", a.neighborhood, kMaxText, "Bairro");
    c.require("address.city", a.city, "Cidade é obrigatória");
    c.max_length("address.city", a.city, kMaxText, "Cidade");
    c.require("address.state", a.state, "Estado é obrigatório");
    if (!a.state.empty() && !is_state_code(a.state)) c.add("address.state", "Estado inválido");
  }
  c.throw_if_any();
  return out;
}

Settings validate_settings(Settings s) {
  Checker c;
  s.companyName = trim(s.companyName);
  s.defaultOsPath = trim(s.defaultOsPath);
  c.max_length("companyName", s.companyName, kMaxText, "Nome da empresa");
  c.max_length("defaultOsPath", s.defaultOsPath, kMaxPath, "Caminho base");
  // The message is not trimmed, so its line breaks and blanks at either end are kept.
  c.max_length("whatsappMessage", s.whatsappMessage, kMaxMessage, "Mensagem padrão");
  c.throw_if_any();
  return s;
}

// Unlike registration, nothing is required here: apart from the name, an emptied text is passed on
// as empty.
ProfileUpdate validate_profile(ProfileUpdate p) {
  Checker c;
  // An account keeps its name: an emptied name in the profile leaves it as it was.
  if (p.name) {
    p.name = trim(*p.name);
    if (p.name->empty()) p.name.reset();
  }
  // Goes through pointers so that the members of p themselves are trimmed. This must precede the
  // length checks and the two-letter test of the state.
  for (auto* f :
       {&p.companyName, &p.cpf, &p.cnpj, &p.contractNumber, &p.address.addressLine1, &p.address.number,
        &p.address.addressLine2, &p.address.neighborhood, &p.address.city, &p.address.state, &p.address.zipCode})
    *f = trim(*f);
  if (p.name) c.max_length("name", *p.name, kMaxText, "Nome");
  c.max_length("companyName", p.companyName, kMaxText, "Nome da empresa");
  c.max_length("cpf", p.cpf, 30, "CPF");
  c.max_length("cnpj", p.cnpj, 30, "CNPJ");
  c.max_length("contractNumber", p.contractNumber, 60, "Número do contrato");
  // A reference, not a copy: the state rewritten below is the one a.state shows when it is
  // checked.
  const auto& a = p.address;
  c.max_length("address.addressLine1", a.addressLine1, kMaxText, "Logradouro");
  c.max_length("address.number", a.number, 30, "Número");
  c.max_length("address.addressLine2", a.addressLine2, kMaxText, "Complemento");
  c.max_length("address.neighborhood", a.neighborhood, kMaxText, "Bairro");
  c.max_length("address.city", a.city, kMaxText, "Cidade");
  // The settings page's "Estado" is a free text field: "sp" is meant as SP.
  if (p.address.state.size() == 2) {
    // Tried on a copy, so "sp" becomes "SP" while "xx" stays as typed and is refused below.
    auto upper = p.address.state;
    for (auto& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (is_state_code(upper)) p.address.state = upper;
  }
  if (!a.state.empty() && !is_state_code(a.state)) c.add("address.state", "Estado inválido");
  // Only the length of the CEP is limited here; its format is not checked as it is in
  // registration.
  c.max_length("address.zipCode", a.zipCode, 20, "CEP");
  c.throw_if_any();
  return p;
}

std::optional<double> parse_coordinate(std::string_view text, double limit) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  std::size_t digits = 0, points = 0;
  // Letters are refused before from_chars sees them, since it would also read "1e2", "inf" and
  // "nan". A second sign fails here as well.
  for (std::size_t i = sign; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9')
      ++digits;
    else if (text[i] == '.')
      ++points;
    else
      return std::nullopt;
  }
  // A sign or a point alone has no digits and is refused; "5." and ".5" pass.
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  // from_chars takes no "+"; the text is plain digits and one point past the sign.
  const auto from = text.data() + (text[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(from, text.data() + text.size(), v);
  // The whole text must have been read, and the limit itself is allowed: with limit 90, "90" and
  // "-90" pass and "90.1" does not.
  if (ec != std::errc() || end != text.data() + text.size() || v < -limit || v > limit) return std::nullopt;
  return v;
}

}  // namespace tarvo
