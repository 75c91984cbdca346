// A domain file reaching into the storage: must not build.
#include "domain/service_orders.hpp"
#include "store/store.hpp"
