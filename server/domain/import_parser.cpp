/*
 * Turns text in which orders are written as "Label: value" lines or tab-separated table rows into
 * ParsedOrder records, with Portuguese messages for values it cannot read. The text is cleaned to
 * UTF-8, then read line by line: a label is reduced to a canonical form, looked up in a table, and
 * its value goes to the parser for that field. Results gather in one draft, which a separator
 * line, a different identifier or the end of the text closes. What needs the whole order, such as
 * a deadline given in days, is resolved at that point. A bad value becomes a message and the
 * reading goes on. Settling the encoding of raw bytes as a whole is a separate entry point.
 */
#include "domain/import_parser.hpp"
#include "domain/calendar.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

// ---- Bytes to clean text ---------------------------------------------------------------------

// Windows-1252 at 0x80-0x9F (0 where it has no character); above that it is Latin-1.
constexpr std::array<char16_t, 32> kCp1252 = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Expects a valid code point, as decode_utf8 and cp1252_char deliver; surrogates and values above
// 0x10FFFF are not checked here. U+00E7 (ç) takes the two-byte branch: 0xE7 >> 6 is 3, giving
// 0xC3, and 0xE7 & 0x3F is 0x27, giving 0xA7.
void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point at s[i] and its length in bytes; 0 for a byte that starts no valid sequence
// (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  // The caller guarantees i < s.size(): this byte is read before the length is looked at.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n;
  // The smallest code point that needs n bytes. A lower result is an overlong form: C0 80 decodes
  // to 0, below 0x80, and is refused.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read. The
  // subtraction cannot wrap because i is inside s.
  if (n > s.size() - i) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // ED A0 80 decodes to 0xD800, a surrogate, and is refused here. By now cp has been written, so a
  // caller must look at the returned length before using it.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Byte 0x80 becomes U+20AC (€); 0x81 has a 0 in the table and becomes U+FFFD.
char32_t cp1252_char(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  return kCp1252[b - 0x80] ? kCp1252[b - 0x80] : 0xFFFD;
}

// Valid UTF-8 with "\n" as the only line break and no control character but tab. A file saved
// by an old Windows editor is Windows-1252, so a byte that is not UTF-8 is read as that.
std::string clean_text(std::string_view in) {
  std::string out;
  // Non-ASCII Windows-1252 bytes grow to two or three bytes in UTF-8, so a little room is added;
  // more growth only costs a reallocation.
  out.reserve(in.size() + in.size() / 8);
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t c;
    std::size_t n = decode_utf8(in, i, c);
    // The choice is made byte by byte, so one text may mix both encodings. In "S\xE3o" the byte E3
    // announces three bytes but "o" is no continuation byte, so E3 alone is read as ã and decoding
    // resumes at "o".
    if (n == 0) {
      c = cp1252_char(static_cast<unsigned char>(in[i]));
      n = 1;
    }
    i += n;
    // "\r\n" must give one break, not two: the extra empty line would make Reader::line forget a
    // label that waits for its value on the next line.
    if (c == '\r') {
      if (i < in.size() && in[i] == '\n') ++i;
      out += '\n';
    } else if (c == '\n' || c == '\f' || c == '\v' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      // Tested before the control characters, whose ranges include these breaks and would drop
      // them. A single byte 0x85 does not arrive here as U+0085, since cp1252_char turns it into
      // U+2026.
      out += '\n';
    } else if (c == '\t') {
      out += '\t';
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // other control characters carry nothing a reader sees
    } else if (c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) {
      // is_blank knows just the space and the tab, so trimming and collapsing rely on this
      // replacement.
      out += ' ';  // no-break and other wide spaces, common in text copied from web pages
    } else if (c == 0xFEFF || (c >= 0x200B && c <= 0x200D) || c == 0x2060) {
      // byte-order marks (also where files were joined) and zero-width characters
    } else {
      put_utf8(out, c);
    }
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Trimmed, every run of blanks made one space.
std::string collapse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool gap = false;
  for (char c : trim(s)) {
    if (is_blank(c)) {
      gap = true;
      continue;
    }
    // The space is written when the next visible character arrives, so a run of blanks gives one
    // space however long it is.
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// At most `max` characters of clean text, for quoting in a message.
std::string shorten(std::string_view s, std::size_t max = 40) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Continuation bytes are not counted, so `max` means characters and the cut below falls
    // between two characters, not inside one.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // Cuts on finding character max + 1: with 40, a text of 40 characters comes back whole and one
    // of 41 becomes its first 40 and "…".
    if (++chars > max) return std::string(s.substr(0, i)) + "…";
  }
  return std::string(s);
}

std::string quote(std::string_view s) { return "\"" + shorten(s) + "\""; }

// ---- Folding: what labels and values are compared by ----------------------------------------

// U+00C0 to U+00FF without their accents, lower case; a space for × and ÷.
constexpr std::string_view kLatin1Fold =
    "aaaaaaaceeeeiiiidnooooo ouuuuyts"
    "aaaaaaaceeeeiiiidnooooo ouuuuyty";

// Lower-case ASCII: accented Latin letters lose their accents, ordinal marks and combining
// accents vanish, any other character becomes `other`.
std::string fold(std::string_view s, char other) {
  // The result can be shorter than the input, as two-byte letters become one byte and some marks
  // vanish, so offsets in one do not fit the other.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    std::size_t n = decode_utf8(s, i, c);
    if (n == 0) n = 1, c = 0xFFFD;  // clean text has none; kept safe for any input
    i += n;
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xC0 && c <= 0xFF) {
      // The table has 64 characters, one for each code point of this range: Ã is U+00C3, index 3,
      // "a". Æ and ß also give a single letter.
      out += kLatin1Fold[c - 0xC0];
    } else if (c == 0xAA || c == 0xBA || c == 0xB0 || (c >= 0x300 && c <= 0x36F)) {
      // "Nº", "N°", "1ª" and decomposed accents
    } else {
      // canonical_label passes a space, so an unknown sign separates words. Values are folded with
      // '?', which the date, time and number parsers do not accept outside a remark in
      // parentheses, so the sign spoils the value instead of vanishing from it.
      out += other;
    }
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Words of a label with one spelling each: "Nº", "No." and "Número" are all "numero".
std::string_view canonical_word(std::string_view w) {
  // Keys are words already folded and stripped of punctuation. "Nº Ref." arrives as "n" and "ref"
  // and becomes "numero referencia", the same as "Número de referência".
  static const std::unordered_map<std::string_view, std::string_view> kWords = {
      {"n", "numero"},
      {"no", "numero"},
      {"nr", "numero"},
      {"nro", "numero"},
      {"num", "numero"},
      {"cod", "codigo"},
      {"tel", "telefone"},
      {"fone", "telefone"},
      {"telefones", "telefone"},
      {"cel", "celular"},
      {"end", "endereco"},
      {"compl", "complemento"},
      {"obs", "observacoes"},
      {"observacao", "observacoes"},
      {"ref", "referencia"},
      {"vlr", "valor"},
      {"vl", "valor"},
      {"honorario", "honorarios"},
      {"dt", "data"},
      {"lat", "latitude"},
      {"long", "longitude"},
      {"lon", "longitude"},
      {"lng", "longitude"},
      {"zap", "whatsapp"},
  };
  // A word not in the map comes back as the view passed in, so it lives only as long as the
  // caller's text.
  const auto it = kWords.find(w);
  return it == kWords.end() ? w : it->second;
}

