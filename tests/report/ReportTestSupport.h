#pragma once

#include "report/ReportTemplate.h"

#include <QString>

#include <functional>

namespace tulm::test {

// The French message of the ReportError an action throws; empty when it throws none.
inline QString reportErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const report::ReportError& e) {
        return e.message();
    }
    return {};
}

} // namespace tulm::test
