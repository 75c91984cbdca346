/*
 * Checks an expense body member by member and builds the fields to store, starting from the stored
 * expense on an update and from defaults on a creation. Each member can be absent, null or given:
 * absent keeps the base value on an update, while null is read like empty text. Complaints collect
 * in the order of the checks and are thrown together at the end.
 */
#include "domain/expenses.hpp"

#include "domain/errors.hpp"
#include "domain/validation.hpp"

namespace tarvo {
namespace {

constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxDescription = 2000;

class Errors {
 public:
  // The order of the calls matters: the first complaint added becomes the message of the whole
  // refusal.
  void add(const char* field, std::string message) { list_.emplace_back(field, std::move(message)); }
  void throw_if_any() const {
    if (!list_.empty()) throw invalid(list_.front().second, list_);
  }

 private:
  FieldErrors list_;
};

// Trimmed text without NUL (PostgreSQL cannot store it), at most max characters; nullopt
// after an error.
std::optional<std::string> clean_text(Errors& e, const std::string& in, const char* field, const char* label,
                                      std::size_t max) {
  // Trimmed before it is measured, so blanks at the ends do not count towards max.
  auto v = trim(in);
  if (v.find('\0') != std::string::npos) {
    e.add(field, std::string(label) + " contém um caractere inválido");
    return std::nullopt;
  }
  if (utf8_length(v) > max) {
    e.add(field, std::string(label) + " deve ter no máximo " + std::to_string(max) + " caracteres");
    return std::nullopt;
  }
  return v;
}

// The member's text, "" for null, or nullopt when absent.
std::optional<std::string> text_of(const Given<std::string>& g) {
  if (!g) return std::nullopt;
  return g->value_or("");
}

}  // namespace

ExpenseFields validate_expense(const ExpenseInput& in, const std::optional<ExpenseFields>& base) {
  Errors e;
  ExpenseFields out = base.value_or(ExpenseFields{});
  const bool fresh = !base;

  // A creation enters even without a name, so that the missing one is reported as required. On an
  // update, null or blanks are refused the same way, since a name cannot be cleared.
  if (auto name = text_of(in.name); name || fresh) {
    if (auto v = clean_text(e, name.value_or(""), "name", "Nome da despesa", kMaxName)) {
      if (v->empty())
        e.add("name", "Nome da despesa é obrigatório");
      else
        out.name = std::move(*v);
    }
  }

  // Unlike the name, a description can be cleared: null or blanks store nullopt, and an absent
  // member leaves the stored one.
  if (auto description = text_of(in.description)) {
    if (auto v = clean_text(e, *description, "description", "Descrição", kMaxDescription))
      out.description = v->empty() ? std::nullopt : std::optional<std::string>(std::move(*v));
  }

  if (in.categoryId || fresh) {
    const auto id = in.categoryId ? *in.categoryId : std::nullopt;
    if (!id)
      e.add("categoryId", "Categoria é obrigatória");
    else
      out.categoryId = *id;
  }

  if (auto date = text_of(in.expenseDate); date || fresh) {
    const auto t = trim(date.value_or(""));
    // d stays in scope down the chain, so the third branch means a readable date in an accepted
    // year and the last one an unreadable date.
    if (t.empty()) {
      e.add("expenseDate", "Data da despesa é obrigatória");
    } else if (auto d = parse_date(t); d && !accepted_year(*d)) {
      e.add("expenseDate", std::string("Data da despesa") + kYearRangeProblem);
    } else if (d) {
      out.expenseDate = *d;
    } else {
      e.add("expenseDate", "Data da despesa inválida: use o formato AAAA-MM-DD");
    }
  }

  if (auto amount = text_of(in.amountSpent); amount || fresh) {
    const auto p = parse_money(amount.value_or(""));
    switch (p.problem) {
      case MoneyProblem::none:
        // No problem and no cents means that no amount was given. Zero parses well and is refused
        // here, with the same words as a negative amount.
        if (!p.cents)
          e.add("amountSpent", "Valor da despesa é obrigatório");
        else if (*p.cents <= 0)
          e.add("amountSpent", "Valor da despesa deve ser maior que zero");
        else
          out.amount = *p.cents;
        break;
      case MoneyProblem::malformed:
        e.add("amountSpent", "Valor da despesa inválido: use um número com ponto decimal, como 45.00");
        break;
      case MoneyProblem::negative: e.add("amountSpent", "Valor da despesa deve ser maior que zero"); break;
      case MoneyProblem::too_precise:
        e.add("amountSpent", "Valor da despesa deve ter no máximo duas casas decimais");
        break;
      case MoneyProblem::too_large: e.add("amountSpent", "Valor da despesa acima do máximo permitido"); break;
    }
  }

  // Amounts are kept in reais only; an absent or empty currency means BRL.
  if (auto currency = text_of(in.currency)) {
    const auto t = trim(*currency);
    if (!t.empty() && t != "BRL") e.add("currency", "Moeda não suportada: as despesas são registradas em reais (BRL)");
  }
  out.currency = "BRL";

  // Must come before the return: out may be only partly filled once a check has failed.
  e.throw_if_any();
  return out;
}

}  // namespace tarvo
