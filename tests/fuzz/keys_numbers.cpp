// SPDX-License-Identifier: GPL-2.0-or-later
// Key names, scan codes and the reading of numbers from configuration values. Properties: a
// key's name always fits the buffer it is given; a key that has a scan code comes back from it;
// an integer read from any text is written so that it reads back as the same number, and a
// float as the same text.
#include "config/config.h"
#include "config/controls.h"
#include "foundation/args.h"
#include "tests/fuzz/fuzz_support.h"
#include "textscreen/textscreen.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int number = 0;
int hex_number = 0;
int key = 0;
float real = 0.0f;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzCatchExits();
    static char program[] = "quillaven-setup";
    static char nogui[] = "-nogui";
    static char *argv[] = {program, nogui, nullptr};
    M_SetArgs(2, argv);
    M_BindConfigInt("mouse_sensitivity", &number);
    M_BindConfigInt("opl_io_port", &hex_number);
    M_BindConfigInt("key_fire", &key);
    M_BindConfigFloat("mouse_acceleration", &real);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    const int code = input.Int();
    const size_t length = input.Byte() % 40;
    char name[48];
    memset(name, 'x', sizeof name);
    TS_GetKeyDescription(code, name, length);
    if (length > 0) {
        FUZZ_CHECK(memchr(name, '\0', length) != nullptr);
    }
    for (size_t i = length; i < sizeof name; ++i) {
        FUZZ_CHECK(name[i] == 'x');
    }

    const int scan_code = M_KeyToScanCode(code);
    if (scan_code >= 0) {
        FUZZ_CHECK(M_ScanCodeToKey(scan_code) == code);
    }
    M_ScanCodeToKey(input.Int());

    const std::string text = input.Text(120);
    M_SetConfigValue("mouse_sensitivity", text.c_str());
    M_SetConfigValue("opl_io_port", text.c_str());
    M_SetConfigValue("key_fire", text.c_str());
    M_SetConfigValue("mouse_acceleration", text.c_str());

    char written[64];
    const int was = number;
    snprintf(written, sizeof written, "%i", was);
    M_SetConfigValue("mouse_sensitivity", written);
    FUZZ_CHECK(number == was);
    const int hex_was = hex_number;
    snprintf(written, sizeof written, "0x%x", static_cast<unsigned>(hex_was));
    M_SetConfigValue("opl_io_port", written);
    FUZZ_CHECK(hex_number == hex_was);
    // "%f" keeps six decimals, so the number may change once; what is written may not.
    snprintf(written, sizeof written, "%f", static_cast<double>(real));
    M_SetConfigValue("mouse_acceleration", written);
    char again[64];
    snprintf(again, sizeof again, "%f", static_cast<double>(real));
    FUZZ_CHECK(strcmp(written, again) == 0);
    return 0;
}
