/*
 * Checks what the client sends about service orders, applies the order rules and passes the result
 * to the store, then returns orders together with deadline figures worked out for the current
 * time. Changes to an existing order go through modify(), which runs a callback on the stored
 * order; creation goes through new_order(), which builds a complete order without touching the
 * store. Listing has two steps: prepare_list() checks the query, and the resulting Listing serves
 * both list_key() and list(). Store exceptions about duplicates and missing references become
 * refusals the client can read. When written_ is set, create() and update() call it after the
 * store write has succeeded.
 */
#include "app/service_orders_service.hpp"

#include <algorithm>
#include <charconv>

#include "domain/errors.hpp"
#include "domain/invoicing.hpp"
#include "domain/search.hpp"

namespace tarvo {

// Kept outside the unnamed namespace, like typology_gone(), because the import builds the same
// refusals to report them as text.
Refusal identifier_taken(const std::string& identifier) {
  return {RefusalKind::conflict, "identifier_taken", "Já existe uma OS com o identificador " + identifier};
}

Refusal typology_gone() { return invalid("Tipologia não encontrada", {{"typologyId", "Tipologia não encontrada"}}); }

namespace {

Refusal order_not_found() { return not_found("OS não encontrada"); }

// The typology an order names, as this user sees it; the id of the user's version of a
// default is taken as the default's.
const TypologyEntry* resolve_typology(ServiceOrderFields& f, const std::vector<TypologyEntry>& entries) {
  // An order without a typology is valid and gives nullptr; an id that matches no entry is refused
  // rather than dropped.
  if (!f.typologyId) return nullptr;
  const auto* e = find_typology(entries, *f.typologyId);
  if (!e) throw invalid("Tipologia não encontrada", {{"typologyId", "Tipologia não encontrada"}});
  f.typologyId = e->id;
  return e;
}

// Empty values mean "no filter", and the first invalid one throws, so a faulty query never becomes
// a wider listing.
store::ServiceOrderFilter parse_query(const ServiceOrderQuery& q) {
  store::ServiceOrderFilter f;
  for (const auto& s : q.statuses) {
    if (s.empty()) continue;
    if (!is_status(s)) throw invalid("Filtro de status inválido: " + s, {{"status", "Status inválido"}});
    // Repeats are dropped and the first-seen order is kept.
    if (std::find(f.statuses.begin(), f.statuses.end(), s) == f.statuses.end()) f.statuses.push_back(s);
  }
  if (q.typologyId && !q.typologyId->empty()) {
    std::int64_t id = 0;
    const auto& t = *q.typologyId;
    // from_chars stops at the first character it cannot use, so `end` must reach the end of the
    // text: "12x" is refused there, a number too large for 64 bits by `ec`, and "-1" by the sign
    // test.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    if (ec != std::errc() || end != t.data() + t.size() || id < 0)
      throw invalid("Filtro de tipologia inválido: " + t, {{"typologyId", "Tipologia inválida"}});
    // Together the two fields give three cases: no typology filter (byTypology false), orders
    // without a typology (true, no id, from "0"), or one typology (true with an id, from "7").
    f.byTypology = true;
    if (id != 0) f.typologyId = id;  // 0: the orders without a typology
  }
  if (!q.referenceMonth.empty()) {
    if (!is_month(q.referenceMonth))
      throw invalid("Filtro de mês de referência inválido: use o formato AAAA-MM",
                    {{"referenceMonth", "Mês de referência inválido"}});
    f.referenceMonth = q.referenceMonth;
  }
  if (!q.finishedIn.empty()) {
    const auto month = parse_reference_month(q.finishedIn);
    if (!month)
      throw invalid("Filtro de mês de conclusão inválido: use o formato AAAA-MM",
                    {{"finishedIn", "Mês de conclusão inválido"}});
    f.finishedIn = *month;
  }
  f.searchTerms = search_terms(q.search);
  auto date = [](const std::string& text, const char* field) -> std::optional<Date> {
    if (text.empty()) return std::nullopt;
    auto d = parse_date(text);
    if (!d)
      throw invalid(std::string("Filtro de data inválido em ") + field + ": use o formato AAAA-MM-DD",
                    {{field, "Data inválida"}});
    // A well-formed date can still fall outside the accepted years; that gets its own message
    // instead of the one about the format.
    if (!accepted_year(*d))
      throw invalid(std::string("Filtro de data em ") + field + kYearRangeProblem, {{field, "Data inválida"}});
    return d;
  };
  f.receivedFrom = date(q.dateFrom, "dateFrom");
  f.receivedTo = date(q.dateTo, "dateTo");
  return f;
}

}  // namespace

// The figures are computed before `o` is moved into the view; after the move it could no longer be
// read.
ServiceOrderView ServiceOrdersService::view(ServiceOrder o, std::int64_t now) const {
  ServiceOrderView v;
  v.effectiveDeadline = effective_deadline(o, now, offset_);
  v.deadlineStatus = deadline_status(o, now, offset_);
  v.utcOffsetMinutes = offset_;
  v.order = std::move(o);
  return v;
}

// Builds a text that differs whenever the user, the day or a filter differs, so it can identify a
// listing. A letter before each value tells the filters apart: the search term "ab" becomes the
// field "qab", written ":3:qab".
std::string ServiceOrdersService::list_key(const Listing& listing) const {
  const auto& f = listing.filter;
  // Each field is preceded by its length, so that no value, whatever bytes it holds, can be
  // read as two fields or two as one.
  std::string key = std::to_string(listing.user);
  auto field = [&](const std::string& v) {
    key += ':';
    key += std::to_string(v.size());
    key += ':';
    key += v;
  };
  // list() gives the store the current day, so an unchanged query can have another answer after
  // midnight at `offset_`; the key has to change with it.
  field(std::to_string(day_of(clock_(), offset_)));
  for (const auto& s : f.statuses) field("s" + s);
  // "t*" is no typology filter, "tnone" the orders without one, and "t7" typology 7.
  field(f.byTypology ? "t" + (f.typologyId ? std::to_string(*f.typologyId) : std::string("none")) : "t*");
  field("m" + f.referenceMonth);
  field("c" + (f.finishedIn ? std::to_string(*f.finishedIn) : std::string()));
  for (const auto& t : f.searchTerms) field("q" + t);
  field("f" + (f.receivedFrom ? std::to_string(*f.receivedFrom) : std::string()));
  field("u" + (f.receivedTo ? std::to_string(*f.receivedTo) : std::string()));
  return key;
}

// A bad filter is refused here, before list() has handed out any row.
ServiceOrdersService::Listing ServiceOrdersService::prepare_list(UserId user, const ServiceOrderQuery& query) const {
  return {user, parse_query(query)};
}

// Streams the rows instead of collecting them. One view is reused throughout, so `each` must copy
// whatever it wants to keep after it returns.
void ServiceOrdersService::list(const Listing& listing, const std::function<void(const ServiceOrderView&)>& each) {
  auto filter = listing.filter;
  const auto now = clock_();
  // Set on a copy at run time, because the Listing carries only what the query asked for.
  filter.today = day_of(now, offset_);
  filter.utcOffsetMinutes = offset_;
  ServiceOrderView v;
  v.utcOffsetMinutes = offset_;
  store_.service_orders().list(listing.user, filter, [&](ServiceOrder& o) {
    std::swap(v.order, o);  // both keep their buffers for the next row
    v.effectiveDeadline = effective_deadline(v.order, now, offset_);
    v.deadlineStatus = deadline_status(v.order, now, offset_);
    each(v);
  });
}

ServiceOrderView ServiceOrdersService::get(UserId user, std::int64_t id) {
  auto o = find(user, id);
  if (!o) throw order_not_found();
  return std::move(*o);
}

// Leaves a missing order to the caller as nullopt, where get() turns it into a refusal.
std::optional<ServiceOrderView> ServiceOrdersService::find(UserId user, std::int64_t id) {
  auto o = store_.service_orders().find(user, id);
  if (!o) return std::nullopt;
  return view(std::move(*o), clock_());
}

ServiceOrderView ServiceOrdersService::create(UserId user, const ServiceOrderInput& input) {
  auto made = create_with(user, input, user_typologies(store_.typologies().rows_for_user(user)), "manual");
  if (written_) written_(user, {made.order.id});
  return made;
}

// Does not call written_; that is left to the caller, as create() does.
ServiceOrderView ServiceOrdersService::create_with(UserId user, const ServiceOrderInput& input,
                                                   const std::vector<TypologyEntry>& typologies,
                                                   const std::string& source_type) {
  const auto now = clock_();
  // Kept outside the try: refusals of the input pass through unchanged, and `fresh` stays
  // available to name the identifier in the handler.
  const auto fresh = new_order(user, input, typologies, source_type, now);
  try {
    return view(store_.service_orders().create(user, fresh.order, fresh.manualYear, now), now);
  } catch (const store::UniqueViolation&) {
    throw identifier_taken(fresh.order.fields.identifierNumber);
  } catch (const store::MissingReference&) {
    throw typology_gone();
  }
}

// The steps depend on each other: the input supplies the typology id, resolving it yields the
// entry that complete_new_order() needs, and the year is read last, from the completed reference
// month ("2024-03" gives 2024). A month without leading digits would make stoi throw.
store::ServiceOrderRepository::NewOrder ServiceOrdersService::new_order(UserId user, const ServiceOrderInput& input,
                                                                        const std::vector<TypologyEntry>& typologies,
                                                                        const std::string& source_type,
                                                                        std::int64_t now) const {
  store::ServiceOrderRepository::NewOrder out;
  auto& o = out.order;
  o.userId = user;
  o.sourceType = source_type;
  apply_input(o, input);
  const auto* typology = resolve_typology(o.fields, typologies);
  complete_new_order(o, typology, day_of(now, offset_));
  // Hand-made identifiers are numbered within the year of the order's reference month.
  out.manualYear = std::stoi(o.fields.referenceMonth.substr(0, 4));
  return out;
}

ServiceOrderView ServiceOrdersService::modify(UserId user, std::int64_t id,
                                              const std::function<bool(ServiceOrder&, std::int64_t)>& change) {
  // Read once, so the change, the store write and the returned view all use the same instant.
  const auto now = clock_();
  auto o = store_.service_orders().modify(
      user, id, [&](ServiceOrder& o) { return change(o, now); }, now);
  if (!o) throw order_not_found();
  return view(std::move(*o), now);
}

ServiceOrderView ServiceOrdersService::update(UserId user, std::int64_t id, const ServiceOrderInput& input) {
  const auto entries = user_typologies(store_.typologies().rows_for_user(user));
  // Declared outside the callback so that the handler below can still name the identifier that the
  // write tried to store.
  std::string identifier;
  try {
    auto changed = modify(user, id, [&](ServiceOrder& o, std::int64_t) {
      // apply_input() alters the order in place, so the edit check needs this copy to compare
      // with. It runs after the typology is resolved and therefore sees the default's id, not that
      // of the user's version.
      const ServiceOrder before = o;
      apply_input(o, input);
      const auto* typology = resolve_typology(o.fields, entries);
      check_edit_allowed(before, o);
      // A closed order keeps the deadline it has; the typology's default is applied only while the
      // order is open.
      if (!is_closed(o.status)) apply_default_deadline(o.fields, typology);
      identifier = o.fields.identifierNumber;
      return true;
    });
    if (written_) written_(user, {id});
    return changed;
  } catch (const store::UniqueViolation&) {
    throw identifier_taken(identifier);
  } catch (const store::MissingReference&) {
    throw typology_gone();
  }
}

void ServiceOrdersService::remove(UserId user, std::int64_t id) {
  if (!store_.service_orders().remove(user, id)) throw order_not_found();
}

// The rule's own bool is passed on to the store, unlike the deadline changes below, which return
// true. The `tarvo::` prefix is needed because the member of the same name hides the free
// function.
ServiceOrderView ServiceOrdersService::change_status(UserId user, std::int64_t id, const std::string& status) {
  return modify(user, id,
                [&](ServiceOrder& o, std::int64_t now) { return tarvo::change_status(o, status, now, offset_); });
}

ServiceOrderView ServiceOrdersService::pause_deadline(UserId user, std::int64_t id) {
  return modify(user, id, [&](ServiceOrder& o, std::int64_t now) {
    tarvo::pause_deadline(o, now);
    return true;
  });
}

// Unlike pausing, resuming also needs `offset_`.
ServiceOrderView ServiceOrdersService::resume_deadline(UserId user, std::int64_t id) {
  return modify(user, id, [&](ServiceOrder& o, std::int64_t now) {
    tarvo::resume_deadline(o, now, offset_);
    return true;
  });
}

}  // namespace tarvo
