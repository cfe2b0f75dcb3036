#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace vesk {

class BusySpinner;
class SearchField;
class FindModel;
class FindReplacer;
class FindOption;
class FindResultsList;
class Workspace;

// The Find tab: the query field with the disclosure of the replace field,
// the replace field, the three option toggles, the scope menu, the replace
// buttons and the status lines above the results list. It only shows and
// edits the window's FindModel, which searches by itself as its fields
// change, and its FindReplacer; made anew each time the tab shows, it keeps
// nothing but focus.
class FindNavigator : public QWidget {
    Q_OBJECT
public:
    explicit FindNavigator(Workspace &workspace, QWidget *parent = nullptr);
    ~FindNavigator() override;

    SearchField *queryField() const { return m_query; }
    SearchField *replaceField() const { return m_replace; }
    QToolButton *disclosure() const { return m_disclosure; }
    QList<FindOption *> options() const;
    QToolButton *scopeButton() const { return m_scopeButton; }
    QMenu *scopeMenu() const { return m_scopeMenu; }
    QPushButton *replaceButton() const { return m_replaceButton; }
    QPushButton *replaceAllButton() const { return m_replaceAllButton; }
    FindResultsList *results() const { return m_results; }
    // The status lines as shown, top to bottom; empty ones left out.
    QStringList statusTexts() const;
    // "12 results in 3 files", or "No results".
    static QString summary(const FindModel &find);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void focusSearchField();
    bool downFromQuery();
    void followModel();
    void followStatus();
    void followScope();
    void followReplace();
    void paintIcons();

    Workspace &m_workspace;
    FindModel &m_find;
    FindReplacer &m_replacer;
    QToolButton *m_disclosure = nullptr;
    SearchField *m_query = nullptr;
    QWidget *m_replaceRow = nullptr;
    SearchField *m_replace = nullptr;
    FindOption *m_matchCase = nullptr;
    FindOption *m_wholeWords = nullptr;
    FindOption *m_regularExpression = nullptr;
    QToolButton *m_scopeButton = nullptr;
    QMenu *m_scopeMenu = nullptr;
    QWidget *m_buttonsRow = nullptr;
    QPushButton *m_replaceButton = nullptr;
    QPushButton *m_replaceAllButton = nullptr;
    QWidget *m_folderNotice = nullptr;
    QLabel *m_folderText = nullptr;
    QPushButton *m_openFolder = nullptr;
    QWidget *m_progress = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_truncation = nullptr;
    QLabel *m_capped = nullptr;
    QLabel *m_tooComplex = nullptr;
    QWidget *m_invalid = nullptr;
    QLabel *m_invalidIcon = nullptr;
    QLabel *m_invalidText = nullptr;
    FindResultsList *m_results = nullptr;
};

} // namespace vesk
