#pragma once

#include "widgets/RecordForm.h"

class TF_Message_SMS;
// The open template list, nullptr when none is.
extern TF_Message_SMS* F_Message_SMS;

// The SMS templates: a name, a French text and an Arabic text (edited right
// to left), with their lengths in the list. Posting errors are not reported:
// a template that cannot be posted (no name, a name already used) stays in
// edit.
class TF_Message_SMS : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Message_SMS(QWidget* owner = nullptr);
    ~TF_Message_SMS() override;

protected:
    void validateRecord() override;
};
