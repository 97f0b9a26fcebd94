#include "FolderThumbModel.h"

#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace kv {

FolderThumbModel::FolderThumbModel(QObject* parent)
    : QAbstractListModel(parent), m_cache(kCacheSize),
      m_generation(std::make_shared<std::atomic<int>>(0)) {
    // Before the first thumbnail thread runs: a picture loaded later for the preview would
    // otherwise change the readers' bound while thumbnail threads read with it.
    ApplyPictureReadLimits();
    m_pool.setMaxThreadCount(kMaxThreads);
    m_pool.setExpiryTimeout(30000);
    connect(this, &FolderThumbModel::thumbnailMade, this, &FolderThumbModel::deliver,
            Qt::QueuedConnection);
}

FolderThumbModel::~FolderThumbModel() {
    // Workers post their results to this object; they must all be done before it goes.
    ++*m_generation;
    m_pool.clear();
    m_pool.waitForDone();
}

int FolderThumbModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString FolderThumbModel::cacheKey(const FolderEntry& e) const {
    return e.path + QLatin1Char('|') + QString::number(e.fileSize) + QLatin1Char('|') +
           QString::number(e.modified.toMSecsSinceEpoch());
}

QString FolderThumbModel::keyOf(int row) const {
    Row& r = m_rows[row];
    if (!r.entry.detailsKnown)
        ReadPictureDetails(r.entry);
    return cacheKey(r.entry);
}

QVariant FolderThumbModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return r.entry.name;
    case PathRole:
        return r.entry.path;
    case KindRole:
        return int(r.entry.kind);
    case PictureSizeRole:
        return r.entry.kind == FolderEntry::Picture ? pictureSizeOf(keyOf(index.row())) : QSize();
    case SizeTextRole: {
        if (r.entry.kind != FolderEntry::Picture)
            return QString();
        const QSize s = pictureSizeOf(keyOf(index.row()));
        return s.isValid() ? QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()) : QString();
    }
    case ThumbnailRole: {
        if (r.entry.kind != FolderEntry::Picture)
            return QImage();
        const Cached* c = m_cache.object(keyOf(index.row()));
        return c ? c->image : QImage();
    }
    default:
        return QVariant();
    }
}

QSize FolderThumbModel::pictureSizeOf(const QString& key) const {
    const auto it = m_sizes.constFind(key);
    if (it != m_sizes.constEnd())
        return *it;
    const Cached* c = m_cache.object(key);
    return c ? c->pictureSize : QSize();
}

Qt::ItemFlags FolderThumbModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const FolderEntry& e = m_rows.at(index.row()).entry;
    if (e.kind == FolderEntry::Picture || e.kind == FolderEntry::Folder)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList FolderThumbModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FolderThumbModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& idx : indexes) {
        if (idx.isValid() && (flags(idx) & Qt::ItemIsDragEnabled))
            urls << QUrl::fromLocalFile(m_rows.at(idx.row()).entry.path);
    }
    if (urls.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

Qt::DropActions FolderThumbModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

void FolderThumbModel::rebuildIndex() {
    m_rowOfPath.clear();
    m_rowOfPath.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOfPath.insert(m_rows.at(i).entry.path, i);
}

int FolderThumbModel::rowOfPath(const QString& path) const {
    return m_rowOfPath.value(path, -1);
}

void FolderThumbModel::resetEntries(const QVector<FolderEntry>& entries) {
    // Work already started sees the new generation and stops early; its result is dropped.
    ++*m_generation;
    m_queue.clear();
    m_queued.clear();
    m_made.clear();
    m_sizes.clear();
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(entries.size());
    for (const FolderEntry& e : entries)
        m_rows.push_back(Row{e, false});
    m_rowsInOrder = std::is_sorted(entries.begin(), entries.end(), FolderEntryLess);
    rebuildIndex();
    endResetModel();
}

void FolderThumbModel::updateEntries(const QVector<FolderEntry>& entries) {
    // The new listing becomes the rows in one pass; every row that stays keeps its state
    // (its thumbnail is found by its key). Inserting the new rows one run at a time would
    // move the rows behind each run again and again, which freezes the view when thousands
    // of new names fall between the shown ones.
    const int n = int(entries.size());
    QVector<Row> rows;
    rows.reserve(n);
    QVector<int> newRowOf(m_rows.size(), -1);
    bool moved = n != m_rows.size();
    QVector<int> rewritten;
    // The listings come in display order: while both lists are in it, a shown row is found
    // by walking the shown rows beside the new ones, not by a look-up per entry. From an
    // entry out of order on, the index of paths finds them.
    bool inOrder = true;
    bool walk = m_rowsInOrder;
    int next = 0;
    for (int j = 0; j < n; ++j) {
        const FolderEntry& e = entries.at(j);
        if (j > 0 && inOrder && !FolderEntryLess(entries.at(j - 1), e)) {
            inOrder = false;
            walk = false;
        }
        int old = -1;
        if (walk) {
            while (next < m_rows.size() && FolderEntryLess(m_rows.at(next).entry, e))
                ++next;
            if (next < m_rows.size() && m_rows.at(next).entry.path == e.path)
                old = next;
        } else {
            old = rowOfPath(e.path);
        }
        if (old >= 0 && newRowOf.at(old) < 0 && m_rows.at(old).entry.kind == e.kind) {
            newRowOf[old] = j;
            moved = moved || old != j;
            const FolderEntry& was = m_rows.at(old).entry;
            if (!was.detailsKnown) {
                // Nothing was made from this file yet, so nothing can be out of date.
                rows.push_back(Row{e, false});
                continue;
            }
            if (e.kind == FolderEntry::Picture && !e.detailsKnown) {
                // A row that holds a thumbnail or a size: its file is looked at now, as a
                // rewritten file must not keep the old picture.
                FolderEntry now = e;
                ReadPictureDetails(now);
                if (was.sameFile(now)) {
                    rows.push_back(m_rows.at(old));
                    continue;
                }
                rewritten.push_back(j);
                rows.push_back(Row{now, false});
                continue;
            }
            if (was.sameFile(e)) {
                rows.push_back(m_rows.at(old));
                continue;
            }
            rewritten.push_back(j);
        } else {
            moved = true;
        }
        rows.push_back(Row{e, false});
    }

    m_rowsInOrder = inOrder;
    if (!moved) {
        // Same rows in the same places: only the files written anew need drawing again.
        for (int j : rewritten)
            m_rows[j] = rows.at(j);
        for (int j : rewritten) {
            const QModelIndex idx = index(j);
            emit dataChanged(idx, idx);
        }
        pump();
        return;
    }

    // One layout change for the whole merge: the view lays its cells out once, and every
    // persistent index (the selection, the current cell) follows its file to its new row or
    // goes with a file that went.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList from = persistentIndexList();
    m_rows.swap(rows);
    rebuildIndex();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from) {
        const int row = idx.row() < newRowOf.size() ? newRowOf.at(idx.row()) : -1;
        to.push_back(row >= 0 ? index(row) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    pump();
}

void FolderThumbModel::refreshEntry(int row) {
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).entry.kind != FolderEntry::Picture)
        return;
    FolderEntry& e = m_rows[row].entry;
    if (!e.detailsKnown) {
        // Nothing was made from the file yet: what is read now is its present state.
        ReadPictureDetails(e);
        return;
    }
    FolderEntry now = e;
    if (!ReadPictureDetails(now) || now.sameFile(e))
        return;
    e = now;
    m_rows[row].failed = false;
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx);
}

