#pragma once

#include "BuildPaths.h"
#include <QDir>
#include <QFileInfo>
#include <QString>

// The Claude Code CLI among the project's npm test peers.
inline QString realClaudeCLI()
{
    const QString path = QDir(vesk::test::sourceDir()).filePath(QStringLiteral("node_modules/.bin/claude"));
    return QFileInfo(path).isExecutable() ? path : QString();
}
