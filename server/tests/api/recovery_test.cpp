// Password recovery: the mail, the code, the link token, expiry, single use, limits.
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "test_server.hpp"

namespace tarvo::test {
namespace {

// The reply holds nothing of the code or the token, as the first test's equal bodies show, so the
// tests take both from the mail.
Reply forgot(TestServer& s, const std::string& email) {
  return s.post("/api/auth/forgot-password", {{"email", email}});
}
// The `code` field takes either secret of a mail, the six-digit code or the long link token. No
// e-mail is sent here, so the account is found by the secret alone.
Reply reset(TestServer& s, const std::string& code, const std::string& password) {
  return s.post("/api/auth/reset-password", {{"code", code}, {"newPassword", password}});
}
// Only the status matters to the callers: 200 tells that the password is the current one, 401 that
// it is not.
int login(TestServer& s, const std::string& email, const std::string& password) {
  return s.post("/api/auth/login", {{"email", email}, {"password", password}}).status;
}

TEST(Recovery, AnswersAlikeWhetherOrNotTheEmailHasAnAccount) {
  TestServer s;
  register_account(s, "maria@example.com");
  auto known = forgot(s, "maria@example.com");
  auto unknown = forgot(s, "nobody@example.com");
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(known.status, unknown.status);
  // Comparing the whole body, not just the status, catches a message that would tell a registered
  // address from an unknown one.
  EXPECT_EQ(known.body, unknown.body);
  auto mails = s.mails();
  // Two requests gave one mail, so the unknown address was answered but nothing was sent. This is
  // an ASSERT because mails[0] is read next.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: <maria@example.com>"), std::string::npos);
  EXPECT_NE(mails[0].find("http://127.0.0.1:9/reset-password?token="), std::string::npos);

  // Equal answers hold for well-formed addresses only; a malformed or absent one is refused with
  // 400 before it matters who has an account.
  EXPECT_EQ(forgot(s, "not-an-email").status, 400);
  EXPECT_EQ(s.post("/api/auth/forgot-password", json::object()).body["message"], "E-mail é obrigatório");
}

TEST(Recovery, TheCodeSetsTheNewPasswordOnceAndEndsEverySession) {
  TestServer s;
  // The old password is given explicitly because it is tried again after the reset.
  auto a = register_account(s, "maria@example.com", "Antiga#123");
  ASSERT_EQ(forgot(s, "maria@example.com").status, 200);
  auto mail = latest_recovery_mail(s, "maria@example.com");

  auto r = reset(s, mail.code, "Nova#4567");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["message"], "Senha redefinida com sucesso");
  // The pair of logins shows that the new password replaced the old one rather than being accepted
  // beside it.
  EXPECT_EQ(login(s, a.email, "Antiga#123"), 401);
  EXPECT_EQ(login(s, a.email, "Nova#4567"), 200);

  // The second use brings a different password. The login after it still works with the first new
  // one, so the refused reset wrote nothing.
  auto again = reset(s, mail.code, "Outra#8910");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body["message"], "Código inválido ou expirado.");
  EXPECT_EQ(login(s, a.email, "Nova#4567"), 200);
  // Sessions opened with the old password are over.
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", a.refreshToken}}).status, 401);
}

TEST(Recovery, TheLinkTokenIsValidUntilUsed) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  forgot(s, a.email);
  auto mail = latest_recovery_mail(s, a.email);

  auto v = s.get("/api/auth/validate-reset-token/" + mail.token);
  ASSERT_EQ(v.status, 200);
  EXPECT_EQ(v.body["data"]["valid"], true);
  // Validating does not use it up.
  EXPECT_EQ(s.get("/api/auth/validate-reset-token/" + mail.token).body["data"]["valid"], true);

  ASSERT_EQ(reset(s, mail.token, "Nova#4567").status, 200);
  EXPECT_EQ(login(s, a.email, "Nova#4567"), 200);
  // A spent token is reported through `valid` and a message in the body, which the page behind the
  // link can show.
  auto used = s.get("/api/auth/validate-reset-token/" + mail.token);
  EXPECT_EQ(used.body["data"]["valid"], false);
  EXPECT_FALSE(used.body["data"]["message"].get<std::string>().empty());
  // The code of the same mail went with it.
  EXPECT_EQ(reset(s, mail.code, "Outra#8910").status, 400);
  // A token that never existed gets the same `valid: false` as a spent one.
  EXPECT_EQ(s.get("/api/auth/validate-reset-token/unknown-token-of-some-length").body["data"]["valid"], false);
}

