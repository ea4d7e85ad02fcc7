// Errors the host reports to the user: one line saying what, where and why.
#pragma once

#include <stdexcept>
#include <string>

namespace retrace::host {

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace retrace::host
