// Reading the bank's order texts: fields, several orders per text, value forms and the
// messages of refused orders.
#include "domain/import/import_parser.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <tuple>

#include "../../fuzz/import_parser_checks.hpp"
#include "source_files.hpp"

namespace tarvo {
namespace {

using Fields = std::map<std::string, std::string>;

// The fields an order holds, by their names in the service-order record; empty ones left out.
Fields fields_of(const ParsedOrder& o) {
  // Every value is listed under a flat name, with a prefix for the address and the contact. A
  // field added to ParsedOrder must be added here too, or the tests would not notice a wrong value
  // in it.
  const auto& a = o.customerAddress;
  Fields all = {{"identifierNumber", o.identifierNumber},
                {"number", o.number},
                {"referenceMonth", o.referenceMonth},
                {"typologyCode", o.typologyCode},
                {"customer", o.customer},
                {"customerDocument", o.customerDocument},
                {"customerPhone", o.customerPhone},
                {"customerEmail", o.customerEmail},
                {"property", o.property},
                {"address.addressLine1", a.addressLine1},
                {"address.number", a.number},
                {"address.addressLine2", a.addressLine2},
                {"address.neighborhood", a.neighborhood},
                {"address.city", a.city},
                {"address.state", a.state},
                {"address.zipCode", a.zipCode},
                {"contact.name", o.contact.name},
                {"contact.phone", o.contact.phone},
                {"contact.email", o.contact.email},
                {"receiveDate", o.receiveDate},
                {"deadline", o.deadline},
                {"inspectionDate", o.inspectionDate},
                {"inspectionTime", o.inspectionTime},
                {"inspectionStatus", o.inspectionStatus},
                {"value", o.value},
                {"offsetValue", o.offsetValue},
                {"totalValue", o.totalValue},
                {"latitude", o.latitude},
                {"longitude", o.longitude},
                {"observation", o.observation},
                {"description", o.description}};
  // Dropping empty values lets an expected result list just what was read. It also makes the
  // comparison strict both ways: a field filled by mistake appears as an extra entry and fails the
  // test.
  Fields set;
  for (auto& [k, v] : all)
    if (!v.empty()) set.emplace(k, v);
  return set;
}

// What one order should give. A refused order can have both parts filled, since values that were
// read correctly stay beside the messages about the others.
struct Expected {
  // Values in their normalised form: dates as YYYY-MM-DD, months as YYYY-MM, times as HH:MM and
  // money with a point and two decimals.
  Fields fields;
  // The complete messages in the order they are reported; empty for an order that is accepted.
  std::vector<std::string> errors;
};

struct TextCase {
  const char* name;
  std::string text;
  // One entry for each order in text order. An empty list means that nothing in the text was taken
  // for an order.
  std::vector<Expected> orders;
};

// Compares a whole parse with the expected orders, then runs the checks shared with the fuzzer on
// the same text, so each table row also tests the general rules of the parser.
void expect_reads(const TextCase& c) {
  SCOPED_TRACE(c.name);
  const auto orders = parse_import_text(c.text);
  // A fatal assertion leaves this helper at once, which keeps the loop below from indexing past
  // the shorter list.
  ASSERT_EQ(orders.size(), c.orders.size());
  for (std::size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE("order " + std::to_string(i + 1));
    // Positions count from 1 and include refused orders, because the messages name an order by
    // this number.
    EXPECT_EQ(orders[i].position, static_cast<int>(i) + 1);
    EXPECT_EQ(fields_of(orders[i]), c.orders[i].fields);
    EXPECT_EQ(orders[i].errors, c.orders[i].errors);
  }
  // An empty string means that the shared checks found nothing wrong; otherwise the text describes
  // the problem.
  EXPECT_EQ(import_checks::check_text(c.text), "");
}

// A separator line or a different identifier ends an order. Repeating the same identifier does
// not, so "OS: 2" followed by "Número da OS: 2" remains one order. Labels match whatever their
// case or accents, and an unknown label is skipped, except inside remarks, where its line is kept
// as part of the text.
TEST(ImportText, ReadsRealisticTexts) {
  // Some results need working out. Ten days after 25/02/2024 is 2024-03-06, because that February
  // has 29 days. Of four phones the first goes to the customer, the third repeats it and is
  // dropped, and the other two are joined to the remarks. A label with nothing after it takes the
  // next line, but a blank line there leaves the field empty. "Cidade/UF: Brasília" is accepted
  // without a state, and "1500.00" agrees with "1.500,00" because normalised values are compared.
  const std::vector<TextCase> cases = {
      {"one order as the bank sends it",
       "ORDEM DE SERVIÇO - CAIXA\n"
       "\n"
       "Número da OS: 8041.2024.0001234\n"
       "Referência: 2024/03-0077\n"
       "Tipologia: A413 - Avaliação de imóvel urbano\n"
       "Data de recebimento: 05/03/2024\n"
       "Prazo: 15/03/2024\n"
       "Mês de referência: 03/2024\n"
       "\n"
       "Proponente: Maria da Conceição Souza\n"
       "CPF: 123.456.789-09\n"
       "Telefone: (11) 3333-4444\n"
       "E-mail: maria.souza@example.com.br\n"
       "Imóvel: Apartamento residencial, 2 dormitórios\n"
       "Endereço: Rua das Palmeiras\n"
       "Número: 120\n"
       "Complemento: Apto 34, Bloco B\n"
       "Bairro: Jardim Paulista\n"
       "Cidade: São Paulo\n"
       "UF: SP\n"
       "CEP: 01415-000\n"
       "Contato: Síndico Paulo\n"
       "Telefone do contato: (11) 97777-0000\n"
       "Vistoria agendada: 12/03/2024 às 14h30\n"
       "Honorários: R$ 1.500,00\n"
       "Deslocamento: R$ 250,50\n"
       "Descrição: Avaliação para financiamento habitacional.\n",
       {{{{"identifierNumber", "8041.2024.0001234"},
          {"number", "2024/03-0077"},
          {"typologyCode", "A413"},
          {"receiveDate", "2024-03-05"},
          {"deadline", "2024-03-15"},
          {"referenceMonth", "2024-03"},
          {"customer", "Maria da Conceição Souza"},
          {"customerDocument", "123.456.789-09"},
          {"customerPhone", "(11) 3333-4444"},
          {"customerEmail", "maria.souza@example.com.br"},
          {"property", "Apartamento residencial, 2 dormitórios"},
          {"address.addressLine1", "Rua das Palmeiras"},
          {"address.number", "120"},
          {"address.addressLine2", "Apto 34, Bloco B"},
          {"address.neighborhood", "Jardim Paulista"},
          {"address.city", "São Paulo"},
          {"address.state", "SP"},
          {"address.zipCode", "01415-000"},
          {"contact.name", "Síndico Paulo"},
          {"contact.phone", "(11) 97777-0000"},
          {"inspectionDate", "2024-03-12"},
          {"inspectionTime", "14:30"},
          {"inspectionStatus", "agendada"},
          {"value", "1500.00"},
          {"offsetValue", "250.50"},
          {"description", "Avaliação para financiamento habitacional."}},
         {}}}},
      {"three orders, two kinds of separator line",
       "OS: 1001\nCliente: João\nHonorários: 1500.00\n"
       "==========\n"
       "OS: 1002\nCliente: Ana\nValor: 1.200,00\n"
       "- - - - -\n"
       "OS: 1003\nCliente: Carlos\n"
       "-----\n",  // a closing separator adds no order
       {{{{"identifierNumber", "1001"}, {"customer", "João"}, {"value", "1500.00"}}, {}},
        {{{"identifierNumber", "1002"}, {"customer", "Ana"}, {"value", "1200.00"}}, {}},
        {{{"identifierNumber", "1003"}, {"customer", "Carlos"}}, {}}}},
      {"three orders written in three styles (the example of docs/import-format.md)",
       "OS: 1001\nCliente: João Pereira\nCidade/UF: Santos/SP\nHonorários: 1500.00\n"
       "Data de recebimento: 2024-03-01\nPrazo: 10 dias\n"
       "==========\n"
       "NUMERO DA OS: 1002\nNOME DO CLIENTE: ANA LIMA\nMUNICIPIO: CAMPINAS\nESTADO: SAO PAULO\nVALOR: 1.200,00\n"
       "DATA: 02/03/2024\nVISTORIA AGENDADA: 06/03/2024 AS 14H30\n"
       "----------\n"
       "OS\t1003\tCliente\tCarlos Souza\nCEP\t11010000\tTipologia\tB438\nMês de referência: março/2024\n"
       "Valor total: R$ 1.850\n",
       {{{{"identifierNumber", "1001"},
          {"customer", "João Pereira"},
          {"address.city", "Santos"},
          {"address.state", "SP"},
          {"value", "1500.00"},
          {"receiveDate", "2024-03-01"},
          {"deadline", "2024-03-11"}},
         {}},
        {{{"identifierNumber", "1002"},
          {"customer", "ANA LIMA"},
          {"address.city", "CAMPINAS"},
          {"address.state", "SP"},
          {"value", "1200.00"},
          {"receiveDate", "2024-03-02"},
          {"inspectionDate", "2024-03-06"},
          {"inspectionTime", "14:30"},
          {"inspectionStatus", "agendada"}},
         {}},
        {{{"identifierNumber", "1003"},
          {"customer", "Carlos Souza"},
          {"address.zipCode", "11010-000"},
          {"typologyCode", "B438"},
          {"referenceMonth", "2024-03"},
          {"totalValue", "1850.00"}},
         {}}}},
      {"a new identifier starts a new order without a separator",
       "OS: 1\nCliente: A\n\nOS: 2\nCliente: B\nNúmero da OS: 2\n",
       {{{{"identifierNumber", "1"}, {"customer", "A"}}, {}}, {{{"identifierNumber", "2"}, {"customer", "B"}}, {}}}},
      {"CRLF, a byte-order mark, labels in capitals without accents",
       "\xEF\xBB\xBFNUMERO DA OS: 77\r\nNOME DO CLIENTE: JOSE\r\nHONORARIOS: 1500,00\r\nMUNICIPIO: SAO PAULO\r\n"
       "data de recebimento: 01/02/2024\r\n",
       {{{{"identifierNumber", "77"},
          {"customer", "JOSE"},
          {"value", "1500.00"},
          {"address.city", "SAO PAULO"},
          {"receiveDate", "2024-02-01"}},
         {}}}},
      {"old Mac line ends, ordinal marks and decomposed accents in labels",
       "N\xC2\xBA OS: 5\rHonora\xCC\x81rios: 10\rN\xC2\xB0: 12\r",
       {{{{"identifierNumber", "5"}, {"value", "10.00"}, {"address.number", "12"}}, {}}}},
      {"unknown labels and loose lines are skipped",
       "Agência: 0123\nOS: 9\nMatrícula do imóvel: 44.556\nhttps://banco.example/os/9\nCliente: Rui\n"
       "Texto sem rótulo\n14:30\n",
       {{{{"identifierNumber", "9"}, {"customer", "Rui"}}, {}}}},
      {"a row copied from a table: tab between label and value",
       "OS\t9001\tCliente\tPedro Alves\nCPF/CNPJ\t12.345.678/0001-90\tComplemento\t\tBairro\tCentro\n"
       "Valor (R$):\t2.000,00\tUF: RJ\n",
       {{{{"identifierNumber", "9001"},
          {"customer", "Pedro Alves"},
          {"customerDocument", "12.345.678/0001-90"},
          {"address.neighborhood", "Centro"},
          {"value", "2000.00"},
          {"address.state", "RJ"}},
         {}}}},
      {"a value on the line after its label",
       "OS:\n2024-XYZ-9\nCliente:\n\nCEP: 11010000\n",  // a blank line leaves the customer out
       {{{{"identifierNumber", "2024-XYZ-9"}, {"address.zipCode", "11010-000"}}, {}}}},
      {"remarks run over lines until a blank line or a known label",
       "OS: 4\nObservações: Chaves com o porteiro.\nLigar antes: o portão é azul.\nCliente: Lia\n"
       "Obs.: Cão bravo.\nDescrição: Casa térrea.\nsegunda linha\n\nterceira linha fica de fora\n",
       {{{{"identifierNumber", "4"},
          {"customer", "Lia"},
          {"observation", "Chaves com o porteiro.\nLigar antes: o portão é azul.\nCão bravo."},
          {"description", "Casa térrea.\nsegunda linha"}},
         {}}}},
      {"several phones: the first is the customer's, the rest are kept in the remarks",
       "OS: 8\nTelefone: (11) 3333-4444\nCelular: (11) 98888-7777\nTelefone 2: (11) 3333-4444\nWhatsApp: 11 "
       "95555-1111\n"
       "Observações: Preferência pela manhã.\n",
       {{{{"identifierNumber", "8"},
          {"customerPhone", "(11) 3333-4444"},
          {"observation", "Preferência pela manhã.\nOutros telefones: (11) 98888-7777; 11 95555-1111"}},
         {}}}},
      {"deadline in calendar days after the receive date, in any order of lines",
       "Prazo (dias): 10\nOS: 6\nRecebimento: 25/02/2024\n",
       {{{{"identifierNumber", "6"}, {"receiveDate", "2024-02-25"}, {"deadline", "2024-03-06"}}, {}}}},
      {"city and state together, and a state by its name",
       "OS: 1\nCidade/UF: Mogi das Cruzes/SP\n---\nOS: 2\nMunicípio - UF: Rio de Janeiro - RJ\n---\n"
       "OS: 3\nCidade: Embu-Guaçu\nEstado: São Paulo\n---\nOS: 4\nCidade/UF: Brasília\n",
       {{{{"identifierNumber", "1"}, {"address.city", "Mogi das Cruzes"}, {"address.state", "SP"}}, {}},
        {{{"identifierNumber", "2"}, {"address.city", "Rio de Janeiro"}, {"address.state", "RJ"}}, {}},
        {{{"identifierNumber", "3"}, {"address.city", "Embu-Guaçu"}, {"address.state", "SP"}}, {}},
        {{{"identifierNumber", "4"}, {"address.city", "Brasília"}}, {}}}},
      {"the same value twice is no conflict",
       "OS: 7\nCliente: Rita\nNome do cliente: Rita\nHonorários: 1.500,00\nValor: 1500.00\n",
       {{{{"identifierNumber", "7"}, {"customer", "Rita"}, {"value", "1500.00"}}, {}}}},
      {"nothing that looks like an order", "Bom dia,\nsegue a OS em anexo.\n-----\n\n", {}},
      {"an empty text", "", {}},
  };
  for (const auto& c : cases) expect_reads(c);
}

// A bad value refuses its own order and leaves its neighbours accepted. The bad field stays empty
// while the good ones are kept. Messages start with the order's position, followed by its
// identifier in brackets when there is one: "OS 1 (10)" against "OS 2".
TEST(ImportText, RefusesOrdersWithMessagesNamingThem) {
  // Limits traced here: seven days after 24/12/2199 is the last day accepted, and one day later
  // falls in 2200. With seven bad values, five are reported and the sixth line counts the other
  // two. A quoted value of 60 digits is cut to 40 and an ellipsis. Of the customers Ana, Bruno and
  // Carla the first is kept, and the conflict is reported once, not for each further value. A
  // deadline in days also fails when no receive date is given.
  const std::vector<TextCase> cases = {
      {"an order without identifier is named by its position",
       "OS: 1\nCliente: A\n---\nCliente: B\nHonorários: 100,00\n---\nOS: 3\n",
       {{{{"identifierNumber", "1"}, {"customer", "A"}}, {}},
        {{{"customer", "B"}, {"value", "100.00"}},
         {"OS 2: Identificador da OS não encontrado (informe a linha \"OS: número\")"}},
        {{{"identifierNumber", "3"}}, {}}}},
      {"bad dates and money refuse only their own order",
       "OS: 10\nPrazo: 31/02/2024\nHonorários: 1,5,0\n---\nOS: 11\nData: 29/02/2024\nValor: 1.500\n",
       {{{{"identifierNumber", "10"}},
         {"OS 1 (10): Prazo inválido em \"Prazo\": \"31/02/2024\" (use dd/mm/aaaa ou um número de dias)",
          "OS 1 (10): Valor inválido em \"Honorários\": \"1,5,0\" (use 1.500,00)"}},
        {{{"identifierNumber", "11"}, {"receiveDate", "2024-02-29"}, {"value", "1500.00"}}, {}}}},
      {"address values out of form",
       "OS: 12\nCEP: 1234-567\nUF: XX\nCidade/UF: Santos/ZZ\nLatitude: -91.0\nTipologia: "
       "ABCDEFGHIJKLMNOPQRSTU\n",
       {{{{"identifierNumber", "12"}},
         {"OS 1 (12): CEP inválido em \"CEP\": \"1234-567\" (use 00000-000)",
          "OS 1 (12): UF inválida em \"UF\": \"XX\" (use a sigla, como SP)",
          "OS 1 (12): UF inválida em \"Cidade/UF\": \"Santos/ZZ\" (use Cidade/UF, como Santos/SP)",
          "OS 1 (12): Coordenada inválida em \"Latitude\": \"-91.0\" (use -23.550520)",
          "OS 1 (12): Tipologia inválida em \"Tipologia\": \"ABCDEFGHIJKLMNOPQRSTU\" (um código de até 20 "
          "caracteres)"}}}},
      {"a deadline in days needs a receive date, and working days are refused",
       "OS: 13\nPrazo: 10 dias\n---\nOS: 14\nData: 01/03/2024\nPrazo: 5 dias úteis\n",
       {{{{"identifierNumber", "13"}}, {"OS 1 (13): Prazo em dias em \"Prazo\" precisa da data de recebimento"}},
        {{{"identifierNumber", "14"}, {"receiveDate", "2024-03-01"}},
         {"OS 2 (14): Prazo em dias úteis não é aceito em \"Prazo\": informe a data (dd/mm/aaaa)"}}}},
      {"a deadline in days past the last year a date may have",
       "OS: 19\nData: 25/12/2199\nPrazo: 7 dias\n---\nOS: 20\nData: 24/12/2199\nPrazo: 7 dias\n",
       {{{{"identifierNumber", "19"}, {"receiveDate", "2199-12-25"}},
         {"OS 1 (19): Prazo em dias em \"Prazo\" passa do ano 2199"}},
        {{{"identifierNumber", "20"}, {"receiveDate", "2199-12-24"}, {"deadline", "2199-12-31"}}, {}}}},
      {"one field with two different values (two orders run together)",
       "OS: 15\nCliente: Ana\nCidade: Santos\nCliente: Bruno\nNome: Carla\n",
       {{{{"identifierNumber", "15"}, {"customer", "Ana"}, {"address.city", "Santos"}},
         {"OS 1 (15): \"Cliente\" aparece duas vezes com valores diferentes"}}}},
      {"a visit time that is no time, a month that is no month",
       "OS: 16\nHorário: 25:00\nMês de referência: 13/2024\nCompetência: 2024\n",
       {{{{"identifierNumber", "16"}},
         {"OS 1 (16): Horário inválido em \"Horário\": \"25:00\" (use HH:mm)",
          "OS 1 (16): Mês de referência inválido em \"Mês de referência\": \"13/2024\" (use mm/aaaa)",
          "OS 1 (16): Mês de referência inválido em \"Competência\": \"2024\" (use mm/aaaa)"}}}},
      {"a long list of problems is cut short",
       "OS: 17\nPrazo: x\nData: x\nVistoria: x\nHorário: x\nValor: x\nDeslocamento: x\nTotal: x\n",
       {{{{"identifierNumber", "17"}},
         {"OS 1 (17): Prazo inválido em \"Prazo\": \"x\" (use dd/mm/aaaa ou um número de dias)",
          "OS 1 (17): Data inválida em \"Data\": \"x\" (use dd/mm/aaaa)",
          "OS 1 (17): Data inválida em \"Vistoria\": \"x\" (use dd/mm/aaaa)",
          "OS 1 (17): Horário inválido em \"Horário\": \"x\" (use HH:mm)",
          "OS 1 (17): Valor inválido em \"Valor\": \"x\" (use 1.500,00)", "OS 1 (17): Mais 2 problema(s) nesta OS"}}}},
      {"a long value is quoted short",
       "OS: 18\nValor: " + std::string(60, '9') + "\n",
       {{{{"identifierNumber", "18"}},
         {"OS 1 (18): Valor inválido em \"Valor\": \"" + std::string(40, '9') + "…\" (use 1.500,00)"}}}},
  };
  for (const auto& c : cases) expect_reads(c);
}

// Tests the label table in two parts: labels whose field takes the text as it stands, then labels
// whose field demands a form. The document, phone and e-mail fields belong to the first part, so
// they accept "valor lido" unchanged.
TEST(ImportText, KnowsTheLabelsAnAppraiserSees) {
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"OS", "identifierNumber"},
      {"Nº da OS", "identifierNumber"},
      {"N° OS", "identifierNumber"},
      {"OS nº", "identifierNumber"},
      {"Numero da O.S.", "identifierNumber"},
      {"Identificador", "identifierNumber"},
      {"Ordem de Serviço", "identifierNumber"},
      {"Nº Ref.", "number"},
      {"Referência", "number"},
      {"Cliente", "customer"},
      {"PROPONENTE", "customer"},
      {"Nome do Mutuário", "customer"},
      {"CPF/CNPJ", "customerDocument"},
      {"CNPJ", "customerDocument"},
      {"Tel.", "customerPhone"},
      {"Fone", "customerPhone"},
      {"e-mail", "customerEmail"},
      {"Imóvel", "property"},
      {"Logradouro", "address.addressLine1"},
      {"Rua/Logradouro", "address.addressLine1"},
      {"Compl.", "address.addressLine2"},
      {"Bairro", "address.neighborhood"},
      {"Localidade", "address.city"},
      {"Contato", "contact.name"},
      {"Telefone para contato", "contact.phone"},
      {"Descrição", "description"},
      {"Finalidade", "description"},
      {"Comentários", "observation"},
  };
  for (const auto& [label, field] : labels) {
    // The added first line makes the text a complete order. When the label under test is itself an
    // identifier, "OS: 1" would make "valor lido" a second identifier and start another order, so
    // a customer line is used instead.
    const auto text =
        (field == "identifierNumber" ? "Cliente: x" : "OS: 1") + std::string("\n") + label + ": valor lido\n";
    const auto orders = parse_import_text(text);
    ASSERT_EQ(orders.size(), 1u) << label;
    // fields_of returns a fresh map, so the lookup may insert into it. A label that was not
    // recognised gives an empty string and an ordinary failed comparison, not an exception.
    EXPECT_EQ(fields_of(orders[0])[field], "valor lido") << label;
  }
  // Labels whose values have a form of their own.
  const std::vector<std::tuple<std::string, std::string, std::string>> typed = {
      {"Código da tipologia", "b438", "typologyCode"},
      {"Cód. Tipologia", "A413", "typologyCode"},
      {"Honorário", "1500", "value"},
      {"Valor do serviço", "1500", "value"},
      {"Valor de deslocamento", "1500", "offsetValue"},
      {"Valor total", "1500", "totalValue"},
      {"Data-limite", "2024-03-05", "deadline"},
      {"Vencimento", "05/03/2024", "deadline"},
      {"Emissão", "05/03/2024", "receiveDate"},
      {"Data da visita", "05/03/2024", "inspectionDate"},
      {"Hora da vistoria", "9:00", "inspectionTime"},
      {"Competência", "março de 2024", "referenceMonth"},
      {"CEP do imóvel", "01001-000", "address.zipCode"},
      {"Estado", "sp", "address.state"},
      {"Lat.", "-23.5", "latitude"},
      {"Lng", "-46.6", "longitude"},
  };
  for (const auto& [label, value, field] : typed) {
    const auto orders = parse_import_text("OS: 1\n" + label + ": " + value + "\n");
    ASSERT_EQ(orders.size(), 1u) << label;
    // It is enough here that the right field was filled without an error. The exact conversion of
    // money, dates and months is tested further down.
    EXPECT_FALSE(fields_of(orders[0])[field].empty()) << label;
    EXPECT_TRUE(orders[0].ok()) << label;
  }
}

