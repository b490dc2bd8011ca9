// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for the web browser on Windows: appends the address it is asked to open, and a line
// end, to the file named by QV_FAKE_BROWSER_LOG. Without that variable it opens nothing.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    const char *log = std::getenv("QV_FAKE_BROWSER_LOG");
    if (log == nullptr || argc < 2) {
        return 0;
    }
    FILE *file = std::fopen(log, "ab");
    if (file == nullptr) {
        return 1;
    }
    std::fprintf(file, "%s\n", argv[1]);
    return std::fclose(file) == 0 ? 0 : 1;
}
