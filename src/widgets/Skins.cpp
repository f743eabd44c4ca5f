/*
 * Holds a fixed table of colour sets and derives from a chosen row the palette, style sheet and
 * swatch icons of a skin. Names are resolved by skinOrDefault, so an unknown one ends up at the
 * first row. Skins::apply puts style, palette and sheet on the application and then stores the
 * name that current() reports. SkinGallery offers the table as a menu: it emits the chosen name
 * and leaves applying it to whoever listens, and reads current() again at each opening to place
 * the tick.
 */
#include "widgets/Skins.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include <array>

namespace tulm::widgets {

namespace {

// Rows fill colours by position, so they must keep the column order of the table's heading. The
// array size is fixed: a new row needs a larger count, and a count above the number of rows would
// leave entries with a null name.
struct Skin {
    const char* name;
    SkinColours colours;
};

QColor c(const char* hex) { return QColor(QLatin1String(hex)); }

// One coherent palette per skin, named after the skins users already have
// stored. Order: the default first, then alphabetical as the chooser shows.
const std::array<Skin, 12>& skins()
{
    //                      window           windowText       base             text             button           highlight        highlightedText  band             header           headerText
    static const std::array<Skin, 12> all{{
        {"iMaginary",        {c("#e9edf3"), c("#1e2a3a"), c("#ffffff"), c("#1e2a3a"), c("#dde4ee"), c("#5b7fb5"), c("#ffffff"), c("#f4f7fb"), c("#b9c7db"), c("#1e2a3a")}},
        {"Black",            {c("#3a3a3a"), c("#ededed"), c("#2b2b2b"), c("#ededed"), c("#4a4a4a"), c("#f0a30a"), c("#000000"), c("#474747"), c("#1e1e1e"), c("#f2f2f2")}},
        {"Blue",             {c("#d5e4f7"), c("#15428b"), c("#ffffff"), c("#15428b"), c("#c4d9f3"), c("#3d7bcb"), c("#ffffff"), c("#e3efff"), c("#9ebee8"), c("#15428b")}},
        {"Caramel",          {c("#e8d9bf"), c("#4a3520"), c("#fff9ee"), c("#4a3520"), c("#dcc7a1"), c("#b07a38"), c("#ffffff"), c("#f2e6d0"), c("#c9a46e"), c("#3a2812")}},
        {"Coffee",           {c("#d9cbb5"), c("#3b2a1a"), c("#f7f1e6"), c("#3b2a1a"), c("#c9b596"), c("#7a5230"), c("#ffffff"), c("#e6daca"), c("#8b6b4a"), c("#fff7ea")}},
        {"Lilian",           {c("#e8e4ef"), c("#3a3150"), c("#ffffff"), c("#3a3150"), c("#dad3e6"), c("#8e7cc3"), c("#ffffff"), c("#f3f0f8"), c("#c7bcdd"), c("#2e2545")}},
        {"Money Twins",      {c("#d9e6f2"), c("#1f3550"), c("#ffffff"), c("#1f3550"), c("#c3d6ea"), c("#2f6fb3"), c("#ffffff"), c("#e8f0f8"), c("#3f6fa2"), c("#ffffff")}},
        {"Office2007Black",  {c("#4c4c4c"), c("#f0f0f0"), c("#ffffff"), c("#1a1a1a"), c("#5e5e5e"), c("#f7bb4d"), c("#000000"), c("#5f6266"), c("#2d2d2d"), c("#f0f0f0")}},
        {"Office2007Blue",   {c("#bfdbff"), c("#15428b"), c("#ffffff"), c("#15428b"), c("#d6e8ff"), c("#f7bb4d"), c("#000000"), c("#dbe8f7"), c("#a5c4ec"), c("#15428b")}},
        {"Office2007Silver", {c("#e3e7ed"), c("#2c2c2c"), c("#ffffff"), c("#2c2c2c"), c("#d4d9e0"), c("#f7bb4d"), c("#000000"), c("#eef1f5"), c("#c2c9d3"), c("#2c2c2c")}},
        {"Seven",            {c("#dce6f4"), c("#1a1a1a"), c("#ffffff"), c("#1a1a1a"), c("#e8eef7"), c("#2a7ad6"), c("#ffffff"), c("#f0f5fb"), c("#b7cde8"), c("#1a1a1a")}},
        {"Valentine",        {c("#f6e1e6"), c("#5a1f2e"), c("#fffafb"), c("#5a1f2e"), c("#f0ccd5"), c("#c8385a"), c("#ffffff"), c("#fbeff2"), c("#e39aab"), c("#4a1020")}},
    }};
    // The table is built on the first call and lives until the program ends, so references into it
    // can be handed out freely.
    return all;
}

// Matching ignores case, so "seven" finds "Seven". An empty or unknown name gives the first row,
// which must therefore stay the default skin.
const Skin& skinOrDefault(const QString& name)
{
    for (const Skin& s : skins()) {
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return s;
    }
    return skins().front();
}

// Blends each channel linearly: t = 0 gives a, t = 1 gives b. With t = 0.55, Black's text (237)
// over its base (43) becomes 237 - 194 * 0.55, about 130. The result is opaque.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QString s_current;

} // namespace

QStringList Skins::names()
{
    QStringList out;
    for (const Skin& s : skins())
        out << QLatin1String(s.name);
    return out;
}

QString Skins::defaultName() { return QLatin1String(skins().front().name); }

QString Skins::find(const QString& name)
{
    if (name.isEmpty())
        return {};
    // skinOrDefault doesn't tell a miss from a real match on the first row, so the name is
    // compared once more. "valentine" returns the stored spelling "Valentine"; an unknown name
    // returns an empty string.
    const Skin& s = skinOrDefault(name);
    return name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0 ? QLatin1String(s.name) : QString();
}

SkinColours Skins::colours(const QString& name) { return skinOrDefault(name).colours; }

QPalette Skins::palette(const QString& name)
{
    const SkinColours& k = skinOrDefault(name).colours;
    QPalette p;
    // Fills the Disabled group as well, so the faded disabled colours have to be set after these
    // calls or they would be overwritten.
    const auto both = [&p](QPalette::ColorRole role, const QColor& colour) {
        p.setColor(QPalette::Active, role, colour);
        p.setColor(QPalette::Inactive, role, colour);
        p.setColor(QPalette::Disabled, role, colour);
    };
    // Lightness runs from 0 to 255. Black's window #3a3a3a has 58 and counts as dark, Blue's
    // #d5e4f7 has 230 and does not.
    const bool dark = k.window.lightness() < 128;
    both(QPalette::Window, k.window);
    both(QPalette::WindowText, k.windowText);
    both(QPalette::Base, k.base);
    both(QPalette::AlternateBase, mix(k.base, k.window, 0.5));
    both(QPalette::Text, k.text);
    both(QPalette::Button, k.button);
    both(QPalette::ButtonText, k.windowText);
    both(QPalette::BrightText, Qt::red);
    both(QPalette::Highlight, k.highlight);
    both(QPalette::HighlightedText, k.highlightedText);
    both(QPalette::ToolTipBase, k.band);
    both(QPalette::ToolTipText, k.text);
    both(QPalette::PlaceholderText, mix(k.text, k.base, 0.55));
    // On a light window the highlight is darkened to keep links readable; on a dark one that would
    // bring it closer to the background.
    both(QPalette::Link, dark ? k.highlight : k.highlight.darker(130));
    both(QPalette::LinkVisited, mix(k.highlight, k.text, 0.5));
    both(QPalette::Light, k.button.lighter(140));
    both(QPalette::Midlight, k.button.lighter(115));
    both(QPalette::Mid, k.button.darker(135));
    both(QPalette::Dark, k.button.darker(170));
    both(QPalette::Shadow, k.button.darker(300));
    // Disabled text fades towards its background.
    p.setColor(QPalette::Disabled, QPalette::WindowText, mix(k.windowText, k.window, 0.55));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mix(k.windowText, k.button, 0.55));
    p.setColor(QPalette::Disabled, QPalette::Text, mix(k.text, k.base, 0.55));
    // Half way to the window colour, so a selection in a disabled widget still shows, but paler.
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(k.highlight, k.window, 0.5));
    return p;
}

