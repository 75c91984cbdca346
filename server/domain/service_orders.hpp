#pragma once
// The service order: its record, what a client may write into it, the status rules and the
// deadline rules. Pure functions of their arguments (the time comes in as a parameter).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/calendar.hpp"
#include "domain/money.hpp"
#include "domain/records.hpp"
#include "domain/typologies.hpp"

namespace tarvo {

// In board order.
inline constexpr std::array<std::string_view, 7> kStatuses = {
    "Recebida", "Em Andamento", "Pausada", "Vencida", "Assinatura Pendente", "Concluída", "Cancelada"};
inline constexpr std::string_view kInitialStatus = "Recebida";
inline constexpr std::string_view kCompleted = "Concluída";
inline constexpr std::string_view kCancelled = "Cancelada";

bool is_status(std::string_view s);
// "Concluída" and "Cancelada": their fields and deadline no longer change.
bool is_closed(std::string_view status);
// The board's rule: nullopt when the move is allowed, else the message refusing it.
std::optional<std::string> transition_refusal(std::string_view from, std::string_view to);

struct ServiceOrderAddress {
  std::string addressLine1, number, addressLine2, neighborhood, city, state, zipCode;
  std::string latitude, longitude;  // decimal text or ""
  bool operator==(const ServiceOrderAddress&) const = default;
};

struct ServiceOrderContact {
  std::string name, phone, whatsapp, email, relationship, preferredTime, notes;
  bool isMainContact = false;
  bool operator==(const ServiceOrderContact&) const = default;
};

// What clients write. Text is "" when not filled in.
struct ServiceOrderFields {
  std::string identifierNumber;
  std::string number;
  std::string referenceMonth;              // YYYY-MM or ""
  std::optional<std::int64_t> typologyId;  // a default's id or the user's own typology
  std::string customer, customerDocument, customerPhone, customerEmail, property;
  std::optional<ServiceOrderAddress> customerAddress;
  std::optional<ServiceOrderContact> contact;
  std::optional<Date> receiveDate, deadline, deliveryDate, inspectionDate, finishDate;
  std::string inspectionTime;    // HH:mm or ""
  std::string inspectionStatus;  // "pendente", "agendada", "realizada", "cancelada" or ""
  std::optional<Cents> value, offsetValue, totalValue;
  std::string observation, description;
  std::string latitude, longitude;  // decimal text or ""
  bool operator==(const ServiceOrderFields&) const = default;
};

struct EmbeddedTypology {
  std::int64_t id = 0;
  std::string code, name, colorHex;
};

struct ServiceOrder {
  std::int64_t id = 0;
  UserId userId = 0;
  ServiceOrderFields fields;
  std::string status{kInitialStatus};
  std::string folderPath;
  std::optional<std::int64_t> deadlinePausedAt;  // Unix seconds while the deadline is paused
  std::int64_t pausedDays = 0;                   // whole days of the pauses that ended
  std::optional<std::int64_t> routeId;
  bool isInvoiced = false;
  std::string sourceType = "manual";
  std::int64_t createdAt = 0, updatedAt = 0;
  // Read with the order: its typology, and the user's own record of it (the user's version of
  // a default, or the user's own typology itself).
  std::optional<EmbeddedTypology> typology, userTypology;
};

// ---- What a client sends -------------------------------------------------------------------

// Absent, or the text sent (a JSON null arrives as "", which empties the field).
using FieldInput = std::optional<std::string>;
enum class SubRecord { absent, null, object };

struct AddressInput {
  FieldInput addressLine1, number, addressLine2, neighborhood, city, state, zipCode, latitude, longitude;
};
struct ContactInput {
  FieldInput name, phone, whatsapp, email, relationship, preferredTime, notes;
  std::optional<bool> isMainContact;
};

// Money and coordinates arrive as their text (a JSON number as it was written).
struct ServiceOrderInput {
  FieldInput identifierNumber, number, referenceMonth, customer, customerDocument, customerPhone, customerEmail,
      property, receiveDate, deadline, deliveryDate, inspectionDate, finishDate, inspectionTime, inspectionStatus,
      value, offsetValue, totalValue, observation, description, latitude, longitude, folderPath;
  bool typologyIdGiven = false;
  std::optional<std::int64_t> typologyId;  // when given: nullopt or 0 removes the typology
  SubRecord addressKind = SubRecord::absent;
  AddressInput address;  // an object's members merge into the order's address
  SubRecord contactKind = SubRecord::absent;
  ContactInput contact;
};

// Writes what the input sets into the order's fields and folderPath; absent members keep
// their value. Checks every member and throws an `invalid` Refusal naming each faulty one (the
// order is then unspecified: work on a copy). Recomputes totalValue.
void apply_input(ServiceOrder& o, const ServiceOrderInput& in);

// A closed order may only have its folderPath written: a conflict when anything else changed.
void check_edit_allowed(const ServiceOrder& before, const ServiceOrder& after);

// A new order: initial status, receiveDate (today when not given), referenceMonth (the
// receive date's month when not given) and the default deadline.
void complete_new_order(ServiceOrder& o, const TypologyEntry* typology, Date today);
// Without a deadline: the receive date plus the typology's deadlineDays.
void apply_default_deadline(ServiceOrderFields& f, const TypologyEntry* typology);

// "M2025-0001": the identifier of the n-th order the user created by hand in that year.
std::string manual_identifier(int year, std::int64_t n);
// What search looks through: identifier, number, customer, property and address.
std::string search_text(const ServiceOrder& o);

// ---- Status and deadline -------------------------------------------------------------------

// Moves the order to `to` under the board's rule. False when it already had that status.
// Refuses an unknown status (invalid) and a refused move (conflict). Closing ends a running
// pause; completing sets finishDate to `today` when it has none.
bool change_status(ServiceOrder& o, std::string_view to, std::int64_t now, int utc_offset_minutes);

// A conflict for a closed order, an already paused deadline or, resuming, one not paused.
void pause_deadline(ServiceOrder& o, std::int64_t now);
void resume_deadline(ServiceOrder& o, std::int64_t now, int utc_offset_minutes);

// A deadline is pushed by the days that passed while it was paused: the days from the
// pause's calendar day to the resume's (or today's, for the running pause).
constexpr std::int64_t kDangerDays = 1;   // due today or tomorrow
constexpr std::int64_t kWarningDays = 3;  // due in two or three days
std::optional<Date> effective_deadline(const ServiceOrder& o, std::int64_t now, int utc_offset_minutes);
// "expired", "danger", "warning" or "ok" ("ok" for a closed order); nullopt without a deadline.
std::optional<std::string_view> deadline_status(const ServiceOrder& o, std::int64_t now, int utc_offset_minutes);

}  // namespace tarvo
