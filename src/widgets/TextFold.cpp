/*
 * Folds text one UTF-16 unit at a time for searching. folded() calls appendFolded(), which makes
 * room in the string and lets foldInto() write there. ASCII is folded by arithmetic, and other
 * units go through a table shared by the process, whose entries compute() fills on first use.
 */
#include "widgets/TextFold.h"

#include <array>
#include <atomic>

namespace tulm::widgets {

namespace {

constexpr char16_t Unknown = 0xFFFF; // not computed yet
constexpr char16_t Dropped = 0;      // a combining mark: removed

bool isMark(QChar c)
{
    const QChar::Category cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

char16_t compute(char16_t unit)
{
    const QChar c(unit);
    if (c.isSurrogate())
        return unit;
    if (isMark(c))
        return Dropped;
    char16_t base = unit;
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    // Only a letter followed purely by marks gives way to its base: é becomes e plus an accent, so
    // e is kept. A Hangul syllable decomposes into several letters and stays whole.
    if (decomposed.size() > 1 && !decomposed.at(0).isSurrogate() && !isMark(decomposed.at(0))) {
        bool marksOnly = true;
        for (qsizetype i = 1; i < decomposed.size() && marksOnly; ++i)
            marksOnly = isMark(decomposed.at(i));
        if (marksOnly)
            base = decomposed.at(0).unicode();
    }
    const char16_t lower = QChar(base).toLower().unicode();
    return lower == Unknown ? base : lower;
}

// One entry per UTF-16 unit, filled on first use. Several threads may fold
// at once (a grid folds its rows on every core): an entry computed twice
// gets the same value.
using Table = std::array<std::atomic<char16_t>, 0x10000>;

Table& table()
{
    static Table* t = [] {
        auto* a = new Table;
        for (auto& entry : *a)
            entry.store(Unknown, std::memory_order_relaxed);
        return a;
    }();
    return *t;
}

} // namespace

char16_t* foldInto(char16_t* dst, QStringView text)
{
    auto& t = table();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        char16_t f;
        // A NUL in the text takes this branch too, so it is copied and not mistaken for Dropped.
        if (u < 0x80) {
            f = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
        } else {
            f = t[u].load(std::memory_order_relaxed);
            if (f == Unknown) {
                f = compute(u);
                // U+FFFF folds to itself, which equals Unknown, so it is left out of the table and
                // computed each time.
                if (f != Unknown)
                    t[u].store(f, std::memory_order_relaxed);
            }
            if (f == Dropped)
                continue;
        }
        *dst++ = f;
    }
    return dst;
}

void appendFolded(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    // Folding writes at most one unit for each unit read, so this is room enough; truncate() then
    // cuts what dropped marks left over.
    out.resize(start + text.size());
    char16_t* begin = reinterpret_cast<char16_t*>(out.data());
    out.truncate(foldInto(begin + start, text) - begin);
}

QString folded(QStringView text)
{
    QString out;
    appendFolded(out, text);
    return out;
}

} // namespace tulm::widgets
