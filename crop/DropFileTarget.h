#pragma once
// Lets a widget take files dropped from other programs: copy and link drops of local files
// only, never a move, so a dropped file is only read and stays where it is.

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

class TDropFileTarget : public QObject {
    Q_OBJECT
public:
    // The drop handler gets the dropped names in the order the drop lists them and tells
    // whether it took the drop; an exception from it counts as not taken and goes no further.
    using DropHandler = std::function<bool(const QStringList& fileNames)>;

    explicit TDropFileTarget(QWidget* target);
    void setOnDrop(DropHandler handler) { onDrop_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DropHandler onDrop_;
};
