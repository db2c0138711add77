/*
 * Gives each exchange test its own data folder, plus helpers that read, write and check files
 * there. SetUp saves the current XDG_DATA_HOME before replacing it and TearDown puts it back, so
 * tests in one process do not see each other's files.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A private data folder for each test: XDG_DATA_HOME points into a temporary folder
// for the test's length, so ZVExchangeFile's default path lies there.
class ZVExchangeFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // Kept apart from the value because qgetenv answers an empty array both for an unset
        // variable and for an empty one; TearDown needs to tell them apart.
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    }

    void TearDown() override
    {
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", previousDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // SetUp does not create this folder, only its parent; writeContents fails on a path whose
    // folder does not exist yet.
    QString dataHome() const { return home_.path() + QStringLiteral("/data"); }

    static QByteArray contents(const QString& path)
    {
        // A file that cannot be opened reads the same as an empty one.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeContents(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Runs the independent checker; answers its complaint, empty when content.
    static QString runPython(const QStringList& arguments)
    {
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.start(QStringLiteral(ZV_PYTHON3),
                     QStringList{QStringLiteral(ZV_TEST_DATA_DIR "/exchange_check.py")} + arguments);
        // Also false when the interpreter could not be started; errorString tells which.
        if (!python.waitForFinished(60000))
            return QStringLiteral("python3 did not finish: ") + python.errorString();
        if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
            return QString::fromUtf8(python.readAll()) + QStringLiteral(" (exit %1)").arg(python.exitCode());
        return {};
    }

private:
    QTemporaryDir home_;
    QByteArray previousDataHome_;
    bool hadDataHome_ = false;
};
