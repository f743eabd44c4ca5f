/*
 * Checks how report texts with bracketed expressions are parsed, evaluated and formatted. A text
 * is split into literal and expression segments, a resolver supplies a value for each expression,
 * and the item's format turns the values it fits into text. The tables give the accepted syntax,
 * the refused syntax with its message, and the rounding and grouping rules of formatted values.
 * Everything works on strings and values, without a database or a window.
 */
#include "db/Money.h"
#include "report/ReportExpression.h"

#include <QtTest>

using namespace tulm;
using namespace Qt::StringLiterals;
using db::Money;
using report::Expression;
using report::TextTemplate;

class TestReportExpression : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesText_data();
    void parsesText();
    void refusesBadExpressions_data();
    void refusesBadExpressions();
    void evaluatesWithResolver();
    void formats_data();
    void formats();
    void checksFormats();
};

// The parsed text written back: literals as they are, expressions in {}.
static QString shape(const TextTemplate& t)
{
    // A segment with an expression is written in its normal form through toString(), so a test row
    // shows both where the text was cut and how the expression was understood.
    QString out;
    for (const auto& s : t.segments())
        out += s.expr ? u'{' + s.expr->toString() + u'}' : s.literal;
    return out;
}

void TestReportExpression::parsesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shape");
    QTest::newRow("literal only") << u"Total : 12 DA"_s << u"Total : 12 DA"_s;
    QTest::newRow("field") << u"Nom : [B_Client.\"Nom\"]"_s << u"Nom : {B_Client.\"Nom\"}"_s;
    // Blanks around the parts are dropped, while blanks and brackets inside the quoted name are
    // kept. A bracket within quotes therefore does not end the expression.
    QTest::newRow("field with blanks and brackets in its name")
        << u"[ B_X . \"N° [1] du compte\" ]"_s << u"{B_X.\"N° [1] du compte\"}"_s;
    // Keywords are recognised in either case and written back in one spelling: totalpages becomes
    // TotalPages.
    QTest::newRow("page of pages") << u"Page [Page] / [totalpages]"_s << u"Page {Page} / {TotalPages}"_s;
    QTest::newRow("line and date") << u"[Line]. [DATE]"_s << u"{Line}. {Date}"_s;
    QTest::newRow("sum over a band") << u"[SUM(B_P.\"Montant\", MasterData1)]"_s
                                     << u"{SUM(B_P.\"Montant\", MasterData1)}"_s;
    QTest::newRow("sum without band") << u"[sum( B_P.\"Montant\" )]"_s << u"{SUM(B_P.\"Montant\")}"_s;
    QTest::newRow("count") << u"[COUNT(DetailData1)] lignes"_s << u"{COUNT(DetailData1)} lignes"_s;
    // Two opening brackets stand for one literal bracket. The closing one after "note" needs no
    // doubling because no expression is open.
    QTest::newRow("escaped bracket") << u"[[note] [Page]"_s << u"[note] {Page}"_s;
    QTest::newRow("arabic literal") << u"الاسم: [B_X.\"Nom_Ar\"]"_s << u"الاسم: {B_X.\"Nom_Ar\"}"_s;
}

void TestReportExpression::parsesText()
{
    QFETCH(QString, text);
    QFETCH(QString, shape);
    QString error;
    const auto t = TextTemplate::parse(text, &error);
    QVERIFY2(t, qPrintable(error));
    // The fetched variable hides the function of the same name, hence the leading colons.
    QCOMPARE(::shape(*t), shape);
}

void TestReportExpression::refusesBadExpressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    // The message quotes the faulty expression with its brackets and leaves out the text around
    // it.
    QTest::newRow("unquoted field") << u"x [B_X.Nom] y"_s << u"[B_X.Nom]"_s;
    QTest::newRow("unknown word") << u"[Now]"_s << u"[Now]"_s;
    QTest::newRow("function call") << u"[Exec(\"rm\")]"_s << u"[Exec(\"rm\")]"_s;
    QTest::newRow("arithmetic") << u"[B_X.\"A\" + 1]"_s << u"[B_X.\"A\" + 1]"_s;
    // Without a closing bracket, the quoted part runs from the opening one to the end of the text.
    QTest::newRow("unclosed") << u"Total [Page"_s << u"[Page"_s;
    QTest::newRow("empty field name") << u"[B_X.\"\"]"_s << u"[B_X.\"\"]"_s;
    QTest::newRow("count of a field") << u"[COUNT(B_X.\"A\")]"_s << u"[COUNT(B_X.\"A\")]"_s;
    QTest::newRow("nested aggregate") << u"[SUM(SUM(B_X.\"A\"))]"_s << u"[SUM(SUM(B_X.\"A\"))]"_s;
}

void TestReportExpression::refusesBadExpressions()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QString error;
    QVERIFY(!TextTemplate::parse(text, &error));
    QCOMPARE(error, u"Expression invalide : "_s + quoted);
}