QIcon Skins::swatch(const QString& name, int size)
{
    const SkinColours& k = skinOrDefault(name).colours;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    // For an odd size the right and lower parts take the extra pixel: 15 gives h = 7 and 15 - 7 =
    // 8, so no gap is left.
    const int h = size / 2;
    painter.fillRect(0, 0, h, h, k.header);
    painter.fillRect(h, 0, size - h, h, k.highlight);
    painter.fillRect(0, h, h, size - h, k.window);
    painter.fillRect(h, h, size - h, size - h, k.band);
    // The frame needs a dark colour: the window text if it is dark, otherwise the window colour at
    // half its brightness.
    painter.setPen(k.windowText.lightness() < 128 ? k.windowText : k.window.darker(200));
    // A one-pixel pen draws the right and bottom edges at x + width and y + height; without the -
    // 1 they would fall outside the pixmap.
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pm);
}

namespace {

// A style sheet reads the readOnly property when a widget is polished: an
// editor made read-only, or writable, later is polished again.
class ReadOnlyRepolish : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, this filter sees the events of its objects, so the cheap
        // type test comes first. isWidgetType() is what makes the static_cast below valid.
        if (event->type() == QEvent::ReadOnlyChange && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
        }
        // The event is just observed; returning true would keep it from reaching the editor.
        return false;
    }
};

} // namespace