// Reads one value through the full parser and returns its field. The two bracketed results cannot
// be mistaken for a normalised value, so a wrong order count and a refusal show up in the failed
// comparison itself. An accepted order that lacks the field gives an empty string, which the date
// test uses for a visit without a time.
std::string read_one(const std::string& label, const std::string& value, const std::string& field) {
  const auto orders = parse_import_text("OS: 1\n" + label + ": " + value + "\n");
  if (orders.size() != 1) return "<" + std::to_string(orders.size()) + " orders>";
  if (!orders[0].ok()) return "<refused>";
  return fields_of(orders[0])[field];
}

// Money is compared as text with two decimals, so no rounding can hide a difference.
TEST(ImportText, ReadsMoneyExactly) {
  // A comma before one or two last digits marks the decimals, and so does a point: "0,5" is 0.50
  // and "250.5" is 250.50. A point before exactly three digits groups thousands, so "1.500" is
  // 1500.00. "1,500.00" is readable because its two marks differ. The largest amount here has
  // twelve digits before the decimals, and leading zeros are dropped.
  const std::vector<std::pair<std::string, std::string>> good = {
      {"1.500,00", "1500.00"},
      {"1500,00", "1500.00"},
      {"1500.00", "1500.00"},
      {"R$ 1.500,00", "1500.00"},
      {"R$1.500,00", "1500.00"},
      {"r$ 1500", "1500.00"},
      {"1.500", "1500.00"},
      {"1500", "1500.00"},
      {"0,5", "0.50"},
      {"250.5", "250.50"},
      {"1,500.00", "1500.00"},
      {"1.234.567,89", "1234567.89"},
      {"0", "0.00"},
      {"007,10", "7.10"},
      {"999.999.999.999,99", "999999999999.99"},
      {"0,10", "0.10"},
      {"R$\xC2\xA0"
       "2.000,00",
       "2000.00"},  // a no-break space after R$
  };
  for (const auto& [text, value] : good) EXPECT_EQ(read_one("Honorários", text, "value"), value) << text;
  // "1,500" is refused, since a lone comma before three digits could mean either thousands or
  // decimals. "1.500.00" uses one mark for both jobs, "12.34,00" has a group of two digits, and
  // "1500," and ",50" lack one side. Signs, other currencies and trailing words are refused too,
  // as is an amount with thirteen digits before the decimals.
  for (const char* bad : {"1,500", "1.5.00", "abc", "-100", "1.50000", "12.34,00", "1500,", ",50", "R$", "1.500.00",
                          "1 500,00", "1.000.000.000.000,00", "US$ 10", "1500 reais", "1,00,00", "1.0000"})
    EXPECT_EQ(read_one("Honorários", bad, "value"), "<refused>") << bad;
}

