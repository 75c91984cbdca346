#include "app/typologies_service.hpp"

#include <algorithm>

#include "domain/errors.hpp"
#include "domain/search.hpp"

namespace tarvo {
namespace {

Refusal typology_not_found() { return not_found("Tipologia não encontrada"); }

}  // namespace

std::vector<TypologyEntry> TypologiesService::list(UserId user, const std::string& search) {
  auto entries = user_typologies(store_.typologies().rows_for_user(user));
  const auto terms = search_terms(search);
  if (!terms.empty()) std::erase_if(entries, [&](const TypologyEntry& e) { return !typology_matches(e, terms); });
  return entries;
}

TypologyEntry TypologiesService::create(UserId user, const TypologyInput& input) {
  return save(user, validate_typology(input), {std::nullopt, std::nullopt, {}}, std::nullopt);
}

TypologyEntry TypologiesService::update(UserId user, std::int64_t id, const TypologyInput& input) {
  const auto entries = list(user);
  const auto* e = find_typology(entries, id);
  if (!e) throw typology_not_found();
  store::TypologyRepository::Write w;
  if (e->userTypologyId)
    w.ownId = e->userTypologyId;
  else
    w.defaultId = e->id;  // the first edit of a default makes the user's version of it
  return save(user, validate_typology(input), w, e->id);
}

TypologyEntry TypologiesService::save(UserId user, const TypologyFields& fields, store::TypologyRepository::Write w,
                                      std::optional<std::int64_t> self) {
  w.fields = fields;
  std::optional<TypologyRow> row;
  try {
    row = store_.typologies().save_own(
        user, w,
        [&](const std::vector<TypologyRow>& rows) {
          const auto now = user_typologies(rows);
          // Import and the form pick a typology by its code: one entry per code.
          if (code_taken(now, fields.code, self))
            throw conflict("code_taken", "Já existe uma tipologia com o código " + fields.code);
        },
        clock_());
  } catch (const store::UniqueViolation&) {
    // Another session made the user's version of this default a moment ago.
    throw conflict("conflict", "A tipologia foi alterada em outra sessão; tente novamente");
  }
  if (!row) throw typology_not_found();
  const auto entries = list(user);
  const auto* e = find_typology(entries, row->id);
  if (!e) throw typology_not_found();
  return *e;
}

bool TypologiesService::remove(UserId user, std::int64_t id) {
  const auto entries = list(user);
  const auto* e = find_typology(entries, id);
  if (!e) throw typology_not_found();
  if (e->isDefault) {
    if (!e->userTypologyId)
      throw conflict("default_typology", "As tipologias padrão não podem ser excluídas, apenas editadas");
    // Orders name the default, never the user's version of it.
    if (!store_.typologies().delete_own(user, *e->userTypologyId).found) throw typology_not_found();
    return true;
  }
  // Counted and removed in one transaction: an order created meanwhile either is counted or
  // finds the typology gone.
  const auto removal = store_.typologies().delete_own(user, e->id);
  if (!removal.found) throw typology_not_found();
  if (removal.ordersUsing > 0)
    throw conflict("typology_in_use", "Esta tipologia está em uso em " + std::to_string(removal.ordersUsing) +
                                          " OS; troque a tipologia dessas OS antes de excluí-la");
  return false;
}

}  // namespace tarvo
