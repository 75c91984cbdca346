// A domain file with domain headers only: builds.
#include "domain/service_orders.hpp"

namespace tarvo {
bool layering_probe(const ServiceOrder& o) { return is_closed(o.status); }
}  // namespace tarvo
