// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
#include "db/Dataset.h"
#include "db/Money.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"
#include "widgets/ScriptedMessages.h"
#include "widgets/Skins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Dataset;
using db::Money;
using widgets::ScriptedMessages;

namespace {

template <typename W>
W* add(QWidget* form, const char* field)
{
    auto* w = new W(form);
    // The property ties an editor to its field: an editor without it, such as unbound in Form, is
    // left alone by the binder.
    w->setProperty("dataField", QString::fromUtf8(field));
    // The form must already have its layout when add() is called.
    form->layout()->addWidget(w);
    return w;
}

// A client form: one editor of each kind over the test clients.
struct Form {
    // Declared before clients, which takes its connection while being built; members are destroyed
    // in reverse order, so the database also outlives the dataset.
    test::TestDatabase db;
    Dataset clients{db.connection(), u"Client"_s};
    QWidget form;
    QLineEdit* nom;
    QLineEdit* solde;
    QLabel* soldeLabel;
    widgets::DateEdit* date;
    QDateTimeEdit* modifie;
    QTimeEdit* heure;
    QCheckBox* actif;
    QComboBox* ville;
    QPlainTextEdit* note;
    QSpinBox* num;
    QLineEdit* unbound;

    Form()
    {
        test::createTestData(db.connection());
        // The table is what makes the rows editable: the dataset in readOnlyWhileClosedOrQuery()
        // has only its SQL, and its editors stay read-only even when open.
        clients.setTable(&test::testTable("Client"));
        // The order makes Alpha, client 1, the first row and beta the second, as the tests expect.
        clients.setSql(u"select * from Client order by Num_Client"_s);
        // Given the form as parent, the layout installs itself on it; add() needs it from here on.
        new QFormLayout(&form);
        nom = add<QLineEdit>(&form, "Nom");
        solde = add<QLineEdit>(&form, "Solde");
        // Written in lower case on purpose: field names are matched without regard to case, and
        // two widgets may show the same field.
        soldeLabel = add<QLabel>(&form, "solde");
        date = add<widgets::DateEdit>(&form, "Date_Contrat");
        modifie = add<QDateTimeEdit>(&form, "Modifie");
        heure = add<QTimeEdit>(&form, "Heure");
        actif = add<QCheckBox>(&form, "Actif");
        ville = add<QComboBox>(&form, "Ville");
        ville->addItems({u"Alger"_s, u"Oran"_s, u"Blida"_s});
        note = add<QPlainTextEdit>(&form, "Note");
        num = add<QSpinBox>(&form, "Num_Client");
        // A spin box stops at 99 by default and would clamp a larger client number.
        num->setMaximum(100000);
        unbound = new QLineEdit(&form);
        form.layout()->addWidget(unbound);
    }
};

void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // With everything selected, the first key typed replaces the old text. An empty text types no
    // key and leaves the old one selected, so the caller must then press Backspace to clear it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// Each test builds its own Form and makes the binder itself, because it matters whether the
// dataset is opened before or after binding: the binder has to show a row that is already there
// and also follow a later open or close.
class TestFieldBinder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editorsFollowTheCursor();
    void readOnlyWhileClosedOrQuery();
    void typingEditsTheDataset();
    void badAmountIsRefused();
    void refilledListShowsTheRow();
    void readOnlyLooksReadOnly();
};

