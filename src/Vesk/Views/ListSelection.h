#pragma once

class QAbstractItemView;
class QModelIndex;

namespace vesk::ListSelection {

// Makes the row the list's only selected and current one and scrolls to
// it; an invalid index clears the selection. Nothing when the row is the
// only one selected already, so a list that follows its model's selection
// does not scroll under the user.
void show(QAbstractItemView &list, const QModelIndex &index);

} // namespace vesk::ListSelection
