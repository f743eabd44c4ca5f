// The company window.
// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.

#include "tst_data1_fixture.h"

#include "core/U_Societe.h"
#include "core/schema/AppSchema.h"
#include "sys/Crypto.h"
#include "sys/Settings.h"

#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Money;
using tulm::db::Type;
using tulm::widgets::ScopedMessages;
using tulm::widgets::ScriptedMessages;
using Said = ScriptedMessages::Said;

namespace {

// The company window over a fresh database (its seeded row renamed ACME).
struct Company {
    // Members are destroyed in reverse order: the window first, then the message script, then the
    // fixture with its data module. Keep w last, or the window would outlive what it works with.
    Fixture f{{u"admin"_s}};
    ScriptedMessages messages;
    ScopedMessages scoped{messages};
    // Empty until show() is called; edit(), type() and the button checks all go through it.
    std::unique_ptr<TF_Societe> w;

    // Runs before the window exists, which leaves a test room to alter the row again between
    // building a Company and calling show(). The 1000 units appear in the editor as 1000.00.
    Company()
    {
        f.setup().exec(u"update societe set societe = 'ACME', adresse = '1 rue Didouche', capital = :c"_s,
                       {{u"c"_s, QVariant::fromValue(Money::fromUnits(1000))}});
    }
    void show()
    {
        w = std::make_unique<TF_Societe>();
        w->show();
        // A failed QVERIFY leaves this helper but not the test that called it, which is marked as
        // failed all the same. The wait is there because focus and typing need a window that is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Finds an editor by its object name and gives null when there is none of that name.
    QLineEdit* edit(const QString& name) const { return w->findChild<QLineEdit*>(name); }
    // Replaces an editor's text as a user would (select all, type).
    void type(const QString& name, const QString& text)
    {
        QLineEdit* e = edit(name);
        QVERIFY2(e, qPrintable(name));
        // An editor on a hidden page cannot take the focus. The first page is brought forward,
        // then the one that contains the editor; an editor outside the pages leaves the first in
        // front.
        w->PageControl->setCurrentWidget(w->PageControl->widget(0));
        for (int t = 0; t < w->PageControl->count(); ++t)
            if (w->PageControl->widget(t)->isAncestorOf(e))
                w->PageControl->setCurrentIndex(t);
        e->setFocus();
        e->selectAll();
        // With no text there is no key to replace the selection, so Delete clears it. Otherwise
        // the first character typed does.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        // One key per character, whatever the alphabet.
        for (const QChar ch : text) {
            // QLineEdit inserts the text carried by the event, so the key code can stay unknown.
            // sendEvent() delivers at once, and the editor has handled each character when type()
            // returns.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(e, &press);
            QApplication::sendEvent(e, &release);
        }
    }
    // Reads the table and not the dataset in edit, so a change shows here once it has been saved.
    // The tests rely on the positions: 0 name, 1 address, 2 capital.
    QVariantList stored()
    {
        return f.row(u"select societe, adresse, capital from societe"_s, {Type::Text, Type::Text, Type::Money});
    }
    // This check and the next each want both buttons in the same state. They are not opposites:
    // with one button enabled and the other not, both return false.
    bool buttonsEnabled() const { return w->Valider->isEnabled() && w->Annuler->isEnabled(); }
    bool buttonsDisabled() const { return !w->Valider->isEnabled() && !w->Annuler->isEnabled(); }
};

} // namespace

class TestSociete : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layout();
    void emptyTableGetsThePlaceholderRow_data();
    void emptyTableGetsThePlaceholderRow();
    void validerAndAnnuler_data();
    void validerAndAnnuler();
    void mailPasswordIsStoredEncrypted();
    void mailPasswordOfAnotherWorkstation();
    void logoFromAPictureFile();
    void closingDropsWhatWasNotValidated();
    void destroyedWhileAFieldIsTyped();

private:
    // Has to live as long as the tests that use it, since a QTemporaryDir deletes its folder when
    // it is destroyed.
    QTemporaryDir m_config;
};

