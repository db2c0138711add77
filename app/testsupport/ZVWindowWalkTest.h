#pragma once

#include "shell/ZVDocument.h"
#include "document/QBDocumentController.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A document for walks through the real window: it never autosaves, checks no bank
// connection, and an error it would present fails the test.
class ZVWalkDocument : public ZVDocument {
public:
    ZVWalkDocument();
    void presentError(const QBError& error) override;

protected:
    void checkBankConnections() override {}
};

// The household document written to a folder of the test's own and opened through a
// document controller of the test's own, with no quote or rate download leaving the
// machine. A walk opens the window with openWindow and may close and reopen it.
class ZVWindowWalkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the written document in its window, sized, active and shown; document is it.
    void openWindow(QSize size = {1024, 700});
    void closeAll();

    QTemporaryDir folder;
    QString path;
    QBDocumentController controller;
    QBDocumentController* previous = nullptr;
    ZVDocument* document = nullptr;
};
