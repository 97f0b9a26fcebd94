#pragma once
// What the thumbnail benchmarks share about the folder view they time.

#include "FolderThumbModel.h"
#include "FolderThumbView.h"

#include <QImage>
#include <QListView>

namespace kvbench {

// True when every cell on screen shows its thumbnail (or its picture was found unreadable).
inline bool screenReady(kv::FolderThumbView& view) {
    QListView* list = view.listView();
    kv::FolderThumbModel* model = view.model();
    const QRect vp = list->viewport()->rect();
    int visible = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex idx = model->index(row);
        if (!list->visualRect(idx).intersects(vp))
            continue;
        ++visible;
        if (idx.data(kv::FolderThumbModel::ThumbnailRole).value<QImage>().isNull())
            return false;
    }
    return visible > 0;
}

} // namespace kvbench
