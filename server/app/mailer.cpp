/*
 * Composes plain-text mail and hands it over in one of two ways: as one file per message in a
 * private folder, or over SMTP from a background thread. Both build the text with format_mail when
 * they write or deliver, so the Date header of a queued message tells when its delivery began. The
 * folder variant works in the caller's thread; the SMTP variant shares a mutex-guarded queue
 * between callers and a single worker, which sends one message after another. A failed write or
 * transfer is logged and not reported to the caller.
 */
#include "app/mailer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#ifndef _WIN32
#include <curl/curl.h>
#include <sys/stat.h>
#endif

#include "app/private_file.hpp"
#include "security/tokens.hpp"

namespace tarvo {
namespace {

// gmtime_r, which Windows has as gmtime_s with its arguments swapped.
void utc_tm(std::time_t t, std::tm& tm) {
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
}

std::string rfc2822_date(std::int64_t now) {
  std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  utc_tm(t, tm);
  char buf[64];
  // The zone is literal text because tm holds UTC: now = 0 gives "Thu, 01 Jan 1970 00:00:00
  // +0000".
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

// Pure ASCII passes unchanged; a single byte of 0x80 or more turns the whole string into one
// encoded word. "é" is the bytes C3 A9, so two bytes are left over and it becomes
// "=?UTF-8?B?w6k=?=".
std::string encoded_word(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80)
      return "=?UTF-8?B?" + [&] {
        // Standard base64 with padding, as RFC 2047 wants.
        static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::size_t i = 0;
        // Takes whole groups of three bytes; the zero, one or two bytes left over are padded
        // below.
        for (; i + 2 < s.size(); i += 3) {
          unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
          out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
        }
        if (i + 1 == s.size()) {
          unsigned v = (unsigned char)s[i] << 16;
          out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
        } else if (i + 2 == s.size()) {
          unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
          out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
        }
        return out;
      }() + "?=";
  return s;
}

// Drops each CR and puts one before each LF, so text that already has CRLF is not doubled:
// "a\r\nb\n" becomes "a\r\nb\r\n".
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class OutboxMailer final : public Mailer {
 public:
  OutboxMailer(std::string dir, std::string from) : dir_(std::move(dir)), from_(std::move(from)) {
    std::filesystem::create_directories(utf8_path(dir_));
#ifndef _WIN32
    ::chmod(dir_.c_str(), 0700);  // on Windows the folder keeps the ACL of the user's profile
#endif
  }

  void send(const MailMessage& m) override {
    const auto now = std::time(nullptr);
    const std::string text = format_mail(from_, m, now);
    // Names sort in the order of sending: milliseconds, then a counter for the same one.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char seq[16];
    // The post-increment is atomic, so sends at the same moment draw different numbers; six padded
    // digits keep 9 sorting before 10.
    std::snprintf(seq, sizeof seq, "%06u", static_cast<unsigned>(counter_++ % 1000000));
    const std::string name = std::to_string(ms) + "-" + seq + "-" + random_token(6) + ".eml";
    const std::string tmp = dir_ + "/." + name + ".tmp";
    // Written under a hidden name and renamed: a reader never sees half a message.
    int fd = create_private_file(tmp);
    bool ok = fd >= 0 && write_file_descriptor(fd, text);
    // The close comes first in the condition so that it also runs after a failed write; the other
    // way round would leak the descriptor. Its own failure counts too, as data may be refused only
    // then.
    if (fd >= 0) ok = close_file_descriptor(fd) && ok;
    std::error_code ec;
    // Both names are in the same folder, so the rename stays within one file system and copies
    // nothing.
    if (ok) std::filesystem::rename(utf8_path(tmp), utf8_path(dir_ + "/" + name), ec);
    if (!ok || ec) {
      std::filesystem::remove(utf8_path(tmp), ec);
      std::cerr << "[mail] could not write to the outbox " << dir_ << "\n";
    }
  }

  std::string describe() const override { return "outbox " + dir_; }

 private:
  std::string dir_, from_;
  std::atomic<unsigned> counter_{0};
};

#ifndef _WIN32
// libcurl's SMTP; the Windows build has no libcurl and writes recovery mail to the outbox.
class SmtpMailer final : public Mailer {
 public:
  // libcurl's global setup comes before the thread starts, since the worker creates handles.
  explicit SmtpMailer(SmtpSettings s) : s_(std::move(s)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    worker_ = std::thread([this] { run(); });
  }
  // The worker empties the queue before it ends, so the join can last as long as the deliveries
  // still waiting, up to 60 seconds each.
  ~SmtpMailer() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }

