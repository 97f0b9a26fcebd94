#pragma once
// A drag of files from another program, delivered as the window system delivers it: the drag
// enters the widget under the cursor, moves over it and is dropped there, each event sent to that
// widget (a view's viewport, not the view), so that only what the widget itself accepts counts.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace kvtest {

struct DropOutcome {
    bool entered = false; // the widget took the drag when it entered
    // What the dragging program is told was done with its files: IgnoreAction for a drop refused
    // or not performed.
    Qt::DropAction action = Qt::IgnoreAction;
};

// `possible` are the actions the dragging program offers; Shift asks for a move, as the user
// does while dragging.
inline DropOutcome deliverFileDrop(QWidget* target, const QStringList& files,
                                   Qt::DropActions possible,
                                   Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                   const QPoint& at = QPoint(20, 20)) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    DropOutcome outcome;
    QDragEnterEvent enter(at, possible, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
    if (!outcome.entered)
        return outcome;
    // The window system carries the entry's answer into the first move, as Qt does.
    const QPoint over = at + QPoint(3, 2);
    QDragMoveEvent move(over, possible, &mime, Qt::LeftButton, modifiers);
    move.setDropAction(enter.dropAction());
    move.accept();
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted() || move.dropAction() == Qt::IgnoreAction)
        return outcome;
    QDropEvent drop(QPointF(over), possible, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
    outcome.action = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    return outcome;
}

} // namespace kvtest
