/*
 * PrintTo overloads that GoogleTest picks by argument type when it prints a value.
 */
#pragma once

// Readable values in test failures.

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>

// Argument-dependent lookup needs the overloads in the namespace of Qt's own types.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Alpha comes first: opaque red prints as #ffff0000.
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name(QColor::HexArgb).toStdString();
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << "x" << s.height();
}

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}
QT_END_NAMESPACE
