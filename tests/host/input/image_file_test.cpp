/*
 * Checks that readFile stops an endless source at its size bound and throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"

namespace retrace::host {
namespace {

TEST(ReadFile, AnEndlessSourceIsRefusedAtTheBound) {
    try {
        // /dev/zero never ends, so only the bound can stop the read.
        readFile("/dev/zero");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/zero: too large"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace retrace::host
