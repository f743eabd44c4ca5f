#pragma once

#include <QValidator>

namespace tulm::widgets {

// Keeps an editor's text in capitals, whatever the keyboard gives (company
// and identity names are stored that way).
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
    void fixup(QString& input) const override { input = input.toUpper(); }
};

} // namespace tulm::widgets
