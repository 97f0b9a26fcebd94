#pragma once
// The entries of the folder thumbnail view and their thumbnails. Names are listed at once;
// picture sizes and thumbnails are made only for the cells the view asks for, on a pool of
// at most five threads, and reach this model on the window thread through queued calls.

#include "FolderListing.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

namespace kv {

class FolderThumbModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1, // full native path (empty for the drive-list entry)
        KindRole,                    // FolderEntry::Kind
        PictureSizeRole,             // QSize, invalid until known
        SizeTextRole,                // "width x height", empty until known
        ThumbnailRole,               // QImage, null until made
    };

    static constexpr int kMaxThreads = 5;
    static constexpr int kCacheSize = 100;
    // Thumbnails are made to fit this box, the picture area of a cell.
    static QSize thumbnailBox() { return QSize(128, 128); }

    explicit FolderThumbModel(QObject* parent = nullptr);
    ~FolderThumbModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Entries dragged out travel as file URLs, to be copied or moved by the receiver.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // A new folder: every earlier request is dropped and work still running for it ends.
    void resetEntries(const QVector<FolderEntry>& entries);
    // The same folder read again, merged with the shown rows in one pass: the selection and
    // the current cell stay on their files, rows that stay keep their thumbnails, and entries
    // whose file changed get a new thumbnail. Entries may come without their size and time:
    // they are read here for the rows that already hold something made from their file, and
    // for the others when their cells are drawn.
    void updateEntries(const QVector<FolderEntry>& entries);

    // Looks at one listed file again: a file rewritten in place (which the folder watching
    // does not report everywhere) gets its new size and a new thumbnail.
    void refreshEntry(int row);

    const FolderEntry& entry(int row) const { return m_rows.at(row).entry; }
    int rowOfPath(const QString& path) const; // exact path, -1 when not listed

    // Asks for the thumbnail of a row that is on screen.
    void requestThumbnail(int row);
    // Tells which rows are on screen; work for rows no longer visible is not started.
    void setVisibleTest(std::function<bool(int row)> isVisible);

    // The cells on screen changed (scrolling, resizing): thumbnails pushed out of the cache
    // may be made again.
    void visibleAreaChanged() { m_made.clear(); }

    // Work not yet finished (queued or running).
    int pendingCount() const { return int(m_queue.size()) + m_runningCount; }
    int cachedCount() const { return m_cache.count(); }
    int generation() const { return m_generation->load(); }

signals:
    // A thumbnail (or a picture size) has arrived for row.
    void thumbnailReady(int row);
    // Raised on a worker thread; reaches the model through the message queue.
    void thumbnailMade(int generation, const QString& key, const QString& path, const QImage& image,
                       const QSize& pictureSize);

private:
    struct Row {
        FolderEntry entry;
        bool failed = false;
    };
    QString cacheKey(const FolderEntry& e) const;
    // The cache key of a picture's row; its size and time are read first if still unknown.
    QString keyOf(int row) const;
    void rebuildIndex();
    void pump();
    void deliver(int generation, const QString& key, const QString& path, const QImage& image,
                 const QSize& pictureSize);

    // A picture's size and time may be read while its cell is drawn (see keyOf).
    mutable QVector<Row> m_rows;
    QHash<QString, int> m_rowOfPath;
    // The rows are in display order (FolderEntryLess), as every listing gives them.
    bool m_rowsInOrder = true;
    // A thumbnail keeps its picture's size: a folder shown again takes both from here, since
    // a cached thumbnail is never asked for again.
    struct Cached {
        QImage image;
        QSize pictureSize;
    };
    QSize pictureSizeOf(const QString& key) const;

    QCache<QString, Cached> m_cache;
    // Sizes of the shown folder's pictures outlive their thumbnails there: they are small.
    QHash<QString, QSize> m_sizes;
    struct Job {
        QString key;
        QString path;
    };
    QList<Job> m_queue; // newest last: the cells the user looks at now go first
    QSet<QString> m_queued;
    QSet<QString> m_inFlight;
    int m_runningCount = 0;
    QSet<QString> m_made; // made in this generation, so an evicted one is not remade in a loop
    std::function<bool(int)> m_isVisible;
    std::shared_ptr<std::atomic<int>> m_generation;
    QThreadPool m_pool;
};

} // namespace kv
