#pragma once

// The find tests' project: a window's workspace over a folder of its own,
// with the find model and the replacer, and a live editor for a script.
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"
#include "Views/Documents/ScriptEditor.h"

#include "WindowTestKit.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test {

// Counts and sizes read as in the US English locale.
inline const bool findLocalePinned = (QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)), true);

struct FindProject {
    WindowTestKit kit;
    QString root = kit.mkdir(QStringLiteral("p"));
    std::unique_ptr<Workspace> workspace = kit.workspace();

    FindProject() { workspace->setProjectURL(QUrl::fromLocalFile(root)); }
    FindModel &find() { return workspace->find(); }
    FindReplacer &replacer() { return workspace->findReplacer(); }
    DocumentStore &documents() { return workspace->documents(); }
    QString write(const QString &name, const QByteArray &bytes) { return kit.write(QStringLiteral("p/") + name, bytes); }
    QString path(const QString &name) const { return root + u'/' + name; }
    // Generous: the walk runs on a pool of two threads of a loaded machine.
    bool finished() { return waitUntil([&] { return find().status() == FindModel::Status::finished; }, 60000); }
    // Searches now and waits for the end.
    bool search(const QString &query)
    {
        find().setQuery(query);
        find().search(0);
        return finished();
    }
    std::shared_ptr<EditorDocument> open(const QString &name)
    {
        documents().open(QUrl::fromLocalFile(path(name)));
        return documents().script(QUrl::fromLocalFile(path(name)));
    }
    QStringList titles()
    {
        QStringList out;
        for (const FindFileResult &result : find().results())
            out.append(result.title + u':' + QString::number(result.matches.size()));
        return out;
    }
    QStringList matchIDs()
    {
        QStringList out;
        for (const FindFileResult &result : find().results())
            for (const FindMatch &match : result.matches)
                out.append(FindModel::rowID(match));
        return out;
    }
};

// A live editor for the script, as its tab would show it.
inline std::unique_ptr<ScriptEditor> editorFor(Workspace &workspace, const std::shared_ptr<EditorDocument> &document)
{
    auto editor = std::make_unique<ScriptEditor>(workspace, document);
    editor->resize(600, 400);
    editor->show();
    EXPECT_TRUE(waitUntil([&] { return document->controller().session() != nullptr; }));
    return editor;
}

} // namespace vesk::test
