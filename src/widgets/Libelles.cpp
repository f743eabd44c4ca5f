/*
 * Replaces a few known code captions with one standard wording, both in dataset field labels and
 * in the headers of table and tree views. An application-wide event filter queues windows as they
 * are shown, data modules are queued by registration, and both queues are emptied from one zero
 * timer. A relabelled container gets a marker child, which makes later passes skip it. Queued work
 * needs InitialiserLibelles: modules registered before it wait in a static list, which it hands
 * over.
 */
#include "widgets/Libelles.h"

#include "db/Dataset.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <array>
#include <utility>

namespace tulm::widgets {

namespace {

// The mark is a child object, so it goes away with its container and no separate record has to be
// kept in step.
const QString Marker = QStringLiteral("LibellesFaits");

// from only refers to its characters, so it must be given a string literal or other storage that
// outlives the table.
struct Mapping {
    QLatin1String from;
    QString to;
};

const std::array<Mapping, 5>& mappings()
{
    static const std::array<Mapping, 5> table{{
        {QLatin1String("Num_Code_Debiteur"), QStringLiteral("Code Débiteur")},
        {QLatin1String("Code_Debiteur"), QStringLiteral("Code Débiteur")},
        {QLatin1String("Num_Code"), QStringLiteral("Code Client")},
        {QLatin1String("Num_Code_Client"), QStringLiteral("Code Client")},
        {QLatin1String("Code_Client"), QStringLiteral("Code Client")},
    }};
    return table;
}

// An empty caption differs from any non-empty wording, so a column with no caption and the field
// "Montant" gets "Montant" written as its header, although that field is not in the table.
void relabelHeaders(QAbstractItemModel* model)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString caption = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString field = model->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
        const QString wanted = caption.isEmpty() ? LibelleStandard(field) : LibelleStandard(caption);
        if (wanted != caption)
            model->setHeaderData(column, Qt::Horizontal, wanted, Qt::DisplayRole);
    }
}

// The installed fix-up: collects the windows being shown and the data
// modules, and relabels them when the event loop has nothing else to do.
class Fixup : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Called for every event of the program: the type test comes first.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            // Tool windows and popups have other window types and are not queued. A window shown
            // twice before the idle pass is queued twice; its marker makes that pass skip the
            // second entry.
            if ((type == Qt::Window || type == Qt::Dialog) && !LibellesFaits(w)) {
                m_windows.append(watched);
                schedule();
            }
        }
        // False lets the event continue to its target; the filter only observes.
        return false;
    }

    void addModule(QObject* module)
    {
        m_modules.append(module);
        schedule();
    }

    void schedule()
    {
        // One pending timer serves every container queued before it fires.
        if (m_scheduled)
            return;
        m_scheduled = true;
        // A zero timer fires once the pending events are handled: the idle moment.
        QTimer::singleShot(0, this, [this] { attente(); });
    }

private:
    void attente()
    {
        // Cleared before the work, so that a container queued while relabelling runs gets a timer
        // of its own.
        m_scheduled = false;
        const auto run = [](QList<QPointer<QObject>>& list) {
            // The list is emptied before the loop: additions made meanwhile go to the fresh list
            // instead of changing the one being walked. A container destroyed while waiting has
            // become a null pointer and is skipped.
            const QList<QPointer<QObject>> pending = std::exchange(list, {});
            for (const QPointer<QObject>& c : pending) {
                if (c && !LibellesFaits(c))
                    AppliquerLibelles(c);
            }
        };
        run(m_modules);
        run(m_windows);
    }

    QList<QPointer<QObject>> m_modules;
    QList<QPointer<QObject>> m_windows;
    bool m_scheduled = false;
};

// Becomes null when the object is deleted, which lets InitialiserLibelles install a new one after
// FinaliserLibelles.
QPointer<Fixup> s_fixup;
QList<QPointer<QObject>> s_waitingModules; // registered before InitialiserLibelles

} // namespace

QString LibelleStandard(const QString& text)
{
    for (const Mapping& m : mappings()) {
        if (text.compare(m.from, Qt::CaseInsensitive) == 0)
            return m.to;
    }
    return text;
}

void AppliquerLibellesChamps(db::Dataset& dataset)
{
    // The fields read so far, and the table's columns for a dataset not yet
    // opened (the data module is relabelled before its datasets are opened).
    auto relabel = [&dataset](const QString& name, const QString& label) {
        // A field "Code_Client" without a label gets the label "Code Client"; a field "Montant"
        // without one keeps its empty label, since the wording equals what is already shown.
        const QString shown = label.isEmpty() ? name : label;
        const QString wanted = LibelleStandard(shown);
        if (wanted != shown)
            dataset.setFieldLabel(name, wanted);
    };
    for (const db::FieldDef& f : dataset.fields())
        relabel(f.name, f.label);
    if (const db::Table* table = dataset.table())
        for (const db::Column& c : table->columns)
            if (!dataset.hasField(c.name))
                relabel(c.name, {});
}

bool LibellesFaits(const QObject* container)
{
    // Direct children only: a marked container nested inside this one must not make this one look
    // done.
    return container->findChild<QObject*>(Marker, Qt::FindDirectChildrenOnly) != nullptr;
}

void AppliquerLibelles(QObject* container)
{
    if (!container)
        return;
    for (db::Dataset* d : container->findChildren<db::Dataset*>())
        AppliquerLibellesChamps(*d);

    // Several views may share one model: each model once.
    QSet<QAbstractItemModel*> done;
    const auto headers = [&done](QAbstractItemView* view) {
        QAbstractItemModel* model = view->model();
        if (model && !done.contains(model)) {
            done.insert(model);
            relabelHeaders(model);
        }
    };
    for (QTableView* v : container->findChildren<QTableView*>())
        headers(v);
    for (QTreeView* v : container->findChildren<QTreeView*>())
        headers(v);

    // A direct call on a container already done relabels it again but adds no second marker.
    if (!LibellesFaits(container)) {
        auto* marker = new QObject(container);
        marker->setObjectName(Marker);
    }
}

void InitialiserLibelles()
{
    if (s_fixup)
        return;
    s_fixup = new Fixup;
    qApp->installEventFilter(s_fixup);
    for (const QPointer<QObject>& m : std::exchange(s_waitingModules, {})) {
        if (m)
            s_fixup->addModule(m);
    }
}

void FinaliserLibelles()
{
    if (!s_fixup)
        return;
    qApp->removeEventFilter(s_fixup);
    // The queues go with the object, and so does a pending timer call, since the timer has the
    // object as its context.
    delete s_fixup;
}

void InscrireModuleDonnees(QObject* module)
{
    if (!module)
        return;
    if (s_fixup)
        s_fixup->addModule(module);
    else
        s_waitingModules.append(module);
}

} // namespace tulm::widgets
