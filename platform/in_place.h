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

// Writes `bytes` over the file, so that a kill at any moment leaves it reading as its old text
// or the new one: a copy of the old text first goes after everything the file holds, then the
// new text over the start, and the file is cut to the new length last. A copy that a kill left
// behind is what the next rewrite takes for the old text. When a step fails the old text is put
// back (it fits where it was) and the error is returned.
int RewriteInPlace(InPlaceFile &file, std::string_view bytes);
