// The extended-length form the Windows file calls of the backups take: a wrong form opens
// another file or none, and Wine (which takes long paths anyway) cannot show it, so the rule is
// checked as text on every system.
#include <gtest/gtest.h>

#include "store/files.hpp"

namespace tarvo::store {
namespace {

TEST(ExtendedPath, AbsolutePathsGetThePrefixAndOthersStayAsGiven) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"C:\\Users\\joão\\AppData\\Local\\com.tarvo.desktop\\tarvo.db",
       L"\\\\?\\C:\\Users\\joão\\AppData\\Local\\com.tarvo.desktop\\tarvo.db"},
      {L"c:/dados/Backups/x.db.gz", L"\\\\?\\c:\\dados\\Backups\\x.db.gz"},
      // The prefix turns the system's clean-up off: done here.
      {L"C:\\a\\.\\b\\..\\c\\\\d", L"\\\\?\\C:\\a\\c\\d"},
      {L"C:\\a\\..\\..\\b", L"\\\\?\\C:\\b"},  // never above the drive
      {L"C:\\pasta. \\arquivo.", L"\\\\?\\C:\\pasta\\arquivo"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"\\\\servidor\\dados\\Backups\\x.db.gz", L"\\\\?\\UNC\\servidor\\dados\\Backups\\x.db.gz"},
      {L"//servidor/dados/x", L"\\\\?\\UNC\\servidor\\dados\\x"},
      {L"\\\\servidor\\dados\\..\\..\\x", L"\\\\?\\UNC\\servidor\\dados\\x"},  // never above the share
      // Already in a form the system takes as it is.
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
      {L"\\\\?\\UNC\\s\\d\\x", L"\\\\?\\UNC\\s\\d\\x"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
      // Not absolute, or no share to open: the system resolves (or refuses) those itself.
      {L"dados\\tarvo.db", L"dados\\tarvo.db"},
      {L"..\\x", L"..\\x"},
      {L"C:x", L"C:x"},
      {L"\\x", L"\\x"},
      {L"\\\\servidor", L"\\\\servidor"},
      {L"\\\\servidor\\", L"\\\\servidor\\"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_extended_path(c.in), c.out);
}

TEST(ExtendedPath, AFolderPastTwoHundredSixtyCharactersKeepsEveryName) {
  std::wstring path = L"C:\\OS";
  for (int i = 0; i < 30; ++i) path += L"\\LAUDO " + std::to_wstring(i);
  const auto out = windows_extended_path(path);
  ASSERT_GT(path.size(), 260u);
  EXPECT_EQ(out, L"\\\\?\\" + path);
}

TEST(ExtendedPath, Utf8TextAndPathsConvertBothWays) {
  const std::string text = "/dados/Avaliações São José/tarvo.db";
  EXPECT_EQ(utf8_of(path_from_utf8(text)), text);
  EXPECT_EQ(path_from_utf8(text).filename(), std::filesystem::path(u8"tarvo.db"));
}

}  // namespace
}  // namespace tarvo::store
