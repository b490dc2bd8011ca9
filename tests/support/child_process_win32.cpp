// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has no fork: the test binary starts itself again for the current test only, and the
// child runs `body` at the same call. Results travel through files in a fresh directory.
#include "tests/support/child_process.h"

#include "tests/support/child_failures.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windows_child.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

// Exit code of a child that aborted: an error status, like the ones a crash ends with.
constexpr UINT kAbortExitCode = 0xC0000409;

std::wstring Widen(const std::string &text) {
    if (text.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// One argument quoted so that the C runtime's command-line parser gives it back unchanged.
std::wstring QuoteArgument(const std::wstring &arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a double quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring OwnPath() {
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

// Windows reports an abort or a crash as an exit code of its own; a status that exit() could
// have given keeps its low eight bits, as on POSIX.
int ExitStatusOf(DWORD code) {
    if (code >= 0xC0000000 && code != 0xFFFFFFFF) {
        return -1;
    }
    return static_cast<int>(code & 0xFF);
}

HANDLE OpenInheritable(const std::string &path, bool write) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    return CreateFileW(Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts `command_line` with its standard handles on files, waits for it and returns its exit
// code; false when it could not be started.
// The environment this process started with, "NAME=value" entries: a child that runs the test
// again starts from the same one, not from what the test has changed before the call.
const std::vector<std::wstring> &StartupEnvironment() {
    static const std::vector<std::wstring> entries = [] {
        std::vector<std::wstring> list;
        wchar_t *block = GetEnvironmentStringsW();
        for (const wchar_t *entry = block; entry != nullptr && *entry != L'\0';
             entry += wcslen(entry) + 1) {
            list.emplace_back(entry);
        }
        FreeEnvironmentStringsW(block);
        return list;
    }();
    return entries;
}
// Taken while the program starts, before any test runs.
const bool startup_environment_taken = !StartupEnvironment().empty();

// An environment block of `entries`, sorted by name as Windows wants it.
std::wstring EnvironmentBlock(std::vector<std::wstring> entries) {
    std::sort(entries.begin(), entries.end(), [](const std::wstring &a, const std::wstring &b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring block;
    for (const std::wstring &entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Wine starts its desktop process for the first program that needs the desktop (a window, SDL's
// helper window) and hands it copies of that program's standard handles; it then outlives the
// program. Were it started by a child here, it would keep the child's output files open, and
// their directory could not be removed. Asked for here first, the desktop is this process's,
// with handles nobody removes. Elsewhere the call only returns the desktop window.
void StartDesktopBeforeChildren() {
    static const HWND desktop = GetDesktopWindow();
    (void)desktop;
}

// Null `environment`: the process's own.
bool RunWithHandles(std::wstring command_line, HANDLE in, HANDLE out, HANDLE err, DWORD *code,
                    std::wstring *environment = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    StartDesktopBeforeChildren();
    if (!CreateProcessW(
            nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
            environment != nullptr ? environment->data() : nullptr, nullptr, &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, code)) {
        *code = 0xFFFFFFFF;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

// One call of RunInChild: what it returned and the records of the checks the child reported.
struct Call {
    ChildResult result;
    std::string checks;
};

void WriteCalls(const std::string &path, const std::vector<Call> &calls) {
    std::ofstream file(PathFromUtf8(path), std::ios::binary);
    for (const Call &call : calls) {
        const ChildResult &r = call.result;
        int32_t status = r.exit_status;
        uint32_t sizes[3] = {static_cast<uint32_t>(r.out.size()),
                             static_cast<uint32_t>(r.err.size()),
                             static_cast<uint32_t>(call.checks.size())};
        file.write(reinterpret_cast<const char *>(&status), sizeof status);
        file.write(reinterpret_cast<const char *>(sizes), sizeof sizes);
        file << r.out << r.err << call.checks;
    }
}

// Call number `index` of the file the parent wrote; exits the child when it is not there.
Call ReadCall(const std::string &path, int index) {
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    for (int i = 0; file; ++i) {
        int32_t status = 0;
        uint32_t sizes[3] = {0, 0, 0};
        file.read(reinterpret_cast<char *>(&status), sizeof status);
        file.read(reinterpret_cast<char *>(sizes), sizeof sizes);
        Call call{{status, std::string(sizes[0], '\0'), std::string(sizes[1], '\0')},
                  std::string(sizes[2], '\0')};
        file.read(call.result.out.data(), sizes[0]);
        file.read(call.result.err.data(), sizes[1]);
        file.read(call.checks.data(), sizes[2]);
        if (file && i == index) {
            return call;
        }
    }
    std::fprintf(stderr, "RunInChild: no result %d in %s\n", index, path.c_str());
    std::_Exit(126);
}

// Points the C runtime's descriptor `fd` (and the process's standard handle) at a new file.
void RedirectDescriptor(int fd, const std::string &path) {
    int file = _wopen(Widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                      _S_IREAD | _S_IWRITE);
    if (file < 0 || _dup2(file, fd) != 0) {
        std::_Exit(126);
    }
    _close(file);
    SetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
                 reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS *info) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void RunBodyAsChild(const std::function<void()> &body, const std::string &dir) {
    std::ofstream(PathFromUtf8(dir + "\\reached")).put('1');
    std::fflush(nullptr);
    // Output is captured as the program wrote it, without the carriage returns that text mode
    // would add, so that expectations read the same on every system.
    RedirectDescriptor(1, dir + "\\out");
    RedirectDescriptor(2, dir + "\\err");
    // No error dialogs and no debugger: an abort or a crash just ends the child.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    std::signal(SIGABRT, [](int) {
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), kAbortExitCode);
    });
    SetUnhandledExceptionFilter(EndOnCrash);
    // Each failed check is in the file before the next statement, whatever ends the child.
    ForwardChildChecks([path = dir + "\\checks"](const std::string &record) {
        std::ofstream(PathFromUtf8(path), std::ios::binary | std::ios::app) << record;
    });
    body();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    RemoveChildOwnTempDirs();
    _exit(0);
}

// The calls made so far in the running test, with the results the parent got.
struct TestCalls {
    const testing::TestInfo *test = nullptr;
    std::vector<Call> calls;
};

// A directory of files that the parent and the child exchange, gone with the object.
class ExchangeDir {
  public:
    ExchangeDir() : path_(MakeUniqueTempDirectory()) {}
    ~ExchangeDir() {
        std::error_code ignored;
        std::filesystem::remove_all(PathFromUtf8(path_), ignored);
    }
    ExchangeDir(const ExchangeDir &) = delete;
    ExchangeDir &operator=(const ExchangeDir &) = delete;
    std::string File(const char *name) const { return path_ + "\\" + name; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

} // namespace

std::string CurrentTestName() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? "" : std::string(test->test_suite_name()) + "." + test->name();
}

bool IsChildOfThisTest() {
    const char *child_test = std::getenv(kChildTestVariable);
    return child_test != nullptr && std::getenv(kChildCallVariable) != nullptr &&
           std::getenv(kChildDirVariable) != nullptr && !CurrentTestName().empty() &&
           CurrentTestName() == child_test;
}

ChildResult RunInChild(const std::function<void()> &body) {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        ADD_FAILURE() << "RunInChild needs a running test on Windows";
        return {-1, "", "RunInChild needs a running test on Windows"};
    }
    static TestCalls calls;
    if (calls.test != test) {
        calls = TestCalls{test, {}};
    }
    const int index = static_cast<int>(calls.calls.size());
    const std::string name = CurrentTestName();

    if (IsChildOfThisTest()) {
        const std::string dir = GetEnvUtf8(kChildDirVariable).value_or("");
        if (index == std::atoi(std::getenv(kChildCallVariable))) {
            RunBodyAsChild(body, dir);
        }
        // An earlier call reports the same checks as it did in the parent, so that the test
        // takes the same path here.
        Call earlier = ReadCall(dir + "\\results", index);
        calls.calls.push_back(earlier);
        ReportChildChecks(earlier.checks);
        return earlier.result;
    }

    ExchangeDir exchange;
    WriteCalls(exchange.File("results"), calls.calls);
    std::string temp_dirs;
    for (const std::string &dir : TempDirsOfThisTest()) {
        temp_dirs += (temp_dirs.empty() ? "" : "|") + dir;
    }
    const std::pair<const char *, std::string> variables[] = {
        {kChildTestVariable, name},
        {kChildCallVariable, std::to_string(index)},
        {kChildDirVariable, exchange.path()},
        {kChildTempDirsVariable, temp_dirs},
    };
    std::vector<std::wstring> entries;
    for (const std::wstring &entry : StartupEnvironment()) {
        if (entry.rfind(L"QV_CHILD_", 0) != 0) {
            entries.push_back(entry);
        }
    }
    for (const auto &[variable, value] : variables) {
        entries.push_back(Widen(variable) + L"=" + Widen(value));
    }
    std::wstring environment = EnvironmentBlock(entries);

    // The child's own test output goes to a file of its own, shown when it goes wrong.
    HANDLE in = OpenInheritable("NUL", false);
    HANDLE log = OpenInheritable(exchange.File("log"), true);
    std::wstring command_line = QuoteArgument(OwnPath()) + L" " +
                                QuoteArgument(Widen("--gtest_filter=" + name)) +
                                L" --gtest_also_run_disabled_tests --gtest_catch_exceptions=0";
    DWORD code = 0;
    bool started = RunWithHandles(command_line, in, log, log, &code, &environment);
    CloseHandle(in);
    CloseHandle(log);

    ChildResult result{-1, "", ""};
    if (!started) {
        result.err = "RunInChild: the test binary could not be started again";
        ADD_FAILURE() << result.err;
    } else if (!FileExists(exchange.File("reached"))) {
        result.err = "RunInChild: the child did not reach call " + std::to_string(index) + " of " +
                     name + "; its output:\n" + ReadFileBytes(exchange.File("log"));
        ADD_FAILURE() << result.err;
    } else {
        result = {ExitStatusOf(code), ReadFileBytes(exchange.File("out")),
                  ReadFileBytes(exchange.File("err"))};
    }
    const std::string checks = ReadFileBytes(exchange.File("checks"));
    ReportChildChecks(checks);
    calls.calls.push_back({result, checks});
    return result;
}

ChildResult RunProgram(const std::string &path, const std::vector<std::string> &args) {
    ExchangeDir exchange;
    std::wstring command_line = QuoteArgument(Widen(path));
    for (const std::string &a : args) {
        command_line += L" " + QuoteArgument(Widen(a));
    }
    HANDLE in = OpenInheritable("NUL", false);
    HANDLE out = OpenInheritable(exchange.File("out"), true);
    HANDLE err = OpenInheritable(exchange.File("err"), true);
    DWORD code = 0;
    bool started = RunWithHandles(command_line, in, out, err, &code);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        return {127, "", "cannot start " + path};
    }
    // A program's text-mode output ends its lines with CR LF; the result holds plain LF.
    auto plain = [](std::string text) {
        std::string lines;
        for (size_t i = 0; i < text.size(); ++i) {
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                lines.push_back(text[i]);
            }
        }
        return lines;
    };
    return {ExitStatusOf(code), plain(ReadFileBytes(exchange.File("out"))),
            plain(ReadFileBytes(exchange.File("err")))};
}
