/*
 * Writes a handful of files to a temporary folder and passes their paths, with a size limit of 32
 * bytes, to the reader of dropped files to check the entry it gives for each.
 */
#include "commands/dropped_files.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "paths.hpp"
#include "posix_only.hpp"

namespace fs = std::filesystem;
using tarvo::Json;

TEST(DroppedFiles, ReadsFilesInOrderSkipsFoldersAndReportsWhatCannotBeRead) {
  fs::path dir = fs::temp_directory_path() / ("tarvo-drop-" + std::to_string(::getpid()));
  fs::create_directories(dir / "pasta");
  std::ofstream(dir / "b.txt", std::ios::binary) << "OS: 2\r\nCliente: Jo\xC3\xA3o";
  std::ofstream(dir / "a.TXT", std::ios::binary) << "bad \xFF byte";
  std::ofstream(dir / "big.txt", std::ios::binary) << std::string(64, 'x');

  Json files = tarvo::read_dropped_files(
      {tarvo::testing::str(dir / "b.txt"), tarvo::testing::str(dir / "pasta"), tarvo::testing::str(dir / "a.TXT"),
       tarvo::testing::str(dir / "missing.txt"), tarvo::testing::str(dir / "big.txt")},
      32);
  // Five paths give four entries: the folder leaves none, so the missing file is at index 2 and
  // the large one at 3.
  ASSERT_EQ(files.size(), 4u);
  // The bytes as they are, in base64: "OS: 2\r\nCliente: Jo\xC3\xA3o" and "bad \xFF byte".
  EXPECT_EQ(files[0], (Json{{"name", "b.txt"}, {"contentBase64", "T1M6IDINCkNsaWVudGU6IEpvw6Nv"}}));
  EXPECT_EQ(files[1]["contentBase64"], "YmFkIP8gYnl0ZQ==");
  EXPECT_EQ(files[2]["name"], "missing.txt");
  EXPECT_TRUE(files[2].contains("error"));
  // The file has 64 bytes against the limit of 32; b.txt, with 21, fits.
  EXPECT_NE(files[3]["error"].get<std::string>().find("too large"), std::string::npos);
  fs::remove_all(dir);
}
