#pragma once

#include <QString>
#include <QStringView>

namespace tulm::widgets {

// Search folding: lower case without accents, so that "e" finds "é", "E" and
// "È", and "ecole" finds "École". Each character is folded on its own: its
// canonical decomposition loses its combining marks (Arabic harakat
// included) and the base letter is lower-cased; characters without such a
// decomposition are only lower-cased. Folding is table-driven, fast enough to
// fold the text of every row of a large grid.
void appendFolded(QString& out, QStringView text);
QString folded(QStringView text);
// Writes the folded text at dst, which has room for text.size() units, and
// returns the end of what it wrote (marks dropped make it shorter).
char16_t* foldInto(char16_t* dst, QStringView text);

} // namespace tulm::widgets
