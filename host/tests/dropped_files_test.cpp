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
  ASSERT_EQ(files.size(), 4u);
  // The bytes as they are, in base64: "OS: 2\r\nCliente: Jo\xC3\xA3o" and "bad \xFF byte".
  EXPECT_EQ(files[0], (Json{{"name", "b.txt"}, {"contentBase64", "T1M6IDINCkNsaWVudGU6IEpvw6Nv"}}));
  EXPECT_EQ(files[1]["contentBase64"], "YmFkIP8gYnl0ZQ==");
  EXPECT_EQ(files[2]["name"], "missing.txt");
  EXPECT_TRUE(files[2].contains("error"));
  EXPECT_NE(files[3]["error"].get<std::string>().find("too large"), std::string::npos);
  fs::remove_all(dir);
}

TEST(DroppedFiles, EventScriptKeepsFileTextInsideTheStringLiteral) {
  Json files = Json::array({Json{{"name", "x.txt"}, {"content", "\"}));alert(1);//</script>\u2028"}}});
  std::string script = tarvo::dropped_files_event_script(files);
  EXPECT_NE(script.find("\\\"}));alert"), std::string::npos) << "the quote must stay escaped: " << script;
  EXPECT_NE(script.find("\\u2028"), std::string::npos) << "line separators must not reach the script raw";
  EXPECT_NE(script.find("tarvo:files-dropped"), std::string::npos);
  // The payload is the JSON text itself: parse it back out of the script.
  auto start = script.find("detail: ") + 8;
  auto end = script.rfind(" }));");
  EXPECT_EQ(Json::parse(script.substr(start, end - start)), files);
}
