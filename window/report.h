// The text report of the text save command, and how its file is written.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include "engine/run.h"

namespace sorina::window {

// A local date and time as the engine's clock counts it; only its date and time fields count.
QDateTime LocalDateTime(LocalSeconds t);

// The short date, a blank and the time with seconds in the locale's form; exactly midnight
// gives the date alone.
QString FormatReportTime(const QDateTime& t, const QLocale& locale = QLocale());

// The ten pieces, the closing CR LF included.
QString ComposeReport(const QString& source, const QString& result, const QString& time);

// Code page 932 when every character fits and reads back as itself; otherwise UTF-8 with a
// byte-order mark, so that nothing is lost or changed.
QByteArray EncodeReport(const QString& report);

}  // namespace sorina::window
