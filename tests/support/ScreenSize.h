#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tulm::test {

// Runs the tests of `Test` on one offscreen screen of width × height pixels
// (the test object is made once the application exists): the main() of a
// test about a given screen.
template <typename Test>
int runOnScreen(int argc, char** argv, int width, int height)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QByteArray(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )") + QByteArray::number(width)
            + R"(, "height": )" + QByteArray::number(height) + R"(, "dpi": 96}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace tulm::test
