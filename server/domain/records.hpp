#pragma once
// The records the server keeps for each user. Text fields are "" when not filled in.
#include <cstdint>
#include <optional>
#include <string>

namespace tarvo {

using UserId = std::int64_t;

// One member of a request as it arrived: absent (nullopt), null (a value of nullopt), or given.
template <class T>
using Given = std::optional<std::optional<T>>;

struct Address {
  std::string addressLine1;  // street
  std::string number;
  std::string addressLine2;  // complement
  std::string neighborhood;
  std::string city;
  std::string state;  // two-letter code
  std::string zipCode;
};

// The account data that a registration provides and the profile edits.
struct AccountData {
  std::string name;
  std::string phone;
  std::string cpf;
  std::string cnpj;
  std::string companyName;
  std::optional<int> professionId;
  Address address;
};

struct User {
  UserId id = 0;
  std::string email;  // stored in lower case
  AccountData data;
  std::int64_t createdAt = 0;  // Unix seconds
};

struct Settings {
  std::string companyName;
  std::string defaultOsPath;
  std::string whatsappMessage;
};

struct Profile {
  std::string name;
  std::string companyName;
  std::string cpf;
  std::string cnpj;
  std::string contractNumber;
  Address address;
  bool hasGmailIntegration = false;
};

// What a profile update may change: never the mail-box flag, which the server manages.
struct ProfileUpdate {
  std::optional<std::string> name;  // nullopt keeps the account's name
  std::string companyName;
  std::string cpf;
  std::string cnpj;
  std::string contractNumber;
  Address address;
};

}  // namespace tarvo
