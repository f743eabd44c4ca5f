// Start-up times on the embedded database, medians of several runs:
//  1. from the start of the program's process to its login window painted
//     (the whole process: loading, the data module, the windows), measured
//     from outside with the program's TULM_MESURE_DEMARRAGE switch;
//  2. from the login accepted to the main window painted, measured here on
//     the real windows connected to a prepared database: the main window's
//     construction (done before the login in the program) and its show with
//     the login completion (caption, skin, every task of admin applied).
// Target: under one second each.

#include "core/PremierDemarrage.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_User.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "widgets/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 15;
const QString Base = u"TULM_DUDAREDUDIDO"_s;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The default database of a workstation, complete, with its administrator.
tulm::db::ConnectionParams prepareDatabase(const QString& folder)
{
    tulm::db::ConnectionParams p;
    p.engine = tulm::db::Engine::Sqlite;
    p.database = Base;
    p.dataFolder = folder;
    tulm::db::Connection::createDatabase(p);
    tulm::db::Connection c(u"prepare"_s);
    c.open(p);
    tulm::core::appSchema().create(c);
    // A throwaway password of this run only, never shown nor kept.
    tulm::core::CreerAdministrateur(c, QUuid::createUuid().toString());
    c.close();
    return p;
}

// Process start to the login window painted, in ms; negative on failure.
double loginShown(const QProcessEnvironment& env)
{
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(TULM_PROGRAM));
    QElapsedTimer clock;
    clock.start();
    program.start();
    double at = -1;
    while (program.waitForReadyRead(20000)) {
        if (program.readAll().contains("login-shown")) {
            at = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!program.waitForFinished(20000))
        program.kill();
    return at;
}

// Paints of a window, to know when it has been drawn once.
class Painted final : public QObject {
public:
    bool done = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        done = done || e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    QTemporaryDir data;
    QTemporaryDir runtime;
    qputenv("TULM_SECRETS", "memory");
    qputenv("TULM_CONFIG_DIR", config.path().toUtf8());
    qputenv("TULM_DATA_DIR", data.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    tulm::widgets::Application app(argc, argv);
    QTextStream out(stdout);

    const tulm::db::ConnectionParams params = prepareDatabase(data.path());

    // 1. Whole process, to the login window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TULM_MESURE_DEMARRAGE"_s, u"1"_s);
    std::vector<double> toLogin;
    for (int i = 0; i < Runs; ++i) {
        const double ms = loginShown(env);
        if (ms < 0) {
            out << "the program did not show its login window\n";
            return 1;
        }
        toLogin.push_back(ms);
    }

    // 2. Login accepted to the main window, in this process.
    TData1 data1;
    data1.connectTo(params);
    data1.utilisateur.locate(u"utilisateur"_s, u"admin"_s);
    TF_User user;
    F_User = &user;
    std::vector<double> build;
    std::vector<double> show;
    std::vector<double> both;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto main = std::make_unique<TF_PRINCIPAL>();
        build.push_back(double(clock.nsecsElapsed()) / 1e6);
        Painted painted;
        main->installEventFilter(&painted);
        data1.Login_Fait = true;
        clock.restart();
        main->resize(1280, 800);
        main->show();
        while (!painted.done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        show.push_back(double(clock.nsecsElapsed()) / 1e6);
        both.push_back(build.back() + show.back());
        if (main->windowTitle() != u"Utulisateur= admin"_s || !data1.Client_Ajoutter) {
            out << "the main window did not complete the login\n";
            return 1;
        }
    }
    F_User = nullptr;

    out << "runs: " << Runs << " (medians, ms)\n";
    out << "process start -> login window painted: " << median(toLogin) << "\n";
    out << "main window built (before the login): " << median(build) << "\n";
    out << "login accepted -> main window painted: " << median(show) << "\n";
    out << "both main-window steps together:       " << median(both) << "\n";
    return 0;
}