// Reads the day before the month unless the year comes first. A time or a weekday in brackets may
// follow the date and is dropped from the receive date.
TEST(ImportText, ReadsDatesAsCalendarDays) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"05/03/2024", "2024-03-05"},       {"5/3/2024", "2024-03-05"},
      {"2024-03-05", "2024-03-05"},       {"05-03-2024", "2024-03-05"},
      {"05.03.2024", "2024-03-05"},       {"2024/03/05", "2024-03-05"},
      {"29/02/2024", "2024-02-29"},       {"2024-03-05T10:00:00.000Z", "2024-03-05"},
      {"05/03/2024 10:32", "2024-03-05"}, {"05/03/2024 (segunda-feira)", "2024-03-05"},
  };
  for (const auto& [text, day] : good) EXPECT_EQ(read_one("Data de recebimento", text, "receiveDate"), day) << text;
  // The calendar is checked as well as the form: 29/02/2023 fails because that year has no such
  // day. Two-digit years, mixed separators, a loose word after the date and the year 1899 are
  // refused. An impossible time refuses the date it follows, as in "05/03/2024 25:00".
  for (const char* bad : {"31/02/2024", "29/02/2023", "2024-13-01", "05/03/24", "amanhã", "05/03/2024 tarde",
                          "00/03/2024", "05/03/1899", "2024-3-5x", "05/03-2024", "05/03/2024 25:00"})
    EXPECT_EQ(read_one("Data de recebimento", bad, "receiveDate"), "<refused>") << bad;
  // A visit's time may ride on its date.
  for (const auto& [text, time] :
       std::vector<std::pair<std::string, std::string>>{{"12/03/2024 14:30", "14:30"},
                                                        {"12/03/2024 às 9h", "09:00"},
                                                        {"12/03/2024, 8h15", "08:15"},
                                                        {"2024-03-12T07:05:00", "07:05"},
                                                        {"12/03/2024 - 14:30 horas", "14:30"},
                                                        {"12/03/2024", ""}})
    EXPECT_EQ(read_one("Vistoria", text, "inspectionTime"), time) << text;
}

