// Tests of POSIX behaviour (links without privileges, FIFOs, modes, mounts) say so and are
// skipped on Windows only.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define TARVO_POSIX_ONLY(why) GTEST_SKIP() << "POSIX only: " << why
#else
#include <unistd.h>
#define TARVO_POSIX_ONLY(why) static_cast<void>(0)
#endif
