// The lines a grid lays out once: measured and drawn, they must be the
// style's own, wherever and at whatever width a cell shows them.
#include "widgets/GridTextCache.h"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QtTest>

#include <memory>

using namespace tulm;
using namespace Qt::StringLiterals;
using widgets::GridTextCache;

// Each case builds one style option, paints it once through the style and once through the cache,
// and compares the two images pixel for pixel. The private slots run in declaration order, and the
// rows of sameAsTheStyle run in the order they are added, which decides what m_cache already holds
// when a row starts.
class TestGridTextCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sameAsTheStyle_data();
    void sameAsTheStyle();
    void boundedAndCleared();

private:
    QStyleOptionViewItem cell(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                              Qt::Alignment alignment, const QRect& rect) const;
    QImage styleDrawn(const QStyleOptionViewItem& opt) const;
    QImage cacheDrawn(const QStyleOptionViewItem& opt);

    std::unique_ptr<QStyle> m_style;
    GridTextCache m_cache; // shared by every case: later cases draw lines laid out by earlier ones
};

void TestGridTextCache::initTestCase()
{
    // create returns null for a style it does not know. The check then fails initTestCase, and
    // QtTest runs none of the slots that would use m_style.
    m_style.reset(QStyleFactory::create(u"Fusion"_s));
    QVERIFY(m_style);
}

// Builds the option an item view would hand to the style. The reference image and the arguments
// given to the cache both come from it, so a field changed here changes both sides of the
// comparison.
QStyleOptionViewItem TestGridTextCache::cell(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                                             Qt::Alignment alignment, const QRect& rect) const
{
    QStyleOptionViewItem opt;
    // Enabled and active but not selected: the style then writes in the Text colour of the active
    // group, the pen cacheDrawn sets by hand.
    opt.state = QStyle::State_Enabled | QStyle::State_Active;
    opt.palette = m_style->standardPalette();
    opt.direction = direction;
    opt.rect = rect;
    opt.font = font;
    // Setting the font does not update the metrics, so both must be set or the style would measure
    // with the default font.
    opt.fontMetrics = QFontMetrics(font);
    opt.text = text;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = alignment;
    opt.textElideMode = Qt::ElideRight;
    opt.decorationPosition = QStyleOptionViewItem::Left;
    opt.showDecorationSelected = true;
    return opt;
}

// The reference image. Size, format and white fill must stay the same as in cacheDrawn, or the
// images differ before any text is drawn. The canvas holds the widest row: left 9 plus width 280
// ends at 289 of 300, and top 5 plus height 24 ends at 29 of 40.
QImage TestGridTextCache::styleDrawn(const QStyleOptionViewItem& opt) const
{
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    m_style->drawControl(QStyle::CE_ItemViewItem, &opt, &p, nullptr);
    return image;
}

QImage TestGridTextCache::cacheDrawn(const QStyleOptionViewItem& opt)
{
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(opt.palette.color(QPalette::Active, QPalette::Text));
    // The style insets an item's text by this margin on both sides, while the cache draws in
    // exactly the rectangle it is given, so the inset is made here. With a margin of 3, a cell 90
    // wide leaves 84 for the text.
    const int margin = m_style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, nullptr) + 1;
    m_cache.draw(&p, opt.text, opt.font, opt.direction, opt.displayAlignment, opt.textElideMode,
                 opt.rect.adjusted(margin, 0, -margin, 0));
    return image;
}

