// Where a service order is, by the table of cases the UI's tests read too.
#include "domain/places.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

#include "source_files.hpp"

namespace tarvo {
namespace {

// A missing field reads as empty text, but a JSON null would throw, since only a string converts
// here.
std::string text_of(const nlohmann::json& record, const char* field) {
  return record.contains(field) ? record.at(field).get<std::string>() : "";
}

TEST(OrderPlace, FollowsTheSharedTable) {
  const auto table = test::read_json("testdata/order-places.json");
  int checked = 0;
  for (const auto& c : table.at("cases")) {
    if (c.value("pageOnly", false)) continue;
    SCOPED_TRACE(c.at("case").get<std::string>());
    const auto& order = c.at("order");
    ServiceOrderFields f;
    f.latitude = text_of(order, "latitude");
    f.longitude = text_of(order, "longitude");
    // The address stays unset when the case has none, which differs from an address present with
    // empty coordinates.
    if (order.contains("customerAddress")) {
      f.customerAddress = ServiceOrderAddress{};
      f.customerAddress->latitude = text_of(order.at("customerAddress"), "latitude");
      f.customerAddress->longitude = text_of(order.at("customerAddress"), "longitude");
    }
    const auto place = order_place(f);
    const auto& expected = c.at("place");
    if (expected.is_null()) {
      // The message is evaluated only when the expectation fails, which is when place holds a
      // value to dereference.
      EXPECT_FALSE(place) << place->latitude << "," << place->longitude;
    } else {
      ASSERT_TRUE(place);
      EXPECT_EQ(place->latitude, expected.at("latitude").get<std::string>());
      EXPECT_EQ(place->longitude, expected.at("longitude").get<std::string>());
    }
    ++checked;
  }
  // Skipped cases are not counted, so a table left with fewer than eight shared cases fails
  // instead of passing with little compared.
  EXPECT_GE(checked, 8);
}

}  // namespace
}  // namespace tarvo