// Leaving these words out makes "Número da OS" equal to "Nº OS", and "CPF ou CNPJ" equal to
// "CPF/CNPJ".
bool is_stop_word(std::string_view w) {
  return w == "da" || w == "de" || w == "do" || w == "das" || w == "dos" || w == "e" || w == "ou" || w == "para" ||
         w == "em" || w == "pela" || w == "pelo";
}

// The form of a label that the table of labels is keyed by. Parenthesised parts are left out
// ("Prazo (dias)", "Valor (R$)"), and, for a label before ":", a final number too ("Telefone 2").
std::string canonical_label(std::string_view label, bool drop_final_number) {
  const std::string f = fold(label, ' ');
  std::string plain;
  plain.reserve(f.size());
  // An unclosed "(" drops the rest of the label. A ")" with nothing open falls through to the last
  // branch and becomes a space.
  int depth = 0;
  for (char c : f) {
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth > 0) {
      // inside parentheses
    } else if (c == '-' || c == '\'' || c == '.') {
      // "E-mail", "Data-limite", "O.S.", "N.º"
    } else if (is_letter(c) || is_digit(c)) {
      plain += c;
    } else {
      // "/" ends up here, so "Cidade/UF" becomes "cidade uf", while "Cidade-UF" loses its hyphen
      // and becomes "cidadeuf". That is why the table of labels lists both.
      plain += ' ';
    }
  }
  // These views point into `plain`, or to literals for replaced words, so `plain` must stay
  // unchanged until the result is joined.
  std::vector<std::string_view> words;
  std::string_view rest = plain;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const auto w = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (!is_stop_word(w)) words.push_back(canonical_word(w));
  }
  // The size test keeps a label that consists of nothing but a number from becoming empty.
  if (drop_final_number && words.size() > 1 && words.back().find_first_not_of("0123456789") == std::string_view::npos)
    words.pop_back();
  std::string out;
  for (const auto w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// ---- The labels -------------------------------------------------------------------------------

enum class Field : std::uint8_t {
  // The numeric value of a field is its index in Draft::slots. customerPhone, observation and
  // description are gathered elsewhere in the draft and leave their slots unused.
  identifier,
  number,
  referenceMonth,
  typology,
  customer,
  customerDocument,
  customerPhone,
  customerEmail,
  property,
  addressLine1,
  addressNumber,
  addressLine2,
  neighborhood,
  city,
  state,
  // Has no stored value of its own: Reader::apply splits it into city and state.
  cityState,
  zipCode,
  latitude,
  longitude,
  contactName,
  contactPhone,
  contactEmail,
  receiveDate,
  deadline,
  inspectionDate,
  inspectionTime,
  value,
  offsetValue,
  totalValue,
  observation,
  description,
  // Must stay last, because its value is the number of fields before it.
  count
};
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::count);

// Labels are listed as people write them; label_table reduces them to canonical form.
struct LabelSet {
  Field field;
  std::vector<std::string_view> labels;
};

// As an appraiser sees them; docs/import-format.md lists the same.
const std::vector<LabelSet>& label_sets() {
  // A new spelling is added under its field. Two that reduce to the same form within one field do
  // no harm, as "Honorários" and "Honorário" do; under two different fields they make label_table
  // throw.
  static const std::vector<LabelSet> kSets = {
      {Field::identifier,
       {"OS", "Nº OS", "Nº da OS", "Número da OS", "OS nº", "Identificador", "Identificador da OS", "ID da OS",
        "Ordem de serviço", "Nº da ordem de serviço", "Número da ordem de serviço", "Código da OS"}},
      {Field::number,
       {"Número de referência", "Nº de referência", "Nº Ref.", "Número Ref.", "Referência", "Ref.",
        "Número de controle"}},
      {Field::referenceMonth, {"Mês de referência", "Mês ref.", "Mês", "Mês/Ano", "Competência", "Mês de competência"}},
      {Field::typology,
       {"Tipologia", "Código da tipologia", "Cód. tipologia", "Tipologia da OS", "Tipo de serviço",
        "Código do serviço"}},
      {Field::customer,
       {"Cliente", "Nome do cliente", "Nome", "Proponente", "Nome do proponente", "Mutuário", "Nome do mutuário",
        "Comprador", "Solicitante", "Contratante", "Interessado"}},
      {Field::customerDocument,
       {"CPF", "CNPJ", "CPF/CNPJ", "CNPJ/CPF", "CPF ou CNPJ", "Documento", "Documento do cliente", "CPF do cliente",
        "CNPJ do cliente", "CPF/CNPJ do cliente", "CPF do proponente", "CPF/CNPJ do proponente"}},
      {Field::customerPhone,
       {"Telefone", "Telefones", "Fone", "Tel.", "Celular", "Cel.", "WhatsApp", "Telefone do cliente",
        "Celular do cliente", "Telefone do proponente", "Celular do proponente", "WhatsApp do cliente"}},
      {Field::customerEmail, {"E-mail", "Email", "E-mail do cliente", "E-mail do proponente", "Correio eletrônico"}},
      {Field::property, {"Imóvel", "Descrição do imóvel", "Tipo do imóvel", "Tipo de imóvel"}},
      {Field::addressLine1,
       {"Endereço", "End.", "Logradouro", "Rua", "Rua/Logradouro", "Endereço do imóvel", "Logradouro do imóvel"}},
      {Field::addressNumber, {"Número", "Nº", "Nr.", "Número do imóvel"}},
      {Field::addressLine2, {"Complemento", "Compl."}},
      {Field::neighborhood, {"Bairro", "Bairro do imóvel"}},
      {Field::city, {"Cidade", "Município", "Cidade do imóvel", "Município do imóvel", "Localidade"}},
      {Field::state, {"UF", "Estado", "UF do imóvel", "Estado do imóvel"}},
      {Field::cityState, {"Cidade/UF", "Município/UF", "Cidade-UF", "Cidade/Estado", "Município/Estado"}},
      {Field::zipCode, {"CEP", "CEP do imóvel", "Código postal"}},
      {Field::latitude, {"Latitude", "Lat."}},
      {Field::longitude, {"Longitude", "Long.", "Lon.", "Lng"}},
      {Field::contactName, {"Contato", "Nome do contato", "Pessoa de contato", "Responsável"}},
      {Field::contactPhone,
       {"Telefone do contato", "Telefone para contato", "Celular do contato", "WhatsApp do contato"}},
      {Field::contactEmail, {"E-mail do contato"}},
      {Field::receiveDate,
       {"Data de recebimento", "Recebimento", "Recebida em", "Data", "Data de entrada", "Entrada", "Data de abertura",
        "Abertura", "Data de emissão", "Emissão", "Data da solicitação"}},
      {Field::deadline,
       {"Prazo", "Prazo em dias", "Prazo final", "Prazo de entrega", "Data limite", "Data-limite", "Vencimento",
        "Data de vencimento", "Entregar até"}},
      {Field::inspectionDate,
       {"Vistoria", "Data da vistoria", "Vistoria agendada", "Agendamento", "Data do agendamento", "Visita",
        "Data da visita", "Visita agendada", "Agendada para"}},
      {Field::inspectionTime,
       {"Horário", "Hora", "Horário da vistoria", "Hora da vistoria", "Horário da visita", "Hora da visita"}},
      {Field::value,
       {"Honorários", "Honorário", "Valor", "Valor do serviço", "Valor dos honorários", "Valor da OS", "Valor do laudo",
        "Valor da vistoria", "Remuneração", "Taxa"}},
      {Field::offsetValue,
       {"Deslocamento", "Valor de deslocamento", "Valor do deslocamento", "Taxa de deslocamento",
        "Adicional de deslocamento", "Despesa de deslocamento", "Ajuda de deslocamento"}},
      {Field::totalValue, {"Total", "Valor total"}},
      {Field::observation, {"Observações", "Observação", "Obs.", "Comentários"}},
      {Field::description, {"Descrição", "Descrição do serviço", "Finalidade", "Detalhes"}},
  };
  return kSets;
}

