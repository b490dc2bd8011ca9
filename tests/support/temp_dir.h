// A fresh directory for one test, removed with everything in it when the object goes away.
#pragma once

#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // `name` relative to the directory.
    std::string File(const std::string &name) const;
    // Writes `bytes` exactly (binary) to `name` and returns its full path.
    std::string Write(const std::string &name, const std::string &bytes) const;

  private:
    std::string path_;
};

// The whole contents of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string &path);
bool FileExists(const std::string &path);
