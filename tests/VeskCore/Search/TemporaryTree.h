#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::test {

// A temporary folder that tests fill with files by relative path.
class TemporaryTree : public ::testing::Test {
protected:
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

} // namespace vesk::test
