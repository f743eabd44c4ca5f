#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace tulm::core {

// The product version of this build ("1.0.0"), the project's version.
QString VersionProduit();
// The program's name as shown to the user: the program file's name without
// its folder and extension, "_" as blanks, in upper case
// (".../TULM_DUDAREDUDIDO.exe" -> "TULM DUDAREDUDIDO").
QString NomApplication(const QString& programFile);

} // namespace tulm::core

// The about box: the program's logo, name, version and a notice line.
class TF_A_propos : public QDialog {
    Q_OBJECT
public:
    explicit TF_A_propos(QWidget* owner = nullptr);

    QLabel* Ico;
    QLabel* Nom_Application;
    QLabel* Version_Application;
    QLabel* StaticText3;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void remplir();
};
