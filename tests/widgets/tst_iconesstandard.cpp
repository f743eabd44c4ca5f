// Standard icons kept per application style.
#include "widgets/IconesStandard.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QtTest>

using namespace tulm::widgets;

namespace {

// A style whose trash icon is a plain square of one colour.
class StyleUni : public QProxyStyle {
public:
    explicit StyleUni(const QColor& couleur) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_couleur(couleur) {}
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* opt, const QWidget* w) const override
    {
        if (sp != SP_TrashIcon)
            return QProxyStyle::standardIcon(sp, opt, w);
        QPixmap pm(16, 16);
        pm.fill(m_couleur);
        return QIcon(pm);
    }

private:
    QColor m_couleur;
};

QColor couleurDe(const QIcon& icone)
{
    return icone.pixmap(16, 16).toImage().pixelColor(8, 8);
}

} // namespace

class TestIconesStandard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void suitLeStyleDeLApplication()
    {
        QWidget w;
        QApplication::setStyle(new StyleUni(Qt::red));
        QCOMPARE(couleurDe(iconeStandard(&w, QStyle::SP_TrashIcon)), QColor(Qt::red));
        // Kept: the same icon comes back without asking the style again.
        QCOMPARE(iconeStandard(&w, QStyle::SP_TrashIcon).cacheKey(),
                 iconeStandard(&w, QStyle::SP_TrashIcon).cacheKey());

        // A new application style (the old one is destroyed) is asked afresh.
        QApplication::setStyle(new StyleUni(Qt::blue));
        QCOMPARE(couleurDe(iconeStandard(&w, QStyle::SP_TrashIcon)), QColor(Qt::blue));

        // A widget with a style of its own gets that style's icon, and the
        // application's icons stay as they were.
        QWidget propre;
        StyleUni vert(Qt::green);
        propre.setStyle(&vert);
        QCOMPARE(couleurDe(iconeStandard(&propre, QStyle::SP_TrashIcon)), QColor(Qt::green));
        QCOMPARE(couleurDe(iconeStandard(&w, QStyle::SP_TrashIcon)), QColor(Qt::blue));
        propre.setStyle(nullptr);
    }
};

QTEST_MAIN(TestIconesStandard)
#include "tst_iconesstandard.moc"