void TestFieldBinder::editorsFollowTheCursor()
{
    Form f;
    f.clients.open();
    // The dataset is already open, so the constructor itself must fill the editors with the
    // current row.
    widgets::FieldBinder binder(&f.form, f.clients);
    QCOMPARE(binder.editor(u"nom"), f.nom);
    QCOMPARE(f.nom->text(), u"Alpha"_s);
    // The limit comes from the size of the field; typingEditsTheDataset() types against it.
    QCOMPARE(f.nom->maxLength(), 20);
    QCOMPARE(f.solde->text(), u"100.50"_s);
    QCOMPARE(f.soldeLabel->text(), u"100.50"_s);
    QCOMPARE(f.date->date(), QDate(2024, 1, 1));
    QCOMPARE(f.date->text(), u"01/01/2024"_s);
    QCOMPARE(f.modifie->text(), u"01/02/2024 09:15:00"_s);
    QCOMPARE(f.heure->time(), QTime(8, 30, 1));
    QVERIFY(f.actif->isChecked());
    QCOMPARE(f.ville->currentText(), u"Alger"_s);
    QCOMPARE(f.num->value(), 1);
    QVERIFY(f.unbound->text().isEmpty());

    // Nothing is called on the binder: moving the cursor is enough to refresh every editor.
    f.clients.next();
    QCOMPARE(f.nom->text(), u"beta"_s);
    QVERIFY(!f.actif->isChecked());
    QCOMPARE(f.ville->currentText(), u"Oran"_s);
    QCOMPARE(f.solde->text(), u"201.00"_s);
    QCOMPARE(f.clients.state(), Dataset::Browse); // showing a row is not editing it

    // A NULL date shows blank; a change made elsewhere shows at once.
    f.clients.edit();
    // Set on the dataset, not in the editors, to check the way from data to screen during an edit.
    f.clients.setValue(u"Date_Contrat"_s, QVariant());
    f.clients.setValue(u"Note"_s, u"ligne 1\nligne 2"_s);
    QVERIFY(f.date->text().trimmed().isEmpty());
    QCOMPARE(f.note->toPlainText(), u"ligne 1\nligne 2"_s);
    // Cancelling gives the row back its stored values, and the editors must drop what they showed
    // of the edit.
    f.clients.cancel();
    QCOMPARE(f.date->date(), QDate(2024, 1, 2));
    QVERIFY(f.note->toPlainText().isEmpty());
}

void TestFieldBinder::readOnlyWhileClosedOrQuery()
{
    Form f;
    widgets::FieldBinder binder(&f.form, f.clients);
    QVERIFY(f.nom->isReadOnly());
    QVERIFY(f.date->isReadOnly());
    // A check box has no read-only mode in Qt, so it is disabled where a text editor is made
    // read-only.
    QVERIFY(!f.actif->isEnabled());
    f.clients.open();
    QVERIFY(!f.nom->isReadOnly());
    QVERIFY(!f.date->isReadOnly());
    QVERIFY(f.actif->isEnabled());
    f.clients.close();
    QVERIFY(f.nom->isReadOnly());
    // After a close there is no row, so the text of the last one must not stay on screen.
    QVERIFY(f.nom->text().isEmpty());

    // A form that disabled an editor itself keeps it disabled.
    f.clients.open();
    // The binder also enables and disables editors as the dataset opens and closes, so it has to
    // tell its own disabling from the form's: after the reopening Actif comes back and Ville does
    // not.
    f.ville->setEnabled(false);
    f.clients.close();
    f.clients.open();
    QVERIFY(!f.ville->isEnabled());
    QVERIFY(f.actif->isEnabled());

    Dataset query(f.db.connection(), u"Liste"_s);
    // No table is given, only SQL: the rows can be shown but not edited.
    query.setSql(u"select * from Client"_s);
    query.open();
    QWidget other;
    new QFormLayout(&other);
    auto* nom = add<QLineEdit>(&other, "Nom");
    widgets::FieldBinder queryBinder(&other, query);
    QCOMPARE(nom->text(), u"Alpha"_s);
    QVERIFY(nom->isReadOnly());
}

