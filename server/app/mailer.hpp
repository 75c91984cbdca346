#pragma once
// Outgoing mail: through SMTP when configured, else as files in an outbox folder that the
// operator (or a test) reads.
#include <cstdint>
#include <memory>
#include <string>

#include "app/config.hpp"

namespace tarvo {

struct MailMessage {
  std::string to;
  std::string subject;
  std::string text;  // plain UTF-8
};

// The message as RFC 5322 text with CRLF line ends.
std::string format_mail(const std::string& from, const MailMessage& m, std::int64_t now);

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Never throws for a delivery problem: that is logged, as the client must not learn of it.
  virtual void send(const MailMessage& m) = 0;
  virtual std::string describe() const = 0;
};

std::unique_ptr<Mailer> make_outbox_mailer(const std::string& dir, const std::string& from);
std::unique_ptr<Mailer> make_smtp_mailer(const SmtpSettings& smtp);

}  // namespace tarvo
