#include "DropFileTarget.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

QStringList localFiles(const QMimeData* mime) {
    QStringList names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            names << QDir::toNativeSeparators(url.toLocalFile());
    return names;
}

// The action this target agrees to: the proposed one when it copies or links, else a copy or
// a link when the source offers one; IgnoreAction when it offers only a move.
Qt::DropAction acceptedAction(const QDropEvent* e) {
    const Qt::DropAction proposed = e->proposedAction();
    if (proposed == Qt::CopyAction || proposed == Qt::LinkAction)
        return proposed;
    if (e->possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (e->possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

} // namespace

TDropFileTarget::TDropFileTarget(QWidget* target) : QObject(target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool TDropFileTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        const Qt::DropAction action = acceptedAction(e);
        if (action == Qt::IgnoreAction || localFiles(e->mimeData()).isEmpty()) {
            e->ignore();
        } else {
            e->setDropAction(action);
            e->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const Qt::DropAction action = acceptedAction(e);
        const QStringList names = localFiles(e->mimeData());
        bool taken = false;
        if (action != Qt::IgnoreAction && !names.isEmpty() && onDrop_) {
            try {
                taken = onDrop_(names);
            } catch (...) {
                taken = false; // the drop target's own trap: no message, the drop not performed
            }
        }
        if (taken) {
            e->setDropAction(action);
            e->accept();
        } else {
            e->setDropAction(Qt::IgnoreAction);
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
