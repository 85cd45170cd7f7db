#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// How GoogleTest prints Qt strings in a failure: as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("|").toStdString() << ']';
}
