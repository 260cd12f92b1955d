// Crashes on purpose: the Windows test run checks that a crash ends a test program with a
// non-zero status (see support/win/main.cpp).
#include <gtest/gtest.h>

TEST(CrashProbe, Crashes) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
