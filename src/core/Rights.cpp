#include "core/Rights.h"

#include <iterator>

namespace tulm::core {

namespace {

#define TULM_RIGHT_TEXT(name) #name,
const char* const RightTexts[] = {TULM_RIGHTS(TULM_RIGHT_TEXT)};
#undef TULM_RIGHT_TEXT

// Every consumer of the macro (data module members, task catalogue) relies on
// this count; a right added or lost in the list must show up here.
static_assert(std::size(RightTexts) == RightCount, "TULM_RIGHTS must name exactly RightCount rights");

} // namespace

const QStringList& rightNames()
{
    static const QStringList names = [] {
        QStringList list;
        list.reserve(RightCount);
        for (const char* text : RightTexts)
            list << QString::fromUtf8(text);
        return list;
    }();
    return names;
}

} // namespace tulm::core
