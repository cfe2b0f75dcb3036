#pragma once

#include "App/HoverCache.h"
#include "Editor/HoverRequest.h"
#include "R/HoverInfo.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class DocumentStore;
class EnvironmentListing;
class RSession;

// The cards for names the pointer rests on, and Ctrl-click's jump to a
// name's definition: R's answers, kept until R reports a new state. Main
// thread only.
class HoverService : public QObject {
    Q_OBJECT
public:
    // Where a jump that is not to data or to a script line goes.
    struct Host {
        // The topic's help page ("base" without a package).
        std::function<void(const QString &topic, const std::optional<QString> &package)> showHelp;
        // The package's index page.
        std::function<void(const QString &package)> showPackageDocumentation;
    };

    HoverService(RSession &session, DocumentStore &documents, EnvironmentListing &environment, Host host,
                 QObject *parent = nullptr);

    // What R knows about `token` (with the package or object expression
    // written before it): from the cache whatever R does, else asked only
    // while R is idle for the editors or in the browser. Nothing for a
    // failure or an unreadable reply, and then nothing is cached. Calls
    // `reply` once, never after `context` is gone.
    void hover(const QString &token, const std::optional<QString> &qualifier, QObject *context,
               std::function<void(std::optional<HoverInfo>)> reply);
    // Ctrl-click on a name: its data tab, help page or package index.
    void jumpToDefinition(const HoverRequest &request);
    // Emptied with every new state R reports and every reset.
    HoverCache &cache() { return m_cache; }

private:
    void revealDefinition(const QString &token, const QString &topic, const std::optional<QString> &package);

    RSession &m_session;
    DocumentStore &m_documents;
    EnvironmentListing &m_environment;
    Host m_host;
    HoverCache m_cache;
};

} // namespace vesk