// A month may be a number or a Portuguese name, full or shortened to three letters. A full date is
// accepted as well and loses its day: 15/03/2024 becomes 2024-03.
TEST(ImportText, ReadsReferenceMonths) {
  for (const auto& [text, month] : std::vector<std::pair<std::string, std::string>>{{"03/2024", "2024-03"},
                                                                                    {"3/2024", "2024-03"},
                                                                                    {"2024-03", "2024-03"},
                                                                                    {"março/2024", "2024-03"},
                                                                                    {"MARÇO DE 2024", "2024-03"},
                                                                                    {"Mar/2024", "2024-03"},
                                                                                    {"dez 2023", "2023-12"},
                                                                                    {"15/03/2024", "2024-03"}})
    EXPECT_EQ(read_one("Mês de referência", text, "referenceMonth"), month) << text;
  // Month and four-digit year are both required, so "março", "2024" and "mar/24" are refused, as
  // are month numbers outside 1 to 12 and two month names at once.
  for (const char* bad : {"13/2024", "março", "mar/24", "2024", "00/2024", "março/abril/2024"})
    EXPECT_EQ(read_one("Mês de referência", bad, "referenceMonth"), "<refused>") << bad;
}

// In pasted text each broken byte is read as Windows-1252 on its own, while valid UTF-8 around it
// is kept. That is why "Endereço" still works as a label beside a customer name in the old
// encoding. A file is decoded by a different rule, tested next.
TEST(ImportText, AcceptsAnyBytes) {
  // Windows-1252 text, NUL and other control bytes, a broken UTF-8 sequence, an overlong "/".
  const std::string text = std::string("OS: 5") + '\0' + "5\nCliente: Jos\xe9 Concei\xe7\xe3o\x01\n" +
                           "Endereço: Rua \x80 A\xC3\nBairro: \xC0\xAF"
                           "Centro\nImóvel: casa\xE2\x80\xA8"
                           "Cliente: Zé\n";
  // The NUL and the 0x01 byte vanish, so "5", NUL, "5" reads as 55. 0xC3 before a line end cannot
  // start a UTF-8 pair and becomes "Ã" without swallowing the line end. The overlong pair 0xC0
  // 0xAF is not accepted as a slash but read as two characters.
  const auto orders = parse_import_text(text);
  ASSERT_EQ(orders.size(), 1u);
  const auto f = fields_of(orders[0]);
  EXPECT_EQ(f.at("identifierNumber"), "55");
  EXPECT_EQ(f.at("customer"), "José Conceição");
  EXPECT_EQ(f.at("address.addressLine1"), "Rua € AÃ");
  EXPECT_EQ(f.at("address.neighborhood"), "À¯Centro");
  EXPECT_EQ(f.at("property"), "casa");  // U+2028 ends a line like "\n"
  // The U+2028 line end puts "Cliente: Zé" on a line of its own, where it clashes with the
  // customer read earlier. The error therefore confirms the split as well, and the first customer
  // stays.
  EXPECT_EQ(orders[0].errors,
            std::vector<std::string>{"OS 1 (55): \"Cliente\" aparece duas vezes com valores diferentes"});
  EXPECT_EQ(import_checks::check_text(text), "");
}

