#pragma once
// Reads the service-order texts that an appraiser receives from the bank or copies from its
// system: "Campo: valor" lines in any order, several orders per text. Only reads: whether an
// identifier already exists or a typology code is known is decided against the store.
// docs/import-format.md describes the format for users.
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// Every text below is "" when the order's text does not give it. Values are trimmed, with runs
// of blanks made one space, valid UTF-8 and free of control characters; only `observation`
// and `description` may hold line breaks ("\n").
struct ParsedAddress {
  std::string addressLine1, number, addressLine2, neighborhood, city;
  std::string state;    // two-letter code of the federative unit, "SP"
  std::string zipCode;  // "00000-000"
  bool empty() const {
    return addressLine1.empty() && number.empty() && addressLine2.empty() && neighborhood.empty() && city.empty() &&
           state.empty() && zipCode.empty();
  }
};

struct ParsedContact {
  std::string name, phone, email;
  bool empty() const { return name.empty() && phone.empty() && email.empty(); }
};

struct ParsedOrder {
  int position = 0;  // 1 for the first order of the text
  std::string identifierNumber;
  std::string number;          // reference number
  std::string referenceMonth;  // "YYYY-MM"
  std::string typologyCode;    // upper case, as the text names it
  std::string customer, customerDocument, customerPhone, customerEmail, property;
  ParsedAddress customerAddress;
  ParsedContact contact;
  std::string receiveDate, deadline, inspectionDate;  // "YYYY-MM-DD"
  std::string inspectionTime;                         // "HH:mm"
  std::string inspectionStatus;                       // "agendada" when a visit date is given
  std::string value, offsetValue, totalValue;         // "1500.00"
  std::string latitude, longitude;                    // decimal text with a point
  // The customer's further phones are kept here, on a last line "Outros telefones: a; b".
  std::string observation, description;
  // Why this order must be refused, each message starting with its label ("OS 2: ..." or
  // "OS 2 (12345): ..."). An order is imported whole or not at all.
  std::vector<std::string> errors;

  bool ok() const { return errors.empty(); }
};

// The most orders one text may hold. An order beyond it is answered with one refused entry
// whose message says so, and the rest of the text is not read.
inline constexpr std::size_t kMaxOrdersPerText = 5000;

// What a text without a single order is answered with.
inline constexpr std::string_view kNoOrdersInText = "Nenhuma OS encontrada no texto";

// The orders of a text, in text order, refused ones included. Any bytes are accepted:
// bytes that are not UTF-8 are read as Windows-1252. Time and memory are linear in the size.
std::vector<ParsedOrder> parse_import_text(std::string_view text);

// A file's bytes as UTF-8 text. The whole file is one encoding: with a UTF-8 byte-order mark, or
// when every byte sequence is valid UTF-8, it is UTF-8 (the mark dropped, a broken sequence after
// a mark made U+FFFD); anything else is Windows-1252, what older Windows programs save as "ANSI".
std::string decode_import_bytes(std::string_view bytes);

// "OS 2", or "OS 2 (12345)" when the order has an identifier: the start of every message
// about the order, the store's own refusals ("Já existe ...") included.
std::string import_order_label(const ParsedOrder& order);

}  // namespace tarvo
