// Helpers every test binary may use: data folders and scratch directories.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// ../shared beside the project: official schemas, samples, endpoint facts.
std::filesystem::path SharedDir();
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &content);

// A fresh folder that is removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return FPath; }
  std::filesystem::path operator/(const std::string &name) const { return FPath / name; }

private:
  std::filesystem::path FPath;
};

}  // namespace testsupport