void TestSociete::initTestCase()
{
    data1test::isolateWorkstation(m_config);
}

void TestSociete::layout()
{
    Company c;
    c.show();
    QCOMPARE(c.w->objectName(), u"F_Societe"_s);
    QCOMPARE(c.w->windowTitle(), u"Société"_s);
    // The global pointer follows the window's life: set once it is built, and null after it is
    // destroyed, as the closing tests check.
    QCOMPARE(F_Societe, c.w.get());
    QCOMPARE(c.w->PageControl->tabPosition(), QTabWidget::South);
    QStringList tabs;
    for (int t = 0; t < c.w->PageControl->count(); ++t)
        tabs << c.w->PageControl->tabText(t);
    // The captions are compared exactly, down to the space that ends the last one.
    QCOMPARE(tabs, QStringList({u"Général"_s, u"Plus d'info"_s, u"Gmail Envoi "_s}));
    QCOMPARE(c.w->PageControl->currentIndex(), 0);
    QStringList groups;
    for (const QGroupBox* g : c.w->findChildren<QGroupBox*>())
        groups << g->title();
    // Sorted so that the check does not hang on the order in which the groups were built; the one
    // without a title comes first.
    groups.sort();
    QCOMPARE(groups, QStringList({QString(), u"Contact"_s, u"Gmail Envoi "_s, u"Info Fiscal"_s, u"Logo"_s}));
    QCOMPARE(c.w->findChild<QLabel*>(u"Titre"_s)->text(), u"Société"_s);
    QCOMPARE(c.w->Fermer->text(), u"Fermer"_s);
    QCOMPARE(c.edit(u"societe_AR"_s)->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(c.edit(u"societe"_s)->text(), u"ACME"_s);
    QCOMPARE(c.edit(u"capital"_s)->text(), u"1000.00"_s);
    QCOMPARE(c.edit(u"cle_ccp"_s)->maxLength(), 2);
    // Opening the window does not put the row in edit, so there is nothing yet to validate or
    // cancel.
    QVERIFY(c.buttonsDisabled());
    QVERIFY(c.w->grab().save(tulm::test::screenshotFolder() + u"/societe-F_Societe.png"_s));

    // Names are typed in capitals; Enter moves on as Tab does.
    c.type(u"societe"_s, u"Sarl él Amel"_s);
    QCOMPARE(c.edit(u"societe"_s)->text(), u"SARL ÉL AMEL"_s);
    QTest::keyClick(c.edit(u"societe"_s), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), c.edit(u"adresse"_s));
    c.type(u"societe_AR"_s, u"مؤسسة abc"_s);
    // Arabic has no capitals, so abc alone changes. The value is in the dataset before Valider is
    // pressed; the table gets it on the click.
    QCOMPARE(c.f.d().societe.value(u"societe_AR"_s).toString(), u"مؤسسة ABC"_s);
    QVERIFY(c.buttonsEnabled());
    c.w->Valider->click();
    // One click saves both names, since they are fields of the same row.
    QCOMPARE(c.stored().value(0).toString(), u"SARL ÉL AMEL"_s);
    QCOMPARE(c.f.scalar(u"select societe_AR from societe"_s).toString(), u"مؤسسة ABC"_s);
}

void TestSociete::emptyTableGetsThePlaceholderRow_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("installation"); // the setting Nom_Societe_Defaut
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty table") << true << QString() << u"NOM DE LA SOCIETE"_s;
    QTest::newRow("empty table, name of the installation") << true << u"CABINET D'ESSAI"_s << u"CABINET D'ESSAI"_s;
    QTest::newRow("the row of the office") << false << u"CABINET D'ESSAI"_s << u"ACME"_s;
}

