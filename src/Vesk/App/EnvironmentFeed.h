#pragma once

#include <QObject>

namespace vesk {

class ConsoleModel;
class DocumentStore;
class EnvironmentListing;
class PackageStore;
class Preferences;

// What follows R's reports of its state, beside the environment listing
// itself: the console's chips of what the command changed (while the
// setting shows them), the packages' attached marks, and the open data
// views, which reload, and so notice files that R code wrote. Main thread
// only.
class EnvironmentFeed : public QObject {
    Q_OBJECT
public:
    EnvironmentFeed(EnvironmentListing &environment, ConsoleModel &console, PackageStore &packages,
                    DocumentStore &documents, Preferences &preferences, QObject *parent = nullptr);
};

} // namespace vesk
