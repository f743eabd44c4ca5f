/*
 * Repairs a database on a worker thread and tells the user in French what was found, lost and left
 * over. Button1Click asks for confirmation and calls lancer(), which gives the worker its own
 * connection and returns at once. The result comes back through a shared Issue to a handler on the
 * object's own thread, which restores C1, passes the report or the error on and emits termine.
 * m_enCours marks the time between launch and that handler, and blocks a second launch and the
 * closing of the dialog.
 */
#include "core/U_Reparer_BASE.h"

#include "core/U_Data1.h"
#include "db/Repair.h"
#include "widgets/Application.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"

#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

TF_Reparer_BASE* F_Reparer_BASE = nullptr;

namespace tulm::core {

namespace {

TData1& donnees()
{
    if (!Data1)
        throw std::logic_error("the repair needs the data module");
    return *Data1;
}

// "1 ligne", "2 981 lignes"; `adjectif` agrees ("perdue" gives "perdues").
QString lignes(qint64 n, const QString& adjectif = {})
{
    const QString nombre = QLocale(QLocale::French).toString(n);
    // Zero and one take the singular in French: "0 ligne", "1 ligne perdue", "2 lignes perdues".
    const bool pluriel = n > 1;
    QString out = nombre + (pluriel ? u" lignes"_s : u" ligne"_s);
    if (!adjectif.isEmpty())
        out += u' ' + adjectif + (pluriel ? u"s"_s : QString());
    return out;
}

// What one table lost, in one line.
QString perte(const tulm::db::TableRows& t)
{
    const QString table = u"« %1 »"_s.arg(t.table);
    // A negative count means the size before the repair is unknown. When it is known, the larger
    // of the two counts is shown, so the total never falls below what was read: before 10 and read
    // 12 gives "sur 12".
    if (t.before >= 0)
        return u"%1 : %2 sur %3 (%4)."_s.arg(table, lignes(t.knownLost(), u"perdue"_s),
                                             QLocale(QLocale::French).toString(std::max(t.before, t.read)),
                                             lignes(t.after, u"reprise"_s));
    // With 40 rows kept, 2 known lost and an unread span of 5, the line ends "40 lignes reprises ;
    // 2 lignes lues mais refusées ; une partie illisible : au plus 5 lignes perdues." A negative
    // span means the number lost cannot be bounded.
    QStringList parts;
    if (t.knownLost() > 0)
        parts << lignes(t.knownLost(), u"lue"_s) + u" mais refusée"_s + (t.knownLost() > 1 ? u"s"_s : QString());
    if (t.unreadSpan > 0)
        parts << u"une partie illisible : au plus %1"_s.arg(lignes(t.unreadSpan, u"perdue"_s));
    else if (t.unreadSpan < 0)
        parts << u"une partie illisible jusqu'à la fin de la table : nombre de lignes perdues inconnu"_s;
    return u"%1 : %2 ; %3."_s.arg(table, lignes(t.after, u"reprise"_s), parts.join(u" ; "_s));
}

// Written by the worker and read after the thread has finished, so it needs no lock. A null erreur
// means the report is valid.
struct Issue {
    tulm::db::RepairReport report;
    std::exception_ptr erreur;
};

} // namespace

QString RapportReparation(const QString& database, const tulm::db::RepairReport& report)
{
    if (report.found.isEmpty() && report.notes.isEmpty() && report.refused.isEmpty() && !report.lostRows())
        return {};
    QStringList lines;
    if (!report.found.isEmpty()) {
        lines << u"La vérification de la base « %1 » a trouvé :"_s.arg(database);
        for (const QString& f : report.found)
            lines << u"  - "_s + f;
    }
    lines << report.notes;
    if (!report.refused.isEmpty()) {
        lines << u"La base contenait des instructions qui n'ont pas été exécutées :"_s;
        for (const QString& r : report.refused)
            lines << u"  - "_s + r;
    }
    if (report.lostRows()) {
        lines << u"Des lignes n'ont pas pu être reprises de la base abîmée :"_s;
        for (const tulm::db::TableRows& t : report.tables)
            if (t.lostRows())
                lines << u"  - "_s + perte(t);
    }
    if (!report.keptCopy.isEmpty())
        lines << u"La base abîmée est gardée dans « %1 »."_s.arg(report.keptCopy);
    if (!report.remaining.isEmpty()) {
        lines << u"Après la réparation, il reste :"_s;
        for (const QString& f : report.remaining)
            lines << u"  - "_s + f;
    }
    return lines.join(u'\n');
}

ReparationEnArrierePlan::ReparationEnArrierePlan(QObject* parent) : QObject(parent) {}

ReparationEnArrierePlan::~ReparationEnArrierePlan()
{
    if (!m_enCours)
        return;
    // The window goes while the repair runs (the program ends): its end is
    // waited for here, and C1 is not left closed.
    if (m_thread)
        m_thread->wait();
    // The finished handler is bound to this object and will not run any more, so its clean-up is
    // done here. The caller's fin is not called and termine is not emitted.
    tulm::widgets::AfficherChargement(false);
    tulm::widgets::runGuarded([this] { reconnecter(); });
}

void ReparationEnArrierePlan::reconnecter()
{
    if (!m_rouvrirC1)
        return;
    // Cleared before connecting, so a failed attempt is not repeated by a later call.
    m_rouvrirC1 = false;
    donnees().connectTo(m_c1);
}

void ReparationEnArrierePlan::lancer(const QString& base, Fin fin)
{
    // A call made during a repair is dropped, and its fin is never called.
    if (m_enCours)
        return;
    TData1& data = donnees();
    // Copied while C1 is still untouched: reconnecter() uses these parameters later, and the
    // worker gets the same ones with the database replaced.
    m_c1 = data.C1.params();
    tulm::db::ConnectionParams cible = m_c1;
    cible.database = base;
    QList<qint64> epargnees;
    // C1 matters just when it is open on the base to repair. With SQLite it is closed and reopened
    // afterwards; with another engine it stays open and its session is spared when the others are
    // ended.
    if (data.C1.isOpen() && m_c1.database == base) {
        if (cible.engine == tulm::db::Engine::Sqlite) {
            data.C1.close();
            m_rouvrirC1 = true;
        } else {
            epargnees << tulm::db::sessionId(data.C1);
        }
    }
    m_enCours = true;
    tulm::widgets::AfficherChargement(true, u"Waiting..."_s);
    auto issue = std::make_shared<Issue>();
    // The captures are copies and leave out this, so the worker touches neither the object nor C1.
    QThread* thread = QThread::create([cible, epargnees, issue] {
        try {
            tulm::db::Connection propre(u"Reparation-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
            propre.open(cible);
            tulm::db::endOtherSessions(propre, epargnees);
            issue->report = tulm::db::repairDatabase(propre);
        } catch (...) {
            // An exception leaving the thread function would end the program, so it is kept and
            // thrown again in the finished handler.
            issue->erreur = std::current_exception();
        }
    });
    // Having this as context queues the handler to the object's own thread, where windows may be
    // used. C1 is reconnected before fin runs, so the caller finds it restored.
    connect(thread, &QThread::finished, this, [this, issue, fin = std::move(fin)] {
        m_enCours = false;
        tulm::widgets::AfficherChargement(false);
        tulm::widgets::runGuarded([this] { reconnecter(); });
        if (issue->erreur)
            tulm::widgets::runGuarded([&] { std::rethrow_exception(issue->erreur); });
        else
            tulm::widgets::runGuarded([&] { fin(issue->report); });
        Q_EMIT termine();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    thread->start();
}

} // namespace tulm::core

TF_Reparer_BASE::TF_Reparer_BASE(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Reparer_BASE"_s);
    setWindowTitle(u"F_Reparer_BASE"_s);
    auto* column = new QVBoxLayout(this);
    Button1 = new QPushButton(u"Réparer la base"_s);
    Button1->setObjectName(u"Button1"_s);
    Button1->setMinimumSize(220, 48);
    column->addWidget(Button1);
    // As a child it is destroyed with the dialog, and its destructor waits for a running repair.
    Reparation = new tulm::core::ReparationEnArrierePlan(this);
    connect(Button1, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { Button1Click(); }); });
    connect(Reparation, &tulm::core::ReparationEnArrierePlan::termine, this, [this] { Button1->setEnabled(true); });
    F_Reparer_BASE = this;
    connect(this, &QObject::destroyed, [] { F_Reparer_BASE = nullptr; });
}

// Escape and the window's close button arrive here too, and are ignored until the repair ends.
void TF_Reparer_BASE::reject()
{
    if (!Reparation->enCours())
        QDialog::reject();
}

void TF_Reparer_BASE::Button1Click()
{
    if (Reparation->enCours())
        return;
    const QString base = tulm::core::donnees().BASE;
    const QString question = u"Réparer la base "_s + base + u" ?\n\n"_s +
                             u"La réparation peut supprimer des données abîmées : faites d'abord une sauvegarde."_s;
    if (!Messages::warningQuestion(question))
        return;
    // The base name is captured by value because this runs long after Button1Click has returned.
    Reparation->lancer(base, [base](const tulm::db::RepairReport& report) {
        const QString told = tulm::core::RapportReparation(base, report);
        if (!report.remaining.isEmpty())
            Messages::critical(told);
        else if (!told.isEmpty())
            Messages::warning(told);
    });
    // Reached after lancer() has returned, so a launch that throws leaves the button usable.
    // termine cannot come first, since the finished handler waits for the event loop.
    Button1->setEnabled(false);
}
