// Turning the bytes of a fetched web page into text, by the charset the server or the page declares.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace sorina::web {

// How far into a page a <meta> charset declaration is looked for.
inline constexpr qsizetype kMetaScanBytes = 4096;

// The charset parameter of a Content-Type header value, lower-cased, if it has one.
std::optional<QByteArray> CharsetOfContentType(QByteArrayView contentType);

// The charset a <meta charset> or <meta http-equiv="Content-Type"> in the first
// kMetaScanBytes of page declares, lower-cased, if one with a label that is read here is there.
std::optional<QByteArray> CharsetOfMeta(QByteArrayView page);

// Decodes page by a byte-order mark, else the charset of contentType, else a <meta>
// declaration, else in the encoding text::GuessEncoding finds for it (ISO-2022-JP, UTF-8,
// EUC-JP or code page 932), as text files are read. Only the labels of the Encoding Standard
// count, as in a browser: any other name (UTF-7, EBCDIC, "cp932") counts as none, and so do the
// labels of its replacement encoding (HZ-GB-2312, ISO-2022-KR, ISO-2022-CN).
// Bytes that do not decode become U+FFFD.
QString DecodePage(QByteArrayView page, QByteArrayView contentType);

}  // namespace sorina::web
