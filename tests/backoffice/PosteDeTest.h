#pragma once
// A workstation for the back-office window tests: its own settings, a fresh
// database with the data module connected, scripted messages and dialogs, a
// fixed server clock and every right; and the printed-to-PDF checks.

#include "support/Data1Fixture.h"
#include "support/FormHarness.h"

#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace bureautest {

struct Poste {
    QTemporaryDir config;
    std::unique_ptr<data1test::Fixture> fx;
    tulm::widgets::ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    tulm::widgets::ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    tulm::test::FormHarness h;

    explicit Poste(const QDateTime& maintenant, const QStringList& users = {QStringLiteral("agent1")})
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<data1test::Fixture>(users);
        fx->setClock(maintenant);
        fx->setAllRights(true);
    }
    ~Poste() { fx.reset(); }
    TData1& d() { return fx->d(); }

    // The next preview is exported to `pdf` as the user would.
    void apercuEnPdf(const QString& pdf)
    {
        runner.on(QStringLiteral("ReportPreview"), [this, pdf](QDialog& d) {
            messages.answerFile(pdf);
            static_cast<tulm::report::ReportPreview&>(d).exportPdfFile();
            return int(QDialog::Accepted);
        });
    }
};

// The text of a PDF, as pdftotext reads it.
inline QString texteDuPdf(const QString& pdf, bool miseEnPage = false)
{
    QProcess p;
    QStringList args;
    if (miseEnPage)
        args << QStringLiteral("-layout");
    p.start(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A template of one line of text over the current transfer order.
inline void modeleOrdre(const QString& chemin, const QString& texte)
{
    tulm::report::ReportTemplate tpl;
    tulm::report::ReportBand band;
    band.name = QStringLiteral("Ordre");
    band.dataset = QStringLiteral("B_Order_Virement");
    band.range = tulm::report::RowRange::CurrentRow;
    band.heightMm = 20;
    tulm::report::ReportItem item;
    item.geometryMm = QRectF(0, 0, 190, 8);
    item.text = texte;
    band.items.push_back(item);
    tpl.bands.push_back(band);
    tpl.save(chemin);
}

} // namespace bureautest
