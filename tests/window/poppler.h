// Reading printed PDF files back with poppler's tools (pdfinfo, pdftotext,
// pdftoppm from poppler-utils, which ./qz installs).
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace qz::test {

// The standard output of a poppler tool; a failure to run it fails the test.
inline QString popplerOutput(const QString& program, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(program);
    EXPECT_FALSE(exe.isEmpty()) << program.toStdString() << " is missing (poppler-utils; ./qz installs it)";
    if (exe.isEmpty()) return {};
    QProcess p;
    p.start(exe, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace qz::test
