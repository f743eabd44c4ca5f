#include "widgets/FieldEditors.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

#include <limits>

namespace tulm::widgets {

using db::Type;

QWidget* createTypedEditor(Type type, int size, QWidget* parent)
{
    switch (type) {
    case Type::Date: {
        auto* edit = new QDateEdit(parent);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setCalendarPopup(true);
        return edit;
    }
    case Type::DateTime: {
        auto* edit = new QDateTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        edit->setCalendarPopup(true);
        return edit;
    }
    case Type::Time: {
        auto* edit = new QTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return edit;
    }
    case Type::Integer: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return spin;
    }
    case Type::Money: {
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return edit;
    }
    default: {
        // Text, big integers and measures are typed; the binder or the
        // grid reads them by the field's type.
        auto* edit = new QLineEdit(parent);
        if (type == Type::Text && size > 0)
            edit->setMaxLength(size);
        return edit;
    }
    }
}

} // namespace tulm::widgets
