#pragma once

#include "db/Schema.h"

class QWidget;

namespace tulm::widgets {

// The editor of a field's value, by its type, for the record pages and the
// grids alike: "dd/MM/yyyy" date editors (a calendar to pick from), date and
// time, time, a spin box over the whole range of integers, a right-aligned
// line edit for amounts, and a line edit for the rest (as long as a text
// field's size). Bool and Memo fields are the caller's choice.
QWidget* createTypedEditor(db::Type type, int size, QWidget* parent = nullptr);

} // namespace tulm::widgets