TEST(Recovery, CodesAndLinksExpire) {
  TestServer s([](Config& c) { c.resetTtl = 600; });
  auto a = register_account(s, "maria@example.com");
  forgot(s, a.email);
  auto mail = latest_recovery_mail(s, a.email);
  // Advancing by exactly the lifetime pins the boundary: a code issued at t is already refused at
  // t + 600, not only later.
  s.advance(600);
  EXPECT_EQ(s.get("/api/auth/validate-reset-token/" + mail.token).body["data"]["valid"], false);
  EXPECT_EQ(reset(s, mail.code, "Nova#4567").status, 400);
  EXPECT_EQ(reset(s, mail.token, "Nova#4567").status, 400);
  // The password given at registration still works, so neither expired secret changed it.
  EXPECT_EQ(login(s, a.email, "Senha#123"), 200);
}

TEST(Recovery, OnlyTheLatestCodeOfAUserIsGood) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  forgot(s, a.email);
  auto first = latest_recovery_mail(s, a.email);
  forgot(s, a.email);
  auto second = latest_recovery_mail(s, a.email);
  // Tokens must differ between mails, while two six-digit codes can coincide by chance. In that
  // case the first code is also the valid second one and a reset with it would succeed, hence the
  // condition below.
  ASSERT_NE(first.token, second.token);
  if (first.code != second.code) {
    EXPECT_EQ(reset(s, first.code, "Nova#4567").status, 400);
  }
  // The old secrets are tried before the new code is spent. Afterwards they would be refused in
  // any case and the check would prove nothing.
  EXPECT_EQ(reset(s, first.token, "Nova#4567").status, 400);
  EXPECT_EQ(reset(s, second.code, "Nova#4567").status, 200);
}

TEST(Recovery, ACodeSentWithAnEmailMatchesOnlyThatAccount) {
  TestServer s;
  auto a = register_account(s, "a@example.com");
  auto b = register_account(s, "b@example.com");
  forgot(s, a.email);
  auto mail = latest_recovery_mail(s, a.email);
  // The code is good but belongs to the other account. With an e-mail in the body both must match,
  // and b's password must stay as it was.
  auto cross =
      s.post("/api/auth/reset-password", {{"code", mail.code}, {"newPassword", "Nova#4567"}, {"email", b.email}});
  EXPECT_EQ(cross.status, 400);
  EXPECT_EQ(login(s, b.email, "Senha#123"), 200);
  // The same code still works for its owner, so the crossed attempt did not use it up.
  auto own =
      s.post("/api/auth/reset-password", {{"code", mail.code}, {"newPassword", "Nova#4567"}, {"email", a.email}});
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(login(s, a.email, "Nova#4567"), 200);
}

TEST(Recovery, RefusedAttemptsLeaveTheCodeUsable) {
  TestServer s;
  auto a = register_account(s, "maria@example.com");
  forgot(s, a.email);
  auto mail = latest_recovery_mail(s, a.email);
  // Five characters, below the minimum of eight. The code sent is the right one, so the password
  // rule must be checked without spending it.
  auto weak = reset(s, mail.code, "curta");
  EXPECT_EQ(weak.status, 400);
  EXPECT_EQ(weak.body["message"], "Senha deve ter no mínimo 8 caracteres");
  EXPECT_EQ(reset(s, "abcdef", "Nova#4567").status, 400);
  EXPECT_EQ(s.post("/api/auth/reset-password", {{"newPassword", "Nova#4567"}}).status, 400);
  // The code as a JSON number is refused: it has to be text, which also keeps leading zeros.
  EXPECT_EQ(s.post("/api/auth/reset-password", {{"code", 123456}, {"newPassword", "Nova#4567"}}).status, 400);
  EXPECT_EQ(reset(s, mail.code, "Nova#4567").status, 200);
}

TEST(Recovery, ResetAttemptsAreLimitedPerClient) {
  TestServer s([](Config& c) {
    // Three attempts per 600 seconds, and a code that lives 3600, so that the code outlasts the
    // window and the last reset can succeed.
    c.resetAttempts = 3;
    c.attemptWindow = 600;
    c.resetTtl = 3600;
  });
  auto a = register_account(s, "maria@example.com");
  forgot(s, a.email);  // the first attempt
  auto mail = latest_recovery_mail(s, a.email);
  EXPECT_EQ(reset(s, "000000", "Nova#4567").status, 400);
  EXPECT_EQ(reset(s, "000001", "Nova#4567").status, 400);
  // The fourth attempt after the mail request and two wrong codes. It is refused although the code
  // is right, so the limit is applied before the code is judged.
  auto limited = reset(s, mail.code, "Nova#4567");
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.body["message"].get<std::string>().empty());
  // Asking for a mail, resetting and validating a link draw on one shared count, so switching
  // between them gains no further attempts.
  EXPECT_EQ(forgot(s, a.email).status, 429);
  EXPECT_EQ(s.get("/api/auth/validate-reset-token/" + mail.token).status, 429);
  // A full window later the count has room again, and the code refused with 429 was not spent.
  s.advance(600);
  EXPECT_EQ(reset(s, mail.code, "Nova#4567").status, 200);
}

