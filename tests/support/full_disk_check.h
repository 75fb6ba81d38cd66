// One check for every place that saves a file the user keeps: with the disk full at once or
// midway, the save reports failure, the older file at the destination keeps its bytes and nothing
// else appears in its folder.
#pragma once

#include "failing_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace testsupport {

/// `save` writes `target` (in a folder of its own) and returns whether it says it succeeded.
inline void expectFullDiskKeepsOlderFile(const QString& target, const std::function<bool()>& save)
{
    const QString folder = QFileInfo(target).absolutePath();
    for (const off_t room : {off_t(0), off_t(37)}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        {
            QFile older(target);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
            older.write("the older file, byte for byte");
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        bool saved = true;
        {
            FailingWrites full(folder.toStdString(), room);
            saved = save();
            EXPECT_GT(FailingWrites::refused(), 0) << "the save did not write through the checked path";
        }
        EXPECT_FALSE(saved);
        QFile older(target);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("the older file, byte for byte"));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

} // namespace testsupport
