/*
 * Builds the collator from the default locale at the time of the call, so a later change of locale
 * needs a new one.
 */
#include "Documents/FileBrowserOrder.h"

#include <QLocale>

namespace vesk::FileBrowserOrder {

QCollator collator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator made(locale);
    made.setNumericMode(true);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
}

} // namespace vesk::FileBrowserOrder
