// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/misc.h"

#include "foundation/error.h"
#include "platform/format.h"
#include "platform/platform.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// Copies what fits, always terminates unless `size` is 0, and returns true only when all of `src`
// fitted. With size 4, "abcd" becomes "abc" and the result is false.
bool M_CopyString(char *dest, const char *src, size_t size) {
    if (size == 0) {
        return false;
    }
    size_t length = strlen(src);
    size_t copied = length < size ? length : size - 1;
    memcpy(dest, src, copied);
    dest[copied] = '\0';
    return copied == length;
}

// `size` is the room of the whole buffer, not what is left. If `dest` has no terminator within it,
// nothing is written and the result is false. With size 8 and "abc" in place, 5 bytes remain, so
// up to 4 characters can be added.
bool M_AppendString(char *dest, const char *src, size_t size) {
    const void *end = memchr(dest, '\0', size);
    if (end == nullptr) {
        return false;
    }
    size_t used = static_cast<size_t>(static_cast<const char *>(end) - dest);
    return M_CopyString(dest + used, src, size - used);
}

// Walks the arguments twice, first to add up the lengths and then to copy, so the list is started
// afresh for the second pass. A null `first` gives an empty string.
char *M_StringJoin(const char *first, ...) {
    size_t length = 0;
    va_list args;
    va_start(args, first);
    for (const char *s = first; s != nullptr; s = va_arg(args, const char *)) {
        length += strlen(s);
    }
    va_end(args);

    char *result = static_cast<char *>(malloc(length + 1));
    if (result == nullptr) {
        I_Error("M_StringJoin: Failed to allocate new string.");
    }
    char *out = result;
    va_start(args, first);
    for (const char *s = first; s != nullptr; s = va_arg(args, const char *)) {
        size_t n = strlen(s);
        memcpy(out, s, n);
        out += n;
    }
    va_end(args);
    *out = '\0';
    return result;
}

// Counts the matches, allocates the exact size, then repeats the same search to copy. Matches are
// taken from left to right without overlap, and inserted text is not searched again: "aa" is found
// once in "aaa".
char *M_StringReplace(const char *text, const char *needle, const char *replacement) {
    size_t text_length = strlen(text);
    size_t needle_length = strlen(needle);
    size_t replacement_length = strlen(replacement);

    // An empty needle would match everywhere without advancing: there is nothing to replace.
    size_t count = 0;
    if (needle_length > 0) {
        for (const char *p = strstr(text, needle); p != nullptr;
             p = strstr(p + needle_length, needle)) {
            ++count;
        }
    }

    // Subtracting first cannot go below zero, as the matches do not overlap and all lie in the
    // text. Replacing "-" by "--" in "a-b-c" gives 5 - 2 + 4 = 7.
    size_t length = text_length - count * needle_length + count * replacement_length;
    char *result = static_cast<char *>(malloc(length + 1));
    if (result == nullptr) {
        I_Error("M_StringReplace: Failed to allocate new string");
    }

    char *out = result;
    const char *p = text;
    for (size_t i = 0; i < count; ++i) {
        // Cannot be null: the search steps exactly as the counting loop did, and the loop runs
        // only `count` times.
        const char *match = strstr(p, needle);
        memcpy(out, p, static_cast<size_t>(match - p));
        out += match - p;
        memcpy(out, replacement, replacement_length);
        out += replacement_length;
        p = match + needle_length;
    }
    // What follows the last match, or the whole text when there was none.
    size_t rest = strlen(p);
    memcpy(out, p, rest);
    out[rest] = '\0';
    return result;
}

// The text must be longer than the prefix: equal strings give false, whereas M_HasSuffix accepts
// them.
bool M_HasPrefix(const char *text, const char *prefix) {
    size_t prefix_length = strlen(prefix);
    return strlen(text) > prefix_length && strncmp(text, prefix, prefix_length) == 0;
}

