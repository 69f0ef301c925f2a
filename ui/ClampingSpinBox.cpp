/*
 * Gives typed text that the base class rejects a second chance: what stands between prefix and
 * suffix is parsed and, if a number, pulled into range.
 */
#include "ClampingSpinBox.h"

#include <algorithm>

QValidator::State TClampingSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    QString number = input;
    if (number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    bool ok = false;
    const qlonglong value = locale().toLongLong(number.trimmed(), &ok);
    if (!ok)
        return state;
    input = prefix() + locale().toString(std::clamp<qlonglong>(value, minimum(), maximum())) + suffix();
    // With maximum 10, "20" becomes "10", the cursor before the suffix.
    pos = int(input.size() - suffix().size());
    return QValidator::Acceptable;
}
