// Import of order texts over HTTP: what is created and with which defaults, what is refused and
// how it is reported, file names in the messages, the size limit, and each user's isolation.
#include <ctime>
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// Turns a UTC time into Unix seconds: "2025-03-10T15:00:00Z" gives 1741618800. timegm reads the
// fields as UTC, where mktime would apply the machine's own time zone.
std::int64_t at(const char* iso) {
  std::tm tm{};
  strptime(iso, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return timegm(&tm);
}

// A server with its clock set and one registered user. The clock is set before registration so
// that the account and its token are made on the same time the imports run on.
struct Fixture {
  Fixture() {
    s.set_now(at("2025-03-10T15:00:00Z"));
    a = register_account(s, "ana@example.com");
  }
  TestServer s;
  Account a;
};

// Collects the message of each entry, in order, from one list of an import result. The data is
// const, so a missing list is not added as empty: the key has to be present.
std::vector<std::string> messages(const json& data, const char* list = "errors") {
  std::vector<std::string> out;
  for (const auto& e : data[list]) out.push_back(e["message"]);
  return out;
}

// Encodes three bytes at a time as four digits of six bits, filling a short last group with '='.
// The single byte "a" (0x61) gives n = 0x610000, digits 24 and 16, and so "YQ==".
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Through unsigned char, because a plain char of 0x80 or more may be negative and would set
    // the bits above its own.
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Each order prepares different checks. 1001 has a byte order mark before it, a code in small
// letters and no deadline; 1002 uses other labels and gives its own deadline; 1003 has an unknown
// code and no date at all. The two separator lines differ as well, and the lines end in CRLF.
const char* kThreeOrders =
    "\xEF\xBB\xBFOS: 1001\r\n"
    "Cliente: João Pereira\r\n"
    "Cidade/UF: Santos/SP\r\n"
    "Tipologia: b437\r\n"
    "Honorários: 1.500,00\r\n"
    "Deslocamento: 0,10\r\n"
    "Data de recebimento: 01/03/2024\r\n"
    "==========\r\n"
    "NUMERO DA OS: 1002\r\n"
    "NOME DO CLIENTE: ANA LIMA\r\n"
    "Tipologia: B438\r\n"
    "Prazo: 20/03/2024\r\n"
    "DATA: 02/03/2024\r\n"
    "----------\r\n"
    "OS: 1003\r\n"
    "Cliente: Carlos Souza\r\n"
    "Tipologia: Z999 - Desconhecida\r\n"
    "Telefone do contato: (11) 97777-6666\r\n"
    "Contato: Rita\r\n"
    "Latitude: -23,55\r\n"
    "Longitude: -46,63\r\n";

TEST(Import, PastedTextCreatesEachOrderWithTheFormsDefaults) {
  Fixture f;
  auto r = f.s.post("/api/os/import", {{"content", kThreeOrders}, {"sourceType", "copy_paste"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const auto& d = r.body["data"];
  EXPECT_EQ(d["success"], 3);
  ASSERT_EQ(d["created"].size(), 3u);
  // The unknown code is imported without a typology, and the result says so as a warning: the
  // errors are the refused orders only.
  EXPECT_EQ(messages(d, "warnings"),
            (std::vector<std::string>{"OS 3 (1003): importada sem tipologia, pois o código \"Z999\" não "
                                      "corresponde a nenhuma das suas tipologias"}));
  // An order imported with a warning counts among the successes and must not show up here too.
  EXPECT_EQ(messages(d), std::vector<std::string>{});

  // The created ids follow the order of the text, so index 0 is order 1001.
  auto first = f.s.get("/api/os/" + std::to_string(d["created"][0].get<std::int64_t>()), f.a.token).body["data"];
  EXPECT_EQ(first["identifierNumber"], "1001");
  EXPECT_EQ(first["status"], "Recebida");
  EXPECT_EQ(first["customer"], "João Pereira");
  // "Santos/SP" is one line in the text and is split at the slash into city and state.
  EXPECT_EQ(first["customerAddress"]["city"], "Santos");
  EXPECT_EQ(first["customerAddress"]["state"], "SP");
  EXPECT_EQ(first["typology"]["code"], "B437");  // letter case of the code does not matter
  // In the text the point groups thousands and the comma marks decimals: "1.500,00" is 1500.00.
  // The total then adds the travel cost of "0,10".
  EXPECT_EQ(first["value"], "1500.00");
  EXPECT_EQ(first["totalValue"], "1500.10");  // exact: no binary fractions
  // Dates are read day first: 01/03/2024 is 1 March, not 3 January.
  EXPECT_EQ(first["referenceMonth"], "2024-03");
  EXPECT_EQ(first["deadline"].get<std::string>().substr(0, 10), "2024-03-06");  // receive + 5 days of B437

  auto second = f.s.get("/api/os/" + std::to_string(d["created"][1].get<std::int64_t>()), f.a.token).body["data"];
  EXPECT_EQ(second["deadline"].get<std::string>().substr(0, 10), "2024-03-20");  // the text's own deadline
  EXPECT_EQ(second["typology"]["code"], "B438");

  auto third = f.s.get("/api/os/" + std::to_string(d["created"][2].get<std::int64_t>()), f.a.token).body["data"];
  EXPECT_TRUE(third["typology"].is_null());
  EXPECT_EQ(third["contact"]["name"], "Rita");
  EXPECT_EQ(third["contact"]["phone"], "(11) 97777-6666");
  // The decimal comma of the text becomes a point, as in the amounts.
  EXPECT_EQ(third["latitude"], "-23.55");
  // Without any date in the text: received today, in today's month.
  EXPECT_EQ(third["receiveDate"].get<std::string>().substr(0, 10), "2025-03-10");
  EXPECT_EQ(third["referenceMonth"], "2025-03");

  // The answer carries each created order exactly as its own GET answers it.
  ASSERT_EQ(d["records"].size(), 3u);
  // Whole objects are compared, so a field that only one of the two answers carries fails the
  // test.
  EXPECT_EQ(d["records"][0], first);
  EXPECT_EQ(d["records"][1], second);
  EXPECT_EQ(d["records"][2], third);
}

TEST(Import, RefusedOrdersAreReportedAndNeverHalfStored) {
  Fixture f;
  // Stores order 500 beforehand, so that the first block of the next text meets an identifier
  // already taken.
  ASSERT_EQ(f.s.post("/api/os/import", {{"content", "OS: 500\nCliente: Antigo"}}, f.a.token).status, 200);

  const std::string text =
      "OS: 500\nCliente: Repetido\n-----\n"                // already there
      "Cliente: Sem número\nHonorários: 900,00\n-----\n"   // no identifier
      "OS: 502\nData de recebimento: 31/02/2024\n-----\n"  // a date that does not exist
      "OS: 503\nE-mail: nao-e-email\n-----\n"              // refused by the form's own checks
      "OS: 504\nCliente: Boa\n";
  auto r = f.s.post("/api/os/import", {{"content", text}}, f.a.token);
  // The call succeeds although four of its five orders are refused: refusals are reported per
  // order and do not undo the good one.
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const auto& d = r.body["data"];
  EXPECT_EQ(d["success"], 1);
  const auto m = messages(d);
  // An ASSERT, because the lines below index four messages.
  ASSERT_EQ(m.size(), 4u) << r.body.dump();
  // The number after "OS" is the order's place in the text, counted from 1 with refused orders
  // included; the identifier follows in brackets.
  EXPECT_EQ(m[0], "OS 1 (500): Já existe uma OS com o identificador 500");
  // With no identifier read there are no brackets, and the place alone tells the user which order
  // is meant.
  EXPECT_EQ(m[1], "OS 2: Identificador da OS não encontrado (informe a linha \"OS: número\")");
  EXPECT_NE(m[2].find("OS 3 (502): Data inválida"), std::string::npos) << m[2];
  // Only the start is fixed here; the reason after it comes from the form's checks and may be
  // reworded freely.
  EXPECT_EQ(m[3].rfind("OS 4 (503): ", 0), 0u) << m[3];

  // Only 500 (the first import) and 504 exist; the duplicate did not touch the first one.
  auto list = f.s.get("/api/os", f.a.token).body["data"];
  ASSERT_EQ(list.size(), 2u);
  for (const auto& o : list) {
    if (o["identifierNumber"] == "500")
      EXPECT_EQ(o["customer"], "Antigo");
    else
      EXPECT_EQ(o["identifierNumber"], "504");
  }
}

TEST(Import, FilesAreReadEachOnItsOwnAndNamedInTheirMessages) {
  Fixture f;
  // The blank file lies between two good ones to show that it does not stop the import, and b.txt
  // repeats an identifier from a.txt to show that duplicates are found across files.
  json files = json::array({
      {{"filename", "a.txt"}, {"content", "OS: 7001\nCliente: Um"}},
      {{"filename", "vazio.txt"}, {"content", "\r\n\r\n"}},
      {{"filename", "b.txt"}, {"content", "OS: 7002\nCliente: Dois\n-----\nOS: 7001\nCliente: De novo"}},
  });
  auto r = f.s.post("/api/os/import/files", {{"files", files}, {"sourceType", "file_import"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  // 7001 and the first order of b.txt, 7002. The place in a message starts again with each file,
  // so the repeated 7001 is "OS 2" of b.txt.
  EXPECT_EQ(r.body["data"]["success"], 2);
  EXPECT_EQ(messages(r.body["data"]),
            (std::vector<std::string>{"vazio.txt: Nenhuma OS encontrada no texto",
                                      "b.txt: OS 2 (7001): Já existe uma OS com o identificador 7001"}));

  // Another user imports the same identifiers freely and sees none of the first user's orders.
  auto b = register_account(f.s, "bia@example.com");
  auto rb = f.s.post("/api/os/import/files", {{"files", files}}, b.token);
  // Again two of three: the first user's 7001 is no obstacle, while the repeat inside the files is
  // still refused. The source type is left out this time and is not required.
  EXPECT_EQ(rb.body["data"]["success"], 2);
  EXPECT_EQ(f.s.get("/api/os", b.token).body["data"].size(), 2u);
}

TEST(Import, FileBytesInWindows1252OrUtf8StoreTheSameOrder) {
  Fixture f;
  const std::string utf8 =
      "OS: 3101\r\nCliente: Sebastião Gonçalves\r\nCidade/UF: São José dos Campos/SP\r\nHonorários: 1.234,50\r\n";
  std::string ansi;  // the same text as a Windows program saves it: one byte per accented letter
  // In UTF-8 the letters U+00C0 to U+00FF are C3 and a second byte, whose low six bits added to C0
  // give the single Windows-1252 byte: "ã" is C3 A3 and becomes E3. The inner ++i steps over that
  // second byte. This holds only while every accented letter of the text is in that range.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == 0xC3)
      ansi += static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    else
      ansi += utf8[i];
  }
  // Guards the conversion: a C3 left over would mean a pair was copied unchanged, and the file
  // would not be the single-byte text it stands for.
  ASSERT_EQ(ansi.find('\xC3'), std::string::npos);
  std::string utf8_identifier = utf8, bom = "\xEF\xBB\xBF" + utf8;
  // Each file needs its own identifier, or the second and third would be refused as duplicates.
  // The digits begin at byte 4, after "OS: ", and at byte 7 behind the three-byte mark.
  utf8_identifier.replace(4, 4, "3102");
  bom.replace(7, 4, "3103");
  json files = json::array({
      {{"filename", "ansi.txt"}, {"contentBase64", base64(ansi)}},
      {{"filename", "utf8.txt"}, {"contentBase64", base64(utf8_identifier)}},
      {{"filename", "bom.txt"}, {"contentBase64", base64(bom)}},
  });
  auto r = f.s.post("/api/os/import/files", {{"files", files}, {"sourceType", "file_import"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  ASSERT_EQ(r.body["data"]["success"], 3) << r.body.dump();
  for (const auto& id : r.body["data"]["created"]) {
    auto o = f.s.get("/api/os/" + std::to_string(id.get<std::int64_t>()), f.a.token).body["data"];
    // The identifier tells which file failed: 3101 is the Windows one, 3102 plain UTF-8, 3103
    // UTF-8 with the mark.
    SCOPED_TRACE(o["identifierNumber"].get<std::string>());
    EXPECT_EQ(o["customer"], "Sebastião Gonçalves");
    EXPECT_EQ(o["customerAddress"]["city"], "São José dos Campos");
    EXPECT_EQ(o["value"], "1234.50");
  }

  // Text outside the base64 alphabet and a value that is not a string get the same message, which
  // names the file.
  for (const json& bad : {json("não é base64!"), json(12)}) {
    auto refused = f.s.post("/api/os/import/files",
                            {{"files", json::array({{{"filename", "x.txt"}, {"contentBase64", bad}}})}}, f.a.token);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body["message"], "O arquivo x.txt não pôde ser lido: conteúdo em base64 inválido");
  }
  // Still the three orders from above: the unreadable files added nothing.
  EXPECT_EQ(f.s.get("/api/os", f.a.token).body["data"].size(), 3u);
}

TEST(Import, BadRequestsAreRefusedWithAMessage) {
  Fixture f;
  // A null message means that only the status is checked.
  struct Case {
    const char* path;
    json body;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"/api/os/import", {{"content", "  \n "}}, 400, "Nenhum conteúdo fornecido para importar"},
      {"/api/os/import", {{"content", 12}}, 400, nullptr},
      {"/api/os/import",
       {{"content", "OS: 1"}, {"sourceType", "email"}},
       400,
       "Tipo de origem inválido: use file_import, copy_paste ou multi_file"},
      {"/api/os/import/files", {{"files", json::array()}}, 400, "Nenhum arquivo fornecido para importar"},
      {"/api/os/import/files", {{"files", json::array({"OS: 1"})}}, 400, "Cada arquivo deve ter filename e content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto r = f.s.post(c.path, c.body, f.a.token);
    EXPECT_EQ(r.status, c.status);
    if (c.message) {
      EXPECT_EQ(r.body["message"], c.message);
    }
  }
  // A body that would import, sent without a token: the refusal comes from the missing sign-in.
  EXPECT_EQ(f.s.post("/api/os/import", {{"content", "OS: 1"}}).status, 401);
  // "OS: 1" is importable text, so an order here would mean that the bad source type or the
  // missing token did not stop it.
  EXPECT_EQ(f.s.get("/api/os", f.a.token).body["data"].size(), 0u);
}

TEST(Import, BodiesOverTheImportLimitAre413WhileOtherCallsKeepTheirs) {
  // The import calls have a limit of their own, here 1 MiB, while the other calls stay at 4 KiB.
  TestServer s([](Config& c) {
    c.maxBodyBytes = 4096;
    c.maxImportBytes = 1024 * 1024;
  });
  auto a = register_account(s, "ana@example.com");
  // Larger than the ordinary limit, inside the import's one.
  std::string text;
  // Each order takes 50 bytes, so a hundred make 5000, above the ordinary 4096 and far below 1
  // MiB.
  for (int i = 0; i < 100; ++i)
    text += "OS: " + std::to_string(9000 + i) + "\nCliente: Cliente com um nome longo\n-----\n";
  // Keeps the test meaningful: with a shorter text the import would pass under the ordinary limit
  // too.
  ASSERT_GT(text.size(), 4096u);
  auto ok = s.post("/api/os/import", {{"content", text}}, a.token);
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  EXPECT_EQ(ok.body["data"]["success"], 100);

  // The content alone is ten bytes over, before the JSON around it is counted.
  auto big = s.post("/api/os/import", {{"content", std::string(1024 * 1024 + 10, 'x')}}, a.token);
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body["message"],
            "O conteúdo a importar passa do limite de 1 MiB. Divida-o em partes menores e importe cada uma.");
  // On the same server an ordinary call is still held to the small limit, which 5000 letters pass.
  EXPECT_EQ(s.put("/api/settings", {{"whatsappMessage", std::string(5000, 'x')}}, a.token).status, 413);
  // Exactly the hundred from the accepted import, so the oversized one left nothing behind.
  EXPECT_EQ(s.get("/api/os", a.token).body["data"].size(), 100u);
}

}  // namespace
}  // namespace tarvo::test
