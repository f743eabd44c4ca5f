#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>

class QTextEdit;

namespace tulm::widgets {
class DataGrid;
}

// A note edited as rich text and stored as HTML. Notes written before it
// was rich are plain text: they read and show as they were typed.
namespace tulm::casework {

// The note's text without its formatting, on one line (for a grid cell).
QString texteNote(const QString& stockee);
// Shows a stored note in a rich editor: HTML as such, a plain note as text.
void chargerNote(QTextEdit& editeur, const QString& stockee);
// What to store of the editor: NULL when it holds no text, else its HTML.
QVariant noteAStocker(const QTextEdit& editeur);

// Edits the notes of a grid's column in a rich editor (Ctrl+G or Ctrl+B
// bold, Ctrl+I italic, Ctrl+U underline, rich text pasted as such); the
// cell shows the note's text. Enter stores the note and moves on as the
// grid does; Shift+Enter starts a new line.
class DelegueNoteRiche : public QStyledItemDelegate {
public:
    explicit DelegueNoteRiche(widgets::DataGrid* grille);

    // Installs it on the column of `champ` in `grille`.
    static DelegueNoteRiche* installer(widgets::DataGrid* grille, const QString& champ);

    QString displayText(const QVariant& valeur, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editeur, const QModelIndex& index) const override;
    void setModelData(QWidget* editeur, QAbstractItemModel* modele, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editeur, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    widgets::DataGrid* m_grille;
};

} // namespace tulm::casework
