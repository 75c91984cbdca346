/*
 * Finds the field that a label of the import text names. Both the known labels and the one being
 * looked up pass through canonical_label, which reduces spelling variants to one key, so a lookup
 * is a single exact match in a hash table. The table is built from label_sets on the first lookup
 * and then shared by later ones. A change to the reduction therefore acts on both sides at once,
 * and may make labels of two fields collide.
 */
#include "domain/import/labels.hpp"

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "domain/import/text.hpp"

namespace tarvo::importing {
namespace {

// Words of a label with one spelling each: "Nº", "No." and "Número" are all "numero".
std::string_view canonical_word(std::string_view w) {
  // Keys are lower case and without accents, because words are looked up after folding. A word
  // that is not listed stands for itself. The values are literals, so the returned view outlives
  // the call unless it is w itself.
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
  const auto it = kWords.find(w);
  return it == kWords.end() ? w : it->second;
}

// Dropping these makes "Nº da OS" and "Nº OS" the same key, "numero os". "os" must stay out of
// this list: without it "Nº OS" would shrink to "numero", which is the key of the address number,
// and building the table would throw.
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
  // Counts nested parentheses; one that is never closed drops the rest of the label. Outside them,
  // dashes, apostrophes and points vanish and join their neighbours, while other signs become a
  // blank. So "Cidade/UF" gives "cidade uf" but "Cidade-UF" gives "cidadeuf", which is why the
  // table lists both.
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
      plain += ' ';
    }
  }
  // These views point into plain or into the static word table, so plain must stay unchanged until
  // the words are joined.
  std::vector<std::string_view> words;
  std::string_view rest = plain;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const auto w = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    // The stop-word test sees the word as written, before its synonym replaces it.
    if (!is_stop_word(w)) words.push_back(canonical_word(w));
  }
  // Only one number goes, and only when another word remains: "Telefone 2" becomes "telefone",
  // while a label that is just "2" keeps it. The size test also keeps back() away from an empty
  // list.
  if (drop_final_number && words.size() > 1 && words.back().find_first_not_of("0123456789") == std::string_view::npos)
    words.pop_back();
  std::string out;
  for (const auto w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  // A label made only of stop words or parenthesised text ends as "", which matches no entry of
  // the table.
  return out;
}

// The views refer to string literals, so they stay valid for the whole run.
struct LabelSet {
  Field field;
  std::vector<std::string_view> labels;
};

// As an appraiser sees them; docs/import-format.md lists the same.
const std::vector<LabelSet>& label_sets() {
  // Spellings that reduce to the same key may repeat within one field, as "E-mail" and "Email" do,
  // but not across fields. Word order counts: "Nº OS" and "OS nº" are separate keys. Bare words
  // belong to one field by choice: "Número" is the address number, "Data" the date of receipt and
  // "Valor" the fee.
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
  // Built once, on first use. If the build throws, the static stays uninitialised and the next
  // call tries again, so a clash shows itself at any lookup, whatever its label.
  static const auto kTable = [] {
    std::unordered_map<std::string, Field> t;
    for (const auto& set : label_sets())
      for (const auto label : set.labels) {
        // Known labels keep a final number, since the drop is meant for labels read from a text.
        // emplace leaves an existing entry as it was, so a repeat can be compared with the field
        // that claimed the key first.
        const auto [it, added] = t.emplace(canonical_label(label, false), set.field);
        // Two fields under one spelling would make the table depend on its own order.
        if (!added && it->second != set.field) throw std::logic_error("import label claimed twice: " + it->first);
      }
    return t;
  }();
  return kTable;
}

}  // namespace

// "Vlr. do Serviço (R$)" loses its point and parentheses, "vlr" becomes "valor" and "do" is
// dropped; the key "valor servico" is that of "Valor do serviço", so the result is Field::value.
// An unknown label is no error here: the caller gets nullopt and decides.
std::optional<Field> find_label(std::string_view label, bool drop_final_number) {
  const auto& t = label_table();
  const auto it = t.find(canonical_label(label, drop_final_number));
  if (it == t.end()) return std::nullopt;
  return it->second;
}

}  // namespace tarvo::importing