void TestFieldBinder::typingEditsTheDataset()
{
    Form f;
    f.clients.open();
    widgets::FieldBinder binder(&f.form, f.clients);
    f.form.show();
    // Keys and focus need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));

    retype(f.nom, u"Alphonse"_s);
    // No call to edit() was made: the first key typed puts the dataset in Edit.
    QCOMPARE(f.clients.state(), Dataset::Edit);
    QCOMPARE(f.clients.value(u"Nom"_s), QVariant(u"Alphonse"_s));
    QCOMPARE(f.nom->text(), u"Alphonse"_s);
    // Space toggles the box, which was checked for Alpha, so the field becomes false.
    QTest::keyClick(f.actif, Qt::Key_Space);
    QCOMPARE(f.clients.value(u"Actif"_s), QVariant(false));
    // The third item, Blida; a choice set by code reaches the dataset like one made by the user.
    f.ville->setCurrentIndex(2);
    QCOMPARE(f.clients.value(u"Ville"_s), QVariant(u"Blida"_s));
    f.date->setDate(QDate(2024, 7, 14));
    QCOMPARE(f.clients.value(u"Date_Contrat"_s), QVariant(QDate(2024, 7, 14)));
    // A date typed goes in as soon as it reads as one (a tool button that
    // takes no focus finds it); part of one leaves the date from before the
    // typing. Emptied, the field is NULL.
    f.date->setFocus();
    QTest::keyClick(f.date, Qt::Key_A, Qt::ControlModifier);
    // Seven digits read as 31/03/202, which is no whole date, so the field keeps 14/07/2024. The
    // eighth digit completes 31/03/2027 and the field takes it before Enter or any loss of focus.
    QTest::keyClicks(f.date, u"3103202"_s);
    QCOMPARE(f.clients.value(u"Date_Contrat"_s), QVariant(QDate(2024, 7, 14)));
    QTest::keyClicks(f.date, u"7"_s);
    QCOMPARE(f.clients.value(u"Date_Contrat"_s), QVariant(QDate(2027, 3, 31)));
    // Enter changes no value here; it rewrites the bare digits with their slashes.
    QTest::keyClick(f.date, Qt::Key_Return);
    QCOMPARE(f.date->text(), u"31/03/2027"_s);
    QCOMPARE(f.clients.value(u"Date_Contrat"_s), QVariant(QDate(2027, 3, 31)));
    QTest::keyClick(f.date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.date, Qt::Key_Backspace);
    QTest::keyClick(f.date, Qt::Key_Return);
    QVERIFY(f.clients.value(u"Date_Contrat"_s).isNull());
    QVERIFY(f.date->text().isEmpty());
    f.date->setDate(QDate(2024, 7, 14));
    f.heure->setTime(QTime(17, 5, 9));
    QCOMPARE(f.clients.value(u"Heure"_s), QVariant(QTime(17, 5, 9)));
    f.note->setPlainText(u"à rappeler"_s);
    QCOMPARE(f.clients.value(u"Note"_s), QVariant(u"à rappeler"_s));
    // Of the 25 letters typed, only 20 go in.
    retype(f.nom, QString(25, u'x')); // the editor stops at the field's size
    QCOMPARE(f.clients.value(u"Nom"_s).toString().size(), 20);
    retype(f.nom, u"Alphonse"_s);
    f.clients.post();
    // Read from the database by a query of its own, so it proves that the post wrote the row and
    // not merely that the dataset remembers it.
    QCOMPARE(f.db.connection()
                 .scalar(u"select Nom || '/' || Ville || '/' || Note from Client where Num_Client = 1"_s)
                 .toString(),
             u"Alphonse/Blida/à rappeler"_s);

    // Clearing a text makes the field NULL: the post names the required field.
    retype(f.nom, QString());
    // retype() with an empty text has only selected the name; this key removes it.
    QTest::keyClick(f.nom, Qt::Key_Backspace);
    QVERIFY(f.clients.value(u"Nom"_s).isNull());
    try {
        f.clients.post();
        // Reached only if post() did not throw; it records the failure and leaves the test.
        QFAIL("posted without a name");
    } catch (const db::Error& e) {
        QCOMPARE(e.message(), u"Le champ « Nom » est obligatoire."_s);
    }
    // The refused post leaves the edit open; cancelling it brings back the name posted earlier.
    f.clients.cancel();
    QCOMPARE(f.nom->text(), u"Alphonse"_s);
}

void TestFieldBinder::badAmountIsRefused()
{
    Form f;
    f.clients.open();
    widgets::FieldBinder binder(&f.form, f.clients);
    ScriptedMessages messages;
    // While this lives, messages go to the script, where they can be counted, instead of to a box
    // that would wait for an answer.
    widgets::ScopedMessages scoped(messages);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));

    retype(f.solde, u"12x"_s);
    QCOMPARE(f.clients.value(u"Solde"_s).value<Money>(), Money::fromCents(10050)); // not the "12" typed on the way
    // Enter is where the text is judged: the amount is refused with a single warning and the
    // editor goes back to the value still held by the dataset.
    QTest::keyClick(f.solde, Qt::Key_Return);
    QCOMPARE(messages.said().size(), 1);
    QCOMPARE(messages.said().first().kind, ScriptedMessages::Warn);
    QCOMPARE(messages.said().first().text, u"La valeur « 12x » n'est pas valide pour le champ « Solde »."_s);
    QCOMPARE(f.solde->text(), u"100.50"_s);
    QCOMPARE(f.clients.value(u"Solde"_s).value<Money>(), Money::fromCents(10050));

    // A space between thousands, a comma and a single decimal are all accepted: the text becomes
    // 1234.50, or 123450 cents, and the label on the same field follows.
    retype(f.solde, u"1 234,5"_s);
    QTest::keyClick(f.solde, Qt::Key_Return);
    // Still the one warning from before, so this amount raised none.
    QCOMPARE(messages.said().size(), 1);
    QCOMPARE(f.solde->text(), u"1234.50"_s);
    QCOMPARE(f.soldeLabel->text(), u"1234.50"_s);
    QCOMPARE(f.clients.value(u"Solde"_s).value<Money>(), Money::fromCents(123450));
}

