// SPDX-License-Identifier: GPL-2.0-or-later
// The UTF-8 helpers and every drawing primitive, fed fuzzed text, positions, sizes, colours and
// clip areas. Properties: decoding an encoded character gives it back; lengths and skips agree
// with decoding; drawing never writes outside the cell buffer (the sanitizers watch it).
#include "tests/fuzz/fuzz_screen.h"
#include "tests/fuzz/fuzz_support.h"
#include "textscreen/textscreen.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Walks the text with the decoder up to its terminating NUL, so an input with a NUL inside is
// checked only as far as that byte. The count and the final position then serve as the reference
// for the length and skip helpers.
void CheckUtf8(const std::string &text) {
    const char *p = text.c_str();
    unsigned int characters = 0;
    while (*p != '\0') {
        const char *before = p;
        const unsigned int c = TS_DecodeUTF8(&p);
        // A decoder that does not advance would keep this loop running forever. The break leaves p
        // on the byte where decoding stopped, and the checks after the loop expect the other
        // helpers to stop there too.
        if (p == before) {
            break;
        }
        ++characters;
        // Overlong forms decode too, so the bytes need not come back; the character must.
        char encoded[8] = {};
        char *end = TS_EncodeUTF8(encoded, c);
        FUZZ_CHECK(end > encoded && end - encoded <= 4);
        const char *again = encoded;
        FUZZ_CHECK(TS_DecodeUTF8(&again) == c && again == end);
    }
    FUZZ_CHECK(TS_UTF8Length(text.c_str()) == characters);
    FUZZ_CHECK(TS_UTF8Skip(text.c_str(), characters) == p);
    // Asking for one character more than there are must stay at the same end and not run past it.
    FUZZ_CHECK(TS_UTF8Skip(text.c_str(), characters + 1) == p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return FuzzOpenScreen();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    int pushed = 0;
    // Position and colours are not tied to one input, so each run sets them first; an input then
    // draws the same alone as after others.
    TS_GotoXY(0, 0);
    TS_FGColor(TS_COLOR_GREY);
    TS_BGColor(TS_COLOR_BLACK, 0);
    for (int step = 0; step < 32 && !input.empty(); ++step) {
        switch (input.Byte() % 14) {
        case 0:
            TS_GotoXY(input.Int(), input.Int());
            break;
        case 1:
            TS_FGColor(input.Int());
            break;
        case 2:
            TS_BGColor(input.Int(), input.Byte() & 1);
            break;
        case 3: {
            const std::string text = input.Text();
            CheckUtf8(text);
            TS_DrawUTF8String(text.c_str());
            break;
        }
        case 4:
            TS_DrawCodeString(input.Text().c_str());
            break;
        case 5:
            TS_PutChar(input.Byte());
            break;
        case 6:
            TS_Puts(input.Text().c_str());
            break;
        case 7: {
            const std::string title = input.Text(100);
            // The title is read before the flag and even when the flag drops it, so the bytes
            // after it are used in the same way either way.
            const bool titled = input.Byte() & 1;
            TS_DrawWindowFrame(titled ? title.c_str() : nullptr, input.Int(), input.Int(),
                               input.Int(), input.Int());
            break;
        }
        case 8:
            TS_DrawSeparator(input.Int(), input.Int(), input.Int());
            break;
        case 9:
            TS_DrawShadow(input.Int(), input.Int(), input.Int(), input.Int());
            break;
        case 10:
            TS_DrawHorizScrollbar(input.Int(), input.Int(), input.Int(), input.Int(), input.Int());
            break;
        case 11:
            TS_DrawVertScrollbar(input.Int(), input.Int(), input.Int(), input.Int(), input.Int());
            break;
        case 12:
            TS_PushClipArea(input.Int(), input.Int(), input.Int(), input.Int());
            ++pushed;
            break;
        case 13:
            // A pop is made only for a push of this run, which keeps the calls paired.
            if (pushed > 0) {
                TS_PopClipArea();
                --pushed;
            }
            break;
        }
    }
    // Undoes the pushes still open: after three pushes and one pop, two areas are popped here. A
    // clip area left behind would cut off the drawing of the next input.
    while (pushed-- > 0) {
        TS_PopClipArea();
    }
    return 0;
}