  // Queued: the answer to the client must not wait for (or reveal) the delivery.
  void send(const MailMessage& m) override {
    {
      std::lock_guard lock(mutex_);
      // Bounds the memory used while the server is slow or down; the new message is dropped and
      // the older ones keep their place.
      if (queue_.size() >= 1000) {
        std::cerr << "[mail] queue full, message dropped\n";
        return;
      }
      queue_.push_back(m);
    }
    cv_.notify_one();
  }

  std::string describe() const override { return "SMTP " + s_.url; }

 private:
  void run() {
    for (;;) {
      MailMessage m;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        // The message is moved out under the lock but delivered after its release, so send never
        // waits for the network.
        m = std::move(queue_.front());
        queue_.pop_front();
      }
      deliver(m);
    }
  }

  struct Reader {
    const std::string* text;
    std::size_t pos = 0;
  };
  // libcurl calls this until it answers 0, the end of the message. With 10 bytes of text, pos at 8
  // and room for 4, it copies 2 and answers 0 the next time.
  static std::size_t read_cb(char* buf, std::size_t size, std::size_t n, void* p) {
    auto* r = static_cast<Reader*>(p);
    std::size_t len = std::min(size * n, r->text->size() - r->pos);
    std::memcpy(buf, r->text->data() + r->pos, len);
    r->pos += len;
    return len;
  }

  void deliver(const MailMessage& m) {
    const std::string text = format_mail(s_.from, m, std::time(nullptr));
    CURL* c = curl_easy_init();
    if (!c) return;
    Reader reader{&text};
    // curl_slist_append copies the string, so the temporary may go; the list itself is not copied
    // by setopt and must live until the transfer ends.
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + m.to + ">").c_str());
    curl_easy_setopt(c, CURLOPT_URL, s_.url.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + s_.from + ">").c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_cb);
    curl_easy_setopt(c, CURLOPT_READDATA, &reader);
    // Limits the whole transfer, because one stuck server would hold up the messages queued behind
    // it.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!s_.user.empty()) {
      curl_easy_setopt(c, CURLOPT_USERNAME, s_.user.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, s_.password.c_str());
      // Credentials never travel in clear text.
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    } else {
      // Without credentials, TLS is used when the server offers it and the mail goes on without it
      // otherwise.
      curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    // One attempt per message: after a failure it is logged and not queued again.
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) std::cerr << "[mail] SMTP delivery failed: " << curl_easy_strerror(rc) << "\n";
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
  }

  SmtpSettings s_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<MailMessage> queue_;
  bool stop_ = false;
  std::thread worker_;
};
#endif

}  // namespace

std::string format_mail(const std::string& from, const MailMessage& m, std::int64_t now) {
  std::string domain = from.substr(from.find('@') == std::string::npos ? from.size() : from.find('@') + 1);
  if (domain.empty()) domain = "localhost";
  std::string out;
  out += "Date: " + rfc2822_date(now) + "\r\n";
  out += "From: Tarvo <" + from + ">\r\n";
  out += "To: <" + m.to + ">\r\n";
  out += "Message-ID: <" + random_token(12) + "@" + domain + ">\r\n";
  out += "Subject: " + encoded_word(m.subject) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  out += crlf(m.text);
  if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") out += "\r\n";
  return out;
}

std::unique_ptr<Mailer> make_outbox_mailer(const std::string& dir, const std::string& from) {
  return std::make_unique<OutboxMailer>(dir, from);
}

std::unique_ptr<Mailer> make_smtp_mailer(const SmtpSettings& smtp) {
#ifdef _WIN32
  (void)smtp;
  throw std::runtime_error(kNoSmtpOnWindows);
#else
  return std::make_unique<SmtpMailer>(smtp);
#endif
}

}  // namespace tarvo
