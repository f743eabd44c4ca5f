#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

namespace tulm::widgets {

// The style's standard icon for `w`. Icons of the application's style are
// kept for the life of that style: some styles decode their image files at
// every call, and every record window and grid bar asks for the same few.
QIcon iconeStandard(const QWidget* w, QStyle::StandardPixmap pixmap);

} // namespace tulm::widgets