bool M_HasSuffix(const char *text, const char *suffix) {
    size_t text_length = strlen(text);
    size_t suffix_length = strlen(suffix);
    // The length test comes first so that the pointer cannot fall before the start of the text.
    return text_length >= suffix_length && strcmp(text + text_length - suffix_length, suffix) == 0;
}

// Changes the string in place, byte by byte. The cast matters because toupper is undefined for
// negative values other than EOF, which a plain char above 127 may be.
void M_ToUpper(char *text) {
    for (char *p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    }
}

void M_ToLower(char *text) {
    for (char *p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    }
}

char *M_DupString(const char *text) {
    size_t length = strlen(text);
    char *result = static_cast<char *>(malloc(length + 1));
    if (result == nullptr) {
        I_Error("Failed to duplicate string (length %i)\n", static_cast<int>(length));
    }
    memcpy(result, text, length + 1);
    return result;
}

int M_FormatString(char *buf, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = M_FormatStringV(buf, size, format, args);
    va_end(args);
    return result;
}

int M_FormatStringV(char *buf, size_t size, const char *format, va_list args) {
    return PL_FormatBounded(buf, size, format, args);
}

// A file counts only if it can be opened for reading; a directory counts through its status.
bool M_PathExists(const char *path) {
    FILE *file = nullptr;
    if (PL_OpenFile(path, "r", &file) == 0) {
        fclose(file);
        return true;
    }
    // Asked of the system rather than read from the open's error: the Windows C runtime
    // reports a directory as EACCES, not EISDIR.
    PL_FileStatus status;
    return PL_GetFileStatus(path, &status) == 0 && status.directory;
}

// Measures by seeking to the end, then puts the position back. A stream that cannot tell its
// position gives a negative result, which callers must check.
long M_FileLength(FILE *handle) {
    long saved = ftell(handle);
    fseek(handle, 0, SEEK_END);
    long length = ftell(handle);
    fseek(handle, saved, SEEK_SET);
    return length;
}

int M_CreateDirectory(const char *path) {
    return PL_MakeDirectory(path);
}

// Tries the path as given, then four spellings of the name after the last separator; the directory
// part is never changed. For "abc.Wad" these are "abc.wad", "ABC.WAD", "ABC.wad" and "Abc.wad".
// The caller frees the result, which is null when none exists.
char *M_FindFileCase(const char *path) {
    char *copy = M_DupString(path);
    if (M_PathExists(copy)) {
        return copy;
    }

    char *separator = strrchr(copy, PL_DIR_SEPARATOR);
    char *name = separator != nullptr ? separator + 1 : copy;

    M_ToLower(name);
    if (M_PathExists(copy)) {
        return copy;
    }

    M_ToUpper(name);
    if (M_PathExists(copy)) {
        return copy;
    }

    char *dot = strrchr(name, '.');
    // A name whose only dot comes first has no extension to change, so this spelling is skipped.
    if (dot != nullptr && dot > name) {
        M_ToLower(dot + 1);
        if (M_PathExists(copy)) {
            return copy;
        }
    }

    if (strlen(name) > 1) {
        // Relies on the first letter still being upper case from the M_ToUpper step, so the order
        // of the attempts matters.
        M_ToLower(name + 1);
        if (M_PathExists(copy)) {
            return copy;
        }
    }

    free(copy);
    return nullptr;
}

char *M_OemToUtf8(const char *text) {
    // One OEM byte never needs more than four bytes of UTF-8.
    size_t size = (strlen(text) + 1) * 4;
    char *result = static_cast<char *>(malloc(size));
    if (result == nullptr) {
        I_Error("M_OemToUtf8: Failed to allocate new string");
    }
    std::string converted = PL_OemToUtf8(text);
    M_CopyString(result, converted.c_str(), size);
    return result;
}

// The flag is separate from `base` because 0 is a valid tick count. The unsigned subtraction stays
// right when the tick counter wraps once.
unsigned int ElapsedMilliseconds() {
    static bool started = false;
    static Uint32 base = 0;
    if (!started) {
        started = true;
        base = SDL_GetTicks();
        return 0;
    }
    return SDL_GetTicks() - base;
}
