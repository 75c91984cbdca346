#pragma once
// The one decoder of an address's seven text members, for every body that carries an address
// (registration, profile, a route's start, an order's customer). Each family keeps its own way of
// reading a member (absent and null folded or told apart, numbers taken as text) and its own
// names where they differ; the members, their order and their checks are written once.
#include "http/request.hpp"
#include "http/respond.hpp"

namespace tarvo::http {

// The members' names in a body; a null name is a member that body does not have (a route's start
// has no complement), which is then neither read nor refused.
struct AddressKeys {
  const char* addressLine1 = "addressLine1";
  const char* number = "number";
  const char* addressLine2 = "addressLine2";
  const char* neighborhood = "neighborhood";
  const char* city = "city";
  const char* state = "state";
  const char* zipCode = "zipCode";
};

// Registration calls the street "street" and the complement "complement".
inline constexpr AddressKeys kRegistrationAddressKeys{"street", "number", "complement", "neighborhood",
                                                      "city",   "state",  "zipCode"};

template <class T>
struct AddressTexts {
  T addressLine1, number, addressLine2, neighborhood, city, state, zipCode;
};

// Reads the seven members of `a` in their order with `read(a, key)`, which answers a T and may
// throw the family's refusal; a member without a name is a default T.
template <class Read>
auto decode_address(const Fields& a, Read read, const AddressKeys& keys = {}) {
  using T = decltype(read(a, keys.number));
  const auto member = [&](const char* key) { return key ? read(a, key) : T{}; };
  AddressTexts<T> out;
  out.addressLine1 = member(keys.addressLine1);
  out.number = member(keys.number);
  out.addressLine2 = member(keys.addressLine2);
  out.neighborhood = member(keys.neighborhood);
  out.city = member(keys.city);
  out.state = member(keys.state);
  out.zipCode = member(keys.zipCode);
  return out;
}

// Absent and null alike read as "" (bodies that replace a whole record).
inline std::string address_text(const Fields& a, const char* key) { return a.text(key); }

}  // namespace tarvo::http
