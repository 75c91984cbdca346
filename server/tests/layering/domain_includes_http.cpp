// A domain file reaching up into the transport: must not build.
#include "domain/service_orders.hpp"
#include "http/respond.hpp"
