// A temporary folder for host tests that read and write files, and the text of a HostError.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "window/host/host_api.h"

namespace qz::test {

// The message of the HostError `fn` throws; empty when it throws none.
inline QString hostErrorText(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const HostError& e) {
        return e.text();
    }
    return {};
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& rel) const { return tmp.filePath(rel); }
    // Writes `data` at `rel`, making its folders.
    void make(const QString& rel, const QByteArray& data = "x") {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTemporaryDir tmp;
};

}  // namespace qz::test