// Alignments and directions travel as int columns and are cast back in sameAsTheStyle. Rows
// sharing text and font are meant to meet lines kept from earlier rows, so their order matters.
void TestGridTextCache::sameAsTheStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");

    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    const int centre = int(Qt::AlignHCenter | Qt::AlignVCenter);
    const int ltr = int(Qt::LeftToRight);
    const int rtl = int(Qt::RightToLeft);
    const QString accents = u"Société Générale, Béjaïa"_s;
    const QString arabic = u"تذكير رقم 12: يرجى تسديد القسط."_s;
    const QString mixed = u"N° 12 مكتب التحصيل (وهران)"_s;
    const QFont plain;
    QFont bold;
    bold.setBold(true);
    // Copied from bold, so this font is both bold and italic.
    QFont italic = bold;
    italic.setItalic(true);
    // The same text at several places and widths reuses its line.
    QTest::newRow("accents, left") << accents << plain << ltr << left << 260 << 0;
    QTest::newRow("accents, moved") << accents << plain << ltr << left << 260 << 17;
    QTest::newRow("accents, right") << accents << plain << ltr << right << 260 << 3;
    // An odd width stays odd once the margin is taken off twice, so centring can leave half a
    // pixel, which must be rounded as the style does.
    QTest::newRow("accents, centred") << accents << plain << ltr << centre << 255 << 5;
    QTest::newRow("accents, right to left") << accents << plain << rtl << left << 260 << 0;
    QTest::newRow("accents, bold") << accents << bold << ltr << left << 260 << 0;
    QTest::newRow("accents, cut") << accents << plain << ltr << left << 90 << 0;
    QTest::newRow("accents, cut, moved") << accents << plain << ltr << left << 90 << 41;
    // Same text, font and place as the row before but 61 wide instead of 90: a line cut for 90
    // would be too long here.
    QTest::newRow("accents, cut narrower") << accents << plain << ltr << left << 61 << 41;
    QTest::newRow("accents, cut, right") << accents << plain << ltr << right << 90 << 0;
    QTest::newRow("arabic") << arabic << plain << ltr << left << 280 << 0;
    QTest::newRow("arabic, right to left") << arabic << plain << rtl << left << 280 << 9;
    QTest::newRow("arabic, right to left, centred") << arabic << plain << rtl << centre << 279 << 0;
    QTest::newRow("arabic, bold, cut") << arabic << bold << rtl << left << 100 << 0;
    QTest::newRow("mixed") << mixed << plain << ltr << left << 280 << 0;
    QTest::newRow("mixed, right to left, right") << mixed << plain << rtl << right << 280 << 0;
    QTest::newRow("number, right") << u"98 765 432,10"_s << plain << ltr << right << 120 << 6;
    // Spaces at the end count or not when a line is set against the right edge; the cache has to
    // place it as the style does.
    QTest::newRow("trailing spaces, right") << u"Oran   "_s << plain << ltr << right << 120 << 0;
    QTest::newRow("trailing spaces, centred") << u"Oran   "_s << plain << ltr << centre << 121 << 0;
    QTest::newRow("tab") << u"Retard\t3 mois"_s << plain << ltr << left << 200 << 0;
    // A slanted last letter can reach past its own advance, and so past the edge the line is
    // aligned to.
    QTest::newRow("italic overhang, right") << u"Tlemcenf"_s << italic << ltr << right << 100 << 0;
}

void TestGridTextCache::sameAsTheStyle()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(int, direction);
    QFETCH(int, alignment);
    QFETCH(int, width);
    QFETCH(int, left);
    const QStyleOptionViewItem opt = cell(text, font, Qt::LayoutDirection(direction), Qt::Alignment(alignment),
                                          QRect(left, 5, width, 24));

    const QImage expected = styleDrawn(opt);
    QVERIFY2(expected != QImage(expected.size(), expected.format()), "the style drew nothing");
    QCOMPARE(cacheDrawn(opt), expected);
    // Drawn again from the kept line: still the same.
    QCOMPARE(cacheDrawn(opt), expected);

    // Measured as the style measures a cell (the direction is the text's own).
    const int margin = m_style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, nullptr) + 1;
    // measure returns the size of the text alone, so the margin is added on the left and the
    // right, and nothing to the height. It is given no width, so it must agree with the style for
    // a cell of 260 and for one of 61 alike.
    const QSize measured = m_cache.measure(text, font) + QSize(2 * margin, 0);
    QCOMPARE(measured, m_style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), nullptr));
}

void TestGridTextCache::boundedAndCleared()
{
    // The least recently used lines go beyond the capacity.
    GridTextCache cache(3);
    const QFont font;
    QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // Ten different texts pass through a cache of three, and the bound is checked on every pass,
    // so it may not be exceeded even for a while between calls.
    for (int i = 0; i < 10; ++i) {
        cache.draw(&p, u"Modèle %1"_s.arg(i), font, Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight,
                   QRect(0, 0, 200, 30));
        cache.measure(u"Modèle 0"_s, font);
        QVERIFY(cache.count() <= 3);
    }
    // Exactly three: making room must not empty the cache.
    QCOMPARE(cache.count(), 3);
    cache.clear();
    QCOMPARE(cache.count(), 0);
}

// Creates the application object before the slots run, since fonts and styles need one. The moc
// output is included below because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestGridTextCache)
#include "tst_gridtextcache.moc"
