#include "core/schema/AppSchema.h"

namespace tulm::core {

const db::Schema& appSchema()
{
    static const db::Schema schema = [] {
        db::Schema s;
        addCaseworkTables(s);
        addOfficeTables(s);
        return s;
    }();
    return schema;
}

} // namespace tulm::core
