// Readable Qt values in failure messages: texts as quoted text, rectangles
// as (x, y, width, height).
#ifndef QT_PRINT_H
#define QT_PRINT_H

#include <QRectF>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
QT_END_NAMESPACE

#endif
