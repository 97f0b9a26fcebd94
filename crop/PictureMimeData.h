#pragma once
// The final picture on the clipboard. Nothing is encoded when the picture is put there: our
// own format is the plain pixels, made when a paste asks for them, the PNG that other
// programs paste is made once, when the first of them asks, and made fast, and where programs
// paste bitmaps the platform's clipboard makes them from the picture when asked.

#include <QImage>
#include <QMimeData>

class PictureMimeData : public QMimeData {
    Q_OBJECT
public:
    // Read by our own paste; keeps the alpha channel.
    static const QString PrivateFormat; // "application/x-kestrum-picture"

    explicit PictureMimeData(const QImage& Picture);

    const QImage& picture() const { return FPicture; }

    QStringList formats() const override;
    bool hasFormat(const QString& MimeType) const override;

    // The pixels in our own format: a small header and the rows as they lie in memory.
    static QByteArray PackPicture(const QImage& Picture);
    // The picture of PackPicture's data; a null image for data that is not exactly that
    // (the clipboard is shared with every other program, so anything may come under the name).
    static QImage UnpackPicture(const QByteArray& Data);
    // PNG as fast as libpng makes it: the clipboard's copy lives only until the next copy, so
    // its size matters less than the moment the window waits for it.
    static QByteArray FastPng(const QImage& Picture);

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    QImage FPicture;
    mutable QByteArray FPng; // made on the first request, kept for the next ones
};
