#pragma once
// The labels of the import text ("Cliente:", "Nº da OS", "Prazo (dias)") and the field each names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo::importing {

enum class Field : std::uint8_t {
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
  count
};
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::count);

// The field a label names, whatever its spelling, accents and letter case. For a label before
// ":", drop_final_number leaves a final number out ("Telefone 2").
std::optional<Field> find_label(std::string_view label, bool drop_final_number);

}  // namespace tarvo::importing
