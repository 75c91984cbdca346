/*
 * Checks how a message becomes mail text and how the outbox mailer stores it on disk. The first
 * test formats messages in memory at time zero, so the Date header is fixed, and searches the text
 * for exact bytes. The second sends two messages through a mailer into a directory named after the
 * process id, then reads back the number, order, content and permission bits of the files.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "app/mailer.hpp"

namespace tarvo {
namespace {

TEST(Mail, IsFormattedWithCrlfAndAnEncodedSubject) {
  const auto text = format_mail("tarvo@example.com", {"ana@example.com", "Recuperação", "linha 1\nlinha 2"}, 0);
  EXPECT_NE(text.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
  EXPECT_NE(text.find("To: <ana@example.com>\r\n"), std::string::npos);
  EXPECT_NE(text.find("Subject: =?UTF-8?B?UmVjdXBlcmHDp8Ojbw==?=\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n\r\nlinha 1\r\nlinha 2\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_NE(format_mail("a@b.c", {"x@y.z", "Plain", ""}, 0).find("Subject: Plain\r\n"), std::string::npos);
}

TEST(Mail, TheOutboxHoldsOnePrivateFilePerMessage) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvo-outbox-" + std::to_string(::getpid()));
  {
    auto m = make_outbox_mailer(dir.string(), "tarvo@example.com");
    m->send({"ana@example.com", "Assunto", "Código: 123456"});
    m->send({"bia@example.com", "Assunto", "Código: 654321"});
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 2u);  // no temporary file left behind
  // Directory iteration has no defined order, so the sort is what makes files[1] the second
  // message sent.
  std::sort(files.begin(), files.end());
  std::ifstream in(files[1]);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("bia@example.com"), std::string::npos);  // names sort in sending order
  struct stat st {};
  ::stat(files[0].c_str(), &st);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::stat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvo
