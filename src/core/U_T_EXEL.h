#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QUrl;

namespace tulm::widgets {
class DataGrid;
}

// The spreadsheet export of the grids. The window is never shown: the
// "Transfert vers" buttons create it owned by their window, call
// ExportGridToXLSX and free it.
class TF_T_EXEL : public QWidget {
    Q_OBJECT
public:
    explicit TF_T_EXEL(QWidget* owner = nullptr);
    ~TF_T_EXEL() override;

    // Proposes AFileName + ".xlsx" in the user's documents folder, writes
    // every row the grid's filter lets through (captions as a bold first row,
    // typed cells) under the chosen name with its extension made ".xlsx",
    // replacing any file of that name, then offers to open it. Cancelling the
    // dialog does nothing; a write error is thrown (std::runtime_error) and
    // nothing is offered.
    void ExportGridToXLSX(const QString& AFileName, tulm::widgets::DataGrid* AGrid);

    // Opens a written file with the desktop's program for it
    // (QDesktopServices by default).
    using Opener = std::function<bool(const QUrl&)>;
    void setOpener(Opener opener);

private:
    Opener m_opener;
};

extern TF_T_EXEL* F_T_EXEL;
