#pragma once
// One small door for every message box, so that tests can replace it and never block.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <exception>

class QWidget;

namespace kv {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The application's standard error box: the message and an OK button.
    virtual void showError(QWidget* parent, const QString& message);
    // A plain message with an OK button (the program's own notices).
    virtual void showMessage(QWidget* parent, const QString& message);
    // A question; returns the button pressed.
    virtual QMessageBox::StandardButton ask(QWidget* parent, const QString& message,
                                            QMessageBox::StandardButtons buttons);
};

// The boxes in use; a test installs its own with setMessageBoxes (nullptr restores the real ones).
MessageBoxes& messageBoxes();
void setMessageBoxes(MessageBoxes* boxes);

// A recorder for tests: keeps every text and answers questions with a preset button.
class RecordingMessageBoxes : public MessageBoxes {
public:
    void showError(QWidget*, const QString& message) override { errors << message; }
    void showMessage(QWidget*, const QString& message) override { messages << message; }
    QMessageBox::StandardButton ask(QWidget*, const QString& message,
                                    QMessageBox::StandardButtons) override {
        questions << message;
        return answer;
    }
    QStringList errors, messages, questions;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// Runs a handler's body; an exception ends it and reaches the standard error box.
template <class F> void guarded(QWidget* parent, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        messageBoxes().showError(parent, QString::fromStdString(e.what()));
    }
}

} // namespace kv
