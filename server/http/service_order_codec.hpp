#pragma once
// Service orders and typologies as the UI reads and writes them.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/service_orders_service.hpp"
#include "domain/typologies.hpp"

namespace tarvo::http {

// Members absent from the body stay absent; a null empties its field. An `invalid` Refusal for a
// member of the wrong type.
ServiceOrderInput decode_service_order(const nlohmann::json& body);
TypologyInput decode_typology(const nlohmann::json& body);

// An order as JSON text, appended to `out`. Lists of thousands of orders are written this
// way, one after the other straight into the answer, rather than built as a JSON tree.
void append_service_order(std::string& out, const ServiceOrderView& v);
nlohmann::json typology_json(const TypologyEntry& e);

// The filters of a service-order listing, as /os and /routes both take them.
ServiceOrderQuery decode_list_query(const httplib::Request& req);

}  // namespace tarvo::http
