#include "kvUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringEncoder>

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
QChar asciiUpper(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 'a' + 'A')) : c;
}

int lastSeparator(const QString& path) {
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

// Rounds Size / Unit half up to hundredths, then writes it as "#.##".
QString formatHundredths(qint64 size, qint64 unit) {
    qint64 hundredths;
    if (size < Q_INT64_C(40000000000000000)) {
        hundredths = (size * 200 + unit) / (2 * unit);
    } else {
        hundredths = qint64(double(size) * 100.0 / double(unit) + 0.5);
    }
    const qint64 whole = hundredths / 100;
    const int frac = int(hundredths % 100);
    QString text = QString::number(whole);
    if (frac != 0) {
        text += QLocale::system().decimalPoint();
        if (frac % 10 == 0)
            text += QString::number(frac / 10);
        else
            text += QString::number(frac).rightJustified(2, QLatin1Char('0'));
    }
    return text;
}

} // namespace

int FileCount(const QString& Mask) {
    const int sep = lastSeparator(Mask);
    const QString folder = sep >= 0 ? Mask.left(sep) : QStringLiteral(".");
    const QString pattern = sep >= 0 ? Mask.mid(sep + 1) : Mask;
    if (!QFileInfo(folder.isEmpty() ? QStringLiteral("/") : folder).isDir())
        return 0;

    // "*.*" means every file on the platform the data comes from, names without a dot included.
    const bool everything = pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
    QRegularExpression re;
    if (!everything) {
        re = QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    }
    int count = 0;
    QDirIterator it(folder.isEmpty() ? QStringLiteral("/") : folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (everything || re.match(name).hasMatch())
            ++count;
    }
    return count;
}

QString SizeText(qint64 Size) {
    if (Size > Q_INT64_C(1073741824))
        return formatHundredths(Size, Q_INT64_C(1073741824)) + QStringLiteral(" GB");
    if (Size > Q_INT64_C(1048576))
        return formatHundredths(Size, Q_INT64_C(1048576)) + QStringLiteral(" MB");
    if (Size > Q_INT64_C(1024))
        return formatHundredths(Size, Q_INT64_C(1024)) + QStringLiteral(" KB");
    // "####": a zero shows no digit at all.
    return (Size == 0 ? QString() : QString::number(Size)) + QStringLiteral(" bytes");
}

bool CopyFileTo(const QString& Src, const QString& Dst) {
    QFile in(Src);
    if (!QFileInfo(Src).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo srcInfo(in);
    const QDateTime modified = srcInfo.lastModified();
    const QFileDevice::Permissions perms = in.permissions();

    QSaveFile out(Dst);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // Keep what a system file copy keeps: the time stamp and the permissions.
    QFile done(Dst);
    done.setPermissions(perms);
    if (done.open(QIODevice::ReadWrite | QIODevice::Append)) {
        done.setFileTime(modified, QFileDevice::FileModificationTime);
        done.close();
    }
    return true;
}

QString BaseFileName(const QString& Path) {
    const int cut = qMax(lastSeparator(Path), Path.lastIndexOf(QLatin1Char(':')));
    const QString name = Path.mid(cut + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString AlphaNumUpper(const QString& S) {
    QString result;
    result.reserve(S.size());
    for (const QChar c : S) {
        if (isAsciiDigit(c) || isAsciiLetter(c))
            result += asciiUpper(c);
    }
    return result;
}

QString DropVowels(const QString& S) {
    if (S.isEmpty())
        return S;
    QString result(S.at(0));
    for (int i = 1; i < S.size(); ++i) {
        const QChar u = asciiUpper(S.at(i));
        if (!QStringLiteral("AEIOU").contains(u))
            result += S.at(i);
    }
    return result;
}

QString Abbreviate(const QString& S, int N) {
    if (N <= 0)
        return QString();
    QString result;
    for (const QChar c : DropVowels(AlphaNumUpper(S)).left(N))
        result += asciiUpper(c);
    while (result.size() < N)
        result += QLatin1Char('0');
    return result;
}

QString GetDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return QString();
    QString path = QDir::toNativeSeparators(QDir::cleanPath(desktop));
    while (path.size() > 1 && path.endsWith(QDir::separator()))
        path.chop(1);
    return path;
}

QByteArray AnsiBytes(const QString& S) {
    static const bool have1252 = QStringEncoder("windows-1252").isValid();
    if (have1252) {
        QStringEncoder enc("windows-1252");
        return enc(S);
    }
    return S.toLatin1();
}