void TestSociete::emptyTableGetsThePlaceholderRow()
{
    QFETCH(bool, empty);
    QFETCH(QString, installation);
    QFETCH(QString, shown);

    tulm::sys::Settings settings;
    // Each row sets the value or clears it, so that what an earlier row wrote does not decide its
    // result. Clearing writes an invalid variant under the setting's raw name.
    if (installation.isEmpty())
        settings.setValue(tulm::core::Nom_Societe_Defaut.name, QVariant());
    else
        settings.setValue(tulm::core::Nom_Societe_Defaut, installation);
    Company c;
    // Emptied after Company has renamed its row and before show(), because it is on opening that
    // the window must find the table empty and add a row.
    if (empty)
        c.f.setup().exec(u"delete from societe"_s);
    c.show();
    // One row in all three cases: added to the empty table, or the office's own left alone. In the
    // third case the installation's name does not replace ACME.
    QCOMPARE(c.f.count(u"select count(*) from societe"_s), 1);
    QCOMPARE(c.stored().value(0).toString(), shown);
    QCOMPARE(c.edit(u"societe"_s)->text(), shown);
    if (empty) {
        // Nothing but the name.
        QCOMPARE(c.f.count(u"select count(*) from societe where adresse is null and capital is null and logo is null"_s),
                 1);
    }
    // The added row is already stored when the window appears, so both buttons stay off and no
    // message announces it.
    QVERIFY(c.buttonsDisabled());
    QVERIFY(c.messages.said().isEmpty());
}

void TestSociete::validerAndAnnuler_data()
{
    QTest::addColumn<QString>("name");   // typed in "Société"
    QTest::addColumn<QString>("button"); // pressed
    QTest::addColumn<QVariantList>("expected");

    const QVariantList before{u"ACME"_s, u"1 rue Didouche"_s, QVariant::fromValue(Money::fromUnits(1000))};
    const QVariantList after{u"ACME BIS"_s, u"5 bd Zighout"_s, QVariant::fromValue(*Money::parse(u"2500000.75"_s))};
    QTest::newRow("Valider saves") << u"ACME BIS"_s << u"Valider"_s << after;
    QTest::newRow("Annuler restores") << u"ACME BIS"_s << u"Annuler"_s << before;
    // Without a name nothing of the edit is kept: the address and the capital typed with it are
    // dropped too. Three spaces count as no name.
    QTest::newRow("empty name: Valider restores") << QString() << u"Valider"_s << before;
    QTest::newRow("blank name: Valider restores") << u"   "_s << u"Valider"_s << before;
}

void TestSociete::validerAndAnnuler()
{
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(QVariantList, expected);

    Company c;
    c.show();
    c.type(u"societe"_s, name);
    c.type(u"adresse"_s, u"5 bd Zighout"_s);
    c.type(u"capital"_s, u"2500000.75"_s);
    QVERIFY(c.buttonsEnabled());
    c.w->findChild<QPushButton*>(button)->click();

    // Holds for all four rows: even an edit given up for want of a name ends without a message,
    // and the row leaves edit mode whichever button was pressed.
    QVERIFY(c.messages.said().isEmpty());
    QCOMPARE(c.stored(), expected);
    QVERIFY(!c.f.d().societe.isEditing());
    QVERIFY(c.buttonsDisabled());
    // The editors show what is stored.
    QCOMPARE(c.edit(u"societe"_s)->text(), expected.value(0).toString());
    QCOMPARE(c.edit(u"adresse"_s)->text(), expected.value(1).toString());
}

