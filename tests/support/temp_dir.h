// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh directory for one test, removed with everything in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Paths in tests are UTF-8 strings, as in the program. The standard library reads a narrow
// string as the ANSI code page on Windows, so a path goes through these on its way to and from
// std::filesystem and the file streams.
std::filesystem::path PathFromUtf8(const std::string &path);
std::string Utf8FromPath(const std::filesystem::path &path);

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

// The contents of a file that the program wrote as text, with its line ends read back as LF.
// Text mode on Windows ends every line with CR LF: there a bare LF fails the calling test.
std::string ReadTextFile(const std::string &path);
// The same for bytes already read from such a file.
std::string TextFromFile(const std::string &bytes);
bool FileExists(const std::string &path);

// The names of everything in `directory` (UTF-8), sorted; none when it cannot be read.
std::vector<std::string> NamesIn(const std::string &directory);
