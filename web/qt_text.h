// QString and the engine's UTF-16 text are the same code units: crossing is one copy.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace sorina {

inline QString FromU16(std::u16string_view s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

inline std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.constData()), static_cast<std::size_t>(s.size()));
}

// A view of the string's code units, valid while s lives unchanged.
inline std::u16string_view U16View(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.constData()), static_cast<std::size_t>(s.size())};
}

}  // namespace sorina
