#include "MessageBoxes.h"

#include <QApplication>

namespace kv {

namespace {
MessageBoxes gRealBoxes;
MessageBoxes* gBoxes = &gRealBoxes;
} // namespace

void MessageBoxes::showError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxes::showMessage(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton MessageBoxes::ask(QWidget* parent, const QString& message,
                                              QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), message, buttons,
                    parent);
    return QMessageBox::StandardButton(box.exec());
}

MessageBoxes& messageBoxes() { return *gBoxes; }
void setMessageBoxes(MessageBoxes* boxes) { gBoxes = boxes ? boxes : &gRealBoxes; }

} // namespace kv
