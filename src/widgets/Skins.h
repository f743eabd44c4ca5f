#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QApplication;
class QActionGroup;

namespace tulm::widgets {

// The colours of one skin. Forms get them through the application palette;
// the ribbon and the navigation bar also paint their bands and headers with
// them (setColorScheme).
struct SkinColours {
    QColor window;          // form background
    QColor windowText;      // text on the form background
    QColor base;            // editors, lists, grids
    QColor text;            // text in editors, lists, grids
    QColor button;          // button face
    QColor highlight;       // selection, hovered command
    QColor highlightedText;
    QColor band;            // ribbon page, navigation items
    QColor header;          // ribbon tab strip, navigation group headers
    QColor headerText;
};

// Named skins: palettes over the Fusion style. The skin name is stored per
// user (column utilisateur.style) and applied at login.
class Skins {
public:
    // Every skin name, in the order the skin chooser lists them.
    static QStringList names();
    // "iMaginary", the skin of a user who has none (or an unknown one).
    static QString defaultName();
    // The known skin of that name (compared without regard to case), or an
    // empty text when there is none.
    static QString find(const QString& name);

    // Colours and palette of a skin; an unknown name gives the default's.
    static SkinColours colours(const QString& name);
    static QPalette palette(const QString& name);
    // A small picture of the skin's colours (for the chooser).
    static QIcon swatch(const QString& name, int size = 24);
    // The application style sheet of a skin: editors that cannot be typed in
    // (read-only or disabled) on the form's colour, not the editors' white.
    static QString styleSheet(const QString& name);

    // Applies the skin to the whole application (Fusion style, palette and
    // style sheet) and
    // returns the name actually applied: an unknown or empty name applies
    // "iMaginary" instead. The caller keeps the stored name as it is: a name
    // this build does not know may come from a newer or older program, and
    // the user's choice must survive a fallback, so never write the returned
    // name back to the user's row.
    static QString apply(QApplication& app, const QString& name);
    // The skin applied last ("iMaginary" before any apply).
    static QString current();
};

// The skin chooser of the ribbon: a large button whose menu lists every skin
// with its colours; choosing one emits skinChosen. It does not apply the skin
// itself: the owner applies it and stores the choice.
class SkinGallery : public QToolButton {
    Q_OBJECT
public:
    explicit SkinGallery(QWidget* parent = nullptr);

Q_SIGNALS:
    void skinChosen(const QString& name);

private:
    QActionGroup* m_group;
};

} // namespace tulm::widgets
