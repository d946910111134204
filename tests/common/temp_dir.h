// temp_dir.h - a folder of a test's own under /tmp, removed with
// everything in it when the test ends.
#ifndef TESTS_COMMON_TEMP_DIR_H
#define TESTS_COMMON_TEMP_DIR_H

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testutil {

class TempDir {
 public:
  // prefix names the folder, so that one left behind tells whose it was.
  explicit TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    path_ = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A file with the text, byte for byte; executable when asked.
  std::string Write(const std::string& name, const std::string& text, bool executable) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    chmod(file.c_str(), executable ? 0755 : 0644);
    return file;
  }

 private:
  std::string path_;
};

}  // namespace testutil

#endif  // TESTS_COMMON_TEMP_DIR_H