void TestReportExpression::evaluatesWithResolver()
{
    const auto t = TextTemplate::parse(u"[B_X.\"Montant\"] DA le [B_X.\"Jour\"], page [Page]"_s);
    QVERIFY(t);
    // Answers 3 for the page and an amount for Montant; other fields get the date.
    const auto resolve = [](const Expression& e) -> QVariant {
        if (e.kind == Expression::Kind::Page)
            return 3;
        if (e.field == u"Montant")
            return QVariant::fromValue(Money::fromCents(123456789));
        return QDate(2025, 3, 9);
    };
    // The item's format is applied to each value it fits; the others are written plainly.
    QCOMPARE(t->evaluate(resolve, u"### ### ###.00"_s), u"1 234 567.89 DA le 09/03/2025, page 3"_s);
    // With a date format the amount falls back to its plain, ungrouped form and the month is named
    // in French. The page number stays 3 under both formats, not 3.00 under the first.
    QCOMPARE(t->evaluate(resolve, u"dd MMMM yyyy"_s), u"1234567.89 DA le 09 mars 2025, page 3"_s);
}

void TestReportExpression::formats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // Raw values count ten-thousandths: 12345675000 is 1234567.50.
    const auto money = [](qint64 raw) { return QVariant::fromValue(Money::fromRaw(raw)); };
    QTest::newRow("grouped amount") << QVariant(1234567.5) << u"### ### ###.00"_s << u"1 234 567.50"_s;
    QTest::newRow("grouped money") << money(12345675000) << u"### ### ###.00"_s << u"1 234 567.50"_s;
    // Further digits go on in groups of three to the left, so a short format does not cut off a
    // large amount.
    QTest::newRow("more digits than placeholders") << money(1234567890120000) << u"### ###.00"_s
                                                   << u"123 456 789 012.00"_s;
    // Beyond what a double holds exactly: the amount stays exact to the cent.
    QTest::newRow("money beyond double precision") << money(123456789012345678) << u"### ### ###.00"_s
                                                   << u"12 345 678 901 234.57"_s;
    // 1234.5650 lies halfway between two cents and goes to the even one, .56; 1234.5750 in the
    // next row goes to .58.
    QTest::newRow("money half to even down") << money(-12345650) << u"### ###.00"_s << u"-1 234.56"_s;
    QTest::newRow("money half to even up") << money(12345750) << u"###.00"_s << u"1234.58"_s;
    QTest::newRow("rate as percentage") << QVariant(19) << u"###.00%"_s << u"19.00%"_s;
    // The percent sign is just a suffix: 17.5 gives 17.50%, with no multiplication by 100.
    QTest::newRow("money rate") << money(175000) << u"###.00%"_s << u"17.50%"_s;
    QTest::newRow("decimals only") << QVariant(19) << u".00%"_s << u"19.00%"_s;
    QTest::newRow("decimals only, below one") << money(5000) << u".00%"_s << u".50%"_s;
    QTest::newRow("optional integer digit") << money(5000) << u"###.00"_s << u".50"_s;
    QTest::newRow("forced integer digit") << money(5000) << u"0.00"_s << u"0.50"_s;
    QTest::newRow("optional decimals") << QVariant(2.5) << u"#.##"_s << u"2.5"_s;
    // With optional digits on both sides, zero leaves nothing to write, not even the decimal
    // point.
    QTest::newRow("zero with optional digits") << QVariant(0) << u"#.##"_s << u""_s;
    // -0.001 rounds to zero and loses its minus sign.
    QTest::newRow("negative zero after rounding") << money(-10) << u"0.00"_s << u"0.00"_s;
    QTest::newRow("prefix and suffix kept") << QVariant(qlonglong(1500)) << u"Total : # ##0 DA  "_s
                                            << u"Total : 1 500 DA  "_s;
    QTest::newRow("date") << QVariant(QDate(2025, 1, 31)) << u"dd/MM/yyyy"_s << u"31/01/2025"_s;
    QTest::newRow("date time") << QVariant(QDateTime(QDate(2025, 1, 31), QTime(14, 5))) << u"dd/MM/yyyy HH:mm"_s
                               << u"31/01/2025 14:05"_s;
    // A format that does not suit the value is ignored and the value is written in its plain form,
    // as in the next row.
    QTest::newRow("date with number format") << QVariant(QDate(2025, 1, 31)) << u"###.00"_s << u"31/01/2025"_s;
    QTest::newRow("text with number format") << QVariant(u"abc"_s) << u"###.00"_s << u"abc"_s;
    QTest::newRow("plain money") << money(12345000) << QString() << u"1234.50"_s;
    QTest::newRow("plain date") << QVariant(QDate(2025, 1, 2)) << QString() << u"02/01/2025"_s;
    QTest::newRow("plain bool") << QVariant(true) << QString() << u"True"_s;
    // The sum is slightly off 0.3 in binary; the plain form has to hide that.
    QTest::newRow("plain double") << QVariant(0.1 + 0.2) << QString() << u"0.3"_s;
    QTest::newRow("null") << QVariant() << u"###.00"_s << QString();
    QTest::newRow("blob never as text") << QVariant(QByteArray("\x89PNG")) << QString() << QString();
}

void TestReportExpression::formats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(report::formatValue(value, format), text);
}

void TestReportExpression::checksFormats()
{
    QVERIFY(report::checkFormat(u"### ### ###.00"_s).isEmpty());
    QVERIFY(report::checkFormat(u"dd/MM/yyyy"_s).isEmpty());
    // Letters may stand before or after the placeholders, as in "Total : # ##0 DA", but not
    // between them. The next format is refused for its long run of decimals.
    QCOMPARE(report::checkFormat(u"##x#.00"_s), u"Format invalide : ##x#.00"_s);
    QCOMPARE(report::checkFormat(u"#.00000000000"_s), u"Format invalide : #.00000000000"_s);
}

// Starts a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestReportExpression)
#include "tst_reportexpression.moc"