// One choice is made for all the bytes: UTF-8 if marked or fully valid, otherwise Windows-1252.
// Without a single choice, the same pair of bytes could mean different things within one file.
TEST(ImportText, DecidesAFilesEncodingForTheWholeFile) {
  const struct {
    // The input as raw bytes and the UTF-8 text expected from it. Some letters are written as
    // \x61, or their literal is split, because a hex escape takes in every hex digit that follows:
    // an "a" typed straight after \xA7 would become part of the escape.
    std::string bytes, text;
  } cases[] = {
      {"Sebasti\xC3\xA3o Gon\xC3\xA7\x61lves", "Sebastião Gonçalves"},               // valid UTF-8
      {"\xEF\xBB\xBFJo\xC3\xA3o", "João"},                                           // mark dropped
      {"Sebasti\xE3o Gon\xE7\x61lves \x80 \x93x\x94", "Sebastião Gonçalves € “x”"},  // Windows-1252
      // One byte that is not UTF-8 makes the whole file Windows-1252, even the pairs that
      // happen to be valid UTF-8 ("Ã©" saved by a Windows program stays "Ã©").
      {"\xC3\xA9 \xE7", "Ã© ç"},
      // A file marked as UTF-8 stays UTF-8; a broken sequence in it is a replacement character.
      {"\xEF\xBB\xBF\xE7"
       "a",
       "\uFFFD"
       "a"},
      {"", ""},
      {"\xEF\xBB\xBF", ""},
  };
  // The failure message prints the input bytes, since the cases carry no names.
  for (const auto& c : cases) EXPECT_EQ(decode_import_bytes(c.bytes), c.text) << c.bytes;
}

