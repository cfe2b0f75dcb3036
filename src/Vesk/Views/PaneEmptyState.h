#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class PaneSuggestionButton;

// What a pane shows while it has nothing to show, or has met a problem: an
// icon tile, a title, a message of up to four lines and clickable next steps,
// centred in the pane.
class PaneEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Suggestion {
        // Also the row's identity within its list.
        QString title;
        QString symbol;
        // The title is R code, shown in the monospaced font.
        bool code = false;
        std::function<void()> action;
    };

    static constexpr int textWidth = 250;

    PaneEmptyState(const QString &symbol, const QString &title, const QString &message,
                   QList<Suggestion> suggestions = {}, QWidget *parent = nullptr);

    void setSuggestions(QList<Suggestion> suggestions);
    QString message() const;
    void setMessage(const QString &message);
    const QList<Suggestion> &suggestions() const { return m_suggestions; }
    QList<PaneSuggestionButton *> suggestionButtons() const { return m_buttons; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void fitMessage();
    void paint();

    QString m_symbol;
    QList<Suggestion> m_suggestions;
    QLabel *m_tile = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<PaneSuggestionButton *> m_buttons;
};

} // namespace vesk