#ifndef _WIN32
// The Windows build has no SMTP client: its recovery mail goes to the outbox, as the tests above
// check.

// A loopback SMTP server that accepts one message and keeps its envelope and text.
class FakeSmtp {
 public:
  FakeSmtp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one. getsockname then reads back which
    // one it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 1);
    // Started last, with the socket already listening and all members constructed, including the
    // mutex and the condition declared after thread_. A client that connects before accept runs
    // waits in the backlog.
    thread_ = std::thread([this] { serve(); });
  }
  // On Linux, shutting down the listening socket wakes an accept that is still blocked, so the
  // join below can finish even when no mail came.
  ~FakeSmtp() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Waits for the message; answers the whole dialogue as received.
  std::string wait_for_message() {
    std::unique_lock lock(m_);
    // The condition covers a message that arrived before the wait began as well as spurious
    // wake-ups. After ten seconds the log is returned as it is, empty, and the test fails instead
    // of hanging.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done_; });
    return log_;
  }

 private:
  void serve() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    // The odd `(void)!` discards the result of write without a warning about an unused value.
    auto say = [&](const std::string& line) { (void)!::write(c, line.data(), line.size()); };
    say("220 fake ESMTP\r\n");
    // The log stays local while the dialogue runs and is published under the lock at its end, so a
    // waiter sees the whole of it.
    std::string buf, log;
    bool data = false;
    char chunk[4096];
    for (;;) {
      auto n = ::read(c, chunk, sizeof chunk);
      if (n <= 0) break;
      buf.append(chunk, n);
      std::size_t eol;
      // One read may bring half a line or several. Whole lines are taken out here and an
      // unfinished rest stays in buf for the next read.
      while ((eol = buf.find("\r\n")) != std::string::npos) {
        std::string line = buf.substr(0, eol);
        buf.erase(0, eol + 2);
        log += line + "\n";
        // Between DATA and the lone dot, lines are message text: they get no answer, and one
        // starting with "QUIT" must not end the dialogue.
        if (data) {
          if (line == ".") {
            data = false;
            say("250 queued\r\n");
          }
        } else if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
          // A plain 250 announces no extensions, so the client is offered neither STARTTLS nor
          // authentication.
          say("250 fake\r\n");
        } else if (line.rfind("DATA", 0) == 0) {
          data = true;
          say("354 go on\r\n");
        } else if (line.rfind("QUIT", 0) == 0) {
          say("221 bye\r\n");
          ::close(c);
          std::lock_guard lock(m_);
          log_ = log;
          done_ = true;
          cv_.notify_all();
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
    ::close(c);
    // Reached when the client hangs up without QUIT. Publishing here too lets the waiter go on at
    // once with what was received.
    std::lock_guard lock(m_);
    log_ = log;
    done_ = true;
    cv_.notify_all();
  }
  int fd_ = -1, port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::string log_;
  bool done_ = false;
};

TEST(Recovery, MailGoesThroughSmtpWhenConfigured) {
  // Declared before the server, which needs its port and is destroyed first.
  FakeSmtp smtp;
  TestServer s([&](Config& c) {
    c.smtp.url = "smtp://127.0.0.1:" + std::to_string(smtp.port());
    c.smtp.from = "tarvo@example.com";
  });
  auto a = register_account(s, "maria@example.com");
  ASSERT_EQ(forgot(s, a.email).status, 200);
  const auto dialogue = smtp.wait_for_message();
  EXPECT_NE(dialogue.find("MAIL FROM:<tarvo@example.com>"), std::string::npos) << dialogue;
  EXPECT_NE(dialogue.find("RCPT TO:<maria@example.com>"), std::string::npos) << dialogue;
  std::smatch code;
  // The accented text matches only if the mail travels as plain UTF-8, not base64 or
  // quoted-printable. The matches point into `dialogue`, which must outlive them.
  ASSERT_TRUE(std::regex_search(dialogue, code, std::regex(R"(Código de verificação: (\d{6}))"))) << dialogue;
  // Mail sent through SMTP does not go to the outbox as well.
  EXPECT_TRUE(s.mails().empty());
  EXPECT_EQ(reset(s, code[1], "Nova#4567").status, 200);
}
#endif

}  // namespace
}  // namespace tarvo::test
