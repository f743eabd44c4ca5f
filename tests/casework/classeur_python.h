#pragma once
// Workbooks the import tests write with openpyxl (Debian's, under
// /usr/bin/python3).

#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace importtest {

// Runs `corps`, Python with sys and openpyxl imported, the workbook's path
// `chemin` in sys.argv[1] and `args` after it.
inline void classeur(const QString& chemin, const QString& corps, const QStringList& args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import sys, openpyxl\n") + corps, chemin} + args);
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

} // namespace importtest