// A list filled again after the row was shown (its signals blocked, as the
// windows fill them) shows the row's value, not its first item; the row is
// not edited by it.
void TestFieldBinder::refilledListShowsTheRow()
{
    Form f;
    f.clients.open();
    widgets::FieldBinder binder(&f.form, f.clients);
    f.clients.next(); // Oran
    {
        // Holds back the signals of the combo box, not those of its item model. When items are
        // added to an emptied list Qt selects the first, here Alger, while the row says Oran.
        const QSignalBlocker blocked(f.ville);
        f.ville->clear();
        f.ville->addItems({u"Alger"_s, u"Blida"_s, u"Oran"_s, u"Tlemcen"_s});
    }
    QCOMPARE(f.ville->currentText(), u"Oran"_s);
    // Refilling must not pass for a choice by the user, which would put the row in edit.
    QCOMPARE(f.clients.state(), Dataset::Browse);
    f.clients.prior(); // Alger
    QCOMPARE(f.ville->currentText(), u"Alger"_s);

    // Filled only after binding (the list was empty when the row showed).
    QWidget late;
    new QFormLayout(&late);
    auto* ville = add<QComboBox>(&late, "Ville");
    widgets::FieldBinder lateBinder(&late, f.clients);
    // With no items there is nothing to select, though the row, Alpha again after prior(), has a
    // city.
    QCOMPARE(ville->currentIndex(), -1);
    {
        const QSignalBlocker blocked(ville);
        // Alger comes second, so a list that merely showed its first item would fail.
        ville->addItems({u"Oran"_s, u"Alger"_s});
    }
    QCOMPARE(ville->currentText(), u"Alger"_s);
    QCOMPARE(f.clients.state(), Dataset::Browse);
}

// An editor that cannot be typed in is drawn on the form's colour, an editor
// that can on the editors' white.
void TestFieldBinder::readOnlyLooksReadOnly()
{
    const QString skin = widgets::Skins::apply(*qApp, widgets::Skins::defaultName());
    // Runs however the test ends, also when a check fails and returns early, so the skin does not
    // stay on the application.
    const auto cleanUp = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    const widgets::SkinColours colours = widgets::Skins::colours(skin);
    // If the two colours were the same, the checks below would pass without proving anything.
    QVERIFY(colours.window != colours.base);
    // The colour most of the editor is painted with.
    const auto background = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        QHash<QRgb, int> counts;
        // Counts the pixels of each colour; text, border and buttons cover less than the
        // background, so the most frequent colour is the background.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb most = 0;
        int best = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > best)
                most = it.key(), best = it.value();
        return QColor(most);
    };
    Form f;
    widgets::FieldBinder binder(&f.form, f.clients); // closed: nothing can be typed
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QVERIFY(f.nom->isReadOnly() && f.date->isReadOnly());
    QCOMPARE(background(f.nom), colours.window);
    QCOMPARE(background(f.date), colours.window);
    QCOMPARE(background(f.num), colours.window);
    // The same widgets and the same binder: opening the dataset must by itself repaint the editors
    // in the other colour.
    f.clients.open();
    QVERIFY(!f.nom->isReadOnly());
    QCOMPARE(background(f.nom), colours.base);
    QCOMPARE(background(f.date), colours.base);
    QCOMPARE(background(f.num), colours.base);
}

QTEST_MAIN(TestFieldBinder)
#include "tst_fieldbinder.moc"
