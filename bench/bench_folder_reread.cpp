// Reading a shown folder again after as many new pictures appeared among its own: the time
// from the re-read until the view has laid out its cells again, for folders of 1,000 to
// 32,000 pictures; of it, the program's listing of the folder as the view asks for it, and the
// merge with the shown rows and the layout alone (from a listing in memory). Beside them the
// plain listing of the same folder by QDirIterator and QFileInfo in this process, doing the
// work the re-read needs (names, and whether each is a folder or a file; sizes and times are
// read for the cells drawn only), QDir's own listing sorted and kept as the view keeps its
// own (the ratio is ours to it), and the system's part: readdir alone, and readdir with one
// stat per entry, below which no listing that reads every file's size and time can go. Every
// new name falls between two shown ones. Median and range of the repeats.
//
// The folders are made in the system's temporary folder unless one is given: compare the
// figures of one file system only.
//
// bench_folder_reread [repeats] [largest count] [folder]

#include "BenchSupport.h"
#include "FolderListing.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nameOf(int i, char side) {
    return QStringLiteral("pic%1%2.jpg").arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1Char(side));
}

QByteArray smallJpeg() {
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(QColor(90, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    return bytes;
}

void writeFiles(const QString& dir, int count, char side, const QByteArray& bytes) {
    for (int i = 0; i < count; ++i) {
        QFile f(dir + QLatin1Char('/') + nameOf(i, side));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            std::exit(1);
        }
    }
}

// The new files go aside and come back by renaming, so every repeat starts from the same
// shown folder without writing them again.
void moveFiles(const QString& from, const QString& to, int count, char side) {
    for (int i = 0; i < count; ++i) {
        if (!QFile::rename(from + QLatin1Char('/') + nameOf(i, side),
                           to + QLatin1Char('/') + nameOf(i, side))) {
            std::fprintf(stderr, "cannot move %s\n", qPrintable(nameOf(i, side)));
            std::exit(1);
        }
    }
}

// What the folder's plain listing costs: every entry's name and kind.
int plainListing(const QString& dir) {
    int n = 0;
    qint64 sum = 0;
    QDirIterator it(dir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        sum += info.fileName().size() + (info.isDir() ? 1 : 0);
        ++n;
    }
    return sum == 0 ? -1 : n;
}

// The view lays its cells out on its next turn of the event loop; the screen is then drawn.
void settle(kv::FolderThumbView& view) {
    QCoreApplication::processEvents();
    view.listView()->viewport()->repaint();
}

// The library's own sorted listing, kept as a listing is: folders first, names ignoring case.
int sortedListing(const QString& dir) {
    const QFileInfoList list =
        QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    return int(list.size());
}

// The system's own part of a listing: the names, with one stat per entry or without, nothing
// kept.
int systemFloor(const QString& dir, bool statEach) {
    int n = 0;
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d)
        return -1;
    struct stat st;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.' && (!statEach || ::fstatat(fd, e->d_name, &st, 0) == 0))
            ++n;
    }
    ::closedir(d);
    return n;
}

