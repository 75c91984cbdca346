// The pure rules of service orders: dates, money, search words, deadlines and status moves.
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "domain/calendar.hpp"
#include "domain/errors.hpp"
#include "domain/money.hpp"
#include "domain/search.hpp"
#include "domain/service_orders.hpp"
#include "source_files.hpp"

namespace tarvo {
namespace {

// Minutes to add to UTC to get local time: 15:00 UTC minus 180 minutes is noon.
constexpr int kBrasilia = -180;

std::int64_t at(const char* iso) {  // "2025-03-10T15:00:00Z"
  // Zeroed first, because strptime sets only the fields its format names.
  std::tm tm{};
  strptime(iso, "%Y-%m-%dT%H:%M:%SZ", &tm);
  // timegm reads the fields as UTC. mktime would use the machine's own time zone and shift every
  // expected day and deadline with it.
  return timegm(&tm);
}

// value() throws on text that is no date, so a mistyped date in a test fails loudly instead of
// comparing as something else.
Date day(const char* text) { return parse_date(text).value(); }

TEST(Dates, ReadBareDatesAndTheDateOfADateTime) {
  EXPECT_EQ(format_date(day("2024-02-29")), "2024-02-29");
  EXPECT_EQ(parse_date("2024-03-05T00:00:00.000Z"), day("2024-03-05"));
  // The date is taken as written, with no change of zone: this moment is already the 6th in UTC
  // but still reads as the 5th.
  EXPECT_EQ(parse_date("2024-03-05T23:59:59-03:00"), day("2024-03-05"));
  EXPECT_EQ(parse_date("2024-03-05 10:00"), day("2024-03-05"));
  // A Date counts days from 1970-01-01, which is day 0, so adding 1 gives the next day.
  EXPECT_EQ(day("1970-01-02"), 1);
  // The refusals cover days and months that do not exist (2025 is no leap year), missing leading
  // zeros, other separators, and a date followed by something that is not a time.
  for (const char* bad : {"", "2025-02-29", "2025-13-01", "2025-00-10", "2024-3-5", "05/03/2024", "2024-03-05X",
                          "2024-03-05T", "2024-03-05Tab", "abcd-ef-gh", "2024/03/05"})
    EXPECT_EQ(parse_date(bad), std::nullopt) << bad;
  EXPECT_TRUE(is_month("2025-12"));
  for (const char* bad : {"2025-13", "2025-00", "2025-1", "202501", "2025-01-01"}) EXPECT_FALSE(is_month(bad)) << bad;
  EXPECT_TRUE(is_time_of_day("23:59"));
  for (const char* bad : {"24:00", "9:30", "09:60", "0930"}) EXPECT_FALSE(is_time_of_day(bad)) << bad;
}

TEST(Dates, TodayIsTheOfficesCalendarDay) {
  // 02:30 UTC on the 11th is still the evening of the 10th in Brasília.
  EXPECT_EQ(day_of(at("2025-03-11T02:30:00Z"), kBrasilia), day("2025-03-10"));
  // 03:00 UTC is exactly midnight in Brasília, and midnight already belongs to the new day.
  EXPECT_EQ(day_of(at("2025-03-11T03:00:00Z"), kBrasilia), day("2025-03-11"));
  EXPECT_EQ(day_of(at("2025-03-11T02:30:00Z"), 0), day("2025-03-11"));
  EXPECT_EQ(day_of(-1, 0), -1);  // before 1970 rounds down, not toward zero
  // The sign applies to the whole offset, and hours and minutes become one number: 5 * 60 + 30 =
  // 330. Text without a sign or colon, 60 minutes, and 15 hours are refused.
  EXPECT_EQ(parse_utc_offset("-03:00"), -180);
  EXPECT_EQ(parse_utc_offset("+05:30"), 330);
  for (const char* bad : {"-3", "03:00", "-03:60", "+15:00", "-0300"})
    EXPECT_EQ(parse_utc_offset(bad), std::nullopt) << bad;
}

TEST(Money, ReadsDecimalTextIntoCentavos) {
  struct Case {
    const char* text;
    bool round;
    // Empty together with MoneyProblem::none means that no amount was given, which is not an
    // error. A caller has to look at both fields to tell a blank from a refused text.
    std::optional<Cents> cents;
    MoneyProblem problem;
  };
  // Without rounding, extra decimals pass only if they are zeros: 10.000 is 1000 centavos, while
  // 10.001 is too precise. The largest amount is accepted and the next whole real above it is too
  // large. With rounding, half a centavo goes up, so 0.305 gives 31 and 0.304999 gives 30.
  const Case cases[] = {
      {"1500", false, 150000, MoneyProblem::none},
      {"1500.5", false, 150050, MoneyProblem::none},
      {"1500.50", false, 150050, MoneyProblem::none},
      {" 12.30 ", false, 1230, MoneyProblem::none},
      {"0.00", false, 0, MoneyProblem::none},
      {"10.000", false, 1000, MoneyProblem::none},
      {"007.10", false, 710, MoneyProblem::none},
      {"", false, std::nullopt, MoneyProblem::none},
      {"  ", false, std::nullopt, MoneyProblem::none},
      {"999999999999.99", false, kMaxCents, MoneyProblem::none},
      {"-1", false, std::nullopt, MoneyProblem::negative},
      {"-0.01", false, std::nullopt, MoneyProblem::negative},
      {"1.234,56", false, std::nullopt, MoneyProblem::malformed},
      {"1,50", false, std::nullopt, MoneyProblem::malformed},
      {"R$ 10", false, std::nullopt, MoneyProblem::malformed},
      {"abc", false, std::nullopt, MoneyProblem::malformed},
      {"1.", false, std::nullopt, MoneyProblem::malformed},
      {".5", false, std::nullopt, MoneyProblem::malformed},
      {"1e3", false, std::nullopt, MoneyProblem::malformed},
      {"NaN", false, std::nullopt, MoneyProblem::malformed},
      {"10.001", false, std::nullopt, MoneyProblem::too_precise},
      {"1000000000000", false, std::nullopt, MoneyProblem::too_large},
      // A total summed in floating point by a client is rounded to the centavo.
      {"1750.5000000001", true, 175050, MoneyProblem::none},
      {"0.30000000000000004", true, 30, MoneyProblem::none},
      {"0.305", true, 31, MoneyProblem::none},
      {"0.304999", true, 30, MoneyProblem::none},
  };
  for (const auto& c : cases) {
    // Adds the case's text to any failure below, which would otherwise not say which row it came
    // from.
    SCOPED_TRACE(c.text);
    const auto p = parse_money(c.text, c.round);
    EXPECT_EQ(p.cents, c.cents);
    EXPECT_EQ(p.problem, c.problem);
  }
  EXPECT_EQ(format_money(0), "0.00");
  // Amounts below one real keep the leading zero and both decimals.
  EXPECT_EQ(format_money(5), "0.05");
  EXPECT_EQ(format_money(150050), "1500.50");
  EXPECT_EQ(format_money(kMaxCents), "999999999999.99");
}

TEST(Search, IgnoresCaseAndPortugueseAccents) {
  EXPECT_EQ(fold_for_search("João CONCEIÇÃO Ávila Güemes ÑANDU"), "joao conceicao avila guemes nandu");
  EXPECT_EQ(fold_for_search("Rua 7 × 3"), "rua 7 × 3");  // other characters stay
  // Terms are folded as they are split, so they can be compared with folded text. Runs of spaces
  // and tabs count as one break and leave no empty terms.
  EXPECT_EQ(search_terms("  Maria   São\tPaulo "), (std::vector<std::string>{"maria", "sao", "paulo"}));
  EXPECT_TRUE(search_terms(" \t ").empty());
  // Ten words go in and eight come out: the number of terms is capped, and the excess is dropped
  // without an error.
  EXPECT_EQ(search_terms("a b c d e f g h i j").size(), 8u);
}

TEST(Transitions, FollowTheBoardsRule) {
  // The same table the UI's tests read: the moves out of each status and the refusal of the rest.
  const auto table = test::read_json("testdata/status-transitions.json");
  // Asserted, names and order alike, because the loops below walk kStatuses and would prove little
  // against a table with other statuses.
  ASSERT_EQ(table.at("statuses").get<std::vector<std::string>>(),
            std::vector<std::string>(kStatuses.begin(), kStatuses.end()));
  ASSERT_EQ(table.at("moves").size(), kStatuses.size());
  for (const auto& move : table.at("moves")) {
    const auto from = move.at("from").get<std::string>();
    const auto allowed = move.at("allowed").get<std::set<std::string>>();
    // The target runs through every status, including the one the order is already in, so the
    // table must settle that pair too.
    for (auto to : kStatuses) {
      SCOPED_TRACE(from + " -> " + std::string(to));
      // The result is the refusal text itself, and an empty result means the move is allowed.
      const auto refusal = transition_refusal(from, to);
      if (allowed.count(std::string(to)))
        EXPECT_EQ(refusal, std::nullopt);
      else
        EXPECT_EQ(refusal, move.at("refusal").get<std::string>());
    }
  }
  // A status outside the table may move anywhere.
  EXPECT_EQ(transition_refusal("Arquivada", "Recebida"), std::nullopt);
}

TEST(Transitions, ClosingEndsAPauseAndCompletingDatesTheOrder) {
  const auto now = at("2025-03-10T15:00:00Z");
  ServiceOrder o;
  o.fields.deadline = day("2025-03-12");
  o.deadlinePausedAt = at("2025-03-07T12:00:00Z");
  EXPECT_FALSE(change_status(o, "Recebida", now, kBrasilia));  // already there: nothing to do
  // The pause began on the 7th and ends on the 10th in Brasília, hence 3 paused days. The finish
  // date was empty, so it takes the office's current day.
  EXPECT_TRUE(change_status(o, "Concluída", now, kBrasilia));
  EXPECT_EQ(o.deadlinePausedAt, std::nullopt);
  EXPECT_EQ(o.pausedDays, 3);
  EXPECT_EQ(o.fields.finishDate, day("2025-03-10"));
  // A finish date the user gave stays; reopening keeps it.
  ServiceOrder p;
  p.fields.finishDate = day("2025-03-01");
  change_status(p, "Concluída", now, kBrasilia);
  EXPECT_EQ(p.fields.finishDate, day("2025-03-01"));
  EXPECT_TRUE(change_status(p, "Em Andamento", now, kBrasilia));
  EXPECT_EQ(p.fields.finishDate, day("2025-03-01"));
  try {
    // The name lacks its accent, and statuses are matched exactly, so it is unknown. The check
    // after the block shows that the refused change left the order's status alone.
    change_status(p, "Concluida", now, kBrasilia);
    FAIL() << "an unknown status was taken";
  } catch (const Refusal& e) {
    EXPECT_EQ(e.kind, RefusalKind::invalid);
  }
  EXPECT_EQ(p.status, "Em Andamento");
}

TEST(Deadlines, StatesAndTheEffectiveDeadlineAroundPauses) {
  const auto now = at("2025-03-10T15:00:00Z");  // 12:00 on the 10th in Brasília
  struct Case {
    const char* name;
    const char* status;
    const char* deadline;  // "" for none
    std::int64_t pausedDays;
    const char* pausedAt;  // "" when not paused
    const char* effective;
    const char* state;  // "" for none
  };
  // The effective deadline is the deadline plus ended pause days plus the calendar days of a
  // running pause: the 10th plus 1 plus 2 is the 13th. The state follows from the days left: below
  // 0 expired, 0 or 1 danger, 2 or 3 warning, 4 or more ok. Completed and cancelled orders are ok
  // whatever the date. A running pause moves the deadline along with today, so an order that was 4
  // days late when paused stays 4 days late.
  const Case cases[] = {
      {"no deadline", "Recebida", "", 0, "", "", ""},
      {"no deadline, paused", "Recebida", "", 0, "2025-03-01T12:00:00Z", "", ""},
      {"due yesterday", "Recebida", "2025-03-09", 0, "", "2025-03-09", "expired"},
      {"due today", "Em Andamento", "2025-03-10", 0, "", "2025-03-10", "danger"},
      {"due tomorrow", "Recebida", "2025-03-11", 0, "", "2025-03-11", "danger"},
      {"due in two days", "Recebida", "2025-03-12", 0, "", "2025-03-12", "warning"},
      {"due in three days", "Pausada", "2025-03-13", 0, "", "2025-03-13", "warning"},
      {"due in four days", "Recebida", "2025-03-14", 0, "", "2025-03-14", "ok"},
      {"status Vencida does not decide the state", "Vencida", "2025-03-20", 0, "", "2025-03-20", "ok"},
      {"completed long ago", "Concluída", "2025-01-01", 0, "", "2025-01-01", "ok"},
      {"cancelled, due today", "Cancelada", "2025-03-10", 0, "", "2025-03-10", "ok"},
      {"two days of ended pauses", "Recebida", "2025-03-09", 2, "", "2025-03-11", "danger"},
      {"paused five days ago", "Recebida", "2025-03-06", 0, "2025-03-05T13:00:00Z", "2025-03-11", "danger"},
      {"paused this morning adds nothing yet", "Recebida", "2025-03-09", 0, "2025-03-10T11:00:00Z", "2025-03-09",
       "expired"},
      {"ended and running pauses add up", "Recebida", "2025-03-10", 1, "2025-03-08T15:00:00Z", "2025-03-13", "warning"},
      // 23:30 on the 9th in Brasília, though 02:30 on the 10th in UTC: one calendar day ago.
      {"paused late last evening", "Recebida", "2025-03-10", 0, "2025-03-10T02:30:00Z", "2025-03-11", "danger"},
      {"paused expired order stays expired", "Recebida", "2025-03-01", 0, "2025-03-05T12:00:00Z", "2025-03-06",
       "expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceOrder o;
    o.status = c.status;
    // Tests the first character, so an empty text leaves the deadline unset instead of sending it
    // to day(), which would throw.
    if (*c.deadline) o.fields.deadline = day(c.deadline);
    o.pausedDays = c.pausedDays;
    if (*c.pausedAt) o.deadlinePausedAt = at(c.pausedAt);
    const auto effective = effective_deadline(o, now, kBrasilia);
    // A missing deadline is turned into an empty text, so the table can state that case too.
    EXPECT_EQ(effective ? format_date(*effective) : "", c.effective);
    const auto state = deadline_status(o, now, kBrasilia);
    EXPECT_EQ(state ? std::string(*state) : "", c.state);
  }
}

TEST(Deadlines, TodayTurnsAtTheOfficesMidnight) {
  ServiceOrder o;
  o.fields.deadline = day("2025-03-10");
  // 23:00 on the 10th in Brasília: still due today.
  EXPECT_EQ(deadline_status(o, at("2025-03-11T02:00:00Z"), kBrasilia), "danger");
  EXPECT_EQ(deadline_status(o, at("2025-03-11T03:00:00Z"), kBrasilia), "expired");
  // The same moment as the first check but with offset 0, where the 11th has already begun.
  EXPECT_EQ(deadline_status(o, at("2025-03-11T02:00:00Z"), 0), "expired");
}

TEST(Deadlines, ResumingAddsTheCalendarDaysOfThePause) {
  ServiceOrder o;
  o.fields.deadline = day("2025-03-12");
  // This pause lasts 40 hours, less than two full days, yet counts 2 because it runs from the 10th
  // to the 12th. Counting elapsed time would give 1.
  pause_deadline(o, at("2025-03-10T20:00:00Z"));  // 17:00 on the 10th
  resume_deadline(o, at("2025-03-12T12:00:00Z"), kBrasilia);
  EXPECT_EQ(o.pausedDays, 2);
  pause_deadline(o, at("2025-03-12T13:00:00Z"));
  resume_deadline(o, at("2025-03-12T20:00:00Z"), kBrasilia);  // same day: nothing more
  EXPECT_EQ(o.pausedDays, 2);
  // No pause is running any more, so only the 2 stored days move the 12th to the 14th.
  EXPECT_EQ(effective_deadline(o, at("2025-03-12T20:00:00Z"), kBrasilia), day("2025-03-14"));
}

}  // namespace
}  // namespace tarvo
