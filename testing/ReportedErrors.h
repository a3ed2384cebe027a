#pragma once

// While it lives, the exceptions that escape event handlers come here, in their order, in
// place of the application's error box, which is back once it ends.

#include "controls/EventGuard.h"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

class ReportedErrors {
public:
    // The message of the i-th exception, a std::exception.
    std::string message(std::size_t i) const
    {
        const std::exception_ptr error = errors.at(i);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::vector<std::exception_ptr> errors;

private:
    // Last, so that the reporter is taken out before the errors go.
    kv::ScopedExceptionReporter fInstalled{[this](std::exception_ptr e) { errors.push_back(e); }};
};
