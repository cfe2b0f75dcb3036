// A list whose rows offer assistive technology actions of their own: its
// rows' interfaces follow the model the view shows, even when assistive
// technology made the list's interface before the view had a model (as
// setting its name does while a screen reader listens), and they go when
// the rows change.
#include "Views/RowActionsListView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QStringListModel>

#include <functional>
#include <vector>

using namespace vesk;

namespace {

struct Rows {
    QStringListModel folders{{QStringLiteral("data"), QStringLiteral("R"), QStringLiteral("out")}};
    QStringList open{QStringLiteral("R")};
    RowActionsListView list;

    Rows()
    {
        list.setRowActions({[this](const QModelIndex &row) {
                                const QString name = row.data().toString();
                                return QStringList{(open.contains(name) ? QStringLiteral("Collapse ")
                                                                        : QStringLiteral("Expand "))
                                                   + name};
                            },
                            [this](const QModelIndex &row, const QString &) {
                                const QString name = row.data().toString();
                                if (!open.removeOne(name))
                                    open.append(name);
                            },
                            [this](const QModelIndex &row) -> std::optional<bool> {
                                return open.contains(row.data().toString());
                            }});
        list.resize(200, 200);
    }
    QAccessibleInterface *accessible() { return QAccessible::queryAccessibleInterface(&list); }
    // Each row's name and value, as assistive technology reads them.
    QStringList read()
    {
        QStringList out;
        QAccessibleInterface *iface = accessible();
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *row = iface->child(i);
            if (!row) {
                out.append(QStringLiteral("(none)"));
                continue;
            }
            EXPECT_EQ(iface->indexOfChild(row), i);
            out.append(row->text(QAccessible::Name) + u' ' + row->text(QAccessible::Value));
        }
        return out;
    }
    QList<QAccessible::Id> ids()
    {
        QList<QAccessible::Id> out;
        QAccessibleInterface *iface = accessible();
        for (int i = 0; i < iface->childCount(); ++i)
            out.append(QAccessible::uniqueId(iface->child(i)));
        return out;
    }
    // How many of `ids` still name an interface.
    static int alive(const QList<QAccessible::Id> &ids)
    {
        int count = 0;
        for (QAccessible::Id id : ids)
            count += QAccessible::accessibleInterface(id) != nullptr;
        return count;
    }
};

} // namespace

TEST(RowActionsList, RowsFollowTheModelTheViewShowsNow)
{
    Rows r;
    // Made before the model, as a screen reader makes it when the list is named.
    ASSERT_NE(r.accessible(), nullptr);
    EXPECT_EQ(r.accessible()->childCount(), 0);
    r.list.setModel(&r.folders);
    EXPECT_EQ(r.read(), (QStringList{"data collapsed", "R expanded", "out collapsed"}));
    QAccessibleInterface *folder = r.accessible()->child(1);
    EXPECT_TRUE(folder->state().expandable && folder->state().expanded);
    ASSERT_NE(folder->actionInterface(), nullptr);
    EXPECT_EQ(folder->actionInterface()->actionNames(), QStringList{QStringLiteral("Collapse R")});
    folder->actionInterface()->doAction(QStringLiteral("Collapse R"));
    EXPECT_EQ(r.read(), (QStringList{"data collapsed", "R collapsed", "out collapsed"}));
    EXPECT_FALSE(folder->state().expanded);

    struct Case {
        const char *name;
        std::function<void()> change;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"inserted first",
         [&] {
             r.folders.insertRows(0, 1);
             r.folders.setData(r.folders.index(0), QStringLiteral("docs"));
         },
         {"docs collapsed", "data collapsed", "R collapsed", "out collapsed"}},
        {"removed in the middle", [&] { r.folders.removeRows(1, 2); }, {"docs collapsed", "out collapsed"}},
        {"moved", [&] { r.folders.moveRows({}, 1, 1, {}, 0); }, {"out collapsed", "docs collapsed"}},
        {"reset", [&] { r.folders.setStringList({"R", "tests"}); }, {"R collapsed", "tests collapsed"}},
        {"another model",
         [&] {
             static QStringListModel other({QStringLiteral("img")});
             r.list.setModel(&other);
         },
         {"img collapsed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QAccessible::Id> before = r.ids();
        c.change();
        // The last rows' interfaces went with them.
        EXPECT_EQ(Rows::alive(before), 0);
        EXPECT_EQ(r.read(), c.rows);
    }
    r.list.setModel(nullptr);
    EXPECT_EQ(r.accessible()->childCount(), 0);
}
