#pragma once
// A test whose failure may be a crash or a runaway allocation runs in a child process: the test
// program runs again for that one (DISABLED_) test only, under an address-space limit, so its
// death fails the calling test instead of taking the test program down. Values the child needs
// go through the environment (the child makes its own private folders).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORIX_CHILD_LIMITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORIX_CHILD_LIMITS 0
#endif
#endif
#ifndef VELMORIX_CHILD_LIMITS
#define VELMORIX_CHILD_LIMITS 1
#endif

inline constexpr size_t kChildTestMiB = size_t{1} << 20;

// "Suite.DISABLED_Name" started in a child under addressSpace bytes (0: none; none under a
// sanitizer either, which reserves far more); its process id, or -1 when it could not start.
inline pid_t StartChildTest(const std::string& test, size_t addressSpace = 0) {
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return -1;
    program[length] = 0;
    const std::string filter = "--gtest_filter=" + test;
    char* const arguments[] = {program, const_cast<char*>(filter.c_str()),
                               const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        if (VELMORIX_CHILD_LIMITS && addressSpace > 0) {
            const rlimit limit{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execv(program, arguments);
        ::_exit(127);
    }
    return child;
}

// That child run to its end: its exit status, 128 + the signal that ended it, or -1 when it could
// not start or outlived timeoutMs (it is then killed).
inline int RunChildTest(const std::string& test, size_t addressSpace, int timeoutMs = 60000) {
    const pid_t child = StartChildTest(test, addressSpace);
    if (child < 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
