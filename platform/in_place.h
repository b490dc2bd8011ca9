// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform layer only: writing a file over in place, the same steps on every system.
#pragma once

#include <string>
#include <string_view>

// An open regular file as each half of the layer holds it.
class InPlaceFile {
  public:
    virtual ~InPlaceFile() = default;
    virtual int ReadAll(std::string *contents) = 0;
    virtual int WriteAt(unsigned long long offset, std::string_view bytes) = 0;
    virtual int Resize(unsigned long long size) = 0;
    virtual int Sync() = 0;
};

// Writes `bytes` over the file from the start, extending it where they are longer, and cuts it
// to their length only once all of them are on the disk, so that no moment leaves the file
// shorter than both its old and its new contents. When a step fails the old bytes are put back
// (they fit where they were) and the error is returned.
int RewriteInPlace(InPlaceFile &file, std::string_view bytes);
