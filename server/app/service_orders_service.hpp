#pragma once
// The user's service orders: listing with filters, the record's life, status and deadline.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/clock.hpp"
#include "domain/errors.hpp"
#include "domain/service_orders.hpp"
#include "store/store.hpp"

namespace tarvo {

// An order with what the server works out for it at the moment of the answer.
struct ServiceOrderView {
  ServiceOrder order;
  std::optional<Date> effectiveDeadline;
  std::optional<std::string_view> deadlineStatus;
  // The office's offset from UTC, for moments shown as the office's own date and time.
  int utcOffsetMinutes = 0;
};

// The filter of a listing as it arrives; empty texts are no filter.
struct ServiceOrderQuery {
  std::vector<std::string> statuses;
  std::optional<std::string> typologyId;
  std::string referenceMonth, search, dateFrom, dateTo;
  std::string finishedIn;  // "yyyy-MM": orders whose finish date falls in that month
};

// One text to import: a file's name and text, or pasted text (no name).
struct ImportSource {
  std::string filename;
  std::string content;
};

// What an import did: the ids of the orders made, in text order, one message per order refused,
// and one per order made with a remark, each saying which order (and which file) it is about.
struct ImportOutcome {
  std::vector<std::int64_t> created;
  // The created orders as a GET answers them, in the same order, so the client needs no second
  // round trip per order (its folder step reads them).
  std::vector<ServiceOrderView> records;
  std::vector<std::string> errors;
  // Orders created all the same, with something the user should know (an unknown typology).
  std::vector<std::string> warnings;
};

// The refusals of a create that only the store can tell: the identifier is taken; the typology
// was removed while the order was being written.
Refusal identifier_taken(const std::string& identifier);
Refusal typology_gone();

// Where imported orders came from, as the UI names it.
bool is_import_source_type(std::string_view source_type);

class ServiceOrdersService {
 public:
  // "Today" for deadlines is the calendar day at utc_offset_minutes from UTC.
  ServiceOrdersService(store::Store& store, Clock clock, int utc_offset_minutes)
      : store_(store), clock_(std::move(clock)), offset_(utc_offset_minutes) {}

  // A listing checked and ready to run: a faulty query is refused (invalid) here, before
  // any part of an answer is sent.
  struct Listing {
    UserId user = 0;
    store::ServiceOrderFilter filter;
  };
  Listing prepare_list(UserId user, const ServiceOrderQuery& query) const;
  // Hands each order of the listing to `each`, most urgent first: by effective deadline,
  // orders without one last. Orders stream through one record, so a list of thousands costs
  // no more memory than one order; the view is valid only during the call.
  void list(const Listing& listing, const std::function<void(const ServiceOrderView&)>& each);
  void list(UserId user, const ServiceOrderQuery& query, const std::function<void(const ServiceOrderView&)>& each) {
    list(prepare_list(user, query), each);
  }
  // What a listing's answer depends on besides the stored rows: its filter and today's date. Two
  // listings with one key and one list_version() give the same answer.
  std::string list_key(const Listing& listing) const;
  // Changes with every write of the user's orders or typologies; read it before listing.
  std::int64_t list_version(UserId user) { return store_.service_orders().list_version(user); }
  ServiceOrderView get(UserId user, std::int64_t id);
  // The same, or nothing when the user has no such order (removed meanwhile, say).
  std::optional<ServiceOrderView> find(UserId user, std::int64_t id);
  ServiceOrderView create(UserId user, const ServiceOrderInput& input);
  // Reads the texts and creates their orders, each whole or not at all, in one transaction; one
  // refused order never stops the others.
  ImportOutcome import_texts(UserId user, const std::vector<ImportSource>& sources, const std::string& source_type);
  ServiceOrderView update(UserId user, std::int64_t id, const ServiceOrderInput& input);
  void remove(UserId user, std::int64_t id);
  ServiceOrderView change_status(UserId user, std::int64_t id, const std::string& status);
  ServiceOrderView pause_deadline(UserId user, std::int64_t id);
  // Told the ids of orders just created, imported or changed (after their write committed).
  void on_orders_written(std::function<void(UserId, std::vector<std::int64_t>)> f) { written_ = std::move(f); }
  ServiceOrderView resume_deadline(UserId user, std::int64_t id);

 private:
  ServiceOrderView view(ServiceOrder o, std::int64_t now) const;
  ServiceOrderView create_with(UserId user, const ServiceOrderInput& input,
                               const std::vector<TypologyEntry>& typologies, const std::string& source_type);
  // A new order from the input with every check, default and rule of a create, not yet stored;
  // a Refusal for faulty input.
  store::ServiceOrderRepository::NewOrder new_order(UserId user, const ServiceOrderInput& input,
                                                    const std::vector<TypologyEntry>& typologies,
                                                    const std::string& source_type, std::int64_t now) const;
  ServiceOrderView modify(UserId user, std::int64_t id, const std::function<bool(ServiceOrder&, std::int64_t)>& change);
  store::Store& store_;
  Clock clock_;
  int offset_;
  std::function<void(UserId, std::vector<std::int64_t>)> written_;
};

}  // namespace tarvo
