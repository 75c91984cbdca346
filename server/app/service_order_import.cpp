// Import of the bank's order texts: the parser reads them, and each order it read is created
// like an order typed in the form, with the same checks, defaults and identifier rule.
#include <algorithm>

#include "app/service_orders_service.hpp"
#include "domain/errors.hpp"
#include "domain/import/import_parser.hpp"
#include "domain/search.hpp"

namespace tarvo {
namespace {

FieldInput given(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

ServiceOrderInput input_of(const ParsedOrder& p) {
  ServiceOrderInput in;
  in.identifierNumber = given(p.identifierNumber);
  in.number = given(p.number);
  in.referenceMonth = given(p.referenceMonth);
  in.customer = given(p.customer);
  in.customerDocument = given(p.customerDocument);
  in.customerPhone = given(p.customerPhone);
  in.customerEmail = given(p.customerEmail);
  in.property = given(p.property);
  in.receiveDate = given(p.receiveDate);
  in.deadline = given(p.deadline);
  in.inspectionDate = given(p.inspectionDate);
  in.inspectionTime = given(p.inspectionTime);
  in.inspectionStatus = given(p.inspectionStatus);
  in.value = given(p.value);
  in.offsetValue = given(p.offsetValue);
  in.totalValue = given(p.totalValue);
  in.observation = given(p.observation);
  in.description = given(p.description);
  in.latitude = given(p.latitude);
  in.longitude = given(p.longitude);
  if (!p.customerAddress.empty()) {
    const auto& a = p.customerAddress;
    in.addressKind = SubRecord::object;
    in.address.addressLine1 = given(a.addressLine1);
    in.address.number = given(a.number);
    in.address.addressLine2 = given(a.addressLine2);
    in.address.neighborhood = given(a.neighborhood);
    in.address.city = given(a.city);
    in.address.state = given(a.state);
    in.address.zipCode = given(a.zipCode);
  }
  if (!p.contact.empty()) {
    in.contactKind = SubRecord::object;
    in.contact.name = given(p.contact.name);
    in.contact.phone = given(p.contact.phone);
    in.contact.email = given(p.contact.email);
  }
  return in;
}

// The user's typology with this code (letter case ignored), if any.
std::optional<std::int64_t> typology_by_code(const std::vector<TypologyEntry>& entries, const std::string& code) {
  const auto wanted = fold_for_search(code);
  for (const auto& e : entries)
    if (fold_for_search(e.fields.code) == wanted) return e.id;
  return std::nullopt;
}

// A refusal of the form names each faulty field; one line says it all.
std::string refusal_text(const Refusal& e) {
  if (e.fields.size() <= 1) return e.what();
  std::string out;
  for (const auto& [field, message] : e.fields) {
    if (!out.empty()) out += "; ";
    out += message;
  }
  return out;
}

}  // namespace

bool is_import_source_type(std::string_view source_type) {
  return source_type == "file_import" || source_type == "copy_paste" || source_type == "multi_file";
}

ImportOutcome ServiceOrdersService::import_texts(UserId user, const std::vector<ImportSource>& sources,
                                                 const std::string& source_type) {
  ImportOutcome out;
  const auto typologies = user_typologies(store_.typologies().rows_for_user(user));
  const auto now = clock_();
  // Every order is checked first; those that pass are stored together, in one transaction. The
  // report keeps the texts' order: `steps` holds, in that order, the lines of orders refused
  // before storing and the place of each order handed to the store.
  struct Step {
    std::vector<std::string> errors;  // refused before storing
    std::size_t batch = 0;            // else its place in `batch`
    std::string label;
    std::optional<std::string> unknownTypology;
  };
  std::vector<Step> steps;
  std::vector<store::ServiceOrderRepository::NewOrder> batch;
  for (const auto& source : sources) {
    // With several files, each message also names its file.
    const std::string where = source.filename.empty() ? "" : source.filename + ": ";
    const auto orders = parse_import_text(source.content);
    if (orders.empty()) {
      steps.push_back({{where + std::string(kNoOrdersInText)}, 0, "", std::nullopt});
      continue;
    }
    for (const auto& parsed : orders) {
      Step step;
      step.label = where + import_order_label(parsed);
      if (!parsed.ok()) {
        for (const auto& e : parsed.errors) step.errors.push_back(where + e);
        steps.push_back(std::move(step));
        continue;
      }
      auto input = input_of(parsed);
      if (!parsed.typologyCode.empty()) {
        input.typologyIdGiven = true;
        input.typologyId = typology_by_code(typologies, parsed.typologyCode);
        if (!input.typologyId) step.unknownTypology = parsed.typologyCode;
      }
      try {
        batch.push_back(new_order(user, input, typologies, source_type, now));
        step.batch = batch.size() - 1;
      } catch (const Refusal& e) {
        step.errors.push_back(step.label + ": " + refusal_text(e));
      }
      steps.push_back(std::move(step));
    }
  }

  auto stored = store_.service_orders().create_many(user, batch, now);
  using LeftOut = store::ServiceOrderRepository::LeftOut;
  for (auto& step : steps) {
    if (!step.errors.empty()) {
      for (auto& e : step.errors) out.errors.push_back(std::move(e));
      continue;
    }
    auto& result = stored.at(step.batch);
    if (result.leftOut == LeftOut::identifierTaken) {
      out.errors.push_back(step.label + ": " +
                           refusal_text(identifier_taken(batch[step.batch].order.fields.identifierNumber)));
      continue;
    }
    if (result.leftOut == LeftOut::typologyGone) {
      out.errors.push_back(step.label + ": " + refusal_text(typology_gone()));
      continue;
    }
    out.created.push_back(result.order.id);
    out.records.push_back(view(std::move(result.order), now));
    if (step.unknownTypology)
      out.warnings.push_back(step.label + ": importada sem tipologia, pois o código \"" + *step.unknownTypology +
                             "\" não corresponde a nenhuma das suas tipologias");
  }
  if (written_ && !out.created.empty()) written_(user, out.created);
  return out;
}

}  // namespace tarvo
