#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>

#include <memory>

class QWidget;

namespace vesk {

// One row a widget draws itself (a list's row, a chart's bar) as assistive
// technology reads it: an accessible with no object of its own, a child of
// its widget's. What the row says and does is its Source's, which the
// widget's accessible makes for each row; the rest is the same for every
// row and written here: its window and parent, its place on the screen,
// and the state of a row that has gone.
class AccessibleRow final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    class Source {
    public:
        virtual ~Source() = default;
        // The widget whose accessible is the row's parent; none once it
        // has gone.
        virtual QWidget *owner() const = 0;
        // The widget the row is drawn in: rect()'s coordinates.
        virtual QWidget *canvas() const = 0;
        // Whether the row is still there; asked only while the owner is.
        virtual bool isValid() const = 0;
        // The rest is asked of a valid row only.
        virtual QString text(QAccessible::Text t) const = 0;
        // Empty while the row is not laid out.
        virtual QRect rect() const = 0;
        virtual QAccessible::Role role() const = 0;
        virtual void addState(QAccessible::State &state) const = 0;
        virtual QStringList actionNames() const { return {}; }
        virtual void doAction(const QString &) {}
        virtual QStringList keyBindings(const QString &) const { return {}; }
    };

    explicit AccessibleRow(std::unique_ptr<Source> source);
    ~AccessibleRow() override;

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    const Source &source() const { return *m_source; }

private:
    std::unique_ptr<Source> m_source;
};

} // namespace vesk
