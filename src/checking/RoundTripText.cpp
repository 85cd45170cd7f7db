#include "checking/RoundTripText.h"

#include <QLocale>
#include <cmath>

namespace hv {

QString roundTripMsText(std::int64_t roundTripUs) {
    if (roundTripUs < 0) return {};
    // Integer arithmetic: a double would write 0.052 as 0.051999... in some paths.
    QString text = QString::number(roundTripUs / 1000);
    const int fraction = static_cast<int>(roundTripUs % 1000);
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (digits.endsWith(u'0')) digits.chop(1);
        text += u'.' + digits;
    }
    return text;
}

QString roundTripDisplayText(double roundTripUs, const QLocale& locale) {
    if (roundTripUs < 0) return {};
    const double ms = roundTripUs / 1000.0;
    const int decimals = std::round(ms * 100) / 100 < 10  ? 2
                         : std::round(ms * 10) / 10 < 100 ? 1
                                                          : 0;
    QLocale plain = locale;
    // 1234 ms reads as a number, not as a sum of money.
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(ms, 'f', decimals);
}

}  // namespace hv
