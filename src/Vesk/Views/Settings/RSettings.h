#pragma once

#include "Views/Settings/SettingsForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk {

// The R tab: which R to start, the package mirror, printed digits and the
// code run at every start of R.
class RSettings : public SettingsForm {
    Q_OBJECT
public:
    struct Mirror {
        QString label;
        QString address;
    };
    // The listed mirrors; the first is the registered default.
    static QList<Mirror> mirrors();

    explicit RSettings(Preferences &preferences, QWidget *parent = nullptr);

    // Whether the R path setting names a path where no executable is.
    bool isMissing() const;
    // Where the file panel starts for the R path setting `setting`.
    static QString chooserFolder(const QString &setting);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void chooseR();
    void fillPath();
    void fillMirror();
    void updatePlaceholder();
    void tintWarning();

    QLineEdit *m_path;
    QWidget *m_warning;
    QLabel *m_warningText;
    QComboBox *m_mirror;
    // A stored mirror none of the listed ones: offered as an extra entry
    // for as long as the window lives, and never overwritten by opening.
    QString m_otherMirror;
};

} // namespace vesk