void FolderThumbModel::setVisibleTest(std::function<bool(int)> isVisible) {
    m_isVisible = std::move(isVisible);
}

void FolderThumbModel::requestThumbnail(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    const Row& r = m_rows.at(row);
    if (r.entry.kind != FolderEntry::Picture || r.failed)
        return;
    const QString key = keyOf(row);
    if (m_cache.contains(key) || m_queued.contains(key) || m_inFlight.contains(key) ||
        m_made.contains(key))
        return;
    m_queue.push_back(Job{key, r.entry.path});
    m_queued.insert(key);
    pump();
}

void FolderThumbModel::pump() {
    while (m_runningCount < kMaxThreads && !m_queue.isEmpty()) {
        const Job job = m_queue.takeLast();
        m_queued.remove(job.key);
        const int row = rowOfPath(job.path);
        if (row < 0 || keyOf(row) != job.key)
            continue;
        // A cell scrolled away meanwhile costs nothing: it is asked for again when painted.
        if (m_isVisible && !m_isVisible(row))
            continue;
        ++m_runningCount;
        m_inFlight.insert(job.key);
        const int gen = m_generation->load();
        std::shared_ptr<std::atomic<int>> current = m_generation;
        const QSize box = thumbnailBox();
        m_pool.start([this, gen, current, job, box] {
            Thumbnail t;
            if (current->load() == gen)
                t = MakeThumbnail(job.path, box, [&] { return current->load() != gen; });
            emit thumbnailMade(gen, job.key, job.path, t.image, t.pictureSize);
        });
    }
}

void FolderThumbModel::deliver(int gen, const QString& key, const QString& path,
                               const QImage& image, const QSize& pictureSize) {
    --m_runningCount;
    m_inFlight.remove(key);
    const int row = rowOfPath(path);
    const bool current = row >= 0 && keyOf(row) == key;
    if (gen != m_generation->load()) {
        // Work for a folder left meanwhile. When that folder is shown again at once, its cells
        // asked for this file while the work ran and were turned away; without asking again
        // here they would stay blank until something repaints them.
        if (current)
            requestThumbnail(row);
    } else {
        m_made.insert(key);
        if (pictureSize.isValid())
            m_sizes.insert(key, pictureSize);
        if (!image.isNull())
            m_cache.insert(key, new Cached{image, pictureSize});
        if (current) {
            if (image.isNull())
                m_rows[row].failed = true;
            const QModelIndex idx = index(row);
            emit dataChanged(idx, idx);
            emit thumbnailReady(row);
        }
    }
    pump();
}

} // namespace kv
