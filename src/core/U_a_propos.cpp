/*
 * Builds a small about box and derives its texts from the build and from the path of the running
 * program. The constructor puts four centred labels in a column and then calls remplir, which
 * writes their contents; showEvent calls it again whenever the program itself shows the box. The
 * labels are thus laid out once, while logo, name, version and year are set afresh at each such
 * show. NomApplication works on the path string alone, so the file need not exist.
 */
#include "core/U_a_propos.h"

#include "core/U_PRINCIPAL.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tulm::core {

QString VersionProduit()
{
    return QStringLiteral(TULM_PRODUCT_VERSION);
}

QString NomApplication(const QString& programFile)
{
    // The file name may come with either kind of folder separator.
    QString name = programFile.section(u'/', -1).section(u'\\', -1);
    const QFileInfo info(name);
    // Only the last extension is dropped: "a_b.v2.exe" gives "a_b.v2", then "A B.V2". A name
    // without a dot is kept whole.
    if (!info.suffix().isEmpty())
        name = info.completeBaseName();
    return name.replace(u'_', u' ').toUpper();
}

} // namespace tulm::core

TF_A_propos::TF_A_propos(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_A_propos"_s);
    setWindowTitle(u"A Propos"_s);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(244, 244, 244));
    grey.setColor(QPalette::WindowText, QColor(0x22, 0x2b, 0x36));
    setPalette(grey);

    const auto centred = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    Ico = centred(u"Ico"_s);
    Nom_Application = centred(u"Nom_Application"_s);
    QFont big = Nom_Application->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    Nom_Application->setFont(big);
    Version_Application = centred(u"Version_Application"_s);
    StaticText3 = centred(u"StaticText3"_s);
    StaticText3->setWordWrap(true);
    StaticText3->setStyleSheet(u"#StaticText3 { color: #5a6472; }"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 20, 28, 16);
    column->setSpacing(8);
    column->addWidget(Ico);
    column->addWidget(Nom_Application);
    column->addWidget(Version_Application);
    column->addSpacing(14);
    column->addWidget(StaticText3);
    setMinimumWidth(380);
    remplir(); // before the first show, so that the box takes its size from them
}

void TF_A_propos::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // keeps the texts already set.
    if (!event->spontaneous())
        remplir();
}

void TF_A_propos::remplir()
{
    Ico->setPixmap(tulm::core::LogoApplication(96));
    Nom_Application->setText(tulm::core::NomApplication(QCoreApplication::applicationFilePath()));
    Version_Application->setText(u"Version : "_s + tulm::core::VersionProduit());
    StaticText3->setText(u"© %1 TULM DUDAREDUDIDO — Recouvrement de créances. Tous droits réservés."_s
                             .arg(QDate::currentDate().year()));
}

void TF_A_propos::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next control; the box closes only with its close button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // Escape still arrives here, and QDialog rejects the box on it.
    QDialog::keyPressEvent(event);
}
