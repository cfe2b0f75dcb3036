/*
 * Moves a list's selection to one row or clears it.
 */
#include "Views/ListSelection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace vesk::ListSelection {

void show(QAbstractItemView &list, const QModelIndex &index)
{
    QItemSelectionModel *model = list.selectionModel();
    if (index.isValid() && model->isSelected(index) && model->selectedIndexes().size() == 1)
        return;
    if (index.isValid()) {
        model->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list.scrollTo(index);
    } else {
        // Unlike clear(), clearSelection() leaves the current index where it was.
        model->clearSelection();
    }
}

} // namespace vesk::ListSelection