const std::unordered_map<std::string, Field>& label_table() {
  // Built on the first call and shared afterwards. If building throws, the static stays
  // uninitialised and the next call tries again.
  static const auto kTable = [] {
    std::unordered_map<std::string, Field> t;
    for (const auto& set : label_sets())
      for (const auto label : set.labels) {
        // The final number is kept for the table's own entries; dropping it is left to the lookup.
        // emplace does not overwrite, so on a repeated key `it` is the earlier entry and can be
        // compared.
        const auto [it, added] = t.emplace(canonical_label(label, false), set.field);
        // Two fields under one spelling would make the table depend on its own order.
        if (!added && it->second != set.field) throw std::logic_error("import label claimed twice: " + it->first);
      }
    return t;
  }();
  return kTable;
}

// The whole canonical label must match, not its beginning: "Telefone do síndico" becomes "telefone
// sindico" and is unknown, though "Telefone" is known.
std::optional<Field> find_label(std::string_view label, bool drop_final_number) {
  const auto& t = label_table();
  const auto it = t.find(canonical_label(label, drop_final_number));
  if (it == t.end()) return std::nullopt;
  return it->second;
}

// ---- Values ----------------------------------------------------------------------------------

struct Ymd {
  // The zeros are no real date, and valid_ymd refuses them.
  int y = 0, m = 0, d = 0;
};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is checked before it serves as an index into kDays. These year bounds are not the ones
// for typed dates, which scan_date also holds to the accepted years; a deadline computed from days
// is checked by this function alone.
bool valid_ymd(const Ymd& v) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (v.y < 1900 || v.y > 2199 || v.m < 1 || v.m > 12 || v.d < 1) return false;
  return v.d <= kDays[v.m - 1] + (v.m == 2 && is_leap(v.y) ? 1 : 0);
}