// A large but ordinary import, below the limit of 5000 orders, in which each order must be
// complete and free of errors.
TEST(ImportText, ReadsAThousandOrdersInOneText) {
  std::string text;
  // Every block ends with a separator, the last one included, so the count also shows that a
  // closing separator adds no empty order.
  for (int i = 1; i <= 1000; ++i)
    text += "OS: 2024-" + std::to_string(i) + "\nCliente: Cliente " + std::to_string(i) +
            "\nHonorários: R$ 1.500,00\nData de recebimento: 05/03/2024\nPrazo: 10 dias\nCidade/UF: Santos/SP\n-----\n";
  const auto orders = parse_import_text(text);
  // Fatal, because the loop below indexes a thousand entries.
  ASSERT_EQ(orders.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    // The identifiers start at 1 and the vector at 0. The deadline is the same everywhere: 5 March
    // plus ten days is 15 March.
    EXPECT_EQ(orders[i].identifierNumber, "2024-" + std::to_string(i + 1));
    EXPECT_EQ(orders[i].deadline, "2024-03-15");
    EXPECT_TRUE(orders[i].ok());
  }
}

// Shapes that would cost time in proportion to the square of their size if any step were not
// linear: one order with very many phones, one line of very many cells, very long lines.
TEST(ImportText, StaysLinearOnHostileShapes) {
  // Every number differs, so each phone after the first must be compared with those already seen
  // and kept for the remarks. Searching a plain list each time would take billions of comparisons.
  std::string phones = "OS: 1\n";
  for (int i = 0; i < 100000; ++i) phones += "Telefone: " + std::to_string(i) + "\n";
  // One line of 400,000 cells that repeats the same label and value. Equal values are no conflict,
  // so the parser has to work through the whole line.
  std::string cells = "OS: 1\n";
  for (int i = 0; i < 200000; ++i) cells += "Cliente\tx\t";
  // Two lines of two million characters: one is a single long value, the other nothing but colons,
  // each of which might end a label.
  const std::string long_line = "OS: 1\nCliente: " + std::string(2'000'000, 'a') + "\n" + std::string(2'000'000, ':');
  std::string ids;
  // Each line has a new identifier and so starts a new order, twenty times more orders than one
  // text may hold.
  for (int i = 0; i < 100000; ++i) ids += "OS: " + std::to_string(i) + "\n";
  // A steady clock does not jump when the system time is changed. The four parses run together
  // between the two readings, with the building of the texts and the assertions left out of the
  // measured time.
  const auto start = std::chrono::steady_clock::now();
  const auto a = parse_import_text(phones);
  const auto b = parse_import_text(cells);
  const auto c = parse_import_text(long_line);
  const auto d = parse_import_text(ids);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(a.size(), 1u);
  // The phones count up from 0, so the first one is "0"; the others must not replace it.
  EXPECT_EQ(a[0].customerPhone, "0");
  EXPECT_EQ(b.size(), 1u);
  // A long value is shortened when a message quotes it, but never in the field itself.
  EXPECT_EQ(c.at(0).customer.size(), 2'000'000u);
  // 100,000 orders of one line each: the limit of one text ends the reading with a notice.
  ASSERT_EQ(d.size(), kMaxOrdersPerText + 1);
  // Identifiers count from 0 here, so the last order read, at index 4999, is number 4999.
  EXPECT_EQ(d[kMaxOrdersPerText - 1].identifierNumber, std::to_string(kMaxOrdersPerText - 1));
  EXPECT_EQ(d.back().errors, std::vector<std::string>{"OS 5001: O texto passa do limite de 5000 OS; esta e as "
                                                      "seguintes não foram lidas. Importe-as em outro texto"});
#if defined(__SANITIZE_ADDRESS__)
  // Instrumented code runs several times slower; a quadratic step would still take many minutes.
  constexpr double kBound = 60.0;
#else
  // The bound leaves a wide margin over linear time, so a slow or busy machine does not fail the
  // test while quadratic growth still does.
  constexpr double kBound = 10.0;
#endif
  EXPECT_LT(seconds, kBound);  // a few hundred milliseconds when linear
}

