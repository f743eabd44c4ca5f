#pragma once
// What every window test of the bank debtors, complaints, prospectors,
// remittances, verification queue and transfer starts from: an isolated
// workstation, a fresh database with the data module connected as the
// first of `users`, scripted messages and dialogs, and a harness.

#include "../core/tst_data1_fixture.h"

#include "support/FormHarness.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QTemporaryDir>

#include <memory>

struct FenetreTest {
    QTemporaryDir config;
    std::unique_ptr<data1test::Fixture> fx;
    tulm::widgets::ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    tulm::widgets::ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    tulm::test::FormHarness h;

    explicit FenetreTest(const QStringList& users)
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<data1test::Fixture>(users);
    }
    // The windows of the derived fixture go first, then the database.
    ~FenetreTest() { fx.reset(); }

    TData1& d() { return fx->d(); }
    void sql(const QString& statement, const QVariantMap& params = {}) { fx->setup().exec(statement, params); }
    // What was said of one kind, in order.
    QList<tulm::widgets::ScriptedMessages::Said> said(tulm::widgets::ScriptedMessages::Kind kind) const
    {
        QList<tulm::widgets::ScriptedMessages::Said> out;
        for (const auto& s : messages.said())
            if (s.kind == kind)
                out << s;
        return out;
    }
};
