/*
 * Shows, edits and stores grid notes that may be HTML or plain text. The grid displays texteNote;
 * setEditorData fills the editor from createEditor through chargerNote and records its starting
 * HTML. On commit, setModelData compares against that record and writes noteAStocker only if
 * something changed. eventFilter handles Enter and the formatting shortcuts before the editor sees
 * them.
 */
#include "casework/NoteRiche.h"

#include "widgets/DataGrid.h"
#include "widgets/GridModel.h"

#include <QKeyEvent>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace tulm::casework {

namespace {

// The note's initial HTML, kept on its editor: closing it unchanged writes nothing.
constexpr const char* Initiale = "noteInitiale";

bool estRiche(const QString& note)
{
    // Qt guesses from the text alone, so a plain note that looks like markup is treated as HTML.
    return Qt::mightBeRichText(note);
}

} // namespace

QString texteNote(const QString& stockee)
{
    if (!estRiche(stockee))
        return stockee;
    // simplified() turns line breaks and runs of spaces into single spaces: two paragraphs "a" and
    // "b" show as "a b".
    return QTextDocumentFragment::fromHtml(stockee).toPlainText().simplified();
}

void chargerNote(QTextEdit& editeur, const QString& stockee)
{
    if (estRiche(stockee))
        editeur.setHtml(stockee);
    else
        editeur.setPlainText(stockee);
}

QVariant noteAStocker(const QTextEdit& editeur)
{
    // Tested on the plain text because toHtml() returns a full document even for an empty editor.
    if (editeur.document()->toPlainText().trimmed().isEmpty())
        return QVariant();
    return editeur.toHtml();
}

DelegueNoteRiche::DelegueNoteRiche(widgets::DataGrid* grille) : QStyledItemDelegate(grille), m_grille(grille) {}

// Every column whose field is named `champ` gets the delegate; the grid is its parent and so
// deletes it. The columns must exist at the call: with no match nothing is installed, though the
// delegate is still returned.
DelegueNoteRiche* DelegueNoteRiche::installer(widgets::DataGrid* grille, const QString& champ)
{
    auto* delegue = new DelegueNoteRiche(grille);
    for (int c = 0; c < grille->model()->columnCount(); ++c)
        if (const db::FieldDef* f = grille->model()->fieldDef(c); f && f->name == champ)
            grille->view()->setItemDelegateForColumn(c, delegue);
    return delegue;
}

QString DelegueNoteRiche::displayText(const QVariant& valeur, const QLocale& locale) const
{
    if (valeur.metaType().id() == QMetaType::QString)
        return texteNote(valeur.toString());
    return QStyledItemDelegate::displayText(valeur, locale);
}

QWidget* DelegueNoteRiche::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editeur = new QTextEdit(parent);
    editeur->setObjectName(u"NoteRiche"_s);
    editeur->setAcceptRichText(true);
    // Tab leaves the editor instead of typing a tab character.
    editeur->setTabChangesFocus(true);
    // The view installs it too; an editor opened otherwise keeps its keys.
    editeur->installEventFilter(const_cast<DelegueNoteRiche*>(this));
    return editeur;
}

void DelegueNoteRiche::setEditorData(QWidget* editeur, const QModelIndex& index) const
{
    auto* texte = static_cast<QTextEdit*>(editeur);
    chargerNote(*texte, index.data(Qt::EditRole).toString());
    texte->moveCursor(QTextCursor::End);
    // Taken from the editor, not from the stored value: Qt rewrites HTML on loading, so only its
    // own output can be compared. A plain note closed untouched therefore stays plain.
    texte->setProperty(Initiale, texte->toHtml());
}

void DelegueNoteRiche::setModelData(QWidget* editeur, QAbstractItemModel* modele, const QModelIndex& index) const
{
    const auto* texte = static_cast<QTextEdit*>(editeur);
    if (texte->toHtml() == texte->property(Initiale).toString())
        return;
    modele->setData(index, noteAStocker(*texte), Qt::EditRole);
}

void DelegueNoteRiche::updateEditorGeometry(QWidget* editeur, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    // A few lines high, over the rows below.
    QRect r = option.rect;
    // A 20-pixel row gives 90, a 30-pixel row 120.
    r.setHeight(std::max(r.height() * 4, 90));
    editeur->setGeometry(r);
}

bool DelegueNoteRiche::eventFilter(QObject* objet, QEvent* evenement)
{
    auto* texte = qobject_cast<QTextEdit*>(objet);
    if (!texte || evenement->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(objet, evenement);
    auto* touche = static_cast<QKeyEvent*>(evenement);
    const bool entree = touche->key() == Qt::Key_Return || touche->key() == Qt::Key_Enter;
    if (entree && !(touche->modifiers() & Qt::ShiftModifier)) {
        // The note is committed while the editor is still open, and before the grid moves on.
        Q_EMIT commitData(texte);
        Q_EMIT closeEditor(texte, QAbstractItemDelegate::NoHint);
        if (m_grille->enterMovesToNextCell())
            m_grille->moveToNextCell();
        return true;
    }
    if (entree) {
        texte->textCursor().insertBlock();
        return true;
    }
    // An exact comparison: with Shift or Alt added, the key goes to the base class.
    if (touche->modifiers() == Qt::ControlModifier) {
        QTextCharFormat f;
        const QTextCharFormat actuel = texte->currentCharFormat();
        switch (touche->key()) {
        case Qt::Key_B:
        case Qt::Key_G:
            f.setFontWeight(actuel.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
            break;
        case Qt::Key_I:
            f.setFontItalic(!actuel.fontItalic());
            break;
        case Qt::Key_U:
            f.setFontUnderline(!actuel.fontUnderline());
            break;
        default:
            return QStyledItemDelegate::eventFilter(objet, evenement);
        }
        // Merging applies only the property set in f, so the selection keeps its other formatting.
        texte->mergeCurrentCharFormat(f);
        return true;
    }
    return QStyledItemDelegate::eventFilter(objet, evenement);
}

} // namespace tulm::casework
