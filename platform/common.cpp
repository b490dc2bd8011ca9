// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the platform layer that is the same on every system.
#include "platform/platform.h"

#include "platform/in_place.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Read by a signal handler: lock-free atomics only.
std::atomic<PL_TerminalRestore> terminal_restore{nullptr};
std::atomic<bool> terminal_screen_used{false};

} // namespace

void PL_SetTerminalRestore(PL_TerminalRestore restore) {
    if (restore != nullptr) {
        terminal_screen_used.store(true);
    }
    terminal_restore.store(restore);
}

bool PL_RestoreTerminal() {
    const PL_TerminalRestore restore = terminal_restore.exchange(nullptr);
    if (restore == nullptr) {
        return false;
    }
    restore();
    return true;
}

bool PL_TerminalScreenUsed() {
    return terminal_screen_used.load();
}

std::string PL_ErrorText(int error) {
    if (error == PL_ERROR_NOT_REGULAR) {
        return "Not a regular file";
    }
    if (error == PL_ERROR_IN_USE) {
        return "The file is in use by another program";
    }
    return strerror(error);
}

namespace {

// A write that a kill cuts short stops where a page of the file ends; one that reaches no page
// end is whole or not there.
constexpr size_t kPage = 4096;

// Blank runs that no reader of lines sees but that mark, while a rewrite in place is under
// way, the copy of what the file read as before: its start, and its end once it is whole.
constexpr std::string_view kCopyStart = "\n \t\t \t \t\t\t \t \t\t \t\t \n";
constexpr std::string_view kCopyEnd = "\n\t \t \t\t \t\t\t \t \t \t\t \n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// What a file that a killed rewrite may have left reads as: the whole copy at its end when
// there is one (the rewrite may have begun to write over the rest), else the text before a
// copy that was cut short; a file without a copy is itself.
std::string_view ReadsAs(std::string_view bytes) {
    for (;;) {
        const size_t start = bytes.rfind(kCopyStart);
        if (start == std::string_view::npos) {
            return bytes;
        }
        std::string_view copy = bytes.substr(start + kCopyStart.size());
        if (copy.ends_with(kCopyEnd)) {
            copy.remove_suffix(kCopyEnd.size());
            return Trimmed(copy);
        }
        bytes = bytes.substr(0, start);
    }
}

// `text` added to `*out`, which begins at file offset `offset`, so that no line runs over the
// end of a page (blanks fill the rest of a page): a copy cut short holds whole lines only.
void AppendLaidOut(std::string *out, size_t offset, std::string_view text) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        const size_t room = kPage - (offset + out->size()) % kPage;
        if (end > room && end <= kPage) {
            out->append(room, ' ');
        }
        out->append(text.substr(0, end));
        text.remove_prefix(end);
    }
    if (out->empty() || out->back() != '\n') {
        out->push_back('\n');
    }
}

} // namespace

int RewriteInPlace(InPlaceFile &file, std::string_view bytes) {
    std::string raw;
    int error = file.ReadAll(&raw);
    if (error != 0) {
        return error;
    }
    // A kill may come between any two steps, or cut a write short at the end of any page, and
    // the file must then read as its old text or the new one. So a copy of the old text goes
    // after everything the file holds first, and only then the new text over the start: until
    // the cut, whatever the start holds, the copy that follows it decides every entry it has
    // (the last line of a name is the one that counts). The cut then leaves the new text alone.
    const std::string old(ReadsAs(raw));
    const size_t copy_at = std::max(raw.size(), bytes.size());
    std::string copy = "\n" + std::string(copy_at - raw.size(), ' ');
    copy += kCopyStart;
    copy.append((kPage - (raw.size() + copy.size()) % kPage) % kPage, ' ');
    AppendLaidOut(&copy, raw.size(), old);
    copy += kCopyEnd;
    error = file.WriteAt(raw.size(), copy);
    if (error == 0) {
        error = file.Sync();
    }
    if (error != 0) {
        file.Resize(raw.size());
        file.Sync();
        return error;
    }
    error = file.WriteAt(0, bytes);
    if (error == 0) {
        error = file.Sync();
    }
    if (error == 0) {
        error = file.Resize(bytes.size());
    }
    if (error == 0) {
        error = file.Sync();
    }
    if (error != 0) {
        // Overwriting what is already there needs no new space, and cutting never does.
        file.WriteAt(0, old);
        file.Resize(old.size());
        file.Sync();
    }
    return error;
}