// For 0 to 99; a larger number would give a first character that is no digit.
std::string two(int n) { return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

// Needs a four-digit year, which valid_ymd ensures. Others cut the result at fixed positions:
// parse_month_value takes the first seven characters, and complete() reads year, month and day at
// 0, 5 and 8.
std::string iso(const Ymd& v) { return std::to_string(v.y) + "-" + two(v.m) + "-" + two(v.d); }

// Days since 1970-01-01 and back (proleptic Gregorian calendar).
std::int64_t days_from_civil(Ymd v) {
  // Years are counted from March, so that the leap day is the last day of its year; January and
  // February belong to the year before.
  const std::int64_t y = v.m <= 2 ? v.y - 1 : v.y;
  // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment makes
  // the division round down for negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // (153 * m + 2) / 5 gives the days before a month counted from March = 0: 0 for March, 31 for
  // April, 61 for May.
  const std::int64_t doy = (153 * (v.m + (v.m > 2 ? -3 : 9)) + 2) / 5 + v.d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the zero to 1970-01-01. For that day: y 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

Ymd civil_from_days(std::int64_t z) {
  // Undoes days_from_civil step by step. Day 0 becomes 719468, which is era 4 and day 135080 of
  // that era.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. For 135080: (135080 - 92 + 3 - 0) / 365 = 369,
  // and the next line leaves day 306 of that year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February get back the year that counting from March took away: 369 + 1600 + 1 =
  // 1970.
  return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

// A cursor over folded (ASCII) value text.
class Scan {
 public:
  // Keeps a view, not a copy, so the text must outlive the scanner.
  explicit Scan(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  // '\0' stands for the end, which lets callers test the next character without checking for the
  // end first.
  char peek() const { return done() ? '\0' : s_[i_]; }
  std::string_view rest() const { return s_.substr(std::min(i_, s_.size())); }
  void skip_blanks() {
    while (!done() && is_blank(s_[i_])) ++i_;
  }
  // On a mismatch the cursor does not move, so callers can try alternatives one after another.
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  bool eat(std::string_view w) {
    // Compares a prefix and does not look for a word boundary. Where one word begins another, the
    // longer has to be tried first.
    if (rest().substr(0, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // A number of min_digits to max_digits digits; nullopt (nothing consumed) otherwise.
  std::optional<int> number(std::size_t min_digits, std::size_t max_digits) {
    std::size_t n = 0;
    int v = 0;
    while (i_ + n < s_.size() && is_digit(s_[i_ + n]) && n < max_digits) v = v * 10 + (s_[i_ + n++] - '0');
    // A digit left over after max_digits refuses the whole number: "123" read as one or two digits
    // is no 12 with a stray 3.
    if (n < min_digits || (i_ + n < s_.size() && is_digit(s_[i_ + n]))) return std::nullopt;
    i_ += n;
    return v;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// dd/mm/yyyy (or with "-" or "."), yyyy-mm-dd (or with "/"); the fields must be a real day.
std::optional<Ymd> scan_date(Scan& s) {
  Ymd v;
  // Four leading digits mean the year comes first. On "12/03/2024" this attempt consumes nothing,
  // so the other branch starts from the same place.
  if (const auto year = s.number(4, 4)) {
    const char sep = s.peek();
    if (sep != '-' && sep != '/') return std::nullopt;
    s.eat(sep);
    auto m = s.number(1, 2);
    // The second separator must equal the first: "2024-03/12" is refused.
    if (!m || !s.eat(sep)) return std::nullopt;
    auto d = s.number(1, 2);
    if (!d) return std::nullopt;
    v = {*year, *m, *d};
  } else {
    auto d = s.number(1, 2);
    const char sep = s.peek();
    if (!d || (sep != '/' && sep != '-' && sep != '.')) return std::nullopt;
    s.eat(sep);
    auto m = s.number(1, 2);
    if (!m || !s.eat(sep)) return std::nullopt;
    auto y = s.number(4, 4);
    if (!y) return std::nullopt;
    v = {*y, *m, *d};
  }
  // Syntax alone is not enough: "31/02/2024" scans well and is refused here.
  if (!valid_ymd(v) || v.y < kFirstAcceptedYear || v.y > kLastAcceptedYear) return std::nullopt;
  return v;
}

// "14:30", "14h30", "14h", "9:05:00", optionally followed by "h", "hs" or "horas".
std::optional<std::string> scan_time(Scan& s) {
  auto h = s.number(1, 2);
  if (!h) return std::nullopt;
  int m = 0;
  if (s.eat(':')) {
    auto mm = s.number(2, 2);
    if (!mm) return std::nullopt;
    m = *mm;
    // Seconds must have two digits but are not kept: "9:05:00" gives "09:05".
    if (s.eat(':') && !s.number(2, 2)) return std::nullopt;
    s.skip_blanks();
    // Longest ending first: taking "h" from "horas" would leave "oras", and at_end would refuse
    // the value.
    if (!s.eat("horas") && !s.eat("hs")) s.eat('h');
  } else if (s.eat('h')) {
    // Minutes are optional, so "14h" gives "14:00". In "14h5" the single digit is not consumed,
    // and parse_time_value then fails at at_end.
    if (auto mm = s.number(2, 2)) m = *mm;
    s.eat("min");
  } else {
    // A bare number is no time: "14" needs a ":" or an "h".
    return std::nullopt;
  }
  if (*h > 23 || m > 59) return std::nullopt;
  return two(*h) + ":" + two(m);
}

// An optional remark in parentheses, then the end of the value.
bool at_end(Scan& s) {
  // Moves the cursor even when the answer is no, so it is meant as the last step of a parse. One
  // remark is accepted, and an unclosed "(" refuses the value.
  s.skip_blanks();
  if (s.eat('(')) {
    const auto close = s.rest().find(')');
    if (close == std::string_view::npos) return false;
    s = Scan(s.rest().substr(close + 1));
    s.skip_blanks();
  }
  return s.done();
}

struct DateAndTime {
  Ymd date;
  std::string time;  // "" when the value gives none
};

// A date, optionally followed by a time: "12/03/2024 14:30", "12/03/2024 às 9h",
// "2024-03-12T14:30:00Z".
std::optional<DateAndTime> parse_date_value(std::string_view folded) {
  Scan s(folded);
  s.skip_blanks();
  auto d = scan_date(s);
  if (!d) return std::nullopt;
  DateAndTime out{*d, ""};
  if (s.eat('t')) {
    auto t = scan_time(s);
    // What follows the time, such as fractions or a zone, is checked for its characters and not
    // applied: "2024-03-12T14:30:00Z" keeps 14:30 with no conversion.
    if (!t || s.rest().find_first_not_of("0123456789:.+-z") != std::string_view::npos) return std::nullopt;
    out.time = *t;
    return out;
  }
  s.skip_blanks();
  // At most one of these connectors is consumed, since the chain stops at the first match. "às"
  // has already been folded to "as".
  if (s.eat("as ") || s.eat("a partir das ") || s.eat("- ") || s.eat(", ") || s.eat(',')) s.skip_blanks();
  // With no digit here the value has no time, and at_end decides whether the rest is acceptable:
  // "12/03/2024 (a confirmar)" is a date with an empty time.
  if (is_digit(s.peek())) {
    auto t = scan_time(s);
    if (!t) return std::nullopt;
    out.time = *t;
  }
  if (!at_end(s)) return std::nullopt;
  return out;
}

std::optional<std::string> parse_time_value(std::string_view folded) {
  Scan s(folded);
  s.skip_blanks();
  auto t = scan_time(s);
  // Text after the time other than a remark in parentheses refuses it: "14:30 e 16:00" is not read
  // as 14:30.
  if (!t || !at_end(s)) return std::nullopt;
  return t;
}

// Money to "1500.00" by its digits alone: "1.500,00", "1500,00", "1500.00", "R$ 1.500",
// "1,500.00". A single "." before exactly three digits groups thousands, as in Brazil.
std::optional<std::string> parse_money_value(std::string_view folded) {
  std::string_view v = trim(folded);
  // The prefix is in lower case because the value was folded.
  if (v.substr(0, 2) == "r$") v = trim(v.substr(2));
  if (v.empty()) return std::nullopt;
  for (char c : v)
    if (!is_digit(c) && c != '.' && c != ',') return std::nullopt;
  const auto last = v.find_last_of(".,");
  std::string_view whole = v, cents;
  // The thousands mark expected in `whole`; 0 when the value has no mark at all.
  char group = 0;
  if (last != std::string_view::npos) {
    const char sep = v[last];
    // The number of digits after the last mark decides what that mark is. One or two make it the
    // decimal mark, with the other sign left for thousands; three after "." make it a thousands
    // mark; the rest is refused, so "1,500" is not guessed at.
    const std::size_t after = v.size() - last - 1;
    if (after == 1 || after == 2) {
      whole = v.substr(0, last), cents = v.substr(last + 1);
      group = sep == '.' ? ',' : '.';
    } else if (after == 3 && sep == '.') {
      group = '.';
    } else {
      return std::nullopt;
    }
  }
  // Thousands: a first group of one to three digits, then groups of exactly three.
  std::string digits;
  std::size_t run = 0, groups = 0;
  // Runs one step past the end so that the last group goes through the same check as the others.
  for (std::size_t i = 0; i <= whole.size(); ++i) {
    if (i == whole.size() || whole[i] == group || whole[i] == '.' || whole[i] == ',') {
      if (i < whole.size() && whole[i] != group) return std::nullopt;  // a decimal mark before the last
      // Refuses an empty group ("1..500", ",50"), a later group that is not three digits long, and
      // a first group of more than three when a mark follows. "1500,00" passes because its whole
      // part is a single group.
      if (run == 0 || (groups > 0 && run != 3) || (groups == 0 && i < whole.size() && run > 3)) return std::nullopt;
      ++groups, run = 0;
      continue;
    }
    digits += whole[i], ++run;
  }
  // Leading zeros go, so equal sums get equal text and do not count as a conflict when a label is
  // repeated. A value of zeros alone keeps one.
  const auto first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (digits.size() > 12) return std::nullopt;  // beyond what any order is worth
  // Cents are padded on the right: "1500,5" becomes "1500.50", and "1.500", which has none,
  // becomes "1500.00".
  std::string c(cents);
  while (c.size() < 2) c += '0';
  return digits + "." + c;
}

// A CEP: eight digits, written with or without "-", "." or blanks.
std::optional<std::string> parse_zip_value(std::string_view folded) {
  std::string digits;
  for (char c : folded) {
    if (is_digit(c))
      digits += c;
    else if (c != '-' && c != '.' && c != ' ' && c != '\t')
      return std::nullopt;
  }
  // The code stays text throughout, so leading zeros survive: "01234567" becomes "01234-567".
  if (digits.size() != 8) return std::nullopt;
  return digits.substr(0, 5) + "-" + digits.substr(5);
}

// Names must be written as fold() leaves them, in lower case without accents, because
// parse_state_value compares them with folded text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kStates = {{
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

// "SP", "sp", "S.P." or the state's name, with or without accents.
std::optional<std::string> parse_state_value(std::string_view folded) {
  // Two readings of the value are compared: `code` without dots and blanks in capitals, so "s.p."
  // becomes "SP", and `name` with single spaces kept, so "sao paulo" can match.
  std::string code;
  for (char c : folded)
    if (c != '.' && !is_blank(c)) code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::string name = collapse(folded);
  for (const auto& [c, n] : kStates)
    if (code == c || name == n) return std::string(c);
  return std::nullopt;
}

// "Santos/SP", "Mogi das Cruzes - SP", "Santos SP"; a value that ends in no state is all city.
// Nullopt only when a "/" is followed by something that is no state.
std::optional<std::pair<std::string, std::string>> parse_city_state_value(const std::string& value) {
  // Takes the city from the unfolded value, so its accents and capitals are kept; folding is
  // applied to the state part alone.
  auto city_before = [&](std::size_t at) { return collapse(std::string_view(value).substr(0, at)); };
  auto strip_end = [](std::string c) {
    while (!c.empty() && (c.back() == '-' || c.back() == ',' || c.back() == ' ')) c.pop_back();
    return c;
  };
  // The last "/" counts, so an earlier one stays part of the city.
  const auto slash = value.rfind('/');
  if (slash != std::string::npos) {
    auto state = parse_state_value(fold(std::string_view(value).substr(slash + 1), '?'));
    if (!state) return std::nullopt;
    return std::pair{strip_end(city_before(slash)), *state};
  }
  // In "Mogi das Cruzes - SP" the cut is the blank before "SP". What precedes it ends in " -",
  // which strip_end removes.
  const auto cut = value.find_last_of(" -,");
  if (cut != std::string::npos) {
    const auto tail = trim(std::string_view(value).substr(cut + 1));
    // Without a "/", just a two-letter code is taken as a state: "Salvador Bahia" stays whole as
    // the city.
    if (tail.size() == 2) {
      if (auto state = parse_state_value(fold(tail, '?'))) return std::pair{strip_end(city_before(cut)), *state};
    }
  }
  return std::pair{value, std::string()};
}

// In folded form, and in calendar order because the index gives the month. The first three letters
// serve as abbreviations, so they must differ from one another.
constexpr std::array<std::string_view, 12> kMonths = {"janeiro",  "fevereiro", "marco",    "abril",
                                                      "maio",     "junho",     "julho",    "agosto",
                                                      "setembro", "outubro",   "novembro", "dezembro"};

// "03/2024", "3-2024", "2024-03", "março/2024", "Mar/24" is not accepted (the year has four
// digits), "Março de 2024", or a whole date (its month).
std::optional<std::string> parse_month_value(std::string_view folded) {
  // A whole date is tried first, as it would split into three parts below and be refused.
  // "03/2024" does not pass as a date, because the month field there takes at most two digits.
  if (auto d = parse_date_value(folded)) return iso(d->date).substr(0, 7);
  std::vector<std::string_view> parts;
  std::string_view rest = folded;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t/-.");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t/-.");
    const auto w = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    // "marco de 2024" leaves "marco" and "2024", the same two parts as "marco/2024".
    if (w != "de") parts.push_back(w);
  }
  if (parts.size() != 2) return std::nullopt;
  auto all_digits = [](std::string_view w) { return !w.empty() && w.find_first_not_of("0123456789") == w.npos; };
  auto month_of = [&](std::string_view w) -> int {
    // The length limit keeps std::stoi within range. Numbers outside 1 to 12 pass here and are
    // refused by valid_ymd, as is the 0 returned for an unknown word.
    if (all_digits(w) && w.size() <= 2) return std::stoi(std::string(w));
    for (std::size_t i = 0; i < kMonths.size(); ++i)
      if (w == kMonths[i] || w == kMonths[i].substr(0, 3)) return static_cast<int>(i) + 1;
    return 0;
  };
  std::string_view year = parts[1], month = parts[0];
  // The month is expected first unless the first part is a four-digit number, as in "2024-03".
  if (all_digits(parts[0]) && parts[0].size() == 4) year = parts[0], month = parts[1];
  if (!all_digits(year) || year.size() != 4) return std::nullopt;
  const int y = std::stoi(std::string(year)), m = month_of(month);
  if (!valid_ymd({y, m, 1})) return std::nullopt;
  return std::to_string(y) + "-" + two(m);
}

// A deadline as a number of calendar days after the receive date: "10", "10 dias",
// "10 dias corridos". Working days are refused: they need the holidays of each city.
enum class DaysResult { not_days, days, working_days };
// Writes `days` only when the result is DaysResult::days.
DaysResult parse_days_value(std::string_view folded, int& days) {
  Scan s(folded);
  s.skip_blanks();
  auto n = s.number(1, 4);
  if (!n) return DaysResult::not_days;
  s.skip_blanks();
  // "dias" before "dia", otherwise the "s" would be left over and refuse the value.
  if (s.eat("dias") || s.eat("dia")) {
    s.skip_blanks();
    // Answered before the rest is checked, so that the user is told working days are the problem
    // and not that the value is unreadable.
    if (s.eat("uteis") || s.eat("util")) return DaysResult::working_days;
    s.eat("corridos");
  }
  // 1 to 3650 days; "0" and a value with other text after the number are not deadlines.
  if (!at_end(s) || *n < 1 || *n > 3650) return DaysResult::not_days;
  days = *n;
  return DaysResult::days;
}

// Decimal degrees with a point or a comma: "-23.5505", "-23,5505".
std::optional<std::string> parse_coordinate_value(std::string_view folded, int limit) {
  std::string v(trim(folded));
  if (!v.empty() && v[0] == '+') v.erase(0, 1);
  std::size_t int_digits = 0, frac_digits = 0;
  bool mark = false, frac_nonzero = false;
  int whole = 0;
  for (std::size_t j = (!v.empty() && v[0] == '-') ? 1 : 0; j < v.size(); ++j) {
    // A reference, so that a decimal comma is rewritten to a point in `v` itself, which is what
    // gets returned.
    char& c = v[j];
    if (is_digit(c)) {
      if (mark) {
        ++frac_digits, frac_nonzero = frac_nonzero || c != '0';
      } else if (++int_digits <= 3) {
        whole = whole * 10 + (c - '0');
      }
    } else if ((c == '.' || c == ',') && !mark) {
      c = '.', mark = true;
    } else {
      return std::nullopt;
    }
  }
  if (int_digits == 0 || int_digits > 3 || (mark && frac_digits == 0) || frac_digits > 12) return std::nullopt;
  // The limit itself is allowed with a zero fraction: for 90, "90.000" passes and "90.1" does not.
  // The sign is not part of `whole`, so both directions have the same bound.
  if (whole > limit || (whole == limit && frac_nonzero)) return std::nullopt;
  return v;
}

// The code is the value's first word: "A413 - Avaliação de imóvel urbano" names A413.
std::optional<std::string> parse_typology_value(const std::string& value) {
  std::string code;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // A blank, an en dash or an em dash ends the code. A plain hyphen does not, so a code such as
    // "A-413" stays in one piece.
    if (c == ' ' || value.compare(i, 3, "\xE2\x80\x93") == 0 || value.compare(i, 3, "\xE2\x80\x94") == 0) break;
    code += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  std::size_t chars = 0;
  // Counts characters, not bytes, so an accented letter uses one of the 20. A value that begins
  // with a dash gives no code and is refused.
  for (unsigned char c : code) chars += (c & 0xC0) != 0x80;
  if (chars == 0 || chars > 20) return std::nullopt;
  return code;
}

// ---- Reading a text --------------------------------------------------------------------------

constexpr std::size_t kMaxLabelBytes = 80;
// Each message becomes a notice on the user's screen: a few say enough about one order.
constexpr std::size_t kMaxProblems = 5;

// A line of three or more of "-", "=", "_", "*", "#" or "~" (blanks between them allowed).
bool is_separator_line(std::string_view t) {
  // Different marks count together, and one other character disqualifies the line: "- - -"
  // separates orders, "--- fim" does not.
  std::size_t marks = 0;
  for (char c : t) {
    if (c == '-' || c == '=' || c == '_' || c == '*' || c == '#' || c == '~')
      ++marks;
    else if (!is_blank(c))
      return false;
  }
  return marks >= 3;
}

// Where a "Label: value" line splits: its first ":" after a label of some letters.
std::optional<std::size_t> label_end(std::string_view line) {
  const auto colon = line.find(':');
  // A colon at the start, or beyond the length of a plausible label, belongs to running text.
  if (colon == std::string_view::npos || colon == 0 || colon > kMaxLabelBytes) return std::nullopt;
  // Bytes from 0x80 up belong to non-ASCII characters and count as letters, so a label need not
  // contain an unaccented one.
  for (std::size_t i = 0; i < colon; ++i)
    if (is_letter(line[i]) || static_cast<unsigned char>(line[i]) >= 0x80) return colon;
  return std::nullopt;  // "14:30" is a value, not a label
}

// One field's value in an order. `set` records that a value was given, and `conflict` keeps a
// second contradiction from being reported again.
struct Slot {
  std::string value;
  bool set = false, conflict = false;
};

// One order as it is being read.
struct Draft {
  // Indexed by the numeric value of Field.
  std::array<Slot, kFieldCount> slots;
  // Several phones are allowed and keep their order of appearance; phoneSet finds repeats.
  std::vector<std::string> phones;
  std::unordered_set<std::string> phoneSet;
  std::string observation, description;
  // The label under which a deadline in days was written. The message about it can arise only in
  // complete(), when the line is long past.
  std::string deadlineLabel;
  std::vector<std::string> problems;
  std::size_t moreProblems = 0;  // beyond kMaxProblems, only counted
  // Keeps finish() from making an order out of separator lines or text without a known label.
  bool hasContent = false;
};

// Reads one text, holding the open order and what the previous lines left pending. An instance
// serves a single read, since full_ and the pending state are not reset at its start.
class Reader {
 public:
  std::vector<ParsedOrder> read(std::string_view raw) {
    // Must live through the loop: `rest` and the lines handed on are views into it.
    const std::string text = clean_text(raw);
    std::string_view rest = text;
    while (!full_) {
      const auto nl = rest.find('\n');
      // With no newline left, substr takes the whole remainder, so a last line without a break is
      // read before the loop ends.
      line(trim(rest.substr(0, nl)));
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    // The last order usually has no separator after it, so the end of the text closes it.
    finish();
    // A member is not moved from implicitly on return; without std::move the list would be copied.
    return std::move(orders_);
  }

 private:
  void line(std::string_view t) {
    if (t.empty()) {
      // An empty line ends both the wait for a value and a remark in progress.
      pending_.reset(), continuation_.reset();
      return;
    }
    if (is_separator_line(t)) {
      finish();
      pending_.reset(), continuation_.reset();
      return;
    }
    // Rows are tried first. One without a known label goes on as an ordinary line, so it can still
    // be an awaited value or part of a remark.
    if (t.find('\t') != std::string_view::npos && cells(t)) return;
    if (const auto end = label_end(t)) {
      const auto label = trim(t.substr(0, *end));
      if (const auto f = find_label(label, true)) {
        // Cleared before apply, which may itself open a new remark by setting continuation_.
        pending_.reset(), continuation_.reset();
        // An empty value leaves the label waiting: "Cidade:" followed by a line "Santos" gives the
        // city.
        if (!apply(*f, label, t.substr(*end + 1))) pending_ = {*f, std::string(label)};
        return;
      }
      // An unknown label is skipped, unless it is part of a remark being read.
      if (continuation_) append_remark(*continuation_, t);
      // This line stands where the awaited value should be, so the waiting label is given up.
      pending_.reset();
      return;
    }
    if (pending_) {
      const auto [f, label] = std::move(*pending_);
      // Moving the value out leaves the optional engaged; without the reset, the next line would
      // be taken as a value too.
      pending_.reset();
      apply(f, label, t);
      return;
    }
    // Reached by plain lines. With no remark open they are ignored.
    if (continuation_) append_remark(*continuation_, t);
  }

  // A row copied from a table: cells split by tabs, each a label followed by its value's cell,
  // or one "Label: value" cell. False when no cell holds a known label.
  bool cells(std::string_view t) {
    std::vector<std::string_view> c;
    for (std::size_t start = 0;;) {
      const auto tab = t.find('\t', start);
      c.push_back(trim(t.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start)));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    bool any = false;
    for (std::size_t i = 0; i < c.size(); ++i) {
      // Demands text after the colon. A cell that is just "CEP:" is left to the code below, which
      // takes the value from the next cell.
      if (const auto end = label_end(c[i]); end && *end + 1 < c[i].size()) {
        const auto label = trim(c[i].substr(0, *end));
        if (const auto f = find_label(label, true)) {
          settle_before_field(any);
          apply(*f, label, c[i].substr(*end + 1));
          continue;
        }
      }
      auto label = c[i];
      if (!label.empty() && label.back() == ':') label = trim(label.substr(0, label.size() - 1));
      if (label.empty() || label.size() > kMaxLabelBytes) continue;
      if (const auto f = find_label(label, true)) {
        settle_before_field(any);
        // A label in the last cell gets an empty value, which apply ignores; rows do not wait for
        // a value on the next line.
        apply(*f, label, i + 1 < c.size() ? c[i + 1] : std::string_view());
        // Skips the value's cell, so a value that reads like a label is not taken for one. In
        // "Cidade", "Santos", "UF", "SP" the labels are cells 0 and 2.
        ++i;
      }
    }
    return any;
  }

  void settle_before_field(bool& any) {
    // Runs once per row, before its first known field, so a row without one leaves the waiting
    // label alone. Later fields do not clear a remark opened in the same row, which following
    // lines may continue.
    if (!any) pending_.reset(), continuation_.reset();
    any = true;
  }

  void append_remark(Field f, std::string_view t) {
    // Called with just two fields: what is not the observation is the description.
    auto& remark = f == Field::observation ? draft_.observation : draft_.description;
    if (!remark.empty()) remark += '\n';
    remark += collapse(t);
  }

  void problem(std::string message) {
    if (draft_.problems.size() < kMaxProblems)
      draft_.problems.push_back(std::move(message));
    else
      ++draft_.moreProblems;
  }

  void set(Field f, std::string_view label, std::string value) {
    // The first value wins. Values arrive in normal form, so "R$ 1.500" and "1500,00" agree; one
    // that differs is reported once and dropped. "UF" and "Cidade/UF" share the state's slot and
    // are compared in the same way.
    auto& s = draft_.slots[static_cast<std::size_t>(f)];
    if (!s.set) {
      s.value = std::move(value), s.set = true;
    } else if (s.value != value && !s.conflict) {
      s.conflict = true;
      problem(quote(label) + " aparece duas vezes com valores diferentes");
    }
  }

  // False when the value is empty (the label may then have its value on the next line).
  bool apply(Field f, std::string_view label, std::string_view raw) {
    std::string value = collapse(raw);
    if (value.empty()) return false;
    if (f == Field::identifier) {
      const auto& id = draft_.slots[static_cast<std::size_t>(Field::identifier)];
      // Repeating the same identifier stays in the same order. finish() replaces draft_, so the
      // marking of content below has to come after it.
      if (id.set && id.value != value) finish();  // the next order starts at its identifier
    }
    draft_.hasContent = true;
    const std::string folded = fold(value, '?');
    switch (f) {
      case Field::observation:
      case Field::description:
        append_remark(f, value);
        continuation_ = f;
        return true;
      case Field::customerPhone:
        // Phones are compared as written, apart from blanks, so one number in two notations counts
        // as two.
        if (draft_.phoneSet.insert(value).second) draft_.phones.push_back(std::move(value));
        return true;
      case Field::receiveDate:
      case Field::inspectionDate:
        if (auto d = parse_date_value(folded)) {
          set(f, label, iso(d->date));
          // A time written beside the visit date fills the time field, and contradicts a different
          // "Horário". A time beside the receive date is dropped.
          if (f == Field::inspectionDate && !d->time.empty()) set(Field::inspectionTime, label, d->time);
        } else {
          problem("Data inválida em " + quote(label) + ": " + quote(value) + " (use dd/mm/aaaa)");
        }
        return true;
      case Field::deadline: {
        int days = 0;
        // A date is tried before a number of days. Days are stored as "+10" and resolved in
        // complete(), because the receive date may come on a later line.
        if (auto d = parse_date_value(folded)) {
          set(f, label, iso(d->date));
        } else if (const auto r = parse_days_value(folded, days); r == DaysResult::days) {
          set(f, label, "+" + std::to_string(days));
          draft_.deadlineLabel = label;
        } else if (r == DaysResult::working_days) {
          problem("Prazo em dias úteis não é aceito em " + quote(label) + ": informe a data (dd/mm/aaaa)");
        } else {
          problem("Prazo inválido em " + quote(label) + ": " + quote(value) + " (use dd/mm/aaaa ou um número de dias)");
        }
        return true;
      }
      case Field::inspectionTime:
        if (auto t = parse_time_value(folded))
          set(f, label, *t);
        else
          problem("Horário inválido em " + quote(label) + ": " + quote(value) + " (use HH:mm)");
        return true;
      case Field::referenceMonth:
        if (auto m = parse_month_value(folded))
          set(f, label, *m);
        else
          problem("Mês de referência inválido em " + quote(label) + ": " + quote(value) + " (use mm/aaaa)");
        return true;
      case Field::value:
      case Field::offsetValue:
      case Field::totalValue:
        if (auto m = parse_money_value(folded))
          set(f, label, *m);
        else
          problem("Valor inválido em " + quote(label) + ": " + quote(value) + " (use 1.500,00)");
        return true;
      case Field::zipCode:
        if (auto z = parse_zip_value(folded))
          set(f, label, *z);
        else
          problem("CEP inválido em " + quote(label) + ": " + quote(value) + " (use 00000-000)");
        return true;
      case Field::state:
        if (auto s = parse_state_value(folded))
          set(f, label, *s);
        else
          problem("UF inválida em " + quote(label) + ": " + quote(value) + " (use a sigla, como SP)");
        return true;
      case Field::cityState:
        // Gets the unfolded value, so the city keeps its accents.
        if (auto cs = parse_city_state_value(value)) {
          // Empty parts are not set, so they cannot clash with a separate city or state line:
          // "/SP" gives just the state.
          if (!cs->first.empty()) set(Field::city, label, cs->first);
          if (!cs->second.empty()) set(Field::state, label, cs->second);
        } else {
          problem("UF inválida em " + quote(label) + ": " + quote(value) + " (use Cidade/UF, como Santos/SP)");
        }
        return true;
      case Field::latitude:
      case Field::longitude:
        if (auto c = parse_coordinate_value(folded, f == Field::latitude ? 90 : 180))
          set(f, label, *c);
        else
          problem("Coordenada inválida em " + quote(label) + ": " + quote(value) + " (use -23.550520)");
        return true;
      case Field::typology:
        // Gets the unfolded value as well, since folding would strip accents from the code.
        if (auto c = parse_typology_value(value))
          set(f, label, *c);
        else
          problem("Tipologia inválida em " + quote(label) + ": " + quote(value) + " (um código de até 20 caracteres)");
        return true;
      // The remaining fields are free text, kept as written except for collapsed blanks.
      default:
        set(f, label, std::move(value));
        return true;
    }
  }

  void finish() {
    // A draft without content gives no order, so leading, trailing or doubled separators are
    // harmless.
    if (draft_.hasContent && !full_) {
      const int position = static_cast<int>(orders_.size()) + 1;
      if (orders_.size() < kMaxOrdersPerText) {
        orders_.push_back(complete(std::move(draft_), position));
      } else {
        // The first order over the limit becomes an entry that carries just the error, and full_
        // then stops the reading loop. The result thus holds at most kMaxOrdersPerText + 1
        // entries.
        ParsedOrder refused;
        refused.position = position;
        refused.errors.push_back(import_order_label(refused) + ": O texto passa do limite de " +
                                 std::to_string(kMaxOrdersPerText) +
                                 " OS; esta e as seguintes não foram lidas. Importe-as em outro texto");
        orders_.push_back(std::move(refused));
        full_ = true;
      }
    }
    // Needed after the move above, and it also gives the next order a clean start.
    draft_ = Draft{};
  }

  static ParsedOrder complete(Draft d, int position) {
    // Returns a reference into this function's own draft; fields that were not given read as empty
    // strings.
    auto get = [&](Field f) -> std::string& { return d.slots[static_cast<std::size_t>(f)].value; };
    ParsedOrder o;
    o.position = position;
    o.identifierNumber = get(Field::identifier);
    o.number = get(Field::number);
    o.referenceMonth = get(Field::referenceMonth);
    o.typologyCode = get(Field::typology);
    o.customer = get(Field::customer);
    o.customerDocument = get(Field::customerDocument);
    o.customerEmail = get(Field::customerEmail);
    o.property = get(Field::property);
    auto& a = o.customerAddress;
    a.addressLine1 = get(Field::addressLine1);
    a.number = get(Field::addressNumber);
    a.addressLine2 = get(Field::addressLine2);
    a.neighborhood = get(Field::neighborhood);
    a.city = get(Field::city);
    a.state = get(Field::state);
    a.zipCode = get(Field::zipCode);
    o.latitude = get(Field::latitude);
    o.longitude = get(Field::longitude);
    o.contact = {get(Field::contactName), get(Field::contactPhone), get(Field::contactEmail)};
    o.receiveDate = get(Field::receiveDate);
    o.inspectionDate = get(Field::inspectionDate);
    o.inspectionTime = get(Field::inspectionTime);
    // A visit date alone makes the visit scheduled; a time without a date does not.
    if (!o.inspectionDate.empty()) o.inspectionStatus = "agendada";
    o.value = get(Field::value);
    o.offsetValue = get(Field::offsetValue);
    o.totalValue = get(Field::totalValue);
    o.description = std::move(d.description);
    o.observation = std::move(d.observation);

    std::vector<std::string> problems;
    // Comes before the other messages and does not stop them: the order is returned with what was
    // read.
    if (o.identifierNumber.empty())
      problems.push_back("Identificador da OS não encontrado (informe a linha \"OS: número\")");
    for (auto& p : d.problems) problems.push_back(std::move(p));

    const auto& deadline = get(Field::deadline);
    // "+" marks a deadline in days; a deadline stored as a date begins with a digit.
    if (!deadline.empty() && deadline[0] == '+') {
      if (o.receiveDate.empty()) {
        problems.push_back("Prazo em dias em " + quote(d.deadlineLabel) + " precisa da data de recebimento");
      } else {
        // The fixed positions hold because receiveDate is either empty or written by iso().
        const Ymd r{std::stoi(o.receiveDate.substr(0, 4)), std::stoi(o.receiveDate.substr(5, 2)),
                    std::stoi(o.receiveDate.substr(8, 2))};
        // Going through day numbers carries over months and leap years: 2024-02-25 with "+10"
        // gives 2024-03-06. The receive date itself is day 0.
        const auto due = civil_from_days(days_from_civil(r) + std::stoi(deadline.substr(1)));
        if (valid_ymd(due))
          o.deadline = iso(due);
        else
          problems.push_back("Prazo em dias em " + quote(d.deadlineLabel) + " passa do ano 2199");
      }
    } else {
      o.deadline = deadline;
    }

    // With seven problems found while reading, five are listed and this line says "Mais 2".
    if (d.moreProblems > 0) problems.push_back("Mais " + std::to_string(d.moreProblems) + " problema(s) nesta OS");

    if (!d.phones.empty()) {
      // The order has one phone field: the first phone fills it, and the others are added to the
      // observation so that they are not lost.
      o.customerPhone = d.phones.front();
      if (d.phones.size() > 1) {
        std::string others = "Outros telefones: ";
        for (std::size_t i = 1; i < d.phones.size(); ++i) others += (i > 1 ? "; " : "") + d.phones[i];
        if (!o.observation.empty()) o.observation += '\n';
        o.observation += others;
      }
    }

    // Made after the identifier is filled in, so that the messages can show it.
    const auto label = import_order_label(o);
    for (auto& p : problems) o.errors.push_back(label + ": " + p);
    return o;
  }

  // The order being read; finish() moves it out and starts a new one.
  Draft draft_;
  std::vector<ParsedOrder> orders_;
  bool full_ = false;                                     // kMaxOrdersPerText reached
  std::optional<std::pair<Field, std::string>> pending_;  // a label whose value is on the next line
  std::optional<Field> continuation_;                     // the remark that plain lines continue
};

}  // namespace

// A new Reader for each call, so no state passes from one text to the next.
std::vector<ParsedOrder> parse_import_text(std::string_view text) { return Reader().read(text); }

// Settles the encoding for the bytes as a whole, unlike clean_text, which chooses byte by byte.
// With a byte-order mark, or when the whole input is valid, it is UTF-8; otherwise one invalid
// byte makes it all Windows-1252. The mark is removed, and line breaks and control characters are
// left alone.
std::string decode_import_bytes(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const bool marked = bytes.substr(0, kBom.size()) == kBom;
  if (marked) bytes.remove_prefix(kBom.size());
  bool valid = true;
  for (std::size_t i = 0; i < bytes.size() && valid;) {
    char32_t c;
    const auto n = decode_utf8(bytes, i, c);
    // The first invalid sequence ends the loop through its condition, so a length of 0 cannot make
    // it spin.
    valid = n != 0;
    i += n;
  }
  if (valid) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    // Without a mark, decoding is skipped even for bytes that would form valid UTF-8, so the text
    // is read in one encoding throughout.
    std::size_t n = marked ? decode_utf8(bytes, i, c) : 0;
    if (n == 0) {
      // Marked text is UTF-8 by its own statement, so a bad byte becomes U+FFFD instead of being
      // read as a Windows-1252 character.
      c = marked ? 0xFFFD : cp1252_char(static_cast<unsigned char>(bytes[i]));
      n = 1;
    }
    put_utf8(out, c);
    i += n;
  }
  return out;
}

// Gives "OS 3 (1234)", or "OS 3" when no identifier was read, as in the entry for orders over the
// limit. A long identifier is cut to 40 characters.
std::string import_order_label(const ParsedOrder& order) {
  std::string label = "OS " + std::to_string(order.position);
  if (!order.identifierNumber.empty()) label += " (" + shorten(order.identifierNumber) + ")";
  return label;
}

}  // namespace tarvo