// Lists the regular files directly inside a folder. A folder that does not exist gives an empty
// list and no exception, and names starting with a dot are left out.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the inputs run in the same order on
  // every machine.
  std::sort(files.begin(), files.end());
  return files;
}

// Every input that once broke the parser under the fuzzer, and the fuzzer's seed texts,
// pass the fuzzer's checks.
TEST(ImportText, ReplaysSavedFuzzInputs) {
  // May be empty or absent: the folder holds something only once an input has been saved there.
  const auto regressions = files_in(test::source_file("server/fuzz/regressions"));
  const auto corpus = files_in(test::source_file("server/fuzz/corpus"));
  // Without this check, a wrong path or a missing folder would let the test pass without replaying
  // a single text.
  ASSERT_FALSE(corpus.empty());
  for (const auto* list : {&regressions, &corpus})
    for (const auto& path : *list) {
      // Binary mode keeps the saved bytes exact. Text mode on Windows would turn CR LF into LF and
      // could hide the very input being replayed.
      std::ifstream in(path, std::ios::binary);
      std::stringstream bytes;
      // Copies the whole file in one step. For an empty file this sets the stream's fail flag, but
      // str() still returns an empty string, which is checked like any other text.
      bytes << in.rdbuf();
      // The shared checks judge the result, so a saved input needs no expected output beside it.
      // The path in the message tells which file failed.
      EXPECT_EQ(import_checks::check_text(bytes.str()), "") << path;
    }
}

}  // namespace
}  // namespace tarvo
