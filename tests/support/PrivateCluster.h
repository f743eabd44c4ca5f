#pragma once

#include "db/Connection.h"

#include <QString>

namespace tulm::test {

// A PostgreSQL cluster of one test's own (scripts/pg-test on a free port of
// 127.0.0.1, in a folder of its own), so that the test may stop the server as
// a crash would and start it again without touching the cluster the other
// tests of the suite share while they run. Removed on destruction.
class PrivateCluster {
public:
    PrivateCluster(); // throws std::runtime_error when the cluster cannot start
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    // The server, without a database.
    db::ConnectionParams serverParams() const;
    // Stops the server at once (pg_ctl stop -m immediate): every session dies
    // without a word, what was not committed is gone.
    void crash();
    // Starts the crashed server again on the same port.
    void resume();

private:
    void run(const QString& command) const;

    int m_port = 0;
    QString m_root;
};

} // namespace tulm::test