using kvbench::Stats;
using kvbench::stats;

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = std::max(5, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5);
    const int largest = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 32000;
    QTemporaryDir scratch(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/kv-reread-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const QByteArray jpeg = smallJpeg();

    // The view at its designed size in the crop tool's window.
    kv::FolderThumbView view;
    view.resize(320, 745);
    view.show();
    QCoreApplication::processEvents();

    std::printf("N shown pictures + N new ones among them, %d repeats; ms, median [min..max]\n",
                repeats);
    std::printf("%7s %24s %24s %24s %24s %24s %7s %24s %24s\n", "N", "re-read until laid out",
                "of it: the listing", "merge + layout alone", "QDirIterator (peer)",
                "QDir sorted list (peer)", "ratio", "readdir alone", "readdir + stat each");
    struct Growth {
        int count;
        double total, merge;
    };
    std::vector<Growth> growth;
    for (int count = 1000; count <= largest; count *= 2) {
        const QString dir = scratch.path() + QStringLiteral("/shown%1").arg(count);
        const QString aside = scratch.path() + QStringLiteral("/aside%1").arg(count);
        QDir().mkpath(dir);
        QDir().mkpath(aside);
        writeFiles(dir, count, 'a', jpeg);
        writeFiles(aside, count, 'b', jpeg);
        const QString middle = QDir::toNativeSeparators(dir + '/' + nameOf(count / 2, 'a'));

        std::vector<double> total, listing, merge, peer, peerSorted, floor, floorStat;
        for (int r = 0; r < repeats; ++r) {
            // The folder shown anew with its own pictures only, the first screen drawn.
            view.setFolder(scratch.path());
            view.setFolder(dir);
            view.setSelectedIndex(count / 2);
            QCoreApplication::processEvents();
            moveFiles(aside, dir, count, 'b');

            QElapsedTimer clock;
            clock.start();
            view.reread();
            settle(view);
            total.push_back(clock.nsecsElapsed() / 1e6);
            if (view.entryCount() != 2 * count || view.currentFileName() != middle) {
                std::fprintf(stderr, "wrong result: %d entries, current %s\n", view.entryCount(),
                             qPrintable(view.currentFileName()));
                return 1;
            }

            clock.restart();
            const QVector<kv::FolderEntry> all =
                kv::ListFolderEntries(dir, kv::PictureDetails::WhenNeeded);
            listing.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            const int plain = plainListing(dir);
            peer.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            const int sorted = sortedListing(dir);
            peerSorted.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            const int floorCount = systemFloor(dir, false);
            floor.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            const int floorStatCount = systemFloor(dir, true);
            floorStat.push_back(clock.nsecsElapsed() / 1e6);
            if (all.size() != 2 * count || plain != 2 * count || sorted != 2 * count ||
                floorCount != 2 * count || floorStatCount != 2 * count) {
                std::fprintf(stderr, "the listings went wrong\n");
                return 1;
            }
            moveFiles(dir, aside, count, 'b');

            // The merge and the layout without the disk: the shown rows, then the full listing.
            QVector<kv::FolderEntry> own;
            for (const kv::FolderEntry& e : all) {
                if (e.name.endsWith(QLatin1String("a.jpg")))
                    own.push_back(e);
            }
            view.model()->resetEntries(own);
            view.setSelectedIndex(count / 2);
            QCoreApplication::processEvents();
            clock.restart();
            view.model()->updateEntries(all);
            settle(view);
            merge.push_back(clock.nsecsElapsed() / 1e6);
            if (view.currentFileName() != middle) {
                std::fprintf(stderr, "the merge lost the current entry\n");
                return 1;
            }
        }
        const Stats t = stats(total), l = stats(listing), m = stats(merge), q = stats(peer),
                    qs = stats(peerSorted), f = stats(floor), fs = stats(floorStat);
        // The ratio: the program's listing to the library's sorted one.
        std::printf("%7d %8.1f [%6.1f..%6.1f] %8.1f [%6.1f..%6.1f] %8.1f [%6.1f..%6.1f] "
                    "%8.1f [%6.1f..%6.1f] %8.1f [%6.1f..%6.1f] %6.2fx %8.1f [%6.1f..%6.1f] "
                    "%8.1f [%6.1f..%6.1f]\n",
                    count, t.median, t.low, t.high, l.median, l.low, l.high, m.median, m.low,
                    m.high, q.median, q.low, q.high, qs.median, qs.low, qs.high,
                    l.median / qs.median, f.median, f.low, f.high, fs.median, fs.low, fs.high);
        std::fflush(stdout);
        growth.push_back({count, t.median, m.median});
        view.setFolder(scratch.path());
        QDir(dir).removeRecursively();
        QDir(aside).removeRecursively();
    }
    if (growth.size() > 1) {
        const Growth& a = growth.front();
        const Growth& z = growth.back();
        const double n = double(z.count) / a.count;
        std::printf("growth from %d to %d (%.0fx the pictures; 1.00 is linear):\n", a.count,
                    z.count, n);
        std::printf("  re-read until laid out: %.2f\n", z.total / a.total / n);
        std::printf("  merge + layout alone:   %.2f\n", z.merge / a.merge / n);
    }
    return 0;
}