void TestSociete::mailPasswordIsStoredEncrypted()
{
    const QString secret = u"Gm@il-Secret 9"_s;
    Company c;
    c.show();
    QLineEdit* pass = c.w->gmail_password;
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    QVERIFY(pass->placeholderText().isEmpty());
    // Asks isHidden() and not isVisible(): the label sits on a page that is not in front, where
    // isVisible() is false whether or not the label itself was hidden.
    QVERIFY(c.w->Etat_gmail_password->isHidden());

    c.type(u"gmail_user"_s, u"agence@example.com"_s);
    c.type(u"gmail_password"_s, secret);
    QVERIFY(c.buttonsEnabled());
    c.w->Valider->click();
    QVERIFY(c.messages.said().isEmpty());

    const QString column = c.f.scalar(u"select gmail_password from societe"_s).toString();
    // On failure three characters are printed, enough to see the prefix without putting the stored
    // value in the log.
    QVERIFY2(column.startsWith(u"v1:"_s), qPrintable(column.left(3)));
    QVERIFY(!column.contains(secret));
    // The data module gives back the text typed, so the column holds something this workstation
    // can decrypt and not a one-way hash.
    QCOMPARE(c.f.d().societeMailPassword(), secret);
    QCOMPARE(c.f.scalar(u"select gmail_user from societe"_s).toString(), u"agence@example.com"_s);
    // Never shown again: an empty editor saying it is kept.
    QVERIFY(pass->text().isEmpty());
    QCOMPARE(pass->placeholderText(), u"(inchangé)"_s);
    QVERIFY(c.w->Etat_gmail_password->isHidden());
    // No letterhead template can print it.
    const QStringList fields = c.f.d().reportDatasetFields(u"B_societe"_s);
    // Finding gmail_user shows that the list is filled and covers this table; otherwise the
    // absence of the password would prove nothing.
    QVERIFY(fields.contains(u"gmail_user"_s));
    QVERIFY(!fields.contains(u"gmail_password"_s, Qt::CaseInsensitive));

    // Validating other changes with the editor left empty keeps the password.
    c.type(u"adresse"_s, u"Annaba"_s);
    c.w->Valider->click();
    // The encrypted text itself is compared. An empty editor means unchanged, so saving the
    // address must not clear the column or write another value to it.
    QCOMPARE(c.f.scalar(u"select gmail_password from societe"_s).toString(), column);

    // A password typed then cancelled is dropped.
    c.type(u"gmail_password"_s, u"autre"_s);
    QVERIFY(c.buttonsEnabled());
    c.w->Annuler->click();
    QVERIFY(pass->text().isEmpty());
    QCOMPARE(c.f.scalar(u"select gmail_password from societe"_s).toString(), column);
}

void TestSociete::mailPasswordOfAnotherWorkstation()
{
    Company c;
    // The key is 32 random bytes kept nowhere, so this workstation cannot decrypt the value, just
    // as if another one had stored it. It is written before show(), since the window judges the
    // password when it opens.
    const QString elsewhere = tulm::sys::encryptSecret(tulm::sys::randomBytes(32), u"du-poste-B"_s);
    c.f.setup().exec(u"update societe set gmail_password = :p"_s, {{u"p"_s, elsewhere}});
    c.show();
    // The third page has to be in front for isVisible() to be true of a label on it.
    c.w->PageControl->setCurrentIndex(2);
    QVERIFY(c.w->Etat_gmail_password->isVisible());
    QCOMPARE(c.w->Etat_gmail_password->text(), TF_Societe::MotDePasseAutrePoste);
    QVERIFY(c.w->gmail_password->text().isEmpty());
    QCOMPARE(c.w->gmail_password->placeholderText(), u"(inchangé)"_s);
    // The label is the whole notice: no message box opens.
    QVERIFY(c.messages.said().isEmpty());
    QVERIFY(c.w->grab().save(tulm::test::screenshotFolder() + u"/societe-F_Societe-Gmail.png"_s));

    // Typed again here, it can be read here.
    c.type(u"gmail_password"_s, u"du-poste-A"_s);
    c.w->Valider->click();
    // Validating replaces the unreadable value with one this workstation can decrypt, so the
    // notice goes without reopening the window.
    QVERIFY(c.w->Etat_gmail_password->isHidden());
    QCOMPARE(c.f.d().societeMailPassword(), u"du-poste-A"_s);
}

