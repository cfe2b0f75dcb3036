#pragma once

#include "Views/Settings/SettingsForm.h"

class QPushButton;

namespace vesk {

// The Plots tab: the modern or classic plot style, and the palette that
// modern plots take from the desktop's accent colour.
class PlotSettings : public SettingsForm {
    Q_OBJECT
public:
    explicit PlotSettings(Preferences &preferences, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The chosen segment in the accent colour: Fusion's pressed look alone
    // is hard to tell from the other segment in the dark palette.
    void tintSegments();
    // One swatch per palette entry; rebuilt when the palette changes.
    void fillSwatches();

    QList<QPushButton *> m_segments;
    QWidget *m_swatches = nullptr;
};

} // namespace vesk
