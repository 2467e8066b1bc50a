#pragma once
// The common ground of the unit tests: the platform doubles from their start (door_doubles.h)
// and a scratch folder as the current directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door_doubles.h"
#include "platform/failure.h"
#include "platform/screen.h"

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOOR_CONSOLE", "none", 1);  // no test draws on the terminal that runs it
    ResetDoorDoubles();
    char tmpl[] = "/tmp/door_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Files in the scratch folder.
  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Row text of the screen model, columns 1..80, as CP437 bytes.
  static std::string ScreenRow(int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(ScreenGetCell(row, column).ch);
    return text;
  }
  std::string dir_;
  std::filesystem::path previous_;
};

// Runs body and returns the exit code it ended with, or -1 when it returned.
template <typename Body>
int ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const DoorExit& exit) {
    return exit.code;
  }
  return -1;
}