void TestSociete::logoFromAPictureFile()
{
    QTemporaryDir dir;
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x4e, 0x8c));
    const QString png = dir.filePath(u"logo.png"_s);
    QVERIFY(image.save(png));
    const QString text = dir.filePath(u"notes.txt"_s);
    {
        // The enclosing block destroys the QFile at its end, which flushes and closes it before
        // the window reads it.
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("pas une image");
    }
    QFile file(png);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept to show that the column receives the file byte for byte and not a picture encoded
    // again.
    const QByteArray bytes = file.readAll();

    Company c;
    c.show();
    QVERIFY(c.w->logo->pixmap().isNull());

    // A file that is no picture, then a cancelled choice: nothing changes.
    c.messages.answerFile(text);
    // The answer is queued before the click, because the file choice and its warning are over by
    // the time click() returns.
    c.w->Charger_Logo->click();
    QCOMPARE(c.messages.said().last(), (Said{ScriptedMessages::Warn, u"Le fichier « notes.txt » n'est pas une image."_s}));
    // A null file name plays the part of a cancelled dialog.
    c.messages.answerFile(QString());
    c.w->Charger_Logo->click();
    QVERIFY(!c.f.d().societe.isEditing());
    QVERIFY(c.buttonsDisabled());

    c.messages.answerFile(png);
    c.w->Charger_Logo->click();
    QVERIFY(c.buttonsEnabled());
    QVERIFY(!c.w->logo->pixmap().isNull());
    // The picture is 400 pixels wide and must be shown no wider than its label. What is shown may
    // be scaled; what is stored is not, as the next comparison proves.
    QVERIFY(c.w->logo->pixmap().width() <= c.w->logo->width());
    c.w->Valider->click();
    QCOMPARE(c.f.row(u"select logo from societe"_s, {Type::Blob}).value(0).toByteArray(), bytes);
    QCOMPARE(c.messages.said().size(), 4); // the warning and three file choices
}

void TestSociete::closingDropsWhatWasNotValidated()
{
    Company c;
    c.show();
    c.type(u"adresse"_s, u"pas validée"_s);
    // Escape does not close the window.
    QTest::keyClick(c.w.get(), Qt::Key_Escape);
    QVERIFY(c.w->isVisible());
    c.w->Fermer->click();
    // Fermer hides the window and closes the dataset, while the window object lives on until
    // reset() below; the global pointer is checked after that.
    QVERIFY(!c.w->isVisible());
    QVERIFY(!c.f.d().societe.isActive());
    QCOMPARE(c.stored().value(1).toString(), u"1 rue Didouche"_s);
    c.w.reset();
    QCOMPARE(F_Societe, nullptr);
}

// The window goes with an editor focused and the row in edit: what its
// editors do while Qt destroys them reaches no part of the window already
// gone (the sanitizer build sees it when it does).
void TestSociete::destroyedWhileAFieldIsTyped()
{
    Company c;
    c.show();
    c.type(u"adresse"_s, u"9 rue Larbi"_s);
    // Both conditions are checked first: without the focus and a row in edit, the destruction
    // would not put the editors' last actions to the test.
    QVERIFY(c.edit(u"adresse"_s)->hasFocus());
    QVERIFY(c.f.d().societe.isEditing());
    c.w.reset();
    QCOMPARE(F_Societe, nullptr);
    // The data module's dataset lives on, and reaches no window.
    c.f.d().societe.cancel();
    // Comes after cancel() because the edit begun in the window is still open in the fixture's
    // dataset, which the window does not own.
    c.f.d().societe.close();
    QVERIFY(c.messages.said().isEmpty());
    // The typed address went with the cancelled edit: destroying the window does not save it.
    QCOMPARE(c.stored().value(1).toString(), u"1 rue Didouche"_s);
}

// Widgets need a full QApplication, which this macro creates before the test object.
QTEST_MAIN(TestSociete)
#include "tst_societe.moc"
