#include "window/report.h"

#include "engine/report.h"
#include "web/qt_text.h"

namespace sorina::window {

namespace {

// The locale's short time form with the seconds put in after the minutes when it has none
// ("H:mm" gives "H:mm:ss", "h:mm AP" gives "h:mm:ss AP").
QString TimeFormatWithSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(u's')) return format;
    const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
    if (minutes < 0) return format + QStringLiteral(":ss");
    const QChar separator = minutes > 0 ? format.at(minutes - 1) : QChar(u':');
    const bool plain = !separator.isLetterOrNumber() && separator != u'\'';
    format.insert(minutes + 2, (plain ? QString(separator) : QStringLiteral(":")) + QStringLiteral("ss"));
    return format;
}

}  // namespace

QDateTime LocalDateTime(LocalSeconds t) {
    // The count is of local wall-clock seconds: read as UTC, its fields are the local date
    // and time, with no zone rules (a daylight-saving gap) to shift them.
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
}

QString FormatReportTime(const QDateTime& t, const QLocale& locale) {
    const QString date = locale.toString(t.date(), QLocale::ShortFormat);
    if (t.time() == QTime(0, 0)) return date;
    return date + u' ' + locale.toString(t.time(), TimeFormatWithSeconds(locale));
}

QString ComposeReport(const QString& source, const QString& result, const QString& time) {
    return FromU16(sorina::ComposeReport(U16View(source), U16View(result), U16View(time)));
}

QByteArray EncodeReport(const QString& report) {
    const std::string bytes = sorina::EncodeReport(U16View(report));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace sorina::window
