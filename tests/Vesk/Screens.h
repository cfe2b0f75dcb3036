#pragma once

// Screens of views saved for looking at, under the build folder, in both
// appearances.
#include "BuildPaths.h"
#include "Preferences/AppAppearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace vesk::test {

inline QString screensFolder()
{
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

// Saves the widget as it looks now; returns the file's path.
inline QString saveScreen(QWidget &widget, const QString &name)
{
    // Layouts settle first, as they would before the screen is painted: a
    // nested layout asks its parent again in an event of its own.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    const QString path = screensFolder() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << name.toStdString();
    return path;
}

// Saves `window` with a floating `panel` painted over it where the panel
// stands on the screen, the canvas grown to hold both; returns the path.
inline QString saveWithPanel(QWidget &window, QWidget &panel, const QString &name)
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    const QPixmap base = window.grab();
    const QPixmap top = panel.grab();
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QRect at = panel.geometry().translated(-origin);
    const QRect whole = QRect(QPoint(0, 0), base.size()).united(at);
    QPixmap canvas(whole.size());
    canvas.fill(Qt::darkGray);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(-whole.topLeft(), base);
        painter.drawPixmap(at.topLeft() - whole.topLeft(), top);
    }
    const QString path = screensFolder() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(canvas.save(path)) << name.toStdString();
    return path;
}

// Runs `shoot` once in the light and once in the dark appearance, with the
// suffix "-light" or "-dark" for its file names; light again afterwards.
inline void inBothAppearances(const std::function<void(const QString &suffix)> &shoot)
{
    for (AppAppearance appearance : {AppAppearance::Light, AppAppearance::Dark}) {
        SCOPED_TRACE(AppAppearances::rawValue(appearance).toStdString());
        AppAppearances::apply(appearance);
        QCoreApplication::processEvents();
        shoot(u'-' + AppAppearances::rawValue(appearance));
    }
    AppAppearances::apply(AppAppearance::Light);
}

} // namespace vesk::test
