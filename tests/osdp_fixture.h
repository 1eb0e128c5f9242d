#pragma once

#include <simulatedreaders.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// A folder holding a fresh copy of the built OSDP library (bin/osdp/libContA100.so, from
// OSDP_LIBRARY_FILE) and its osdp.ini, whose port 1 is the simulated readers' pseudo-terminal.
// Each copy is a library instance of its own, so every test starts with no port open. The
// settings name a log file in the folder (osdp.log). Port 99 names no device: opening it closes
// the port that was open, which stops the copy's bus thread at the end of a test.
struct OsdpLibraryFolder {
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    QString logPath() const { return dir.filePath(QStringLiteral("osdp.log")); }

    // Copies the library and writes osdp.ini: `keys` lines under [Keys], `options` lines
    // under [Options] (after Log=osdp.log).
    void prepare(
        const std::string& device, const std::string& keys = {}, const std::string& options = {})
    {
        const QString library = dir.filePath(QStringLiteral("libContA100.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSDP_LIBRARY_FILE), library));
        QFile ini(dir.filePath(QStringLiteral("osdp.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        const std::string text = "[Ports]\n1=" + device + "\n99=" + dir.path().toStdString()
            + "/no-such-port\n[Keys]\n" + keys + "[Options]\nLog=osdp.log\n" + options;
        ini.write(text.data(), qint64(text.size()));
    }

    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// Runs `step` until it returns true or `timeoutMs` pass; generous, since the machine may be
// loaded. True when the step succeeded.
inline bool eventually(const std::function<bool()>& step, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!step()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

inline std::string hexKey(const osdp::Block& key)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