QString Skins::styleSheet(const QString& name)
{
    const QString background = skinOrDefault(name).colours.window.name();
    QStringList rules;
    // Both %1 in the pattern take the editor's name, and the selectors are joined into a single
    // rule. For Seven it starts with QLineEdit[readOnly="true"], QLineEdit:disabled and ends with
    // { background-color: #dce6f4; }.
    for (const char* editor : {"QLineEdit", "QAbstractSpinBox", "QPlainTextEdit", "QTextEdit"})
        rules << QStringLiteral("%1[readOnly=\"true\"], %1:disabled").arg(QLatin1String(editor));
    return rules.join(QStringLiteral(", ")) + QStringLiteral(" { background-color: %1; }").arg(background);
}

QString Skins::apply(QApplication& app, const QString& name)
{
    const QString applied = QLatin1String(skinOrDefault(name).name);
    // Fusion, under the skin's style sheet once that is set (the style the
    // application then reports is the style sheet's).
    static QPointer<QStyle> fusion;
    // If the application already runs on Fusion, that instance is adopted and no second one is
    // created.
    if (!fusion && app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        fusion = app.style();
    // A new Fusion is needed when the remembered one is gone, or when the application reports a
    // style that is neither it nor the style sheet wrapper. Once set, the application owns it,
    // hence the QPointer.
    if (!fusion || (app.style() != fusion && !app.style()->inherits("QStyleSheetStyle"))) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        // If the style can't be created the application keeps the one it has, and palette and
        // sheet are still applied.
        if (fusion)
            app.setStyle(fusion);
    }
    QApplication::setPalette(palette(applied));
    const QString sheet = styleSheet(applied);
    // Setting a style sheet repolishes the application's widgets, so applying the same sheet again
    // is skipped.
    if (app.styleSheet() != sheet)
        app.setStyleSheet(sheet);
    static QPointer<ReadOnlyRepolish> repolish;
    // One filter is enough however often a skin is applied; a second would repolish the same
    // editor twice. It belongs to the application, and the QPointer turns null when that is
    // destroyed.
    if (!repolish) {
        repolish = new ReadOnlyRepolish(&app);
        app.installEventFilter(repolish);
    }
    s_current = applied;
    return applied;
}

// Until the first apply the stored name is empty, and the default skin is reported.
QString Skins::current() { return s_current.isEmpty() ? defaultName() : s_current; }

SkinGallery::SkinGallery(QWidget* parent)
    : QToolButton(parent), m_group(new QActionGroup(this))
{
    setText(QStringLiteral("New Skin Chooser"));
    setToolTip(text());
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    // Pressing the button opens the menu at once, so choices arrive through the menu's actions and
    // not through a click on the button.
    setPopupMode(QToolButton::InstantPopup);

    // The button's own picture: four skins side by side.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the finished pixmap is made into an icon.
        QPainter painter(&pm);
        const QStringList n = Skins::names();
        // Cells are 16 pixels wide: skins 0 to 3 land at (1,1), (17,1), (1,17) and (17,17). A
        // 15-pixel swatch leaves a one-pixel gap, and 17 + 15 = 32 just fits.
        for (int i = 0; i < 4 && i < n.size(); ++i)
            Skins::swatch(n.at(i), 15).paint(&painter, (i % 2) * 16 + 1, (i / 2) * 16 + 1, 15, 15);
    }
    setIcon(QIcon(pm));

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("skinMenu"));
    m_group->setExclusive(true);
    for (const QString& name : Skins::names()) {
        QAction* a = menu->addAction(Skins::swatch(name), name);
        // The object name carries the skin's name for the comparison with current() when the menu
        // opens.
        a->setObjectName(name);
        a->setCheckable(true);
        m_group->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] { Q_EMIT skinChosen(name); });
    }
    // The tick follows whatever skin is applied now, however it was chosen.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // setChecked emits toggled but not triggered, so moving the tick here doesn't send
        // skinChosen. It also corrects the tick of a choice that was not applied.
        const QString now = Skins::current();
        for (QAction* a : m_group->actions())
            a->setChecked(a->objectName() == now);
    });
    setMenu(menu);
}

} // namespace tulm::widgets
